/*
 * Holds a width and height that are never negative. The setters and Assign all pass through
 * SetSize, which calls Changed only for a real difference; the constructor clamps without calling
 * it.
 */
#include "ControlSize.h"

#include "rtl/Rtti.h"

namespace ui {

namespace {
// NaN compares false with everything, so it becomes 0 here as well.
float NonNegative(float AValue) { return AValue > 0 ? AValue : 0.0f; }
} // namespace

TControlSize::TControlSize(rtl::TPersistent* AOwner, float AWidth, float AHeight)
    : TSubObject(AOwner), FWidth(NonNegative(AWidth)), FHeight(NonNegative(AHeight)) {}

void TControlSize::SetSize(float AWidth, float AHeight) {
  AWidth = NonNegative(AWidth);
  AHeight = NonNegative(AHeight);
  // Compared after clamping, so setting -5 on a width of 0 changes nothing.
  if (AWidth == FWidth && AHeight == FHeight)
    return;
  FWidth = AWidth;
  FHeight = AHeight;
  Changed();
}

void TControlSize::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TControlSize>(ASource)) {
    // One call for both values gives one notification, not two.
    SetSize(S->FWidth, S->FHeight);
    return;
  }
  inherited::Assign(ASource);
}

void TControlSize::RegisterMembers(rtl::TClassBuilder<TControlSize>& C) {
  C.Published("Width", &TControlSize::Width, &TControlSize::SetWidth);
  C.Published("Height", &TControlSize::Height, &TControlSize::SetHeight);
}

RTL_IMPLEMENT_CLASS(TControlSize)

} // namespace ui
