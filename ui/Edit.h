// TEdit: a one-line text field. Text is what the field holds, typed by the user or set in code.
#pragma once

#include "TextControl.h"

class QLineEdit;

namespace ui {

class TEdit : public TTextControl {
  RTL_CLASS(TEdit, TTextControl)
public:
  explicit TEdit(rtl::TComponent* AOwner);

  rtl::String Text() const;
  void SetText(const rtl::String& AValue);

  // Shows bullets instead of the characters.
  bool Password() const { return FPassword; }
  void SetPassword(bool AValue);

  TVirtualKeyboardType KeyboardType() const { return FKeyboardType; }
  void SetKeyboardType(TVirtualKeyboardType AValue);

  // The widget as a line edit, for tests and programs that type into it.
  QLineEdit* LineEdit() const { return FEdit; }

  static void RegisterMembers(rtl::TClassBuilder<TEdit>& C);

private:
  QLineEdit* FEdit;
  bool FPassword = false;
  TVirtualKeyboardType FKeyboardType = TVirtualKeyboardType::vktDefault;
};

} // namespace ui
