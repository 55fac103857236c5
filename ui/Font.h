// TFont: the font of a text control. Size is in device-independent pixels.
#pragma once

#include "SubObject.h"

namespace ui {

class TFont : public TSubObject {
  RTL_CLASS(TFont, TSubObject)
public:
  static constexpr float DefaultSize = 12;

  explicit TFont(rtl::TPersistent* AOwner = nullptr) : TSubObject(AOwner) {}

  float Size() const { return FSize; }
  // Sizes below 1 (and NaN) are taken as 1.
  void SetSize(float AValue);

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TFont>& C);

private:
  float FSize = DefaultSize;
};

} // namespace ui
