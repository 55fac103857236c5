/*
 * Wraps a QPushButton: Qt's clicked signal runs through Guarded into Click, which calls the
 * handler.
 */
#include "Button.h"

#include <QPushButton>

#include "detail/Guard.h"
#include "rtl/Rtti.h"

namespace ui {

TButton::TButton(rtl::TComponent* AOwner) : TTextControl(AOwner), FButton(new QPushButton) {
  AttachWidget(FButton);
  Size()->SetSize(80, 22);
  ApplyFont();
  // SignalContext is the connection's context object: Qt drops the connection, and the captured
  // this with it, when that object is destroyed.
  QObject::connect(FButton, &QPushButton::clicked, SignalContext(),
                   [this] { detail::Guarded(this, [this] { Click(); }); });
}

void TButton::SetText(const rtl::String& AValue) {
  FText = AValue;
  // Doubling makes Qt draw the character: "A&B" is passed as "A&&B", while FText keeps "A&B".
  FButton->setText(QString::fromStdString(AValue).replace('&', QStringLiteral("&&")));
}

void TButton::Click() {
  if (OnClick.Assigned())
    OnClick(this);
}

void TButton::RegisterMembers(rtl::TClassBuilder<TButton>& C) {
  C.Published("Text", &TButton::Text, &TButton::SetText).DefaultValue("");
  C.Published("OnClick", &TButton::GetOnClick, &TButton::SetOnClick);
}

RTL_IMPLEMENT_CLASS(TButton)

} // namespace ui
