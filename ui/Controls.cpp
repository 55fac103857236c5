/*
 * Lists the form, control and animation classes to register; a class left out of the list is not
 * registered by this call.
 */
#include "Controls.h"

#include "rtl/Rtti.h"

namespace ui {

void RegisterControls() {
  rtl::RegisterClasses({TForm::StaticClass(), TNumberBox::StaticClass(), TEdit::StaticClass(),
                        TLabel::StaticClass(), TButton::StaticClass(), TCircle::StaticClass(),
                        TRectangle::StaticClass(), TFloatAnimation::StaticClass(),
                        TColorKeyAnimation::StaticClass()});
}

} // namespace ui
