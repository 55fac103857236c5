/*
 * Keeps the widget's font size in step with the Font property and translates keyboard kinds into
 * Qt input method hints. A change in Font arrives through its OnChange and runs ApplyFont, which
 * does nothing while there is no widget; that is why subclasses call it again after attaching
 * theirs.
 */
#include "TextControl.h"

#include <QFont>
#include <QWidget>

#include <cmath>

#include "rtl/Rtti.h"

namespace ui {

TTextControl::TTextControl(rtl::TComponent* AOwner)
    : TControl(AOwner), FFont(rtl::Create<TFont>(this)) {
  FFont->OnChange = rtl::TNotifyEvent::Bind<&TTextControl::FontChange>(this);
}

TTextControl::~TTextControl() = default;

void TTextControl::FontChange(rtl::TObject*) { ApplyFont(); }

void TTextControl::ApplyFont() {
  if (QWidget* W = Widget()) {
    // Starts from the widget's current font, so the family and style stay and just the size is
    // replaced.
    QFont F = W->font();
    F.setPixelSize(detail::ToPixels(FFont->Size()));
    W->setFont(F);
  }
}

void TTextControl::RegisterMembers(rtl::TClassBuilder<TTextControl>& C) {
  C.Published("Font", &TTextControl::Font);
}

namespace detail {
void ApplyKeyboardType(QWidget* AWidget, TVirtualKeyboardType AType) {
  Qt::InputMethodHints H = Qt::ImhNone;
  switch (AType) {
  case TVirtualKeyboardType::vktDefault:
  case TVirtualKeyboardType::vktAlphabet:
  case TVirtualKeyboardType::vktNamePhonePad: // names too: no restriction
    break;
  case TVirtualKeyboardType::vktNumbersAndPunctuation:
    H = Qt::ImhPreferNumbers;
    break;
  case TVirtualKeyboardType::vktNumberPad:
    H = Qt::ImhDigitsOnly;
    break;
  case TVirtualKeyboardType::vktPhonePad:
    H = Qt::ImhDialableCharactersOnly;
    break;
  case TVirtualKeyboardType::vktURL:
    H = Qt::ImhUrlCharactersOnly;
    break;
  case TVirtualKeyboardType::vktEmailAddress:
    H = Qt::ImhEmailCharactersOnly;
    break;
  }
  // A password field's echo mode sets hints of its own; they stay.
  constexpr Qt::InputMethodHints EchoHints =
      Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
  // Hints from an earlier keyboard kind are dropped. Going from vktNumberPad to vktURL removes
  // ImhDigitsOnly, while ImhHiddenText, if set, remains.
  AWidget->setInputMethodHints(H | (AWidget->inputMethodHints() & EchoHints));
}
} // namespace detail

RTL_IMPLEMENT_CLASS(TTextControl)

} // namespace ui
