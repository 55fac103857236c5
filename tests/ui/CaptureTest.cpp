// Pictures of windows: what the shapes draw.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "UiTest.h"

namespace {

using namespace ui;

// Renders a form into a PNG file, reads the file back and checks single pixels, which shows what
// the shapes really paint. Each test gets its own temporary directory, removed together with the
// fixture.
class Capture : public uitest::TFormTest {
protected:
  // A failed capture is recorded but does not stop the test. The returned image is then null.
  QImage Captured() {
    const QString Path = Dir.filePath("form.png");
    EXPECT_TRUE(CaptureWindow(Form.get(), Path.toStdString()));
    return QImage(Path);
  }
  QTemporaryDir Dir;
};

TEST_F(Capture, SavesTheFormAsAPicture) {
  auto* Label = Make<TLabel>();
  Label->SetText("Angle =");
  const QImage Image = Captured();
  ASSERT_FALSE(Image.isNull());
  EXPECT_EQ(Image.size(), QSize(300, 200));
}

TEST_F(Capture, RefusesWhatItCannotDo) {
  EXPECT_FALSE(CaptureWindow(nullptr, Dir.filePath("x.png").toStdString()));
  EXPECT_FALSE(CaptureWindow(Form.get(), ""));
  // Missing directories are not created.
  EXPECT_FALSE(CaptureWindow(Form.get(), Dir.filePath("no/such/dir/x.png").toStdString()));
}

TEST_F(Capture, ShapesAreFilledAndTurned) {
  auto* Rect = Make<TRectangle>();
  // The square covers x 100 to 200 and y 50 to 150, with its centre at (150,100). The corner pixel
  // (103,53) lies 3 pixels inside.
  Rect->Position()->SetPoint(100, 50);
  Rect->Size()->SetSize(100, 100);
  Rect->Fill()->SetColor(claRed);
  Rect->Stroke()->SetKind(TBrushKind::bkNone);
  QImage Image = Captured();
  EXPECT_EQ(Image.pixel(150, 100), QColor(Qt::red).rgb()) << "centre";
  EXPECT_EQ(Image.pixel(103, 53), QColor(Qt::red).rgb()) << "a corner, unturned";

  Rect->SetRotationAngle(45);
  Image = Captured();
  EXPECT_EQ(Image.pixel(150, 100), QColor(Qt::red).rgb()) << "centre";
  EXPECT_NE(Image.pixel(103, 53), QColor(Qt::red).rgb()) << "the corner turned away";
  // Half the diagonal is 50 * 1.414, about 70.7, so the turned corner reaches up to y = 29. The
  // pixel at y = 35 is inside it, though 15 above the unturned edge.
  EXPECT_EQ(Image.pixel(150, 100 - 65), QColor(Qt::red).rgb()) << "a corner now points up";

  // A colour written by name shows.
  uitest::SetPath(Rect, "Fill.Color", "claBlue");
  Image = Captured();
  EXPECT_EQ(Image.pixel(150, 100), QColor(Qt::blue).rgb());
}

TEST_F(Capture, AGradientRunsFromStartToStopPosition) {
  auto* Rect = Make<TRectangle>();
  Rect->Size()->SetSize(100, 100);
  Rect->Stroke()->SetKind(TBrushKind::bkNone);
  Rect->Fill()->SetKind(TBrushKind::bkGradient);
  Rect->Fill()->Gradient()->StartPosition()->SetPointText("(0.5,1)"); // black at the bottom
  Rect->Fill()->Gradient()->StopPosition()->SetPointText("(0.5,0)");
  const QImage Image = Captured();
  // Positions are fractions of the shape's size. Row 97 is about 2.5 % of the way from black to
  // white, a grey near 6, and row 2 is near 249.
  EXPECT_LT(qGray(Image.pixel(50, 97)), 20);
  EXPECT_GT(qGray(Image.pixel(50, 2)), 235);
}

} // namespace
