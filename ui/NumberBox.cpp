/*
 * Keeps a float value, its range and its steps in fields and mirrors them into a Qt spin box.
 * Program changes go from the setters through Sync to the widget with its signals blocked; user
 * changes come back through valueChanged to UserChanged. While loading, Sync does nothing and the
 * fields hold what was read, until Loaded runs it once for all of them.
 */
#include "NumberBox.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "detail/Guard.h"
#include "rtl/Rtti.h"

namespace ui {

namespace {
// A spin box whose Page Up and Page Down step by the box's VertIncrement.
class TNumberSpinBox final : public QDoubleSpinBox {
public:
  float PageStep = 5;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (AEvent->key() == Qt::Key_PageUp || AEvent->key() == Qt::Key_PageDown) {
      const double Step = AEvent->key() == Qt::Key_PageUp ? PageStep : -PageStep;
      // setValue limits the result to the spin box's range and emits valueChanged, so a page step
      // reaches the control the same way as typing does.
      setValue(value() + Step);
      selectAll();
      AEvent->accept();
      return;
    }
    QDoubleSpinBox::keyPressEvent(AEvent);
  }
};

// Range bounds and increments must be numbers; NaN keeps the current setting.
bool IsNumber(float AValue) { return AValue == AValue; }
} // namespace

TNumberBox::TNumberBox(rtl::TComponent* AOwner) : TTextControl(AOwner) {
  auto* Spin = new TNumberSpinBox;
  FSpin = Spin;
  // With tracking on, valueChanged comes during typing, so Value follows the keystrokes instead of
  // waiting for Enter or loss of focus.
  FSpin->setKeyboardTracking(true);
  AttachWidget(FSpin);
  Size()->SetSize(100, 22);
  ApplyFont();
  detail::ApplyKeyboardType(FSpin, FKeyboardType);
  Sync();
  QObject::connect(FSpin, &QDoubleSpinBox::valueChanged, SignalContext(),
                   [this](double V) { detail::Guarded(this, [&] { UserChanged(V); }); });
}

void TNumberBox::Loaded() {
  inherited::Loaded();
  Sync();
}

// No Sync is needed, as the number comes from the widget and already lies within its range.
void TNumberBox::UserChanged(double AValue) { FValue = static_cast<float>(AValue); }

void TNumberBox::SetValue(float AValue) {
  // NaN cannot be ordered against the bounds, so it is replaced by the minimum before it can reach
  // the clamp in Sync.
  if (!IsNumber(AValue))
    AValue = FMin;
  FValue = AValue;
  Sync();
}

void TNumberBox::SetMin(float AValue) {
  if (!IsNumber(AValue))
    return;
  FMin = AValue;
  // With the range 0..100, SetMin(150) raises Max to 150, and Sync then lifts Value to 150. While
  // loading, Max stays as read.
  if (!IsLoading())
    FMax = std::max(FMax, FMin);
  Sync();
}

void TNumberBox::SetMax(float AValue) {
  if (!IsNumber(AValue))
    return;
  FMax = AValue;
  if (!IsLoading())
    FMin = std::min(FMin, FMax);
  Sync();
}

void TNumberBox::SetHorzIncrement(float AValue) {
  if (!IsNumber(AValue))
    return;
  FHorzIncrement = AValue;
  FSpin->setSingleStep(AValue);
}

void TNumberBox::SetVertIncrement(float AValue) {
  if (!IsNumber(AValue))
    return;
  FVertIncrement = AValue;
  // The cast holds because the constructor creates FSpin as a TNumberSpinBox. Sync does not pass
  // this step on, so it is set here, even while loading.
  static_cast<TNumberSpinBox*>(FSpin)->PageStep = AValue;
}

void TNumberBox::SetDecimalDigits(int32_t AValue) {
  FDecimalDigits = std::clamp(AValue, 0, 15);
  Sync();
}

void TNumberBox::SetKeyboardType(TVirtualKeyboardType AValue) {
  FKeyboardType = AValue;
  detail::ApplyKeyboardType(FSpin, AValue);
}

void TNumberBox::Sync() {
  if (IsLoading())
    return; // Loaded brings it all together once every property is read
  // Bounds read from a stored form may be crossed. Max gives way, since std::clamp requires the
  // lower bound not to exceed the upper.
  if (FMin > FMax)
    FMax = FMin;
  FValue = std::clamp(FValue, FMin, FMax);
  // Without the blocker the widget's rounded number would come back through UserChanged and
  // overwrite FValue. With two decimals, a Value of 1.237 is shown as 1.24 but stays 1.237.
  const QSignalBlocker Block(FSpin);
  // Decimals go first because the spin box rounds its range and value to them.
  FSpin->setDecimals(FDecimalDigits);
  FSpin->setRange(FMin, FMax);
  FSpin->setSingleStep(FHorzIncrement);
  FSpin->setValue(FValue);
}

void TNumberBox::RegisterMembers(rtl::TClassBuilder<TNumberBox>& C) {
  C.Published("Value", &TNumberBox::Value, &TNumberBox::SetValue).DefaultValue(0.0f);
  C.Published("Min", &TNumberBox::Min, &TNumberBox::SetMin).DefaultValue(0.0f);
  C.Published("Max", &TNumberBox::Max, &TNumberBox::SetMax).DefaultValue(100.0f);
  C.Published("HorzIncrement", &TNumberBox::HorzIncrement, &TNumberBox::SetHorzIncrement)
      .DefaultValue(1.0f);
  C.Published("VertIncrement", &TNumberBox::VertIncrement, &TNumberBox::SetVertIncrement)
      .DefaultValue(5.0f);
  C.Published("DecimalDigits", &TNumberBox::DecimalDigits, &TNumberBox::SetDecimalDigits)
      .DefaultValue(int32_t(2));
  C.Published("KeyboardType", &TNumberBox::KeyboardType, &TNumberBox::SetKeyboardType)
      .DefaultValue(rtl::TValue::From(TVirtualKeyboardType::vktNumberPad));
}

RTL_IMPLEMENT_CLASS(TNumberBox)

} // namespace ui
