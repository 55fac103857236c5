// Basic types of the host framework: strings, fixed-size numbers and small sets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace rtl {

// Text is UTF-8 throughout; form streams convert other encodings at their boundary.
using String = std::string;

using Integer = int32_t;
using Cardinal = uint32_t;
using Int64 = int64_t;
using Single = float;
using Double = double;
using Extended = long double;
using TDateTime = double; // days since 1899-12-30, fraction is the time of day

// COM-style result codes, used by interface queries.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// A set of up to 64 members of an enumeration whose values start at 0.
template <class E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds members of an enumeration");

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AMembers) {
    for (E M : AMembers)
      FBits |= Bit(M);
  }
  static constexpr TSet FromBits(uint64_t ABits) {
    TSet S;
    S.FBits = ABits;
    return S;
  }

  constexpr bool Contains(E AMember) const { return (FBits & Bit(AMember)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }

  constexpr TSet operator+(TSet AOther) const { return FromBits(FBits | AOther.FBits); }
  constexpr TSet operator-(TSet AOther) const { return FromBits(FBits & ~AOther.FBits); }
  constexpr TSet operator*(TSet AOther) const { return FromBits(FBits & AOther.FBits); }
  constexpr TSet operator+(E AMember) const { return FromBits(FBits | Bit(AMember)); }
  constexpr TSet operator-(E AMember) const { return FromBits(FBits & ~Bit(AMember)); }
  constexpr TSet& operator+=(TSet AOther) { return *this = *this + AOther; }
  constexpr TSet& operator-=(TSet AOther) { return *this = *this - AOther; }
  constexpr TSet& operator+=(E AMember) { return *this = *this + AMember; }
  constexpr TSet& operator-=(E AMember) { return *this = *this - AMember; }
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr uint64_t Bit(E AMember) { return uint64_t(1) << static_cast<unsigned>(AMember); }
  uint64_t FBits = 0;
};

} // namespace rtl
