// The per-thread foreground-idle hook chain.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rtl/IdleHook.h"
#include "rtl/Threads.h"

namespace {

using namespace rtl;

// Hooks are plain functions, so what they do is configured through globals: slot I is served by
// SlotProc<I>, which records its call, does what its slot asks, and passes on unless told not to.
constexpr int SlotCount = 4;

struct TSlot {
  HHOOK Handle = 0;
  bool PassOn = true;
  bool Throw = false;
  int Unhook = -1;  // slot to remove before passing on
  int Install = -1; // slot to install (on the running thread) before passing on
};

struct TCall {
  int Slot;
  int32_t Code;
  uintptr_t WParam;
  intptr_t LParam;
};

TSlot GSlots[SlotCount];
std::vector<TCall> GCalls; // written by whichever thread runs a chain; read after it is done

TIdleHookProc ProcOf(int ASlot);

template <int I>
intptr_t SlotProc(int32_t ACode, uintptr_t AWParam, intptr_t ALParam) {
  TSlot& S = GSlots[I];
  GCalls.push_back({I, ACode, AWParam, ALParam});
  if (S.Throw)
    throw std::runtime_error("hook failed");
  if (S.Unhook >= 0)
    UnhookForegroundIdle(GSlots[S.Unhook].Handle);
  if (S.Install >= 0)
    GSlots[S.Install].Handle = SetForegroundIdleHook(ProcOf(S.Install), GetCurrentThreadId());
  // Each slot adds its own digit, so a result shows which hooks it went through.
  const intptr_t Own = intptr_t(1) << (4 * I);
  return S.PassOn ? Own + CallNextHook(S.Handle, ACode, AWParam, ALParam) : Own;
}

TIdleHookProc ProcOf(int ASlot) {
  static const TIdleHookProc Procs[SlotCount] = {&SlotProc<0>, &SlotProc<1>, &SlotProc<2>,
                                                 &SlotProc<3>};
  return Procs[ASlot];
}

class IdleHookTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    for (TSlot& S : GSlots) {
      if (S.Handle)
        UnhookForegroundIdle(S.Handle);
      S = TSlot();
    }
    GCalls.clear();
  }

  static void Install(std::initializer_list<int> ASlots,
                      uint32_t AThreadId = GetCurrentThreadId()) {
    for (int I : ASlots) {
      GSlots[I].Handle = SetForegroundIdleHook(ProcOf(I), AThreadId);
      ASSERT_NE(GSlots[I].Handle, 0u);
    }
  }

  // The slots called since the last look, in call order.
  static std::vector<int> TakeCalls() {
    std::vector<int> Slots;
    for (const TCall& C : GCalls)
      Slots.push_back(C.Slot);
    GCalls.clear();
    return Slots;
  }
  static std::vector<int> Run() {
    RunForegroundIdleHooks();
    return TakeCalls();
  }
};

using TSlots = std::vector<int>;

TEST_F(IdleHookTest, NewestIsCalledFirstAndEachPassesOnWithTheIdleCode) {
  Install({0, 1, 2});
  RunForegroundIdleHooks();
  ASSERT_EQ(GCalls.size(), 3u);
  for (const TCall& C : GCalls) {
    EXPECT_EQ(C.Code, HC_ACTION);
    EXPECT_EQ(C.WParam, 0u);
    EXPECT_EQ(C.LParam, 0);
  }
  EXPECT_EQ(TakeCalls(), (TSlots{2, 1, 0}));
}

TEST_F(IdleHookTest, CallNextHookPassesArgumentsAndReturnsTheRestOfTheChain) {
  Install({0, 1, 2});
  EXPECT_EQ(CallNextHook(GSlots[2].Handle, 7, 8, -9), 0x011);
  ASSERT_EQ(GCalls.size(), 2u);
  for (const TCall& C : GCalls) {
    EXPECT_EQ(C.Code, 7);
    EXPECT_EQ(C.WParam, 8u);
    EXPECT_EQ(C.LParam, -9);
  }
  EXPECT_EQ(TakeCalls(), (TSlots{1, 0}));

  EXPECT_EQ(CallNextHook(GSlots[0].Handle, 0, 0, 0), 0) << "last in the chain";
  EXPECT_EQ(CallNextHook(0, 0, 0, 0), 0);
  EXPECT_EQ(CallNextHook(HHOOK(-1), 0, 0, 0), 0);
  EXPECT_EQ(TakeCalls(), TSlots{});
}

TEST_F(IdleHookTest, HookThatDoesNotPassOnEndsTheChain) {
  Install({0, 1, 2});
  GSlots[1].PassOn = false;
  EXPECT_EQ(Run(), (TSlots{2, 1}));
}

TEST_F(IdleHookTest, RemovedHooksAreNotCalled) {
  Install({0, 1, 2});
  EXPECT_TRUE(UnhookForegroundIdle(GSlots[1].Handle));
  EXPECT_FALSE(UnhookForegroundIdle(GSlots[1].Handle)) << "already removed";
  EXPECT_EQ(Run(), (TSlots{2, 0}));
  EXPECT_TRUE(UnhookForegroundIdle(GSlots[2].Handle));
  EXPECT_TRUE(UnhookForegroundIdle(GSlots[0].Handle));
  EXPECT_EQ(Run(), TSlots{});
  for (TSlot& S : GSlots)
    S.Handle = 0;
}

