// TPosition: a point of a control (its top left corner in its parent) or of a gradient (relative
// to the shape, 0..1). Stored as its Point text "(x,y)"; X and Y are public, not stored.
#pragma once

#include "SubObject.h"

namespace ui {

class TPosition : public TSubObject {
  RTL_CLASS(TPosition, TSubObject)
public:
  explicit TPosition(rtl::TPersistent* AOwner = nullptr, float AX = 0, float AY = 0)
      : TSubObject(AOwner), FX(AX), FY(AY) {}

  float X() const { return FX; }
  float Y() const { return FY; }
  void SetX(float AValue) { SetPoint(AValue, FY); }
  void SetY(float AValue) { SetPoint(FX, AValue); }
  // One change notification for both coordinates.
  void SetPoint(float AX, float AY);

  // "(x,y)" with "." as decimal separator.
  rtl::String PointText() const;
  // Raises rtl::EConvertError, and keeps the point, for text that is not "(x,y)".
  void SetPointText(const rtl::String& AText);

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TPosition>& C);

private:
  float FX;
  float FY;
};

} // namespace ui
