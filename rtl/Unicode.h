// UTF-8 and UTF-16 helpers: strict validation and conversion between the two encodings.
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

} // namespace rtl
