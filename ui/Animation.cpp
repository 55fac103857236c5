/*
 * Animates one property of the parent element from a timer. Start resolves the property path,
 * writes the value for position 0 and starts the timer; each tick turns the elapsed time into a
 * position from 0 to 1, and WriteAt stores what ValueAt gives for it. A run ends through Halt,
 * which leaves Enabled as it was.
 */
#include "Animation.h"

#include <QTimer>

#include <cmath>

#include "detail/Guard.h"
#include "rtl/Rtti.h"

namespace ui {

namespace {
// Sets only how often values are written; the position comes from the clock, so late ticks do not
// slow a run.
constexpr int TickMs = 16;
}

TAnimation::TAnimation(rtl::TComponent* AOwner)
    : TElement(AOwner), FTimer(std::make_unique<QTimer>()) {
  FTimer->setInterval(TickMs);
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    detail::Guarded(this, [this] {
      try {
        Tick();
      } catch (...) {
        Halt(); // one report, not sixty a second
        throw;
      }
    });
  });
}

TAnimation::~TAnimation() = default;

void TAnimation::BeforeDestruction() {
  Destroying();
  // Stops the ticks before the inherited teardown begins.
  Halt();
  inherited::BeforeDestruction();
}

void TAnimation::Loaded() {
  inherited::Loaded();
  if (FEnabled)
    detail::Guarded(this, [this] { Start(); }); // a bad animation must not fail the whole form
}

void TAnimation::SetEnabled(bool AValue) {
  if (AValue == FEnabled)
    return;
  FEnabled = AValue;
  // During loading only the flag is kept; Loaded starts the run.
  if (ComponentState().Contains(rtl::csLoading))
    return;
  if (FEnabled)
    Start();
  else
    Stop();
}

void TAnimation::SetPropertyName(const rtl::String& AValue) {
  if (AValue == FPropertyName)
    return;
  // A new name ends the run and does not begin another, even when Enabled is set; the next Start
  // resolves it.
  Halt();
  FPropertyName = AValue;
  FTarget = {};
}

void TAnimation::Start() {
  Halt();
  FTarget = {};
  TElement* Target = Parent();
  if (!Target || ComponentState().Contains(rtl::csDestroying))
    return;
  FTarget = detail::ResolvePropertyPath(Target, FPropertyName);
  if (!FTarget || !FTarget.Property->IsWritable())
    throw rtl::EPropertyError(ClassName() + " " + Name() + ": " + Target->ClassName() +
                              " has no writable property '" + FPropertyName + "' to animate");
  // Runs with the target already resolved, so ReadTarget can be used in it, and before the first
  // ValueAt.
  BeginRun();
  FRunning = true;
  FStartTime = std::chrono::steady_clock::now();
  try {
    WriteAt(0);
  } catch (...) {
    Halt();
    throw;
  }
  FTimer->start();
}

void TAnimation::Stop() {
  if (!FRunning)
    return;
  Halt();
  // Halt keeps FTarget, so the end value can still be written: 1, or 0 when the run would have
  // come back.
  WriteAt(FAutoReverse ? 0 : 1);
}

void TAnimation::StopAtCurrent() { Halt(); }

void TAnimation::Halt() {
  FRunning = false;
  if (FTimer)
    FTimer->stop();
}

void TAnimation::ParentChanged() {
  Halt();
  FTarget = {};
  // The tree has changed already; an error here must not leave it half notified.
  if (FEnabled && Parent() && !ComponentState().Contains(rtl::csLoading))
    detail::Guarded(this, [this] { Start(); });
}

rtl::TValue TAnimation::ReadTarget() const {
  if (!FTarget || !FTarget.Property->IsReadable())
    return rtl::TValue();
  return FTarget.Property->GetValue(FTarget.Instance);
}

void TAnimation::WriteAt(double AT) {
  if (!FTarget)
    return;
  const rtl::TValue V = ValueAt(AT);
  if (!V.IsEmpty())
    FTarget.Property->SetValue(FTarget.Instance, V);
}

void TAnimation::Tick() {
  if (!FRunning)
    return;
  const double Elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
  const double D = FDuration;
  bool Done = false;
  double T;
  // Written this way to catch NaN as well as zero and negative durations; the run then ends on its
  // first tick, even with Loop.
  if (!(D > 0)) {
    T = FAutoReverse ? 0 : 1;
    Done = true;
  } else {
    const double Cycle = FAutoReverse ? 2 * D : D;
    double Pos = Elapsed;
    if (FLoop) {
      Pos = std::fmod(Elapsed, Cycle);
    } else if (Elapsed >= Cycle) {
      Pos = Cycle;
      Done = true;
    }
    // With D = 2 and auto-reverse, Cycle is 4: 3 seconds in, T is (4 - 3) / 2 = 0.5 on the way
    // back.
    T = Pos <= D ? Pos / D : (Cycle - Pos) / D;
  }
  // Halting before the last write lets a setter that calls Start again keep its new run.
  if (Done)
    Halt();
  WriteAt(T);
}

void TAnimation::RegisterMembers(rtl::TClassBuilder<TAnimation>& C) {
  C.Published("Duration", &TAnimation::Duration, &TAnimation::SetDuration).DefaultValue(0.2f);
  C.Published("AutoReverse", &TAnimation::AutoReverse, &TAnimation::SetAutoReverse)
      .DefaultValue(false);
  C.Published("Loop", &TAnimation::Loop, &TAnimation::SetLoop).DefaultValue(false);
  C.Published("Enabled", &TAnimation::Enabled, &TAnimation::SetEnabled).DefaultValue(false);
  C.Published("PropertyName", &TAnimation::PropertyName, &TAnimation::SetPropertyName)
      .DefaultValue("");
  C.Public("Running", &TAnimation::Running);
  C.Method<&TAnimation::Start>("Start");
  C.Method<&TAnimation::Stop>("Stop");
  C.Method<&TAnimation::StopAtCurrent>("StopAtCurrent");
}

RTL_IMPLEMENT_CLASS(TAnimation)

} // namespace ui
