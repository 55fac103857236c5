// Thread identifiers, sleeping, the critical section, the mutex and interlocked arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "rtl/Threads.h"

namespace {

using namespace rtl;

// Runs AWork on a new thread and waits for it.
void OnOtherThread(const std::function<void()>& AWork) {
  // The join lets AWork write the caller's locals by reference: they outlive the thread, and its
  // writes are visible once this function returns.
  std::thread T(AWork);
  T.join();
}

TEST(ThreadId, NonZeroStableAndDistinctAcrossLiveThreads) {
  const uint32_t Main = GetCurrentThreadId();
  EXPECT_NE(Main, 0u);
  EXPECT_EQ(GetCurrentThreadId(), Main);

  // All threads are alive at once while they take their identifiers.
  constexpr int Count = 8;
  std::vector<uint32_t> Ids(Count);
  std::vector<char> Stable(Count); // not vector<bool>: its bits share words between threads
  // Each thread blocks here until all eight have arrived. Without that, an early thread could end
  // and its identifier be reused by a later one, which would look like a duplicate.
  std::latch AllAlive(Count);
  std::vector<std::thread> Threads;
  for (int I = 0; I < Count; ++I)
    Threads.emplace_back([&, I] {
      Ids[I] = GetCurrentThreadId();
      AllAlive.arrive_and_wait();
      Stable[I] = GetCurrentThreadId() == Ids[I];
    });
  for (auto& T : Threads)
    T.join();

  std::set<uint32_t> Distinct(Ids.begin(), Ids.end());
  // The calling thread is alive too, so its identifier must differ from the eight others, giving
  // nine in the set.
  Distinct.insert(Main);
  EXPECT_EQ(Distinct.size(), size_t(Count + 1));
  EXPECT_EQ(Distinct.count(0u), 0u);
  for (int I = 0; I < Count; ++I)
    EXPECT_TRUE(Stable[I]) << "thread " << I;
}

TEST(Sleep, ZeroYieldsAndPositiveWaitsAtLeastThatLong) {
  Sleep(0);
  // A steady clock never runs backwards, so a change of the system time cannot distort the
  // measured wait.
  const auto Start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(20));
}

TEST(CriticalSection, ReentrantForHolderAndHeldUntilLastLeave) {
  TCriticalSection Section;
  // Probes from a second thread, because the holder itself would simply re-enter. A successful
  // probe leaves again on the same thread, so the section ends up as it was found.
  auto OtherCanEnter = [&] {
    bool Entered = false;
    OnOtherThread([&] {
      Entered = Section.TryEnter();
      if (Entered)
        Section.Leave();
    });
    return Entered;
  };

  Section.Enter();
  Section.Enter();
  // A successful TryEnter by the holder counts as a third hold, which is why three calls of Leave
  // follow and the section opens to others only after the last.
  EXPECT_TRUE(Section.TryEnter());
  EXPECT_FALSE(OtherCanEnter());
  Section.Leave();
  Section.Leave();
  EXPECT_FALSE(OtherCanEnter());
  Section.Leave();
  EXPECT_TRUE(OtherCanEnter());
  {
    TCriticalSectionGuard Guard(Section);
    EXPECT_FALSE(OtherCanEnter());
  }
  EXPECT_TRUE(OtherCanEnter());
}

TEST(CriticalSection, ExcludesOtherThreads) {
  TCriticalSection Section;
  int64_t Counter = 0; // plain on purpose: only the section protects it
  constexpr int Rounds = 20000;
  auto Work = [&] {
    for (int I = 0; I < Rounds; ++I) {
      TCriticalSectionGuard Outer(Section);
      TCriticalSectionGuard Inner(Section); // re-entry must not let anybody in
      // Reading and writing in separate steps means that two threads inside at once could both
      // see, say, 7 and both store 8, losing a count. The final total of 40000 shows that none was
      // lost.
      const int64_t Seen = Counter;
      Counter = Seen + 1;
    }
  };
  std::thread A(Work), B(Work);
  A.join();
  B.join();
  EXPECT_EQ(Counter, 2 * Rounds);
}

