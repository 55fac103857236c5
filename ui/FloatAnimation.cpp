/*
 * Interpolates between a start fixed for the run and the present stop value. BeginRun must run
 * before ValueAt, which fits the result to the target property's type and so needs a resolved
 * target.
 */
#include "FloatAnimation.h"

#include <cmath>

#include "rtl/Rtti.h"

namespace ui {

void TFloatAnimation::BeginRun() {
  // Remains the start when the property's current value is not a number.
  FRunStart = FStartValue;
  if (FStartFromCurrent) {
    const rtl::TValue Current = ReadTarget();
    const rtl::TTypeKind K = Current.Kind();
    if (K == rtl::TTypeKind::tkFloat || K == rtl::TTypeKind::tkInteger ||
        K == rtl::TTypeKind::tkInt64)
      FRunStart = static_cast<double>(Current.AsExtended());
  }
}

rtl::TValue TFloatAnimation::ValueAt(double AT) const {
  const double V = FRunStart + (double(FStopValue) - FRunStart) * AT;
  const rtl::TTypeKind K = Target().Property->PropertyType()->Kind;
  if (K == rtl::TTypeKind::tkInteger || K == rtl::TTypeKind::tkInt64) {
    // The bound lies just under the int64_t limit of about 9.22e18, so llround cannot overflow.
    if (!std::isfinite(V) || std::fabs(V) > 9e18)
      return rtl::TValue(); // no integer to write
    // From 10 to 20 at AT = 0.25, V is 12.5 and 13 is written; halves round away from zero.
    return rtl::TValue(static_cast<int64_t>(std::llround(V)));
  }
  return rtl::TValue(static_cast<float>(V));
}

void TFloatAnimation::RegisterMembers(rtl::TClassBuilder<TFloatAnimation>& C) {
  C.Published("StartValue", &TFloatAnimation::StartValue, &TFloatAnimation::SetStartValue)
      .DefaultValue(0.0f);
  C.Published("StopValue", &TFloatAnimation::StopValue, &TFloatAnimation::SetStopValue)
      .DefaultValue(0.0f);
  C.Published("StartFromCurrent", &TFloatAnimation::StartFromCurrent,
              &TFloatAnimation::SetStartFromCurrent)
      .DefaultValue(false);
}

RTL_IMPLEMENT_CLASS(TFloatAnimation)

} // namespace ui
