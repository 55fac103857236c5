// TGradient: a linear gradient of colour points between a start and a stop position, both
// relative to the filled shape (0,0 top left, 1,1 bottom right).
#pragma once

#include "Color.h"
#include "Position.h"
#include "rtl/Collection.h"

namespace ui {

// One colour of a gradient at an offset 0..1 along it.
class TGradientPoint : public rtl::TCollectionItem {
  RTL_CLASS(TGradientPoint, rtl::TCollectionItem)
public:
  explicit TGradientPoint(rtl::TCollection* ACollection) : rtl::TCollectionItem(ACollection) {}

  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor AValue);
  float Offset() const { return FOffset; }
  void SetOffset(float AValue);

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TGradientPoint>& C);

private:
  void Changed();

  TAlphaColor FColor = claBlack;
  float FOffset = 0;
};

// The points of a gradient; tells its gradient of every addition, removal and change.
class TGradientPoints : public rtl::TOwnedCollection {
  RTL_CLASS(TGradientPoints, rtl::TOwnedCollection)
public:
  explicit TGradientPoints(rtl::TPersistent* AOwner);

  TGradientPoint* Points(int AIndex) const { return static_cast<TGradientPoint*>(Items(AIndex)); }
  TGradientPoint* AddPoint(TAlphaColor AColor, float AOffset);

protected:
  void Update(rtl::TCollectionItem* AItem) override;

private:
  friend class TGradientPoint;
  void PointChanged() { Changed(); }
};

class TGradient : public TSubObject {
  RTL_CLASS(TGradient, TSubObject)
public:
  // Black at 0 to white at 1, from the top to the bottom.
  explicit TGradient(rtl::TPersistent* AOwner = nullptr);
  ~TGradient() override;

  TGradientPoints* Points() const { return FPoints.get(); }
  TPosition* StartPosition() const { return FStartPosition.get(); }
  TPosition* StopPosition() const { return FStopPosition.get(); }

  void Assign(rtl::TPersistent* ASource) override;

  static void RegisterMembers(rtl::TClassBuilder<TGradient>& C);

private:
  friend class TGradientPoints;
  void PartChanged(rtl::TObject* ASender);

  rtl::TOwned<TGradientPoints> FPoints;
  rtl::TOwned<TPosition> FStartPosition;
  rtl::TOwned<TPosition> FStopPosition;
};

} // namespace ui
