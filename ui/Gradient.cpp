/*
 * Passes a change in any part of a gradient up to its holder. A point notifies its collection, the
 * collection's Update calls PartChanged on the owning gradient, and that fires the gradient's
 * OnChange. The two positions reach PartChanged directly, through their own OnChange. The point
 * setters compare first, so storing an equal colour or offset notifies nobody.
 */
#include "Gradient.h"

#include "rtl/Rtti.h"

namespace ui {

void TGradientPoint::SetColor(TAlphaColor AValue) {
  if (AValue == FColor)
    return;
  FColor = AValue;
  Changed();
}

void TGradientPoint::SetOffset(float AValue) {
  if (AValue == FOffset)
    return;
  FOffset = AValue;
  Changed();
}

void TGradientPoint::Changed() {
  if (auto* Points = rtl::ObjectCast<TGradientPoints>(Collection()))
    Points->PointChanged();
}

void TGradientPoint::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TGradientPoint>(ASource)) {
    // Written to the fields rather than through the setters, so that both values go out under one
    // notification.
    FColor = S->FColor;
    FOffset = S->FOffset;
    Changed();
    return;
  }
  inherited::Assign(ASource);
}

void TGradientPoint::RegisterMembers(rtl::TClassBuilder<TGradientPoint>& C) {
  C.Published("Color", &TGradientPoint::Color, &TGradientPoint::SetColor).Type(AlphaColorType());
  C.Published("Offset", &TGradientPoint::Offset, &TGradientPoint::SetOffset).DefaultValue(0.0f);
}

TGradientPoints::TGradientPoints(rtl::TPersistent* AOwner)
    : rtl::TOwnedCollection(AOwner, TGradientPoint::StaticClass()) {}

TGradientPoint* TGradientPoints::AddPoint(TAlphaColor AColor, float AOffset) {
  // The bracket spans the addition and both setters, so the gradient is not told of a point that
  // still has its default colour or offset.
  BeginUpdate();
  auto* P = static_cast<TGradientPoint*>(Add());
  P->SetColor(AColor);
  P->SetOffset(AOffset);
  EndUpdate();
  return P;
}

void TGradientPoints::Update(rtl::TCollectionItem*) {
  if (auto* G = rtl::ObjectCast<TGradient>(GetOwner()))
    G->PartChanged(this);
}

TGradient::TGradient(rtl::TPersistent* AOwner)
    : TSubObject(AOwner), FPoints(rtl::Create<TGradientPoints>(this)),
      FStartPosition(rtl::Create<TPosition>(this, 0.0f, 0.0f)),
      FStopPosition(rtl::Create<TPosition>(this, 0.0f, 1.0f)) {
  // The new gradient's own OnChange is still unset here, so filling in the default points reaches
  // no holder.
  FPoints->AddPoint(claBlack, 0);
  FPoints->AddPoint(claWhite, 1);
  FStartPosition->OnChange = rtl::TNotifyEvent::Bind<&TGradient::PartChanged>(this);
  FStopPosition->OnChange = rtl::TNotifyEvent::Bind<&TGradient::PartChanged>(this);
}

TGradient::~TGradient() = default;

void TGradient::PartChanged(rtl::TObject*) { Changed(); }

void TGradient::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TGradient>(ASource)) {
    // There is no Changed call here because the parts report for themselves: one Assign may reach
    // the holder several times, and positions that are already equal add nothing.
    FPoints->Assign(S->FPoints.get());
    FStartPosition->Assign(S->FStartPosition.get());
    FStopPosition->Assign(S->FStopPosition.get());
    return;
  }
  inherited::Assign(ASource);
}

void TGradient::RegisterMembers(rtl::TClassBuilder<TGradient>& C) {
  C.Published("Points", &TGradient::Points);
  C.Published("StartPosition", &TGradient::StartPosition);
  C.Published("StopPosition", &TGradient::StopPosition);
}

RTL_IMPLEMENT_CLASS(TGradientPoint)
RTL_IMPLEMENT_CLASS(TGradientPoints)
RTL_IMPLEMENT_CLASS(TGradient)

} // namespace ui
