// TFloatAnimation: moves a numeric property of its parent from StartValue to StopValue.
// StopValue may change while a run is in progress; the next tick heads for the new value.
// An integer property receives the value rounded.
#pragma once

#include "Animation.h"

namespace ui {

class TFloatAnimation : public TAnimation {
  RTL_CLASS(TFloatAnimation, TAnimation)
public:
  explicit TFloatAnimation(rtl::TComponent* AOwner) : TAnimation(AOwner) {}

  float StartValue() const { return FStartValue; }
  void SetStartValue(float AValue) { FStartValue = AValue; }
  float StopValue() const { return FStopValue; }
  void SetStopValue(float AValue) { FStopValue = AValue; }
  // Each run starts from the property's value at Start instead of StartValue.
  bool StartFromCurrent() const { return FStartFromCurrent; }
  void SetStartFromCurrent(bool AValue) { FStartFromCurrent = AValue; }

  static void RegisterMembers(rtl::TClassBuilder<TFloatAnimation>& C);

protected:
  void BeginRun() override;
  rtl::TValue ValueAt(double AT) const override;

private:
  float FStartValue = 0;
  float FStopValue = 0;
  bool FStartFromCurrent = false;
  double FRunStart = 0; // where the run in progress started
};

} // namespace ui