TEST(Mutex, WaitTimesOutWhileAnotherThreadOwnsIt) {
  TMutex Mutex;
  ASSERT_EQ(Mutex.WaitFor(0), wrSignaled);

  // Starting from wrError means that the timeouts expected below must come from WaitFor itself.
  TWaitResult Tried = wrError, Waited = wrError;
  OnOtherThread([&] {
    Tried = Mutex.WaitFor(0);
    // The owner is blocked in the join while this waits, so it cannot release the mutex and the 30
    // ms must run out.
    Waited = Mutex.WaitFor(30);
  });
  EXPECT_EQ(Tried, wrTimeout);
  EXPECT_EQ(Waited, wrTimeout);
  EXPECT_TRUE(Mutex.Release());
}

TEST(Mutex, OwnerReacquiresAndMustReleaseEachHold) {
  TMutex Mutex;
  ASSERT_EQ(Mutex.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(Mutex.WaitFor(0), wrSignaled);
  EXPECT_EQ(Mutex.WaitFor(INFINITE), wrSignaled);

  // Tries the mutex from a second thread without waiting. Ownership belongs to a thread, so the
  // release has to happen inside the lambda, before that thread ends.
  auto OtherGetsIt = [&] {
    TWaitResult R = wrError;
    OnOtherThread([&] {
      R = Mutex.WaitFor(0);
      if (R == wrSignaled) {
        EXPECT_TRUE(Mutex.Release());
      }
    });
    return R == wrSignaled;
  };
  // Three waits succeeded, so two releases still leave one hold and the other thread is refused
  // until the third.
  EXPECT_TRUE(Mutex.Release());
  EXPECT_TRUE(Mutex.Release());
  EXPECT_FALSE(OtherGetsIt());
  EXPECT_TRUE(Mutex.Release());
  EXPECT_TRUE(OtherGetsIt());
  EXPECT_FALSE(Mutex.Release()) << "released once too often";
}

TEST(Mutex, ReleaseByNonOwnerFailsAndLeavesOwnership) {
  TMutex Mutex;
  EXPECT_FALSE(Mutex.Release()) << "nobody owns it";

  ASSERT_EQ(Mutex.WaitFor(0), wrSignaled);
  // Starts as true, so that the false expected below can only come from the refused Release.
  bool Released = true;
  TWaitResult After = wrError;
  OnOtherThread([&] {
    Released = Mutex.Release();
    After = Mutex.WaitFor(0);
  });
  EXPECT_FALSE(Released);
  EXPECT_EQ(After, wrTimeout);
  // Still ours, with the one hold it had.
  EXPECT_EQ(Mutex.WaitFor(0), wrSignaled);
  // The wait just above added a second hold, so two releases succeed and the third finds no owner.
  EXPECT_TRUE(Mutex.Release());
  EXPECT_TRUE(Mutex.Release());
  EXPECT_FALSE(Mutex.Release());
}

TEST(Mutex, WaiterGetsItWhenOwnerReleases) {
  TMutex Mutex;
  ASSERT_EQ(Mutex.WaitFor(0), wrSignaled);
  // Atomic because the main thread polls it while the waiter sets it. The other results are plain
  // variables, read only after the join.
  std::atomic<bool> Waiting{false};
  TWaitResult Got = wrError;
  bool ReleasedByWaiter = false;
  std::thread Waiter([&] {
    Waiting = true;
    Got = Mutex.WaitFor(10000); // bounded; released long before
    // Release runs only if the wait succeeded, and on the waiter's own thread, which is the owner
    // by then.
    ReleasedByWaiter = Got == wrSignaled && Mutex.Release();
  });
  while (!Waiting)
    Sleep(0);
  Sleep(20); // let it start waiting; the result is the same if it has not
  EXPECT_TRUE(Mutex.Release());
  Waiter.join();
  EXPECT_EQ(Got, wrSignaled);
  EXPECT_TRUE(ReleasedByWaiter);
}

TEST(Mutex, ExcludesOtherThreads) {
  TMutex Mutex;
  int64_t Counter = 0;
  constexpr int Rounds = 5000;
  // A failing ASSERT returns from this lambda only, ending that thread's loop, so both threads are
  // still joined and the total is still checked.
  auto Work = [&] {
    for (int I = 0; I < Rounds; ++I) {
      // Bounded: should a release go wrong, the other thread gives up instead of hanging.
      ASSERT_EQ(Mutex.WaitFor(10000), wrSignaled);
      // Takes a second hold in each round, so both releases below are needed before the other
      // thread can get in.
      ASSERT_EQ(Mutex.WaitFor(0), wrSignaled);
      const int64_t Seen = Counter;
      Counter = Seen + 1;
      ASSERT_TRUE(Mutex.Release());
      ASSERT_TRUE(Mutex.Release());
    }
  };
  std::thread A(Work), B(Work);
  A.join();
  B.join();
  EXPECT_EQ(Counter, 2 * Rounds);
}

// One interlocked call: the value it returns and what it leaves in the target.
template <class T>
struct TInterlockedCase {
  const char* Name;
  T Initial;
  std::function<T(std::atomic<T>&)> Call;
  T Result;
  T After;
};

// Each case gets a fresh atomic, so no case depends on an earlier one. The call runs before the
// load, which then sees what it left behind.
template <class T>
void CheckInterlocked(const std::vector<TInterlockedCase<T>>& ACases) {
  for (const auto& C : ACases) {
    std::atomic<T> Target{C.Initial};
    EXPECT_EQ(C.Call(Target), C.Result) << C.Name;
    EXPECT_EQ(Target.load(), C.After) << C.Name;
  }
}

TEST(Interlocked, ReturnsNewOrPreviousValue32) {
  using L = std::numeric_limits<int32_t>;
  using A = std::atomic<int32_t>;
  // The type is named explicitly because it cannot be deduced from a braced list. Increment and
  // Decrement return the new value, while Add, Exchange and CompareExchange return the previous
  // one: adding 10 to 5 returns 5 and leaves 15. CompareExchange takes the new value first and
  // then the expected one.
  CheckInterlocked<int32_t>({
      {"Increment", 5, [](A& X) { return TInterlocked::Increment(X); }, 6, 6},
      {"Increment wraps", L::max(), [](A& X) { return TInterlocked::Increment(X); }, L::min(),
       L::min()},
      {"Decrement", 5, [](A& X) { return TInterlocked::Decrement(X); }, 4, 4},
      {"Decrement to zero", 1, [](A& X) { return TInterlocked::Decrement(X); }, 0, 0},
      {"Decrement wraps", L::min(), [](A& X) { return TInterlocked::Decrement(X); }, L::max(),
       L::max()},
      {"Add", 5, [](A& X) { return TInterlocked::Add(X, 10); }, 5, 15},
      {"Add negative", 5, [](A& X) { return TInterlocked::Add(X, -7); }, 5, -2},
      {"Exchange", 5, [](A& X) { return TInterlocked::Exchange(X, 42); }, 5, 42},
      {"CompareExchange matches", 5, [](A& X) { return TInterlocked::CompareExchange(X, 9, 5); }, 5,
       9},
      {"CompareExchange differs", 5, [](A& X) { return TInterlocked::CompareExchange(X, 9, 4); }, 5,
       5},
      {"Read", -3, [](A& X) { return TInterlocked::Read(X); }, -3, -3},
  });
}

TEST(Interlocked, ReturnsNewOrPreviousValue64) {
  using L = std::numeric_limits<int64_t>;
  using A = std::atomic<int64_t>;
  // Two to the power of 40 has only zeros in its low 32 bits, so an operation that dropped the
  // upper half would show. In the differing CompareExchange below, comparing just the low half
  // with 0 would wrongly match and store 7.
  const int64_t Big = int64_t(1) << 40;
  CheckInterlocked<int64_t>({
      {"Increment past 32 bits", 0xFFFFFFFF, [](A& X) { return TInterlocked::Increment(X); },
       0x100000000, 0x100000000},
      {"Increment wraps", L::max(), [](A& X) { return TInterlocked::Increment(X); }, L::min(),
       L::min()},
      {"Decrement", Big, [](A& X) { return TInterlocked::Decrement(X); }, Big - 1, Big - 1},
      {"Add", Big, [&](A& X) { return TInterlocked::Add(X, Big); }, Big, 2 * Big},
      {"Exchange", Big, [](A& X) { return TInterlocked::Exchange(X, -1); }, Big, -1},
      {"CompareExchange matches", Big,
       [&](A& X) { return TInterlocked::CompareExchange(X, 7, Big); }, Big, 7},
      {"CompareExchange differs", Big, [](A& X) { return TInterlocked::CompareExchange(X, 7, 0); },
       Big, Big},
      {"Read", Big, [](A& X) { return TInterlocked::Read(X); }, Big, Big},
  });
}

} // namespace
