/*
 * Converts between float tuples and their parenthesised text, using a fixed "." separator in both
 * directions. Parsing collects the numbers in a temporary vector and copies them out after the
 * syntax, the range and the count have passed.
 */
#include "NumberList.h"

#include <cmath>
#include <limits>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/SysUtils.h"

namespace ui::detail {

namespace {
const rtl::TFormatSettings& StoredFormat() {
  static const rtl::TFormatSettings S{'.'};
  return S;
}

std::string_view Trim(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}
} // namespace

rtl::String FormatNumberList(std::span<const float> AValues) {
  rtl::String R = "(";
  for (size_t I = 0; I < AValues.size(); ++I) {
    if (I > 0)
      R += ',';
    R += rtl::FloatToStr(AValues[I], StoredFormat());
  }
  return R + ")";
}

void ParseNumberList(std::string_view AText, std::span<float> AValues, const char* AWhat) {
  auto Fail = [&]() -> void {
    throw rtl::EConvertError("'" + rtl::String(AText) + "' is not a valid " + AWhat);
  };
  std::string_view S = Trim(AText);
  // The length test also rejects a lone parenthesis and keeps size() - 2 below from wrapping
  // around.
  if (S.size() < 2 || S.front() != '(' || S.back() != ')')
    Fail();
  S = S.substr(1, S.size() - 2);
  std::vector<float> Read;
  for (;;) {
    const size_t Comma = S.find(',');
    long double V;
    // When no comma is left, substr takes the whole rest. The negated comparison rejects NaN and
    // infinity as well as numbers too large for a float, such as 1e39.
    if (!rtl::TryStrToFloat(Trim(S.substr(0, Comma)), V, StoredFormat()) ||
        !(std::fabs(V) <= std::numeric_limits<float>::max()))
      Fail();
    Read.push_back(static_cast<float>(V));
    if (Comma == std::string_view::npos)
      break;
    S.remove_prefix(Comma + 1);
  }
  if (Read.size() != AValues.size())
    Fail();
  for (size_t I = 0; I < Read.size(); ++I)
    AValues[I] = Read[I];
}

} // namespace ui::detail
