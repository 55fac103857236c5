// TColorKeyAnimation: moves a colour property of its parent through a list of colour keys.
#pragma once

#include "Animation.h"
#include "Color.h"
#include "rtl/Collection.h"

namespace ui {

// A colour (Value) at a point 0..1 of the run (Key).
class TColorKey : public rtl::TCollectionItem {
  RTL_CLASS(TColorKey, rtl::TCollectionItem)
public:
  explicit TColorKey(rtl::TCollection* ACollection) : rtl::TCollectionItem(ACollection) {}

  float Key() const { return FKey; }
  void SetKey(float AValue) { FKey = AValue; }
  TAlphaColor Value() const { return FValue; }
  void SetValue(TAlphaColor AValue) { FValue = AValue; }

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TColorKey>& C);

private:
  float FKey = 0;
  TAlphaColor FValue = claBlack;
};

class TColorKeyAnimation : public TAnimation {
  RTL_CLASS(TColorKeyAnimation, TAnimation)
public:
  explicit TColorKeyAnimation(rtl::TComponent* AOwner);
  ~TColorKeyAnimation() override;

  // Keys in ascending order of Key. Before the first key the first colour holds, after the last
  // the last; in between the colour moves linearly from one key to the next.
  rtl::TOwnedCollection* Keys() const { return FKeys.get(); }
  TColorKey* AddKey(float AKey, TAlphaColor AValue);

  // Each run starts from the property's colour at Start instead of the first key's colour. The
  // keys themselves stay as they are.
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool AValue) { FStartFromCurrent = AValue; }

  static void RegisterMembers(rtl::TClassBuilder<TColorKeyAnimation>& C);

protected:
  void BeginRun() override;
  rtl::TValue ValueAt(double AT) const override;

private:
  rtl::TOwned<rtl::TOwnedCollection> FKeys;
  bool FStartFromCurrent = false;
  bool FHasRunStart = false;
  TAlphaColor FRunStart = claNull; // replaces the first key's colour in this run
};

} // namespace ui
