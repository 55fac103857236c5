/*
 * Draws filled and outlined shapes turned about their centre, each in a widget large enough for
 * the turned outline. A change of angle recomputes the widget's geometry, while a brush change
 * just asks for a repaint. Painting runs from TShapeWidget::paintEvent to TShape::Paint, which
 * moves the origin to the shape's centre, rotates, and lets the subclass add its outline around
 * 0,0. Brushes are built in those same centred coordinates.
 */
#include "Shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "detail/Guard.h"
#include "rtl/Rtti.h"

namespace ui {

// Paints its shape; lets mouse events through to what lies below, since it covers more than the
// shape when the shape is turned.
class TShapeWidget final : public QWidget {
public:
  explicit TShapeWidget(const TShape* AShape) : FShape(AShape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // The painter is created outside the guarded call, so it outlives the work and ends normally
    // even when Paint throws.
    QPainter P(this);
    detail::Guarded(nullptr, [&] { FShape->Paint(P); });
  }

private:
  const TShape* FShape;
};

namespace {
constexpr int StrokeMargin = 1; // room for the outline around the turned shape

QColor ToQColor(TAlphaColor AColor) { return QColor::fromRgba(AColor); }

QBrush ToQBrush(const TBrush& ABrush, double AWidth, double AHeight) {
  switch (ABrush.Kind()) {
  case TBrushKind::bkNone:
    return Qt::NoBrush;
  case TBrushKind::bkSolid:
    return QBrush(ToQColor(ABrush.Color()));
  case TBrushKind::bkGradient:
    break;
  }
  const TGradient& G = *ABrush.Gradient();
  auto At = [&](const TPosition& P) {
    // Maps a relative position to coordinates centred on 0,0. For a shape of 100 by 50, (0,0)
    // becomes (-50,-25) and (0,1) becomes (-50,25).
    return QPointF(-AWidth / 2 + P.X() * AWidth, -AHeight / 2 + P.Y() * AHeight);
  };
  QLinearGradient L(At(*G.StartPosition()), At(*G.StopPosition()));
  for (int I = 0; I < G.Points()->Count(); ++I) {
    const TGradientPoint* Pt = G.Points()->Points(I);
    const float Offset = Pt->Offset();
    // Qt accepts stops from 0 to 1 only, so others are clamped. NaN fails the self-comparison and
    // becomes 0.
    L.setColorAt(Offset == Offset ? std::clamp<double>(Offset, 0, 1) : 0, ToQColor(Pt->Color()));
  }
  return QBrush(L);
}
} // namespace

TShape::TShape(rtl::TComponent* AOwner)
    : TControl(AOwner),
      FFill(rtl::Create<TBrush>(this, TBrushKind::bkSolid, TAlphaColor(0xFFE0E0E0))),
      FStroke(rtl::Create<TBrush>(this, TBrushKind::bkSolid, claBlack)) {
  FFill->OnChange = rtl::TNotifyEvent::Bind<&TShape::BrushChange>(this);
  FStroke->OnChange = rtl::TNotifyEvent::Bind<&TShape::BrushChange>(this);
  AttachWidget(new TShapeWidget(this));
  Size()->SetSize(50, 50);
}

TShape::~TShape() = default;

void TShape::SetRotationAngle(float AValue) {
  // NaN is ignored, since it would turn the whole geometry into NaN.
  if (AValue == FRotationAngle || !(AValue == AValue))
    return;
  FRotationAngle = AValue;
  UpdateGeometry();
  if (QWidget* W = Widget())
    W->update();
}

void TShape::BrushChange(rtl::TObject*) {
  if (QWidget* W = Widget())
    W->update();
}

void TShape::UpdateGeometry() {
  QWidget* W = Widget();
  if (!W)
    return;
  const double Wd = Size()->Width(), Ht = Size()->Height();
  const double Rad = double(FRotationAngle) * std::numbers::pi / 180;
  const double C = std::fabs(std::cos(Rad)), S = std::fabs(std::sin(Rad));
  // The absolute sine and cosine give the upright box around the turned rectangle in whichever
  // quadrant the angle lies. A 50 by 50 shape at 0,0 turned by 45 degrees needs about 70.7 each
  // way, so it spans roughly -10.4 to 60.4. Rounding outward gives -11 to 61, and the margin makes
  // it -12 to 62.
  const double BoxW = Wd * C + Ht * S, BoxH = Wd * S + Ht * C;
  const double CenterX = Position()->X() + Wd / 2, CenterY = Position()->Y() + Ht / 2;
  const int Left = detail::ToPixels(std::floor(CenterX - BoxW / 2)) - StrokeMargin;
  const int Top = detail::ToPixels(std::floor(CenterY - BoxH / 2)) - StrokeMargin;
  const int Right = detail::ToPixels(std::ceil(CenterX + BoxW / 2)) + StrokeMargin;
  const int Bottom = detail::ToPixels(std::ceil(CenterY + BoxH / 2)) + StrokeMargin;
  W->setGeometry(Left, Top, Right - Left, Bottom - Top);
  W->update();
}

void TShape::Paint(QPainter& APainter) const {
  const double Wd = Size()->Width(), Ht = Size()->Height();
  const QPoint Origin = Widget()->pos();
  // The shape's centre in widget coordinates, wherever rounding put the widget.
  const double CenterX = Position()->X() + Wd / 2 - Origin.x();
  const double CenterY = Position()->Y() + Ht / 2 - Origin.y();
  APainter.setRenderHint(QPainter::Antialiasing);
  // Translate comes before rotate, so that the turn is about the shape's centre and not the
  // widget's corner. The gradients turn along with the outline.
  APainter.translate(CenterX, CenterY);
  APainter.rotate(FRotationAngle);
  QPainterPath Path;
  AddOutline(Path, Wd, Ht);
  APainter.fillPath(Path, ToQBrush(*FFill, Wd, Ht));
  if (FStroke->Kind() != TBrushKind::bkNone)
    APainter.strokePath(Path, QPen(ToQBrush(*FStroke, Wd, Ht), 1));
}

void TShape::RegisterMembers(rtl::TClassBuilder<TShape>& C) {
  C.Published("Fill", &TShape::Fill);
  C.Published("Stroke", &TShape::Stroke);
  C.Published("RotationAngle", &TShape::RotationAngle, &TShape::SetRotationAngle)
      .DefaultValue(0.0f);
}

void TRectangle::AddOutline(QPainterPath& APath, double AWidth, double AHeight) const {
  APath.addRect(QRectF(-AWidth / 2, -AHeight / 2, AWidth, AHeight));
}

void TCircle::AddOutline(QPainterPath& APath, double AWidth, double AHeight) const {
  // A size of 80 by 50 gives a diameter of 50, drawn from -25 to 25. Paint still builds the
  // brushes for the full 80 by 50, so a gradient runs across that area.
  const double D = std::min(AWidth, AHeight);
  APath.addEllipse(QRectF(-D / 2, -D / 2, D, D));
}

RTL_IMPLEMENT_CLASS(TShape)
RTL_IMPLEMENT_CLASS(TRectangle)
RTL_IMPLEMENT_CLASS(TCircle)

} // namespace ui
