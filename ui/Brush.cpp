/*
 * Holds a kind, a plain colour and an owned gradient, and reports edits through Changed. The
 * gradient's own edits arrive by its OnChange event and are passed on only while the kind is
 * bkGradient; under another kind they are stored without notice.
 */
#include "Brush.h"

#include "rtl/Rtti.h"

namespace ui {

TBrush::TBrush(rtl::TPersistent* AOwner, TBrushKind AKind, TAlphaColor AColor)
    : TSubObject(AOwner), FKind(AKind), FColor(AColor), FGradient(rtl::Create<TGradient>(this)) {
  FGradient->OnChange = rtl::TNotifyEvent::Bind<&TBrush::GradientChanged>(this);
}

TBrush::~TBrush() = default;

void TBrush::SetKind(TBrushKind AValue) {
  if (AValue == FKind)
    return;
  FKind = AValue;
  Changed();
}

TAlphaColor TBrush::Color() const {
  if (FKind == TBrushKind::bkGradient && FGradient->Points()->Count() > 0)
    return FGradient->Points()->Points(0)->Color();
  return FColor;
}

void TBrush::SetColor(TAlphaColor AValue) {
  if (FKind == TBrushKind::bkGradient && FGradient->Points()->Count() > 0) {
    // FColor follows the first point, so a later switch to bkSolid shows the colour last set here.
    FColor = AValue;
    FGradient->Points()->Points(0)->SetColor(AValue); // notifies through the gradient
    return;
  }
  if (AValue == FColor)
    return;
  FColor = AValue;
  Changed();
}

void TBrush::GradientChanged(rtl::TObject*) {
  if (FKind == TBrushKind::bkGradient)
    Changed();
}

void TBrush::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TBrush>(ASource)) {
    // The fields are written directly because SetColor could send the colour to a gradient point
    // instead. The kind goes first, so GradientChanged judges by the new one.
    FKind = S->FKind;
    FColor = S->FColor;
    FGradient->Assign(S->FGradient.get());
    Changed();
    return;
  }
  inherited::Assign(ASource);
}

void TBrush::RegisterMembers(rtl::TClassBuilder<TBrush>& C) {
  C.Published("Kind", &TBrush::Kind, &TBrush::SetKind);
  C.Published("Color", &TBrush::Color, &TBrush::SetColor).Type(AlphaColorType());
  C.Published("Gradient", &TBrush::Gradient);
}

RTL_IMPLEMENT_CLASS(TBrush)

} // namespace ui
