/*
 * Works out the colour for a point of the run from keys held in an owned collection. BeginRun
 * settles where the run starts, and ValueAt reads that back on each call, so BeginRun has to come
 * first. The keys are read afresh each time, so a changed key takes effect in the run in progress.
 */
#include "ColorKeyAnimation.h"

#include "rtl/Rtti.h"

namespace ui {

void TColorKey::Assign(rtl::TPersistent* ASource) {
  if (auto* S = rtl::ObjectCast<TColorKey>(ASource)) {
    FKey = S->FKey;
    FValue = S->FValue;
    return;
  }
  inherited::Assign(ASource);
}

void TColorKey::RegisterMembers(rtl::TClassBuilder<TColorKey>& C) {
  C.Published("Key", &TColorKey::Key, &TColorKey::SetKey).DefaultValue(0.0f);
  C.Published("Value", &TColorKey::Value, &TColorKey::SetValue).Type(AlphaColorType());
}

TColorKeyAnimation::TColorKeyAnimation(rtl::TComponent* AOwner)
    : TAnimation(AOwner),
      FKeys(rtl::Create<rtl::TOwnedCollection>(this, TColorKey::StaticClass())) {}

TColorKeyAnimation::~TColorKeyAnimation() = default;

// Does no sorting: keys must be added in ascending order for the search in ValueAt.
TColorKey* TColorKeyAnimation::AddKey(float AKey, TAlphaColor AValue) {
  auto* K = static_cast<TColorKey*>(FKeys->Add());
  K->SetKey(AKey);
  K->SetValue(AValue);
  return K;
}

void TColorKeyAnimation::BeginRun() {
  // Cleared first so that a colour from an earlier run cannot linger when the property is empty or
  // its text is no colour.
  FHasRunStart = false;
  if (FStartFromCurrent) {
    const rtl::TValue Current = ReadTarget();
    if (!Current.IsEmpty())
      FHasRunStart = TryStringToColor(Current.AsString(), FRunStart);
  }
}

rtl::TValue TColorKeyAnimation::ValueAt(double AT) const {
  const int N = FKeys->Count();
  if (N == 0)
    return rtl::TValue();
  auto KeyAt = [&](int I) { return static_cast<const TColorKey*>(FKeys->Items(I)); };
  auto ColorAt = [&](int I) { return I == 0 && FHasRunStart ? FRunStart : KeyAt(I)->Value(); };
  // Stays in force when AT lies beyond the last key, as the loop then finds no segment.
  TAlphaColor C = ColorAt(N - 1);
  if (AT <= KeyAt(0)->Key()) {
    C = ColorAt(0);
  } else {
    for (int I = 0; I + 1 < N; ++I) {
      const double K0 = KeyAt(I)->Key(), K1 = KeyAt(I + 1)->Key();
      // With keys 0, 0.5 and 1, AT = 0.75 passes over the first segment and gives (0.75 - 0.5) /
      // 0.5 = 0.5 in the second.
      if (AT <= K1) {
        C = K1 > K0 ? InterpolateColor(ColorAt(I), ColorAt(I + 1), (AT - K0) / (K1 - K0))
                    : ColorAt(I + 1);
        break;
      }
    }
  }
  return ColorValue(C); // converts to integer properties and to text as well
}

void TColorKeyAnimation::RegisterMembers(rtl::TClassBuilder<TColorKeyAnimation>& C) {
  C.Published("Keys", &TColorKeyAnimation::Keys);
  C.Published("StartFromCurrent", &TColorKeyAnimation::StartFromCurrent,
              &TColorKeyAnimation::SetStartFromCurrent)
      .DefaultValue(false);
}

RTL_IMPLEMENT_CLASS(TColorKey)
RTL_IMPLEMENT_CLASS(TColorKeyAnimation)

} // namespace ui
