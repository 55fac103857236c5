// Bounded threads for the lock tests: a one-shot gate, a thread whose end is waited for a limited
// time, and a bounded poll. A deadlock fails a test instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "pins/KXDebug.h"

namespace kxtest {

using namespace std::chrono_literals;

// No wait in these tests comes near this unless something deadlocked, however slow or busy the
// machine (the thread sanitizer on two loaded cores runs the threaded tests many times slower).
constexpr auto KDeadline = 120s;

// A one-shot signal between threads, waited for at most KDeadline.
class TGate {
public:
  void Open() { FPromise.set_value(); }
  bool Wait() const { return Wait(KDeadline); }
  template <class D>
  bool Wait(D ALimit) const {
    return FFuture.wait_for(ALimit) == std::future_status::ready;
  }
  bool IsOpen() const { return FFuture.wait_for(0s) == std::future_status::ready; }

private:
  std::promise<void> FPromise;
  std::shared_future<void> FFuture = FPromise.get_future().share();
};
using TGatePtr = std::shared_ptr<TGate>;
inline TGatePtr NewGate() { return std::make_shared<TGate>(); }

// A thread whose end is waited for at most KDeadline. One still running then (a deadlock) is left
// behind and fails the test instead of hanging the suite, so everything its work touches must be
// owned by the work itself: locks by TIntf, shared state by shared_ptr.
class TTestThread {
public:
  explicit TTestThread(std::function<void()> AWork) {
    auto Done = std::make_shared<std::promise<void>>();
    FDone = Done->get_future();
    FThread = std::thread([Work = std::move(AWork), Done] {
      Work();
      Done->set_value();
    });
  }
  TTestThread(const TTestThread&) = delete;
  TTestThread& operator=(const TTestThread&) = delete;
  ~TTestThread() { EXPECT_TRUE(Join()) << "a test thread did not end: deadlock"; }

  bool Join() {
    if (!FThread.joinable())
      return FEnded;
    FEnded = FDone.wait_for(KDeadline) == std::future_status::ready;
    if (FEnded)
      FThread.join();
    else
      FThread.detach();
    return FEnded;
  }

private:
  std::thread FThread;
  std::future<void> FDone;
  bool FEnded = false;
};

// Sets a schedule hook (pins/KXDebug.h) for its lifetime, so that threads interleave where locks
// are taken and let go. By default every third lock event of a thread yields.
class TShakenLocks {
public:
  explicit TShakenLocks(kx::TKXDBGScheduleHook AHook = &YieldNow) {
    kx::KXSetDebugScheduleHook(AHook);
  }
  ~TShakenLocks() { kx::KXSetDebugScheduleHook(nullptr); }
  TShakenLocks(const TShakenLocks&) = delete;
  TShakenLocks& operator=(const TShakenLocks&) = delete;

private:
  static void YieldNow(kx::TKXDBOperation) {
    thread_local unsigned Count = 0;
    if (++Count % 3 == 0)
      std::this_thread::yield();
  }
};

// Runs AWork ARounds times on one thread while another runs AAlongside over and over until that
// is done, so that the two overlap for the whole of AWork. Each is copied into its thread.
template <class W, class A>
void RunAlongside(int ARounds, W AWork, A AAlongside) {
  auto Done = std::make_shared<std::atomic<bool>>(false);
  TTestThread Working([ARounds, AWork, Done]() mutable {
    for (int I = 0; I < ARounds; ++I)
      AWork();
    *Done = true;
  });
  TTestThread Beside([AAlongside, Done]() mutable {
    while (!*Done)
      AAlongside();
  });
}

// Polls APredicate until it holds, at most KDeadline.
template <class F>
bool WaitUntil(F APredicate) {
  const auto Deadline = std::chrono::steady_clock::now() + KDeadline;
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

} // namespace kxtest
