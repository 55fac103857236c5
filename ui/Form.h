// TCustomForm and TForm: a top-level window whose client area holds controls.
//
// Forms belong to the GUI thread and need a QApplication (their constructors raise
// rtl::EComponentError without one). A form made by TApplication::CreateForm is owned by the
// application; closing the application's main form ends TApplication::Run. A form is never
// placed in another element. Left and Top are the window frame's place on the screen;
// ClientWidth and ClientHeight the size of the area inside the frame.
#pragma once

#include <memory>

#include "Bounds.h"
#include "Element.h"

class QObject;

namespace ui {

class TFormWidget;

class TCustomForm : public TElement {
  RTL_CLASS(TCustomForm, TElement)
public:
  explicit TCustomForm(rtl::TComponent* AOwner);
  ~TCustomForm() override;
  void BeforeDestruction() override;
  void Loaded() override;

  rtl::String Caption() const;
  void SetCaption(const rtl::String& AValue);
  int32_t Left() const;
  void SetLeft(int32_t AValue);
  int32_t Top() const;
  void SetTop(int32_t AValue);
  int32_t ClientWidth() const;
  void SetClientWidth(int32_t AValue);
  int32_t ClientHeight() const;
  void SetClientHeight(int32_t AValue);
  TBounds* Margins() const { return FMargins.get(); }
  // Kept for stored forms; the window is drawn in the platform's style.
  const rtl::String& StyleLookup() const { return FStyleLookup; }
  void SetStyleLookup(const rtl::String& AValue) { FStyleLookup = AValue; }

  // Whether the window is shown. While loading, a stored value takes effect in Loaded.
  bool Visible() const;
  void SetVisible(bool AValue);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Closes the window as its close button does; the form stays alive.
  void Close();

  // The window; owned by the form, nullptr once it is freed.
  QWidget* Widget() const;
  QWidget* ChildContainer() const override { return Widget(); }

  static void RegisterMembers(rtl::TClassBuilder<TCustomForm>& C);

protected:
  bool CanHaveParent() const override { return false; }
  // The window was closed (by the user, the window system or Close).
  virtual void DoClose();

private:
  friend class TFormWidget;

  TFormWidget* FWidget = nullptr;
  std::unique_ptr<QObject> FSignalContext;
  rtl::TOwned<TBounds> FMargins;
  rtl::String FStyleLookup;
  bool FVisible = false; // the stored value, applied in Loaded
};

class TForm : public TCustomForm {
  RTL_CLASS(TForm, TCustomForm)
public:
  explicit TForm(rtl::TComponent* AOwner) : TCustomForm(AOwner) {}
};

} // namespace ui
