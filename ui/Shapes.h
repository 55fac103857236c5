// TShape and its kinds: TRectangle and TCircle, filled with a brush, outlined with another, and
// turned by RotationAngle (degrees, clockwise) about their centre.
//
// A turned shape needs more room than Size: its widget covers the turned outline, centred where
// the unturned shape's centre is. Children of a shape are placed in the shape's own parent.
#pragma once

#include "Brush.h"
#include "Control.h"

class QPainter;
class QPainterPath;

namespace ui {

class TShape : public TControl {
  RTL_CLASS(TShape, TControl)
public:
  explicit TShape(rtl::TComponent* AOwner);
  ~TShape() override;

  TBrush* Fill() const { return FFill.get(); }
  // Drawn one pixel wide; bkNone draws no outline.
  TBrush* Stroke() const { return FStroke.get(); }

  float RotationAngle() const { return FRotationAngle; }
  void SetRotationAngle(float AValue);

  QWidget* ChildContainer() const override { return nullptr; }

  static void RegisterMembers(rtl::TClassBuilder<TShape>& C);

protected:
  void UpdateGeometry() override;

private:
  friend class TShapeWidget;
  // The outline of the shape in its own coordinates, centred on 0,0, before turning.
  virtual void AddOutline(QPainterPath& APath, double AWidth, double AHeight) const = 0;
  void Paint(QPainter& APainter) const;
  void BrushChange(rtl::TObject* ASender);

  rtl::TOwned<TBrush> FFill;
  rtl::TOwned<TBrush> FStroke;
  float FRotationAngle = 0;
};

class TRectangle : public TShape {
  RTL_CLASS(TRectangle, TShape)
public:
  explicit TRectangle(rtl::TComponent* AOwner) : TShape(AOwner) {}

private:
  void AddOutline(QPainterPath& APath, double AWidth, double AHeight) const override;
};

// The largest circle that fits the size, centred in it.
class TCircle : public TShape {
  RTL_CLASS(TCircle, TShape)
public:
  explicit TCircle(rtl::TComponent* AOwner) : TShape(AOwner) {}

private:
  void AddOutline(QPainterPath& APath, double AWidth, double AHeight) const override;
};

} // namespace ui
