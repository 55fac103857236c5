// TGUID: a 128-bit identifier of interfaces and stream types, with the registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "Types.h"

namespace rtl {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  // Parses the registry form; hex digits of either case. Usable at compile time, so interface
  // identifiers are checked by the compiler.
  static constexpr std::optional<TGUID> TryParse(std::string_view AText) {
    if (AText.size() != 38 || AText[0] != '{' || AText[37] != '}' || AText[9] != '-' ||
        AText[14] != '-' || AText[19] != '-' || AText[24] != '-')
      return std::nullopt;
    TGUID G;
    uint64_t V = 0;
    if (!Hex(AText.substr(1, 8), V))
      return std::nullopt;
    G.D1 = static_cast<uint32_t>(V);
    if (!Hex(AText.substr(10, 4), V))
      return std::nullopt;
    G.D2 = static_cast<uint16_t>(V);
    if (!Hex(AText.substr(15, 4), V))
      return std::nullopt;
    G.D3 = static_cast<uint16_t>(V);
    for (size_t I = 0; I < 8; ++I) {
      size_t Pos = I < 2 ? 20 + 2 * I : 25 + 2 * (I - 2);
      if (!Hex(AText.substr(Pos, 2), V))
        return std::nullopt;
      G.D4[I] = static_cast<uint8_t>(V);
    }
    return G;
  }

  // Raises EConvertError for text that is not a GUID. A literal that is not a GUID does not
  // compile when the result is constexpr.
  static constexpr TGUID Parse(std::string_view AText) {
    auto G = TryParse(AText);
    if (!G)
      ThrowInvalid(AText);
    return *G;
  }

  // Upper-case registry form.
  String ToString() const;

  // The 16 bytes in the framework's memory order (D1, D2, D3 little-endian, then D4).
  constexpr std::array<uint8_t, 16> Bytes() const {
    std::array<uint8_t, 16> B{};
    for (int I = 0; I < 4; ++I)
      B[I] = static_cast<uint8_t>(D1 >> (8 * I));
    for (int I = 0; I < 2; ++I) {
      B[4 + I] = static_cast<uint8_t>(D2 >> (8 * I));
      B[6 + I] = static_cast<uint8_t>(D3 >> (8 * I));
    }
    for (int I = 0; I < 8; ++I)
      B[8 + I] = D4[I];
    return B;
  }

  constexpr bool IsEmpty() const { return *this == TGUID{}; }

  // Two 64-bit comparisons rather than a call to memcmp: interface queries compare GUIDs on
  // every delivery.
  constexpr bool operator==(const TGUID& AOther) const {
    if (std::is_constant_evaluated())
      return D1 == AOther.D1 && D2 == AOther.D2 && D3 == AOther.D3 && D4 == AOther.D4;
    uint64_t A[2], B[2];
    std::memcpy(A, this, sizeof A);
    std::memcpy(B, &AOther, sizeof B);
    return ((A[0] ^ B[0]) | (A[1] ^ B[1])) == 0;
  }
  // Bytewise order, so sorted tables of GUIDs are the same on every machine.
  constexpr std::strong_ordering operator<=>(const TGUID& AOther) const {
    return Bytes() <=> AOther.Bytes();
  }

private:
  static constexpr bool Hex(std::string_view ADigits, uint64_t& AValue) {
    AValue = 0;
    for (char C : ADigits) {
      unsigned D;
      if (C >= '0' && C <= '9')
        D = unsigned(C - '0');
      else if (C >= 'A' && C <= 'F')
        D = unsigned(C - 'A' + 10);
      else if (C >= 'a' && C <= 'f')
        D = unsigned(C - 'a' + 10);
      else
        return false;
      AValue = AValue * 16 + D;
    }
    return true;
  }
  [[noreturn]] static void ThrowInvalid(std::string_view AText);
};
static_assert(sizeof(TGUID) == 16, "a GUID is compared as two 64-bit words");

// Hash over all 16 bytes, for unordered containers keyed by GUID.
struct TGUIDHash {
  size_t operator()(const TGUID& AGuid) const noexcept;
};

// Compile-time GUID literal: RTL_GUID("{...}") fails to compile on a malformed text.
#define RTL_GUID(Text) (::rtl::TGUID::Parse(Text))

} // namespace rtl
