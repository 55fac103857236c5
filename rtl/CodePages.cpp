// Conversion between UTF-8 and the code pages of Unicode.h as a whole: the single-byte ones by
// the tables of Unicode.cpp, the double-byte ones through the C library's iconv.
#include <array>
#include <cerrno>
#include <iconv.h>

#include "Unicode.h"

namespace rtl {

namespace {

struct TDoubleBytePage {
  TCodePage CodePage;
  const char* IconvName;
  // Bytes that begin a two-byte character; every other byte of 0x80 and above is a character
  // of one byte or none.
  unsigned char LeadFirst, LeadLast, LeadFirst2, LeadLast2;
  bool IsLead(unsigned char B) const {
    return (B >= LeadFirst && B <= LeadLast) || (B >= LeadFirst2 && B <= LeadLast2);
  }
};

constexpr std::array<TDoubleBytePage, 4> DoubleBytePages = {{
    {932, "CP932", 0x81, 0x9F, 0xE0, 0xFC},
    {936, "CP936", 0x81, 0xFE, 0x81, 0xFE},
    {949, "CP949", 0x81, 0xFE, 0x81, 0xFE},
    {950, "CP950", 0x81, 0xFE, 0x81, 0xFE},
}};

const TDoubleBytePage* FindDoubleBytePage(TCodePage ACodePage) {
  for (const TDoubleBytePage& P : DoubleBytePages)
    if (P.CodePage == ACodePage)
      return &P;
  return nullptr;
}

// An iconv descriptor of one direction, opened on first use. iconv keeps state in its
// descriptor, so each thread has converters of its own.
class TIconv {
public:
  TIconv() = default;
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  ~TIconv() {
    if (FHandle != Closed())
      iconv_close(FHandle);
  }

  // Converts all of AIn, exactly (no character left out, none replaced), into AOut.
  bool Convert(const char* ATo, const char* AFrom, std::string_view AIn, String& AOut) {
    if (FHandle == Closed()) {
      FHandle = iconv_open(ATo, AFrom);
      if (FHandle == Closed())
        return false;
    }
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char Buffer[32];
    char* In = const_cast<char*>(AIn.data());
    size_t InLeft = AIn.size();
    char* Out = Buffer;
    size_t OutLeft = sizeof Buffer;
    const size_t Irreversible = iconv(FHandle, &In, &InLeft, &Out, &OutLeft);
    if (Irreversible != 0 || InLeft != 0) // an error, or a character replaced by a near one
      return false;
    AOut.assign(Buffer, static_cast<size_t>(Out - Buffer));
    return true;
  }

private:
  static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t FHandle = Closed();
};

TIconv& Converter(const TDoubleBytePage& APage, bool AToUTF8) {
  thread_local std::array<TIconv, DoubleBytePages.size() * 2> Converters;
  return Converters[static_cast<size_t>(&APage - DoubleBytePages.data()) * 2 + (AToUTF8 ? 1 : 0)];
}

// The bytes of one character of a double-byte page as UTF-8, only when they are exactly what
// that character is stored as (some code pages read several byte pairs as one character).
bool DecodeDoubleByte(const TDoubleBytePage& APage, std::string_view ABytes, String& AUTF8) {
  String Back;
  return Converter(APage, true).Convert("UTF-8", APage.IconvName, ABytes, AUTF8) &&
         !AUTF8.empty() && Converter(APage, false).Convert(APage.IconvName, "UTF-8", AUTF8, Back) &&
         Back == ABytes;
}

size_t DoubleByteLength(const TDoubleBytePage& APage, unsigned char AFirst) {
  return AFirst < 0x80 ? 1 : APage.IsLead(AFirst) ? 2 : 1;
}

} // namespace

bool IsDoubleByteCodePage(TCodePage ACodePage) { return FindDoubleBytePage(ACodePage) != nullptr; }

bool IsKnownCodePage(TCodePage ACodePage) {
  return ACodePage == cpUTF8 || IsSingleByteCodePage(ACodePage) || IsDoubleByteCodePage(ACodePage);
}

bool DecodeCodePageChar(std::string_view AText, size_t& AIndex, TCodePage ACodePage,
                        String& AResult) {
  if (AIndex >= AText.size())
    return false;
  const unsigned char First = static_cast<unsigned char>(AText[AIndex]);
  if (First < 0x80) {
    AResult += static_cast<char>(First);
    ++AIndex;
    return true;
  }
  const TDoubleBytePage* Page = FindDoubleBytePage(ACodePage);
  if (!Page) {
    AResult += SingleByteToUTF8(AText.substr(AIndex, 1), ACodePage);
    ++AIndex;
    return true;
  }
  const size_t Length = DoubleByteLength(*Page, First);
  if (AIndex + Length > AText.size())
    return false;
  String UTF8;
  if (!DecodeDoubleByte(*Page, AText.substr(AIndex, Length), UTF8))
    return false;
  AResult += UTF8;
  AIndex += Length;
  return true;
}

bool CodePageToUTF8(std::string_view AText, TCodePage ACodePage, String& AResult,
                    size_t* AErrorOffset) {
  AResult.clear();
  if (!IsDoubleByteCodePage(ACodePage)) {
    AResult = SingleByteToUTF8(AText, ACodePage);
    return true;
  }
  AResult.reserve(AText.size() + AText.size() / 2);
  for (size_t I = 0; I < AText.size();)
    if (!DecodeCodePageChar(AText, I, ACodePage, AResult)) {
      if (AErrorOffset)
        *AErrorOffset = I;
      return false;
    }
  return true;
}

bool UTF8ToCodePage(std::string_view AUTF8, TCodePage ACodePage, String& AResult,
                    size_t* AErrorOffset) {
  const TDoubleBytePage* Page = FindDoubleBytePage(ACodePage);
  if (!Page)
    return UTF8ToSingleByte(AUTF8, ACodePage, AResult, AErrorOffset);
  AResult.clear();
  AResult.reserve(AUTF8.size());
  String Bytes, Back;
  for (size_t I = 0; I < AUTF8.size();) {
    const size_t Start = I;
    char32_t C;
    bool Stored = DecodeUTF8(AUTF8, I, C);
    if (Stored && C < 0x80) {
      AResult += static_cast<char>(C);
      continue;
    }
    // Only bytes that read back as the same character: no near match stands in for it.
    const std::string_view Char = AUTF8.substr(Start, I - Start);
    Stored = Stored && Converter(*Page, false).Convert(Page->IconvName, "UTF-8", Char, Bytes) &&
             !Bytes.empty() &&
             Bytes.size() == DoubleByteLength(*Page, static_cast<unsigned char>(Bytes[0])) &&
             DecodeDoubleByte(*Page, Bytes, Back) && Back == Char;
    if (!Stored) {
      if (AErrorOffset)
        *AErrorOffset = Start;
      return false;
    }
    AResult += Bytes;
  }
  return true;
}

} // namespace rtl
