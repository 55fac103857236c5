// Pictures of windows, for tests and for tours of a program.
#pragma once

#include "rtl/Types.h"

namespace ui {

class TCustomForm;

// Renders the form's client area, shown or not, and saves it as a PNG file at APath. False when
// AForm is nullptr or has no window, or when the file cannot be written. GUI thread only.
bool CaptureWindow(TCustomForm* AForm, const rtl::String& APath);

} // namespace ui
