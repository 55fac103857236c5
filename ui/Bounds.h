// TBounds: four distances (left, top, right, bottom), such as a form's margins. Stored as its
// Rect text "(l,t,r,b)"; the four sides are public, not stored.
#pragma once

#include "SubObject.h"

namespace ui {

class TBounds : public TSubObject {
  RTL_CLASS(TBounds, TSubObject)
public:
  explicit TBounds(rtl::TPersistent* AOwner = nullptr) : TSubObject(AOwner) {}

  float Left() const { return FLeft; }
  float Top() const { return FTop; }
  float Right() const { return FRight; }
  float Bottom() const { return FBottom; }
  void SetLeft(float AValue) { SetBounds(AValue, FTop, FRight, FBottom); }
  void SetTop(float AValue) { SetBounds(FLeft, AValue, FRight, FBottom); }
  void SetRight(float AValue) { SetBounds(FLeft, FTop, AValue, FBottom); }
  void SetBottom(float AValue) { SetBounds(FLeft, FTop, FRight, AValue); }
  void SetBounds(float ALeft, float ATop, float ARight, float ABottom);

  // "(l,t,r,b)" with "." as decimal separator.
  rtl::String RectText() const;
  // Raises rtl::EConvertError, and keeps the bounds, for text that is not "(l,t,r,b)".
  void SetRectText(const rtl::String& AText);

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TBounds>& C);

private:
  float FLeft = 0;
  float FTop = 0;
  float FRight = 0;
  float FBottom = 0;
};

} // namespace ui
