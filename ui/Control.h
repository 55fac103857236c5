// TControl: an element shown by a Qt widget in its parent's container, at Position with Size.
//
// The control owns its widget; subclasses make it in their constructor and hand it over with
// AttachWidget. A widget is shown only while the control is Visible and placed under a parent
// that has a container, so a control that is not in the tree never opens a window of its own.
// Controls need a QApplication: their constructors raise rtl::EComponentError without one.
#pragma once

#include <memory>

#include "ControlSize.h"
#include "Element.h"
#include "Position.h"

class QObject;
class QWidget;

namespace ui {

class TControl : public TElement {
  RTL_CLASS(TControl, TElement)
public:
  explicit TControl(rtl::TComponent* AOwner);
  ~TControl() override;
  void BeforeDestruction() override;
  void Loaded() override;

  TPosition* Position() const { return FPosition.get(); }
  TControlSize* Size() const { return FSize.get(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);

  // The place of the control in its parent's keyboard focus chain: lower first; -1 (the
  // default) after every control with an order, in the order the children joined.
  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t AValue);

  // The widget that shows the control; owned by the control, nullptr once it is freed.
  QWidget* Widget() const { return FWidget; }
  QWidget* ChildContainer() const override { return FWidget; }

  static void RegisterMembers(rtl::TClassBuilder<TControl>& C);

protected:
  // Called once, from a subclass constructor; the control takes ownership.
  void AttachWidget(QWidget* AWidget);
  // Receiver context for connections to the widget's signals. It goes before the widget does,
  // so no signal of a widget being torn down reaches a control that is half destroyed.
  QObject* SignalContext() const { return FSignalContext.get(); }
  // Places the widget from Position and Size; shapes widen it for their rotation.
  virtual void UpdateGeometry();
  void ContainerChanged() override;
  void ParentChanged() override;
  void ChildrenChanged() override;
  bool IsLoading() const { return ComponentState().Contains(rtl::csLoading); }

private:
  void PositionChange(rtl::TObject* ASender);
  void SizeChange(rtl::TObject* ASender);
  void UpdateVisibility();
  void ReleaseWidget();
  // Orders the focus chain of AParent's control children by TabOrder.
  static void ArrangeTabOrder(TElement* AParent);

  rtl::TOwned<TPosition> FPosition;
  rtl::TOwned<TControlSize> FSize;
  bool FVisible = true;
  int32_t FTabOrder = -1;
  QWidget* FWidget = nullptr;
  std::unique_ptr<QObject> FSignalContext;
};

namespace detail {
// Raises rtl::EComponentError ("AWhat needs ...") when no QApplication exists.
void CheckWidgetApplication(const char* AWhat);
// A coordinate or length in whole pixels; NaN gives 0 and huge values are capped.
int ToPixels(double AValue);
} // namespace detail

} // namespace ui
