// The headless message loop: order of work, idle hooks, quitting and waking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rtl/IdleHook.h"
#include "rtl/MessageLoop.h"
#include "rtl/Threads.h"

namespace {

using namespace rtl;
using namespace std::chrono_literals;

// An idle hook on the test thread that counts its calls and runs GOnIdle.
std::atomic<int> GIdleCount{0};
std::function<void()> GOnIdle; // set before the loop runs, called on the loop's thread
HHOOK GIdleHook = 0;

intptr_t IdleProc(int32_t ACode, uintptr_t AWParam, intptr_t ALParam) {
  ++GIdleCount;
  if (GOnIdle)
    GOnIdle();
  return CallNextHook(GIdleHook, ACode, AWParam, ALParam);
}

// Waits, polling, until AFlag is set or ALimit has passed.
bool WaitFor(const std::atomic<bool>& AFlag, std::chrono::milliseconds ALimit = 10s) {
  const auto Deadline = std::chrono::steady_clock::now() + ALimit;
  while (!AFlag && std::chrono::steady_clock::now() < Deadline)
    Sleep(1);
  return AFlag;
}

class MessageLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    GIdleCount = 0;
    GOnIdle = nullptr;
    GIdleHook = SetForegroundIdleHook(&IdleProc, GetCurrentThreadId());
    ASSERT_NE(GIdleHook, 0u);
  }
  void TearDown() override {
    UnhookForegroundIdle(GIdleHook);
    GOnIdle = nullptr;
  }

  // Run, bounded: should it not return in time, a watchdog posts work that throws out of it.
  void RunBounded() {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    std::jthread Watchdog([&] {
      std::unique_lock<std::mutex> L(Lock);
      if (!Changed.wait_for(L, 10s, [&] { return Done; }))
        Loop.Post([] { throw std::runtime_error("Run did not return"); });
    });
    EXPECT_NO_THROW(Loop.Run());
    {
      std::lock_guard<std::mutex> L(Lock);
      Done = true;
    }
    Changed.notify_all();
  }

  TMessageLoop Loop; // belongs to the test thread
  std::vector<int> Ran;
};

TEST_F(MessageLoopTest, PostedWorkRunsInOrderOnTheLoopsThread) {
  std::vector<uint32_t> Threads;
  for (int I = 1; I <= 5; ++I)
    Loop.Post([this, I, &Threads] {
      Ran.push_back(I);
      Threads.push_back(GetCurrentThreadId());
    });
  Loop.ProcessMessages();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Threads, std::vector<uint32_t>(5, Loop.ThreadId()));
  EXPECT_EQ(Loop.ThreadId(), GetCurrentThreadId());
}

TEST_F(MessageLoopTest, WorkPostedWhileProcessingWaitsForTheNextCall) {
  // Posts itself again twice: each call must run it once and return, without going idle.
  int Runs = 0;
  std::function<void()> Again = [&] {
    if (++Runs < 3)
      Loop.Post(Again);
  };
  Loop.Post(Again);
  Loop.ProcessMessages();
  EXPECT_EQ(Runs, 1);
  Loop.ProcessMessages();
  EXPECT_EQ(Runs, 2);
  EXPECT_EQ(GIdleCount, 0) << "the queue was never empty";
  Loop.ProcessMessages();
  EXPECT_EQ(Runs, 3);
  EXPECT_EQ(GIdleCount, 1);
}

TEST_F(MessageLoopTest, IdleHooksRunOnceWhenTheQueueEmptiesWhileActive) {
  EXPECT_TRUE(Loop.Active());
  Loop.ProcessMessages();
  EXPECT_EQ(GIdleCount, 1);

  Loop.Post([this] { Ran.push_back(1); });
  Loop.ProcessMessages();
  EXPECT_EQ(Ran, (std::vector<int>{1}));
  EXPECT_EQ(GIdleCount, 2);

  Loop.SetActive(false);
  EXPECT_FALSE(Loop.Active());
  Loop.Post([this] { Ran.push_back(2); });
  Loop.ProcessMessages();
  Loop.ProcessMessages();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(GIdleCount, 2) << "no idle hooks while inactive";

  Loop.SetActive(true);
  Loop.ProcessMessages();
  EXPECT_EQ(GIdleCount, 3);
}

