// The GUI layer in one include: the application object, forms, controls, shapes and animations,
// and the registration of their classes for creation by name.
#pragma once

#include "Application.h"
#include "Button.h"
#include "Capture.h"
#include "ColorKeyAnimation.h"
#include "Edit.h"
#include "FloatAnimation.h"
#include "Form.h"
#include "Label.h"
#include "NumberBox.h"
#include "Shapes.h"
#include "rtl/Rtti.h"

namespace ui {

// Registers the form and control classes with rtl::RegisterClass, so that form readers can create
// them by name. Idempotent; TApplication::Initialize calls it.
void RegisterControls();

} // namespace ui
