/*
 * Keeps four side distances and gives them a text form for storage. Setting them from text or
 * copying them from another object ends in SetBounds, so one edit makes at most one Changed call.
 */
#include "Bounds.h"

#include "detail/NumberList.h"
#include "rtl/Rtti.h"

namespace ui {

void TBounds::SetBounds(float ALeft, float ATop, float ARight, float ABottom) {
  // Writing the values already held stays silent, so Changed marks a real difference.
  if (ALeft == FLeft && ATop == FTop && ARight == FRight && ABottom == FBottom)
    return;
  FLeft = ALeft;
  FTop = ATop;
  FRight = ARight;
  FBottom = ABottom;
  Changed();
}

rtl::String TBounds::RectText() const {
  const float V[] = {FLeft, FTop, FRight, FBottom};
  return detail::FormatNumberList(V);
}

void TBounds::SetRectText(const rtl::String& AText) {
  // Parsing fills a local array first, so a throw leaves all four fields as they were.
  float V[4];
  detail::ParseNumberList(AText, V, "rectangle");
  SetBounds(V[0], V[1], V[2], V[3]);
}

void TBounds::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TBounds>(ASource)) {
    SetBounds(S->FLeft, S->FTop, S->FRight, S->FBottom);
    return;
  }
  inherited::Assign(ASource);
}

void TBounds::RegisterMembers(rtl::TClassBuilder<TBounds>& C) {
  C.Public("Left", &TBounds::Left, &TBounds::SetLeft);
  C.Public("Top", &TBounds::Top, &TBounds::SetTop);
  C.Public("Right", &TBounds::Right, &TBounds::SetRight);
  C.Public("Bottom", &TBounds::Bottom, &TBounds::SetBottom);
  C.Published("Rect", &TBounds::RectText, &TBounds::SetRectText).DefaultValue("(0,0,0,0)");
}

RTL_IMPLEMENT_CLASS(TBounds)

} // namespace ui
