/*
 * Keeps a Qt widget in step with the element that owns it. Position and Size report changes that
 * end in UpdateGeometry, while a change of place in the tree arrives through ContainerChanged,
 * which moves the widget before placing and showing it. Tab order is rebuilt from a parent's
 * children, but not during loading, when Loaded settles it. FWidget is null before AttachWidget
 * and after release, so the update methods test it first.
 */
#include "Control.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "rtl/Rtti.h"

namespace ui {

namespace detail {
void CheckWidgetApplication(const char* AWhat) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw rtl::EComponentError(rtl::String(AWhat) + " needs the application object: call " +
                               "TApplication::Initialize (or create a QApplication) first");
}

int ToPixels(double AValue) {
  // Only NaN differs from itself. It must go before the clamp, which would let it through to
  // lround.
  if (!(AValue == AValue))
    return 0;
  constexpr double Limit = 1 << 24; // far beyond any screen, well inside int and QRect
  // Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
  return static_cast<int>(std::lround(std::clamp(AValue, -Limit, Limit)));
}
} // namespace detail

TControl::TControl(rtl::TComponent* AOwner)
    : TElement(AOwner), FPosition(rtl::Create<TPosition>(this)),
      FSize(rtl::Create<TControlSize>(this)), FSignalContext(std::make_unique<QObject>()) {
  detail::CheckWidgetApplication("A control");
  FPosition->OnChange = rtl::TNotifyEvent::Bind<&TControl::PositionChange>(this);
  FSize->OnChange = rtl::TNotifyEvent::Bind<&TControl::SizeChange>(this);
}

TControl::~TControl() { ReleaseWidget(); }

void TControl::BeforeDestruction() {
  inherited::BeforeDestruction(); // out of the tree: the widget has no parent widget any more
  ReleaseWidget();
}

void TControl::ReleaseWidget() {
  // Dropping the context first cuts the connections made through it, so the destroyed handler does
  // not run for a deletion made here.
  FSignalContext.reset();
  // FWidget is already null while the widget is being deleted, and a second call, from the
  // destructor after BeforeDestruction, deletes nothing.
  delete std::exchange(FWidget, nullptr);
}

void TControl::AttachWidget(QWidget* AWidget) {
  FWidget = AWidget;
  // An explicit hide keeps Qt from showing the widget along with its parent; UpdateVisibility
  // decides that instead.
  FWidget->hide();
  // Should Qt delete the widget first (its parent widget freed behind our back), forget it.
  QObject::connect(FWidget, &QObject::destroyed, FSignalContext.get(),
                   [this] { FWidget = nullptr; });
  UpdateGeometry();
}

void TControl::Loaded() {
  inherited::Loaded();
  UpdateGeometry();
  UpdateVisibility();
  ArrangeTabOrder(Parent());
}

void TControl::SetVisible(bool AValue) {
  if (AValue == FVisible)
    return;
  FVisible = AValue;
  UpdateVisibility();
}

void TControl::SetTabOrder(int32_t AValue) {
  if (AValue < -1)
    AValue = -1;
  if (AValue == FTabOrder)
    return;
  FTabOrder = AValue;
  // While loading, siblings may still be without their orders, so the work is left to Loaded.
  if (!IsLoading())
    ArrangeTabOrder(Parent());
}

void TControl::PositionChange(rtl::TObject*) { UpdateGeometry(); }
void TControl::SizeChange(rtl::TObject*) { UpdateGeometry(); }

void TControl::UpdateGeometry() {
  if (!FWidget)
    return;
  FWidget->setGeometry(detail::ToPixels(FPosition->X()), detail::ToPixels(FPosition->Y()),
                       detail::ToPixels(FSize->Width()), detail::ToPixels(FSize->Height()));
}

void TControl::UpdateVisibility() {
  if (FWidget)
    FWidget->setVisible(FVisible && FWidget->parentWidget() != nullptr);
}

void TControl::ContainerChanged() {
  if (!FWidget)
    return;
  QWidget* Container = ParentContainer();
  if (FWidget->parentWidget() != Container)
    FWidget->setParent(Container); // hides it; UpdateVisibility shows it again where it belongs
  UpdateGeometry();
  UpdateVisibility();
}

void TControl::ParentChanged() {
  if (!IsLoading())
    ArrangeTabOrder(Parent());
}

void TControl::ChildrenChanged() {
  if (!IsLoading())
    ArrangeTabOrder(this);
}

void TControl::ArrangeTabOrder(TElement* AParent) {
  if (!AParent || AParent->Freeing())
    return;
  std::vector<TControl*> Chain;
  for (int I = 0; I < AParent->ChildrenCount(); ++I)
    if (auto* C = rtl::ObjectCast<TControl>(AParent->Children(I)))
      if (C->FWidget && C->FWidget->parentWidget() && (C->FWidget->focusPolicy() & Qt::TabFocus))
        Chain.push_back(C);
  // Negative orders sort as the largest number, so orders 2, -1, 0, -1 become 0, 2, -1, -1. The
  // stable sort keeps equal ones in joining order.
  auto Key = [](const TControl* C) { return C->FTabOrder < 0 ? INT32_MAX : C->FTabOrder; };
  std::stable_sort(Chain.begin(), Chain.end(),
                   [&](const TControl* A, const TControl* B) { return Key(A) < Key(B); });
  // Links neighbours from front to back, so each step extends the chain built so far. Qt can only
  // link widgets of the same window.
  for (size_t I = 1; I < Chain.size(); ++I)
    if (Chain[I - 1]->FWidget->window() == Chain[I]->FWidget->window())
      QWidget::setTabOrder(Chain[I - 1]->FWidget, Chain[I]->FWidget);
}

void TControl::RegisterMembers(rtl::TClassBuilder<TControl>& C) {
  C.Published("Position", &TControl::Position);
  C.Published("Size", &TControl::Size);
  C.Published("Visible", &TControl::Visible, &TControl::SetVisible).DefaultValue(true);
  C.Published("TabOrder", &TControl::TabOrder, &TControl::SetTabOrder).DefaultValue(int32_t(-1));
}

RTL_IMPLEMENT_CLASS(TControl)

} // namespace ui
