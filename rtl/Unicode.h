// UTF-8 and UTF-16 helpers: strict validation and conversion between the two encodings, and the
// single- and double-byte Windows code pages in which older tools stored 8-bit text.
//
// "Strict" means what the Unicode standard calls well-formed: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, and in UTF-16 every surrogate paired. Form streams use these
// at their boundary, where text from outside becomes an rtl::String.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Types.h"

namespace rtl {

// Decodes the code point at AText[AIndex] and advances AIndex past it. Returns false (leaving
// AIndex unchanged) when the bytes there are not a well-formed UTF-8 sequence.
bool DecodeUTF8(std::string_view AText, size_t& AIndex, char32_t& ACodePoint);
// Appends the UTF-8 form of a code point (which must be a scalar value: not a surrogate, at most
// U+10FFFF).
void AppendUTF8(String& AText, char32_t ACodePoint);
bool IsUnicodeScalar(char32_t ACodePoint);

// True when AText is well-formed UTF-8; otherwise AErrorOffset (when given) receives the offset of
// the first byte that is not.
bool IsValidUTF8(std::string_view AText, size_t* AErrorOffset = nullptr);
// True when every byte is below 0x80.
bool IsASCII(std::string_view AText);
// The number of UTF-16 code units of well-formed UTF-8 text (surrogate pairs count two).
size_t UTF16Length(std::string_view AUTF8);

// Converts well-formed UTF-8 to UTF-16; false (and AResult unspecified) for malformed input.
bool UTF8ToUTF16(std::string_view AUTF8, std::u16string& AResult);
// Converts UTF-16 to UTF-8; false for an unpaired surrogate, whose unit index goes to
// AErrorIndex when given.
bool UTF16ToUTF8(std::u16string_view AUTF16, String& AResult, size_t* AErrorIndex = nullptr);

// A code page: cpUTF8, the number of a single-byte Windows code page (874 Thai, 1250 Central
// European, 1251 Cyrillic, 1252 Western, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic,
// 1257 Baltic, 1258 Vietnamese) or of a double-byte one (932 Japanese, 936 Simplified Chinese,
// 949 Korean, 950 Traditional Chinese).
using TCodePage = uint16_t;
inline constexpr TCodePage cpUTF8 = 65001;

// True for cpUTF8 and the code pages above.
bool IsKnownCodePage(TCodePage ACodePage);
bool IsSingleByteCodePage(TCodePage ACodePage);
// The double-byte code pages are converted by the C library's iconv; each thread keeps converters
// of its own.
bool IsDoubleByteCodePage(TCodePage ACodePage);

// Every byte of a single-byte code page stands for one character, so that conversion to UTF-8
// and back gives the same bytes: a byte the code page leaves undefined stands for the code
// point of the same number (0x81 in 1252 for U+0081).
String SingleByteToUTF8(std::string_view AText, TCodePage ACodePage);
// Converts well-formed UTF-8 to a single-byte code page; false when a character has no byte
// there, the offset of whose first byte goes to AErrorOffset when given.
bool UTF8ToSingleByte(std::string_view AUTF8, TCodePage ACodePage, String& AResult,
                      size_t* AErrorOffset = nullptr);

// Reads the character of a known code page at AText[AIndex], appends it to AResult as UTF-8 and
// advances AIndex past its bytes. False (nothing appended, AIndex unchanged) where the bytes
// there are no character of a double-byte code page, or stand for one that would be stored as
// other bytes (a byte sequence that would not come back is refused rather than changed). A
// single-byte code page reads every byte.
bool DecodeCodePageChar(std::string_view AText, size_t& AIndex, TCodePage ACodePage,
                        String& AResult);
// Converts text of a known code page to UTF-8; false at the first byte that is no character,
// whose offset goes to AErrorOffset when given.
bool CodePageToUTF8(std::string_view AText, TCodePage ACodePage, String& AResult,
                    size_t* AErrorOffset = nullptr);
// Converts well-formed UTF-8 to a known code page; false when a character has no bytes there
// that read back as it, the offset of whose first byte goes to AErrorOffset when given.
bool UTF8ToCodePage(std::string_view AUTF8, TCodePage ACodePage, String& AResult,
                    size_t* AErrorOffset = nullptr);

} // namespace rtl
