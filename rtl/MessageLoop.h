// A headless message loop for programs without a GUI and for tests: a queue of work for one
// thread that calls the foreground-idle hooks (IdleHook.h) whenever the thread runs out of work
// while its application is active, as a GUI loop does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace rtl {

// Bound to the thread that creates it: ProcessMessages and Run must be called on that thread, and
// the loop should be destroyed there. Post, Quit, SetActive and Active may be called from any
// thread, also from work the loop runs; the loop must outlive the threads that call them.
//
// Work runs in the order it was posted. An exception thrown by work or by an idle hook passes out
// of ProcessMessages or Run; the work not yet run stays queued and the loop can be used again.
// Work still queued when the loop is destroyed is dropped without running.
class TMessageLoop {
public:
  TMessageLoop();
  TMessageLoop(const TMessageLoop&) = delete;
  TMessageLoop& operator=(const TMessageLoop&) = delete;
  ~TMessageLoop();

  // The thread the loop belongs to.
  uint32_t ThreadId() const { return FThreadId; }

  // Queues AWork and wakes the loop if it is waiting.
  void Post(std::function<void()> AWork);

  // Runs the work that was queued when the call began. Work posted meanwhile, also by that work,
  // waits for the next call: a piece of work that posts itself again cannot keep the call from
  // returning. Then, if the queue is empty and the loop is active, calls the idle hooks once.
  void ProcessMessages();

  // Runs work, and the idle hooks each time the queue runs empty while active, waiting for more
  // work in between, until Quit is asked. Returns after the work that was running when Quit was
  // asked; work queued behind it stays queued. A Quit asked before Run makes it return at once.
  // Each Quit ends one Run (the innermost, when Run is nested in work).
  void Run();
  void Quit();

  // Whether the application is in the foreground; true at first. While inactive, the idle hooks
  // are not called. Becoming active wakes a waiting Run, which then goes idle again and calls the
  // hooks, as an activation message would.
  void SetActive(bool AActive);
  bool Active() const { return FActive.load(std::memory_order_acquire); }

private:
  struct TItem {
    uint64_t Seq;
    std::function<void()> Work;
  };

  // Runs the items posted before the call; false when it stopped for a pending Quit.
  bool RunPending(bool AStopOnQuit);
  bool QueueEmpty();

  const uint32_t FThreadId;
  std::atomic<bool> FActive{true};

  // Guards the fields below.
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TItem> FQueue;
  uint64_t FLastSeq = 0; // sequence number of the last item posted
  bool FQuit = false;    // a Quit not yet consumed by a Run
  bool FWoken = false;   // an activation that a waiting Run has not seen yet
};

} // namespace rtl
