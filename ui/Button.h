// TButton: a push button that calls OnClick when it is clicked.
#pragma once

#include "TextControl.h"

class QPushButton;

namespace ui {

class TButton : public TTextControl {
  RTL_CLASS(TButton, TTextControl)
public:
  explicit TButton(rtl::TComponent* AOwner);

  // Shown as it is: an "&" is a character, not a mnemonic.
  const rtl::String& Text() const { return FText; }
  void SetText(const rtl::String& AValue);

  // Called on the GUI thread with the button as sender, inside Qt's delivery of the click. An
  // exception from the handler goes to TApplication::HandleException.
  rtl::TNotifyEvent OnClick;
  const rtl::TNotifyEvent& GetOnClick() const { return OnClick; }
  void SetOnClick(rtl::TNotifyEvent AValue) { OnClick = AValue; }

  // Does what a click does: calls OnClick when it is assigned. Exceptions reach the caller.
  void Click();

  static void RegisterMembers(rtl::TClassBuilder<TButton>& C);

private:
  QPushButton* FButton;
  rtl::String FText;
};

} // namespace ui
