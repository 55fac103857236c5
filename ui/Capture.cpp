/*
 * Draws a form's widget into a pixmap and saves that as PNG; an empty path also gives false.
 */
#include "Capture.h"

#include <QPixmap>
#include <QWidget>

#include "Form.h"

namespace ui {

bool CaptureWindow(TCustomForm* AForm, const rtl::String& APath) {
  QWidget* W = AForm ? AForm->Widget() : nullptr;
  if (!W || APath.empty())
    return false;
  const QPixmap Picture = W->grab();
  return !Picture.isNull() && Picture.save(QString::fromStdString(APath), "PNG");
}

} // namespace ui
