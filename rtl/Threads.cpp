#include "Threads.h"

#include <cassert>
#include <chrono>
#include <thread>

namespace rtl {

namespace detail {

thread_local constinit uint32_t GThreadId = 0;

namespace {
std::atomic<uint32_t> GNextThreadId{1};
} // namespace

uint32_t AssignThreadId() {
  uint32_t Id = GNextThreadId.fetch_add(1, std::memory_order_relaxed);
  if (Id == 0) // 0 means "no thread" to every caller; skip it should the counter ever wrap
    Id = GNextThreadId.fetch_add(1, std::memory_order_relaxed);
  GThreadId = Id;
  return Id;
}

} // namespace detail

void Sleep(uint32_t AMilliseconds) {
  if (AMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (AMilliseconds == INFINITE)
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(24));
  std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

// --- TCriticalSection ---

TCriticalSection::~TCriticalSection() {
  assert(FOwner.load(std::memory_order_relaxed) == 0 && "critical section destroyed while held");
}

void TCriticalSection::Enter() {
  const uint32_t Me = GetCurrentThreadId();
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    ++FRecursion;
    return;
  }
  FMutex.lock();
  FOwner.store(Me, std::memory_order_relaxed);
  FRecursion = 1;
}

bool TCriticalSection::TryEnter() {
  const uint32_t Me = GetCurrentThreadId();
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    ++FRecursion;
    return true;
  }
  if (!FMutex.try_lock())
    return false;
  FOwner.store(Me, std::memory_order_relaxed);
  FRecursion = 1;
  return true;
}

void TCriticalSection::Leave() {
  if (FOwner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
    // Unlocking a std::mutex held by another thread is undefined; refuse instead.
    assert(!"TCriticalSection::Leave by a thread that has not entered it");
    return;
  }
  if (--FRecursion > 0)
    return;
  FOwner.store(0, std::memory_order_relaxed);
  FMutex.unlock();
}

// --- TMutex ---

TMutex::~TMutex() {
  assert(FOwner.load(std::memory_order_relaxed) == 0 && "mutex destroyed while owned");
}

TWaitResult TMutex::WaitFor(uint32_t ATimeoutMs) {
  const uint32_t Me = GetCurrentThreadId();
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    ++FRecursion;
    return wrSignaled;
  }
  if (!TryTake(Me)) {
    if (ATimeoutMs == 0)
      return wrTimeout;
    // A waiter is counted before it looks at the owner again, and Release clears the owner
    // before it looks at the waiters (both sequentially consistent): either the release sees the
    // waiter and wakes it under FLock, or the waiter sees the mutex free.
    std::unique_lock<std::mutex> Lock(FLock);
    FWaiters.fetch_add(1);
    auto Taken = [this, Me] { return TryTake(Me); };
    bool Got = true;
    if (ATimeoutMs == INFINITE)
      FReleased.wait(Lock, Taken);
    else
      Got = FReleased.wait_until(
          Lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs), Taken);
    FWaiters.fetch_sub(1);
    if (!Got)
      return wrTimeout;
  }
  FRecursion = 1;
  return wrSignaled;
}

bool TMutex::Release() {
  if (FOwner.load(std::memory_order_relaxed) != GetCurrentThreadId())
    return false;
  if (--FRecursion > 0)
    return true;
  FOwner.store(0);
  if (FWaiters.load() > 0) {
    // Taking FLock orders the wake-up after the waiter's last look at the owner.
    // All are woken: one whose wait is timing out must not swallow the only wake-up.
    { std::lock_guard<std::mutex> Lock(FLock); }
    FReleased.notify_all();
  }
  return true;
}

} // namespace rtl
