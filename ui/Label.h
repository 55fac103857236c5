// TLabel: a line of plain text.
#pragma once

#include "TextControl.h"

class QLabel;

namespace ui {

class TLabel : public TTextControl {
  RTL_CLASS(TLabel, TTextControl)
public:
  explicit TLabel(rtl::TComponent* AOwner);

  // Shown as it is: no markup, no mnemonics.
  rtl::String Text() const;
  void SetText(const rtl::String& AValue);

  static void RegisterMembers(rtl::TClassBuilder<TLabel>& C);

private:
  QLabel* FLabel;
};

} // namespace ui
