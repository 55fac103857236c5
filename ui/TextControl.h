// TTextControl: a control that shows text in a Font, and the keyboard kinds of its input.
#pragma once

#include "Control.h"
#include "Font.h"
#include "rtl/TypeInfo.h"

namespace ui {

// The kind of input a text field expects; a hint for on-screen keyboards and input methods.
enum class TVirtualKeyboardType : uint8_t {
  vktDefault,
  vktNumbersAndPunctuation,
  vktNumberPad,
  vktPhonePad,
  vktAlphabet,
  vktURL,
  vktNamePhonePad,
  vktEmailAddress,
};

class TTextControl : public TControl {
  RTL_CLASS(TTextControl, TControl)
public:
  explicit TTextControl(rtl::TComponent* AOwner);
  ~TTextControl() override;

  TFont* Font() const { return FFont.get(); }

  static void RegisterMembers(rtl::TClassBuilder<TTextControl>& C);

protected:
  // Puts Font on the widget; subclasses call it once their widget is attached.
  void ApplyFont();

private:
  void FontChange(rtl::TObject* ASender);

  rtl::TOwned<TFont> FFont;
};

namespace detail {
// Passes the keyboard kind to the widget as input method hints.
void ApplyKeyboardType(QWidget* AWidget, TVirtualKeyboardType AType);
} // namespace detail

} // namespace ui

RTL_DECLARE_ENUM_TYPE(ui::TVirtualKeyboardType, "TVirtualKeyboardType", "vktDefault",
                      "vktNumbersAndPunctuation", "vktNumberPad", "vktPhonePad", "vktAlphabet",
                      "vktURL", "vktNamePhonePad", "vktEmailAddress");
