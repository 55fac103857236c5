#include "Unicode.h"

namespace rtl {

bool IsUnicodeScalar(char32_t ACodePoint) {
  return ACodePoint <= 0x10FFFF && (ACodePoint < 0xD800 || ACodePoint > 0xDFFF);
}

bool DecodeUTF8(std::string_view AText, size_t& AIndex, char32_t& ACodePoint) {
  const size_t N = AText.size();
  size_t I = AIndex;
  if (I >= N)
    return false;
  const auto Byte = [&](size_t K) { return static_cast<unsigned char>(AText[K]); };
  const unsigned char B0 = Byte(I);
  if (B0 < 0x80) {
    ACodePoint = B0;
    AIndex = I + 1;
    return true;
  }
  // The lead byte fixes the length and the allowed range of the first continuation byte
  // (Unicode table 3-7), which rules out overlong forms, surrogates and values past U+10FFFF.
  size_t Len;
  unsigned char Lo = 0x80, Hi = 0xBF;
  char32_t CP;
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Len = 2;
    CP = B0 & 0x1F;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Len = 3;
    CP = B0 & 0x0F;
    if (B0 == 0xE0)
      Lo = 0xA0;
    else if (B0 == 0xED)
      Hi = 0x9F;
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Len = 4;
    CP = B0 & 0x07;
    if (B0 == 0xF0)
      Lo = 0x90;
    else if (B0 == 0xF4)
      Hi = 0x8F;
  } else {
    return false;
  }
  if (N - I < Len)
    return false;
  for (size_t K = 1; K < Len; ++K) {
    const unsigned char B = Byte(I + K);
    if (K == 1 ? (B < Lo || B > Hi) : (B < 0x80 || B > 0xBF))
      return false;
    CP = (CP << 6) | (B & 0x3F);
  }
  ACodePoint = CP;
  AIndex = I + Len;
  return true;
}

void AppendUTF8(String& AText, char32_t C) {
  if (C < 0x80) {
    AText += static_cast<char>(C);
  } else if (C < 0x800) {
    AText += static_cast<char>(0xC0 | (C >> 6));
    AText += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    AText += static_cast<char>(0xE0 | (C >> 12));
    AText += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | (C >> 18));
    AText += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    AText += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (C & 0x3F));
  }
}

bool IsValidUTF8(std::string_view AText, size_t* AErrorOffset) {
  size_t I = 0;
  char32_t C;
  while (I < AText.size()) {
    if (static_cast<unsigned char>(AText[I]) < 0x80) {
      ++I;
      continue;
    }
    if (!DecodeUTF8(AText, I, C)) {
      if (AErrorOffset)
        *AErrorOffset = I;
      return false;
    }
  }
  return true;
}

bool IsASCII(std::string_view AText) {
  for (char C : AText)
    if (static_cast<unsigned char>(C) >= 0x80)
      return false;
  return true;
}

size_t UTF16Length(std::string_view AUTF8) {
  size_t Units = 0;
  for (char Ch : AUTF8) {
    const unsigned char B = static_cast<unsigned char>(Ch);
    if ((B & 0xC0) != 0x80) // every code point starts with a non-continuation byte
      Units += B >= 0xF0 ? 2 : 1;
  }
  return Units;
}

bool UTF8ToUTF16(std::string_view AUTF8, std::u16string& AResult) {
  AResult.clear();
  AResult.reserve(AUTF8.size());
  size_t I = 0;
  char32_t C;
  while (I < AUTF8.size()) {
    if (!DecodeUTF8(AUTF8, I, C))
      return false;
    if (C < 0x10000) {
      AResult += static_cast<char16_t>(C);
    } else {
      C -= 0x10000;
      AResult += static_cast<char16_t>(0xD800 + (C >> 10));
      AResult += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    }
  }
  return true;
}

bool UTF16ToUTF8(std::u16string_view AUTF16, String& AResult, size_t* AErrorIndex) {
  AResult.clear();
  AResult.reserve(AUTF16.size());
  for (size_t I = 0; I < AUTF16.size(); ++I) {
    char32_t C = AUTF16[I];
    if (C >= 0xD800 && C <= 0xDBFF) {
      if (I + 1 < AUTF16.size() && AUTF16[I + 1] >= 0xDC00 && AUTF16[I + 1] <= 0xDFFF) {
        C = 0x10000 + ((C - 0xD800) << 10) + (AUTF16[I + 1] - 0xDC00);
        ++I;
      } else {
        if (AErrorIndex)
          *AErrorIndex = I;
        return false;
      }
    } else if (C >= 0xDC00 && C <= 0xDFFF) {
      if (AErrorIndex)
        *AErrorIndex = I;
      return false;
    }
    AppendUTF8(AResult, C);
  }
  return true;
}

} // namespace rtl
