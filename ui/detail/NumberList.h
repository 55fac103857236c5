// The text form of small tuples of floats in stored forms: "(x,y)", "(l,t,r,b)". Always with "."
// as decimal separator, whatever the locale, so that stored forms read the same everywhere.
#pragma once

#include <span>
#include <string_view>

#include "rtl/Types.h"

namespace ui::detail {

// "(a,b,...)" with each number in the general format of 15 significant digits.
rtl::String FormatNumberList(std::span<const float> AValues);

// Reads exactly AValues.size() numbers in parentheses, separated by commas; blanks around the
// numbers are allowed. Raises rtl::EConvertError naming AWhat and the text otherwise, leaving
// AValues unchanged.
void ParseNumberList(std::string_view AText, std::span<float> AValues, const char* AWhat);

} // namespace ui::detail
