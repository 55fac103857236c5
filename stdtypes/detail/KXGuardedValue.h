// Not API: the value a typed pin keeps, with the small lock that guards it.
#pragma once

#include <cmath>
#include <mutex>
#include <type_traits>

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

// A value read and written from any thread. The lock is a leaf: it is held only to copy the
// value in or out, never while a callback or another pin runs, so a reader gets a whole value
// (a string is never seen half assigned) and Get hands out a copy, not a reference into the pin.
template <class T>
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
  // Stores AValue when it differs from the value held; answers whether it did. One hold, so two
  // threads setting the same new value send it once.
  bool SetIfDiffers(const T& AValue) {
    std::lock_guard Lock(FGuard);
    if (!Differs(AValue, FValue))
      return false;
    FValue = AValue;
    return true;
  }
  // Runs AChange on the value under the lock and answers what it returns. AChange must not call
  // out of the pin.
  template <class F>
  auto Update(F&& AChange) {
    std::lock_guard Lock(FGuard);
    return AChange(FValue);
  }

private:
  mutable std::mutex FGuard; // a leaf: held only to read or write FValue
  T FValue{};
};

} // namespace kx::detail
