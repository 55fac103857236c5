#include "MessageLoop.h"

#include <cassert>
#include <utility>

#include "IdleHook.h"
#include "Threads.h"

namespace rtl {

TMessageLoop::TMessageLoop() : FThreadId(GetCurrentThreadId()) {}

TMessageLoop::~TMessageLoop() = default;

void TMessageLoop::Post(std::function<void()> AWork) {
  assert(AWork && "TMessageLoop::Post needs work to run");
  if (!AWork)
    return;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FQueue.push_back(TItem{++FLastSeq, std::move(AWork)});
  }
  FWake.notify_one();
}

void TMessageLoop::Quit() {
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FQuit = true;
  }
  FWake.notify_one();
}

void TMessageLoop::SetActive(bool AActive) {
  if (FActive.exchange(AActive, std::memory_order_acq_rel) == AActive || !AActive)
    return;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FWoken = true;
  }
  FWake.notify_one();
}

bool TMessageLoop::QueueEmpty() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FQueue.empty();
}

bool TMessageLoop::RunPending(bool AStopOnQuit) {
  // Items carry ascending numbers, so "posted before this call" stays exact even when work
  // pumps the loop itself (a nested ProcessMessages takes items from under this one).
  uint64_t Last;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    Last = FLastSeq;
  }
  for (;;) {
    std::function<void()> Work;
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (AStopOnQuit && FQuit)
        return false;
      if (FQueue.empty() || FQueue.front().Seq > Last)
        return true;
      Work = std::move(FQueue.front().Work);
      FQueue.pop_front();
    }
    Work(); // outside the lock: work posts, quits and pumps
  }
}

void TMessageLoop::ProcessMessages() {
  assert(GetCurrentThreadId() == FThreadId && "TMessageLoop used off its thread");
  RunPending(false);
  if (Active() && QueueEmpty())
    RunForegroundIdleHooks();
}

void TMessageLoop::Run() {
  assert(GetCurrentThreadId() == FThreadId && "TMessageLoop used off its thread");
  for (;;) {
    if (!RunPending(true))
      break;
    if (!QueueEmpty())
      continue; // work posted meanwhile: not idle yet
    if (Active())
      RunForegroundIdleHooks();
    std::unique_lock<std::mutex> Lock(FMutex);
    FWake.wait(Lock, [this] { return FQuit || FWoken || !FQueue.empty(); });
    FWoken = false;
    if (FQuit)
      break;
  }
  std::lock_guard<std::mutex> Lock(FMutex);
  FQuit = false;
}

} // namespace rtl
