/*
 * Owns a top-level Qt widget and presents it as a form. Caption, position and client size live in
 * the widget alone, so their getters return empty or zero values once it is gone. Visibility is
 * also kept in FVisible, which holds the wish until loading ends. A close by the user or by Close
 * arrives in closeEvent and goes on to DoClose.
 */
#include "Form.h"

#include <QCloseEvent>
#include <QWidget>

#include "Application.h"
#include "Control.h"
#include "detail/Guard.h"
#include "rtl/Rtti.h"

namespace ui {

// The window of a form: reports closing to its form.
class TFormWidget final : public QWidget {
public:
  explicit TFormWidget(TCustomForm* AForm) : FForm(AForm) {}

protected:
  void closeEvent(QCloseEvent* AEvent) override {
    QWidget::closeEvent(AEvent);
    // A local copy lets the lambda hold the form itself and not reach it through this widget.
    TCustomForm* Form = FForm;
    detail::Guarded(Form, [Form] { Form->DoClose(); });
  }

private:
  TCustomForm* FForm;
};

TCustomForm::TCustomForm(rtl::TComponent* AOwner)
    : TElement(AOwner), FSignalContext(std::make_unique<QObject>()),
      FMargins(rtl::Create<TBounds>(this)) {
  detail::CheckWidgetApplication("A form");
  FWidget = new TFormWidget(this);
  FWidget->resize(640, 480);
  // If Qt deletes the widget first, FWidget becomes null and the destructor has nothing left to
  // delete.
  QObject::connect(FWidget, &QObject::destroyed, FSignalContext.get(),
                   [this] { FWidget = nullptr; });
}

TCustomForm::~TCustomForm() {
  FSignalContext.reset();
  delete std::exchange(FWidget, nullptr);
}

void TCustomForm::BeforeDestruction() {
  // Hidden first, so the children are not seen leaving the window one by one.
  if (FWidget)
    FWidget->hide();
  inherited::BeforeDestruction(); // children leave the window before it goes
  FSignalContext.reset();
  delete std::exchange(FWidget, nullptr);
}

void TCustomForm::Loaded() {
  inherited::Loaded();
  // Applies what SetVisible only recorded during loading, so the window appears once its contents
  // are read.
  if (FWidget)
    FWidget->setVisible(FVisible);
}

QWidget* TCustomForm::Widget() const { return FWidget; }

rtl::String TCustomForm::Caption() const {
  return FWidget ? FWidget->windowTitle().toStdString() : rtl::String();
}

void TCustomForm::SetCaption(const rtl::String& AValue) {
  if (FWidget)
    FWidget->setWindowTitle(QString::fromStdString(AValue));
}

// Qt's x and y include the window frame, whereas width and height below leave it out.
int32_t TCustomForm::Left() const { return FWidget ? FWidget->x() : 0; }
int32_t TCustomForm::Top() const { return FWidget ? FWidget->y() : 0; }

void TCustomForm::SetLeft(int32_t AValue) {
  if (FWidget)
    FWidget->move(AValue, FWidget->y());
}

void TCustomForm::SetTop(int32_t AValue) {
  if (FWidget)
    FWidget->move(FWidget->x(), AValue);
}

int32_t TCustomForm::ClientWidth() const { return FWidget ? FWidget->width() : 0; }
int32_t TCustomForm::ClientHeight() const { return FWidget ? FWidget->height() : 0; }

void TCustomForm::SetClientWidth(int32_t AValue) {
  // A negative width is taken as 0; the height is passed back unchanged.
  if (FWidget)
    FWidget->resize(std::max(AValue, 0), FWidget->height());
}

void TCustomForm::SetClientHeight(int32_t AValue) {
  if (FWidget)
    FWidget->resize(FWidget->width(), std::max(AValue, 0));
}

bool TCustomForm::Visible() const {
  // During loading the widget is not shown yet, so the recorded wish is the answer; afterwards the
  // window's real state is.
  if (ComponentState().Contains(rtl::csLoading) || !FWidget)
    return FVisible;
  return FWidget->isVisible();
}

void TCustomForm::SetVisible(bool AValue) {
  // Recorded before the test below, because Loaded reads it.
  FVisible = AValue;
  if (!FWidget || ComponentState().Contains(rtl::csLoading))
    return;
  FWidget->setVisible(AValue);
}

void TCustomForm::Close() {
  if (FWidget)
    FWidget->close();
}

void TCustomForm::DoClose() {
  // Qt hides the window only after closeEvent returns, so it may still be visible here. The form
  // itself is not freed and can be shown again.
  FVisible = false;
  // Closing any other form leaves the application running, and without an application object there
  // is nothing to end.
  if (TApplication* App = Application(); App && App->MainForm() == this)
    App->Terminate();
}

void TCustomForm::RegisterMembers(rtl::TClassBuilder<TCustomForm>& C) {
  C.Published("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption).DefaultValue("");
  C.Published("Left", &TCustomForm::Left, &TCustomForm::SetLeft);
  C.Published("Top", &TCustomForm::Top, &TCustomForm::SetTop);
  C.Published("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
  C.Published("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
  C.Published("Margins", &TCustomForm::Margins);
  C.Published("Visible", &TCustomForm::Visible, &TCustomForm::SetVisible).DefaultValue(false);
  C.Published("StyleLookup", &TCustomForm::StyleLookup, &TCustomForm::SetStyleLookup)
      .DefaultValue("");
  C.Method<&TCustomForm::Show>("Show");
  C.Method<&TCustomForm::Hide>("Hide");
  C.Method<&TCustomForm::Close>("Close");
}

RTL_IMPLEMENT_CLASS(TCustomForm)
RTL_IMPLEMENT_CLASS(TForm)

} // namespace ui