TEST_F(IdleHookTest, RefusesBadArgumentsAndUnknownHandles) {
  EXPECT_EQ(SetForegroundIdleHook(nullptr, GetCurrentThreadId()), 0u);
  EXPECT_EQ(SetForegroundIdleHook(ProcOf(0), 0), 0u);
  EXPECT_FALSE(UnhookForegroundIdle(0));
  EXPECT_FALSE(UnhookForegroundIdle(HHOOK(-1)));
  EXPECT_EQ(Run(), TSlots{});
}

TEST_F(IdleHookTest, StaleHandleCannotRemoveALaterHook) {
  Install({0});
  const HHOOK Stale = GSlots[0].Handle;
  ASSERT_TRUE(UnhookForegroundIdle(Stale));
  Install({0}); // same procedure, same thread
  EXPECT_NE(GSlots[0].Handle, Stale);
  EXPECT_FALSE(UnhookForegroundIdle(Stale));
  EXPECT_EQ(Run(), (TSlots{0}));
}

// Hooks 0, 1, 2 are installed (so run as 2, 1, 0); one of them changes the chain while it runs.
struct TChangeCase {
  const char* Name;
  int Hook;
  int Unhook;
  int Install;
  TSlots FirstRun;
  TSlots SecondRun;
};

TEST_F(IdleHookTest, HooksMayChangeTheChainWhileItRuns) {
  const TChangeCase Cases[] = {
      // Its own handle is unknown once removed, so its CallNextHook ends the chain.
      {"removes itself", 2, 2, -1, {2}, {1, 0}},
      {"removes the next", 2, 1, -1, {2, 0}, {2, 0}},
      {"removes one that already ran", 1, 2, -1, {2, 1, 0}, {1, 0}},
      {"removes the last", 1, 0, -1, {2, 1}, {2, 1}},
      // The new hook heads the chain, which this run has passed already.
      {"installs a hook", 1, -1, 3, {2, 1, 0}, {3, 2, 1, 0}},
  };
  for (const TChangeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Reset();
    Install({0, 1, 2});
    GSlots[C.Hook].Unhook = C.Unhook;
    GSlots[C.Hook].Install = C.Install;
    EXPECT_EQ(Run(), C.FirstRun);
    GSlots[C.Hook].Unhook = GSlots[C.Hook].Install = -1;
    EXPECT_EQ(Run(), C.SecondRun);
  }
}

TEST_F(IdleHookTest, ExceptionFromHookReachesTheCallerAndLeavesTheChainUsable) {
  Install({0, 1});
  GSlots[1].Throw = true;
  EXPECT_THROW(RunForegroundIdleHooks(), std::runtime_error);
  EXPECT_EQ(TakeCalls(), (TSlots{1}));
  GSlots[1].Throw = false;
  Install({2});
  EXPECT_EQ(Run(), (TSlots{2, 1, 0}));
}

TEST_F(IdleHookTest, ChainsBelongToTheirThreadWhoeverInstallsThem) {
  const uint32_t Main = GetCurrentThreadId();
  std::mutex Lock;
  std::condition_variable Changed;
  uint32_t WorkerId = 0;
  bool Go = false;
  TSlots WorkerCalls;

  std::jthread Worker([&] { // joins on every way out of the test
    std::unique_lock<std::mutex> L(Lock);
    WorkerId = GetCurrentThreadId();
    Changed.notify_all();
    // Installs a hook for the main thread, then waits to run its own chain.
    GSlots[2].Handle = SetForegroundIdleHook(ProcOf(2), Main);
    if (!Changed.wait_for(L, std::chrono::seconds(10), [&] { return Go; }))
      return;
    RunForegroundIdleHooks();
    WorkerCalls = TakeCalls();
  });
  {
    std::unique_lock<std::mutex> L(Lock);
    ASSERT_TRUE(Changed.wait_for(L, std::chrono::seconds(10), [&] { return WorkerId != 0; }));
    // The worker's hook 2 is in as well; hook 0 goes to the worker's chain.
    Install({0}, WorkerId);
    Install({1}, Main);
  }
  EXPECT_EQ(Run(), (TSlots{1, 2})) << "the worker's hook 0 runs only on the worker";
  {
    std::lock_guard<std::mutex> L(Lock);
    Go = true;
  }
  Changed.notify_all();
  Worker.join();
  EXPECT_EQ(WorkerCalls, (TSlots{0}));
}

std::atomic<int> GCounted{0};
intptr_t CountingProc(int32_t, uintptr_t, intptr_t) {
  ++GCounted;
  return 0;
}

TEST_F(IdleHookTest, InstallAndRemoveFromOtherThreadsWhileTheChainRuns) {
  constexpr int Rounds = 300;
  const uint32_t Main = GetCurrentThreadId();
  std::atomic<int> Finished{0};
  std::atomic<int> Failures{0};
  auto Churn = [&] {
    for (int I = 0; I < Rounds; ++I) {
      const HHOOK H = SetForegroundIdleHook(&CountingProc, Main);
      if (H == 0 || !UnhookForegroundIdle(H))
        ++Failures;
    }
    ++Finished;
  };
  std::thread A(Churn), B(Churn);
  while (Finished < 2) // ends when both workers do: their loops are bounded
    RunForegroundIdleHooks();
  A.join();
  B.join();
  EXPECT_EQ(Failures, 0);
  const int Before = GCounted;
  RunForegroundIdleHooks();
  EXPECT_EQ(GCounted, Before) << "every hook was removed";
}

} // namespace
