// Colours: 32-bit ARGB values and the text form stored forms use for them.
//
// Colour properties are published as the integer type AlphaColorType() ("TAlphaColor") with named
// constants: a form stores a colour as its identifier ("claWhite", "xFF3560C5") and reads an
// identifier or an integer for it. Through run-time type information a colour property takes
// another colour, an integer, or a string holding a colour's text form, and a colour read from
// it gives its identifier as text.
#pragma once

#include <string_view>

#include "rtl/TypeInfo.h"
#include "rtl/Types.h"
#include "rtl/Value.h"

namespace ui {

// Alpha in the top byte, then red, green and blue (the layout of Qt's QRgb).
using TAlphaColor = uint32_t;

inline constexpr TAlphaColor claNull = 0x00000000;
inline constexpr TAlphaColor claBlack = 0xFF000000;
inline constexpr TAlphaColor claWhite = 0xFFFFFFFF;
inline constexpr TAlphaColor claRed = 0xFFFF0000;
inline constexpr TAlphaColor claLime = 0xFF00FF00;
inline constexpr TAlphaColor claBlue = 0xFF0000FF;
inline constexpr TAlphaColor claYellow = 0xFFFFFF00;
inline constexpr TAlphaColor claTomato = 0xFFFF6347;

// The identifier of a named colour ("claWhite"; the web colour names with the prefix "cla", and
// "claNull" for transparent black), otherwise "x" and eight upper-case hexadecimal digits.
rtl::String ColorToString(TAlphaColor AColor);

// Reads an identifier (ASCII case ignored), "x" followed by exactly eight hexadecimal digits, or
// the decimal number of the colour. False, and AColor unchanged, for anything else.
bool TryStringToColor(std::string_view AText, TAlphaColor& AColor);
// As TryStringToColor; raises rtl::EConvertError naming the text it could not read.
TAlphaColor StringToColor(std::string_view AText);

// The type of colour properties, named "TAlphaColor": an unsigned 32-bit integer whose named
// constants are the text forms of colours (TryStringToColor and ColorToString).
const rtl::TTypeInfo* AlphaColorType();
// A TValue of that type.
rtl::TValue ColorValue(TAlphaColor AColor);

// Each channel moved linearly from AFrom (AT = 0) to ATo (AT = 1); AT is clamped to 0..1.
TAlphaColor InterpolateColor(TAlphaColor AFrom, TAlphaColor ATo, double AT);

} // namespace ui
