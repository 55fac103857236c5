// Not API: pins a walk goes on to after it let go of the lock of the pin that named them, each
// with a peer hold that keeps it from being freed meanwhile. A peer hold does not hold up a
// disconnection (which may be waiting for the lock the walk asks for next), only the freeing,
// which waits for it without holding the pin's lock.
#pragma once

#include <vector>

#include "../KXLock.h"

namespace kx::detail {

template <class T>
struct TKXKept {
  T* Pin = nullptr;
  IKXDestroyLockSection Guard;
};
template <class T>
using TKXKeptList = std::vector<TKXKept<T>>;

// Taken under the lock of the pin that names APins; a pin being freed is left out.
template <class T>
TKXKeptList<T> KXKeep(const std::vector<T*>& APins) {
  TKXKeptList<T> R;
  R.reserve(APins.size());
  for (T* Pin : APins)
    if (IKXDestroyLockSection Guard = Pin->DestroyLockIntf()->Instance()->PeerHold())
      R.push_back({Pin, std::move(Guard)});
  return R;
}

} // namespace kx::detail
