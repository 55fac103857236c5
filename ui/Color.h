// Colours: 32-bit ARGB values and the text form stored forms use for them.
//
// Colour properties are published as strings of the type AlphaColorType() ("TAlphaColor"): run-time
// type information reads and writes them as text ("claWhite", "xFF3560C5"), so that a stored
// identifier, a value read from another colour property and the decimal text of an integer all
// write into them through the ordinary value conversions. C++ code uses the typed accessors.
#pragma once

#include "rtl/TypeInfo.h"
#include "rtl/Types.h"
#include "rtl/Value.h"

#include <string_view>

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

// The string type of colour properties, named "TAlphaColor".
const rtl::TTypeInfo* AlphaColorType();
// A TValue of that type holding the colour's text form.
rtl::TValue ColorValue(TAlphaColor AColor);

// Each channel moved linearly from AFrom (AT = 0) to ATo (AT = 1); AT is clamped to 0..1.
TAlphaColor InterpolateColor(TAlphaColor AFrom, TAlphaColor ATo, double AT);

} // namespace ui
