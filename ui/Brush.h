// TBrush: how a shape is filled or outlined: not at all, with one colour, or with a gradient.
#pragma once

#include "Color.h"
#include "Gradient.h"
#include "rtl/TypeInfo.h"

namespace ui {

enum class TBrushKind : uint8_t { bkNone, bkSolid, bkGradient };

class TBrush : public TSubObject {
  RTL_CLASS(TBrush, TSubObject)
public:
  TBrush(rtl::TPersistent* AOwner = nullptr, TBrushKind AKind = TBrushKind::bkSolid,
         TAlphaColor AColor = claWhite);
  ~TBrush() override;

  TBrushKind Kind() const { return FKind; }
  void SetKind(TBrushKind AValue);

  // The colour of a solid brush. On a gradient brush with points, Color is the colour of the
  // first point: reading gives it and writing changes it, so that a colour animation stays
  // visible on a gradient fill without losing the other points.
  TAlphaColor Color() const;
  void SetColor(TAlphaColor AValue);

  TGradient* Gradient() const { return FGradient.get(); }

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TBrush>& C);

private:
  void GradientChanged(rtl::TObject* ASender);

  TBrushKind FKind;
  TAlphaColor FColor;
  rtl::TOwned<TGradient> FGradient;
};

} // namespace ui

RTL_DECLARE_ENUM_TYPE(ui::TBrushKind, "TBrushKind", "bkNone", "bkSolid", "bkGradient");
