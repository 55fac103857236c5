// TControlSize: the width and height of a control. Negative sizes are taken as 0.
#pragma once

#include "SubObject.h"

namespace ui {

class TControlSize : public TSubObject {
  RTL_CLASS(TControlSize, TSubObject)
public:
  explicit TControlSize(rtl::TPersistent* AOwner = nullptr, float AWidth = 0, float AHeight = 0);

  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetWidth(float AValue) { SetSize(AValue, FHeight); }
  void SetHeight(float AValue) { SetSize(FWidth, AValue); }
  void SetSize(float AWidth, float AHeight);

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TControlSize>& C);

private:
  float FWidth;
  float FHeight;
};

} // namespace ui
