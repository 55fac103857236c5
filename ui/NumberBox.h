// TNumberBox: a field for a number between Min and Max, changed by typing, by the arrow keys and
// buttons in steps of HorzIncrement, and by Page Up and Page Down in steps of VertIncrement.
//
// Value is kept within Min..Max. While the box is loading (csLoading) its properties are taken
// as they come, in any order, and the range is applied in Loaded, so a stored Value is not cut
// by a Max read after it.
#pragma once

#include "TextControl.h"

class QDoubleSpinBox;

namespace ui {

class TNumberBox : public TTextControl {
  RTL_CLASS(TNumberBox, TTextControl)
public:
  explicit TNumberBox(rtl::TComponent* AOwner);
  void Loaded() override;

  // The value last set or entered; the box shows it with DecimalDigits decimals.
  float Value() const { return FValue; }
  void SetValue(float AValue);
  // Setting a bound moves the other one and Value where needed to keep Min <= Value <= Max.
  float Min() const { return FMin; }
  void SetMin(float AValue);
  float Max() const { return FMax; }
  void SetMax(float AValue);
  float HorzIncrement() const { return FHorzIncrement; }
  void SetHorzIncrement(float AValue);
  float VertIncrement() const { return FVertIncrement; }
  void SetVertIncrement(float AValue);
  // 0..15.
  int32_t DecimalDigits() const { return FDecimalDigits; }
  void SetDecimalDigits(int32_t AValue);

  TVirtualKeyboardType KeyboardType() const { return FKeyboardType; }
  void SetKeyboardType(TVirtualKeyboardType AValue);

  // The widget as a spin box, for tests and programs that type into it.
  QDoubleSpinBox* SpinBox() const { return FSpin; }

  static void RegisterMembers(rtl::TClassBuilder<TNumberBox>& C);

private:
  // Brings Value into the range and the widget up to date, without echoing its signals.
  void Sync();
  void UserChanged(double AValue);

  QDoubleSpinBox* FSpin;
  float FValue = 0;
  float FMin = 0;
  float FMax = 100;
  float FHorzIncrement = 1;
  float FVertIncrement = 5;
  int32_t FDecimalDigits = 2;
  TVirtualKeyboardType FKeyboardType = TVirtualKeyboardType::vktNumberPad;
};

} // namespace ui