TEST_F(MessageLoopTest, ExceptionFromWorkPassesOutAndLaterWorkStaysQueued) {
  Loop.Post([this] { Ran.push_back(1); });
  Loop.Post([] { throw std::runtime_error("work failed"); });
  Loop.Post([this] { Ran.push_back(3); });
  EXPECT_THROW(Loop.ProcessMessages(), std::runtime_error);
  EXPECT_EQ(Ran, (std::vector<int>{1}));
  Loop.ProcessMessages();
  EXPECT_EQ(Ran, (std::vector<int>{1, 3}));

  Loop.Post([] { throw std::runtime_error("work failed"); });
  EXPECT_THROW(Loop.Run(), std::runtime_error);
  Loop.Post([this] {
    Ran.push_back(4);
    Loop.Quit();
  });
  RunBounded();
  EXPECT_EQ(Ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(MessageLoopTest, QuitEndsRunAfterTheCurrentWork) {
  Loop.Post([this] { Ran.push_back(1); });
  Loop.Post([this] {
    Ran.push_back(2);
    Loop.Quit();
  });
  Loop.Post([this] { Ran.push_back(3); });
  RunBounded();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));

  // A Quit asked before Run ends it at once; the next Run is not ended by it again.
  Loop.Quit();
  RunBounded();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
  Loop.Post([this] {
    Ran.push_back(4);
    Loop.Quit();
  });
  RunBounded();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MessageLoopTest, RunCallsIdleHooksBeforeWaiting) {
  GOnIdle = [this] { Loop.Quit(); };
  Loop.Post([this] { Ran.push_back(1); });
  RunBounded();
  EXPECT_EQ(Ran, (std::vector<int>{1}));
  EXPECT_EQ(GIdleCount, 1);
}

TEST_F(MessageLoopTest, QuitFromAnotherThreadEndsRun) {
  std::atomic<bool> Idle{false};
  GOnIdle = [&] { Idle = true; };
  std::jthread Other([&] {
    WaitFor(Idle);
    Sleep(20); // most likely waiting by now; a Quit that comes earlier must end Run all the same
    Loop.Quit();
  });
  RunBounded();
  EXPECT_TRUE(Idle);
}

TEST_F(MessageLoopTest, WorkPostedFromAnotherThreadWakesRun) {
  std::atomic<bool> Idle{false};
  uint32_t RanOn = 0;
  GOnIdle = [&] { Idle = true; };
  std::jthread Other([&] {
    WaitFor(Idle);
    Sleep(20);
    Loop.Post([&] {
      RanOn = GetCurrentThreadId();
      Loop.Quit();
    });
  });
  RunBounded();
  EXPECT_EQ(RanOn, Loop.ThreadId());
}

TEST_F(MessageLoopTest, InactiveRunWaitsWithoutIdleHooksUntilActivated) {
  Loop.SetActive(false);
  std::atomic<bool> WorkRan{false};
  bool CalledWhileInactive = false;
  GOnIdle = [&] {
    if (Loop.Active())
      Loop.Quit();
    else
      CalledWhileInactive = true;
  };
  std::jthread Other([&] {
    Loop.Post([&] { WorkRan = true; });
    WaitFor(WorkRan);
    Sleep(20); // the loop goes idle meanwhile, inactive
    // Activation alone must wake the loop so that it goes idle again.
    Loop.SetActive(true);
  });
  RunBounded();
  EXPECT_TRUE(WorkRan);
  EXPECT_FALSE(CalledWhileInactive);
  EXPECT_EQ(GIdleCount, 1);
}

} // namespace
