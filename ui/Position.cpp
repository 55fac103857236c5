/*
 * Holds a pair of coordinates. The setters, the text form and Assign all end in SetPoint, which
 * stores both numbers before it notifies and stays silent when neither differs.
 */
#include "Position.h"

#include "detail/NumberList.h"
#include "rtl/Rtti.h"

namespace ui {

void TPosition::SetPoint(float AX, float AY) {
  if (AX == FX && AY == FY)
    return;
  FX = AX;
  FY = AY;
  Changed();
}

rtl::String TPosition::PointText() const {
  const float V[] = {FX, FY};
  return detail::FormatNumberList(V);
}

void TPosition::SetPointText(const rtl::String& AText) {
  // Parsed into a local pair, so a failed parse throws before SetPoint is reached.
  float V[2];
  detail::ParseNumberList(AText, V, "point");
  SetPoint(V[0], V[1]);
}

void TPosition::Assign(rtl::TPersistent* ASource) {
  if (auto* Source = rtl::ObjectCast<TPosition>(ASource)) {
    SetPoint(Source->FX, Source->FY);
    return;
  }
  inherited::Assign(ASource);
}

void TPosition::RegisterMembers(rtl::TClassBuilder<TPosition>& C) {
  C.Public("X", &TPosition::X, &TPosition::SetX);
  C.Public("Y", &TPosition::Y, &TPosition::SetY);
  C.Published("Point", &TPosition::PointText, &TPosition::SetPointText);
}

RTL_IMPLEMENT_CLASS(TPosition)

} // namespace ui
