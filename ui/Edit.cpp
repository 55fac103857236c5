/*
 * Presents a Qt line edit as a text control. The text lives only in the widget, while the password
 * flag and keyboard type are kept here as well and passed on to it. FEdit does not own the widget,
 * so it is valid only as long as the base control keeps it.
 */
#include "Edit.h"

#include <QLineEdit>

#include <climits>

#include "rtl/Rtti.h"

namespace ui {

TEdit::TEdit(rtl::TComponent* AOwner) : TTextControl(AOwner), FEdit(new QLineEdit) {
  // Qt cuts text at 32767 characters by default; a text set in code must come back whole.
  FEdit->setMaxLength(INT_MAX);
  AttachWidget(FEdit);
  Size()->SetSize(100, 22);
  ApplyFont();
}

// Qt's conversions to and from std::string use UTF-8.
rtl::String TEdit::Text() const { return FEdit->text().toStdString(); }

void TEdit::SetText(const rtl::String& AValue) { FEdit->setText(QString::fromStdString(AValue)); }

void TEdit::SetPassword(bool AValue) {
  FPassword = AValue;
  FEdit->setEchoMode(AValue ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SetKeyboardType(TVirtualKeyboardType AValue) {
  FKeyboardType = AValue;
  detail::ApplyKeyboardType(FEdit, AValue);
}

void TEdit::RegisterMembers(rtl::TClassBuilder<TEdit>& C) {
  C.Published("Text", &TEdit::Text, &TEdit::SetText).DefaultValue("");
  C.Published("Password", &TEdit::Password, &TEdit::SetPassword).DefaultValue(false);
  C.Published("KeyboardType", &TEdit::KeyboardType, &TEdit::SetKeyboardType)
      .DefaultValue(rtl::TValue::From(TVirtualKeyboardType::vktDefault));
}

RTL_IMPLEMENT_CLASS(TEdit)

} // namespace ui
