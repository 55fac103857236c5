// TAnimation: changes a property of its parent over time, found by PropertyName (a dotted path
// such as "Fill.Color") through run-time type information.
//
// A run takes Duration seconds of real time from the start value to the stop value (and as long
// back again with AutoReverse), and with Loop begins anew each time it ends. A timer on the GUI
// thread writes a new value about sixty times a second; nothing runs between ticks, so a value
// written meanwhile by other code holds until the next tick.
//
// Enabled starts a run when it becomes true and stops it when it becomes false; while the
// animation is loading, the run starts in Loaded. Changing the parent stops a run and, when
// Enabled, starts one on the new parent. Errors starting a run from Loaded or from a parent change
// go to TApplication::HandleException; other callers of Start see them.
#pragma once

#include <chrono>
#include <memory>

#include "Element.h"
#include "detail/PropertyPath.h"
#include "rtl/Value.h"

class QTimer;

namespace ui {

class TAnimation : public TElement {
  RTL_CLASS(TAnimation, TElement)
public:
  explicit TAnimation(rtl::TComponent* AOwner);
  ~TAnimation() override;
  void BeforeDestruction() override;
  void Loaded() override;

  // Seconds; 0 or less jumps straight to the end.
  float Duration() const { return FDuration; }
  void SetDuration(float AValue) { FDuration = AValue; }
  bool AutoReverse() const { return FAutoReverse; }
  void SetAutoReverse(bool AValue) { FAutoReverse = AValue; }
  bool Loop() const { return FLoop; }
  void SetLoop(bool AValue) { FLoop = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  const rtl::String& PropertyName() const { return FPropertyName; }
  // A run in progress stops where it is; the next Start uses the new name.
  void SetPropertyName(const rtl::String& AValue);

  bool Running() const { return FRunning; }

  // Starts a run from the beginning, also when one is in progress, and writes its first value.
  // Without a parent nothing happens. Raises rtl::EPropertyError when the parent has no public
  // or published property at PropertyName; an error writing the first value stops the run and
  // reaches the caller. Later errors writing the property stop the run and go to
  // TApplication::HandleException.
  void Start();
  // Stops a run and writes its end value: the stop value, or the start value with AutoReverse.
  void Stop();
  // Stops a run where it is.
  void StopAtCurrent();

  static void RegisterMembers(rtl::TClassBuilder<TAnimation>& C);

protected:
  // Called by Start once the property is found, before the first value is written.
  virtual void BeginRun() {}
  // The value at AT (0 start, 1 stop) in a form the property accepts; empty writes nothing.
  virtual rtl::TValue ValueAt(double AT) const = 0;
  // The property being animated, found by the last Start.
  const detail::TPropertyTarget& Target() const { return FTarget; }
  rtl::TValue ReadTarget() const;
  void ParentChanged() override;

private:
  void Tick();
  void WriteAt(double AT);
  void Halt();

  float FDuration = 0.2f;
  bool FAutoReverse = false;
  bool FLoop = false;
  bool FEnabled = false;
  bool FRunning = false;
  rtl::String FPropertyName;
  detail::TPropertyTarget FTarget;
  std::chrono::steady_clock::time_point FStartTime;
  std::unique_ptr<QTimer> FTimer;
};

} // namespace ui
