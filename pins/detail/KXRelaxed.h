// Not API: a small atomics wrapper of the pin core's own, used by its locks and pins.
#pragma once

#include <atomic>

namespace kx {

// A field written by one thread at a time and read by others: relaxed loads and stores, so that
// the owner's own path needs no critical section and no locked instruction.
template <class T>
class TKXRelaxed {
public:
  constexpr TKXRelaxed(T AValue = T()) noexcept : FValue(AValue) {}
  operator T() const noexcept { return FValue.load(std::memory_order_relaxed); }
  TKXRelaxed& operator=(T AValue) noexcept {
    FValue.store(AValue, std::memory_order_relaxed);
    return *this;
  }
  TKXRelaxed& operator+=(T AValue) noexcept { return *this = T(*this + AValue); }
  TKXRelaxed& operator-=(T AValue) noexcept { return *this = T(*this - AValue); }
  TKXRelaxed& operator++() noexcept { return *this += 1; }
  TKXRelaxed& operator--() noexcept { return *this -= 1; }

private:
  std::atomic<T> FValue;
};

} // namespace kx
