// Not API: the value a typed pin keeps, with what guards it.
#pragma once

#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "pins/detail/KXSpinGuard.h"
#include "rtl/SingleThreaded.h"

namespace kx::detail {

// "Differs" as SetValue sees it: IEEE comparison for floats, where a NaN on either side counts
// as equal (so a NaN is never sent) and +0 equals -0; exact comparison otherwise.
template <class T>
bool Differs(const T& A, const T& B) {
  if constexpr (std::is_floating_point_v<T>)
    return !std::isnan(A) && !std::isnan(B) && A != B;
  else
    return A != B;
}

// A value read and written from any thread: a reader gets a whole value (a string is never seen
// half assigned), and Get hands out a copy, not a reference into the pin. A value the processor
// can store in one step (a number, a boolean) is an atomic; any other is guarded by a small lock
// held only to copy it in or out, never while a callback or another pin runs.
template <class T>
constexpr bool KXStoredInOneStep() {
  if constexpr (std::is_trivially_copyable_v<T>)
    return std::atomic<T>::is_always_lock_free;
  else
    return false;
}

template <class T, bool = KXStoredInOneStep<T>()>
class TKXGuardedValue {
public:
  T Get() const {
    std::lock_guard Lock(FGuard);
    return FValue;
  }
  void Set(const T& AValue) {
    std::lock_guard Lock(FGuard);
    FValue = AValue;
  }
  // Stores AValue when it differs from the value held; answers whether it did. One step, so two
  // threads setting the same new value send it once.
  bool SetIfDiffers(const T& AValue) {
    std::lock_guard Lock(FGuard);
    if (!Differs(AValue, FValue))
      return false;
    FValue = AValue;
    return true;
  }
  // Applies AChange to the value in one step and answers what it returns. AChange must not call
  // out of the pin.
  template <class F>
  auto Update(F&& AChange) {
    std::lock_guard Lock(FGuard);
    return AChange(FValue);
  }

private:
  mutable TKXSpinGuard FGuard; // a leaf: held only to read or write FValue
  T FValue{};
};

// The same without a lock: a delivery stores with one plain release write.
template <class T>
class TKXGuardedValue<T, true> {
public:
  T Get() const { return FValue.load(std::memory_order_acquire); }
  void Set(const T& AValue) { FValue.store(AValue, std::memory_order_release); }
  bool SetIfDiffers(const T& AValue) {
    T Held = FValue.load(std::memory_order_relaxed);
    // Alone in the process, nobody stores in between: no locked instruction.
    if (rtl::SingleThreaded()) {
      if (!Differs(AValue, Held))
        return false;
      FValue.store(AValue, std::memory_order_release);
      return true;
    }
    do {
      if (!Differs(AValue, Held))
        return false;
    } while (!FValue.compare_exchange_weak(Held, AValue, std::memory_order_acq_rel,
                                           std::memory_order_relaxed));
    return true;
  }
  // AChange may run more than once (on a copy) when another thread stores meanwhile.
  template <class F>
  auto Update(F&& AChange) {
    T Held = FValue.load(std::memory_order_relaxed);
    for (;;) {
      T Changed = Held;
      if constexpr (std::is_void_v<decltype(AChange(Changed))>) {
        AChange(Changed);
        if (FValue.compare_exchange_weak(Held, Changed, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
          return;
      } else {
        auto Result = AChange(Changed);
        if (FValue.compare_exchange_weak(Held, Changed, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
          return Result;
      }
    }
  }

private:
  std::atomic<T> FValue{};
};

} // namespace kx::detail
