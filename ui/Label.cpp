/*
 * Wraps a QLabel that holds the text itself; the control keeps no copy, so Text reads back what
 * the widget has.
 */
#include "Label.h"

#include <QLabel>

#include "rtl/Rtti.h"

namespace ui {

TLabel::TLabel(rtl::TComponent* AOwner) : TTextControl(AOwner), FLabel(new QLabel) {
  // Left to its default, QLabel would detect markup and render it.
  FLabel->setTextFormat(Qt::PlainText);
  FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  AttachWidget(FLabel);
  Size()->SetSize(120, 17);
  ApplyFont();
}

rtl::String TLabel::Text() const { return FLabel->text().toStdString(); }

void TLabel::SetText(const rtl::String& AValue) { FLabel->setText(QString::fromStdString(AValue)); }

void TLabel::RegisterMembers(rtl::TClassBuilder<TLabel>& C) {
  C.Published("Text", &TLabel::Text, &TLabel::SetText).DefaultValue("");
}

RTL_IMPLEMENT_CLASS(TLabel)

} // namespace ui
