// Not API: a one-byte guard for data held a few instructions at a time.
#pragma once

#include <atomic>
#include <thread>

#include "rtl/SingleThreaded.h"

namespace kx::detail {

// Held only while a few words are copied or counted, never while anything else is taken, so a
// thread that finds it held yields until that is done. One byte where a mutex takes forty, no
// call into the C library, and no locked instruction while the process runs one thread (nobody
// else could hold it then). Meets BasicLockable, for std::lock_guard.
class TKXSpinGuard {
public:
  void lock() noexcept {
    if (rtl::SingleThreaded())
      return;
    while (FHeld.exchange(true, std::memory_order_acquire))
      while (FHeld.load(std::memory_order_relaxed))
        std::this_thread::yield();
  }
  void unlock() noexcept { FHeld.store(false, std::memory_order_release); }

private:
  std::atomic<bool> FHeld{false};
};

} // namespace kx::detail
