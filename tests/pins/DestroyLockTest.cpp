// The destroy guard: guarded calls, the wait of the destroying thread for them, and lifting the
// destruction state for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "ThreadSupport.h"
#include "pins/KXLock.h"
#include "pins/KXObject.h"

namespace {

using namespace std::chrono_literals;
using kx::IKXDestroyLock;
using kx::IKXDestroyLockSection;
using kx::IKXLockSection;
using kx::TKXDestroyLock;

using namespace kxtest;

bool OtherThreadGetsGuard(const rtl::TIntf<IKXDestroyLock>& ALock) {
  auto Got = std::make_shared<std::atomic<bool>>(false);
  TTestThread T([ALock, Got] { *Got = ALock->Lock().Assigned(); });
  T.Join();
  return *Got;
}

// A guarded object whose lock threads contend for; shared so that a thread left behind keeps it.
std::shared_ptr<kx::TKXObject> NewOwner() {
  return std::shared_ptr<kx::TKXObject>(rtl::Create<kx::TKXObject>(),
                                        [](kx::TKXObject* O) { O->Free(); });
}

TEST(DestroyLockTest, OnlyTheDestroyingThreadGetsGuardsUntilTheDestroySectionEnds) {
  auto Lock = TKXDestroyLock::New(nullptr);
  EXPECT_TRUE(OtherThreadGetsGuard(Lock));
  {
    IKXDestroyLockSection Destroy = Lock->DestroyLock();
    EXPECT_TRUE(Destroy.Assigned());
    EXPECT_FALSE(OtherThreadGetsGuard(Lock));
    IKXDestroyLockSection Mine = Lock->Lock();
    EXPECT_TRUE(Mine.Assigned());
    EXPECT_FALSE(OtherThreadGetsGuard(Lock));
  }
  EXPECT_TRUE(OtherThreadGetsGuard(Lock));
}

// A thread that destroys from inside its own guarded calls (a receiver freeing a pin that is
// delivering to it) must not wait for itself, however many guards of other objects it holds.
TEST(DestroyLockTest, DestroyLockDoesNotWaitForTheCallingThreadsOwnGuards) {
  for (const int Objects : {1, 4, 40}) {
    SCOPED_TRACE(Objects);
    std::vector<rtl::TIntf<IKXDestroyLock>> Locks;
    for (int I = 0; I < Objects; ++I)
      Locks.push_back(TKXDestroyLock::New(nullptr));
    // On one thread: guards on every object (twice each), then destruction of some of them.
    TTestThread Destroyer([Locks] {
      std::vector<IKXDestroyLockSection> Guards;
      for (auto& L : Locks) {
        Guards.push_back(L->Lock());
        Guards.push_back(L->Lock());
      }
      for (size_t I = 0; I < Locks.size(); I += 3) {
        IKXDestroyLockSection Destroy = Locks[I]->DestroyLock();
        EXPECT_TRUE(Destroy.Assigned());
      }
    });
    ASSERT_TRUE(Destroyer.Join()) << "waited for its own guards";
    for (auto& L : Locks)
      EXPECT_TRUE(OtherThreadGetsGuard(L));
  }
}

TEST(DestroyLockTest, LiftLetsOtherThreadsInUntilItEnds) {
  auto Lock = TKXDestroyLock::New(nullptr);
  IKXDestroyLockSection Destroy = Lock->DestroyLock();
  {
    IKXDestroyLockSection Lift = Lock->DestroyUnlockLock();
    EXPECT_TRUE(Lift.Assigned());
    EXPECT_TRUE(OtherThreadGetsGuard(Lock));
  }
  EXPECT_FALSE(OtherThreadGetsGuard(Lock));
  Destroy.Release();
  EXPECT_TRUE(OtherThreadGetsGuard(Lock));
}

TEST(DestroyLockTest, DestroyLockWaitsForAGuardOfAnotherThread) {
  auto Lock = TKXDestroyLock::New(nullptr);
  auto Guarded = NewGate(), Release = NewGate();
  auto GuardEnded = std::make_shared<std::atomic<bool>>(false);
  auto EndedFirst = std::make_shared<std::atomic<bool>>(false);
  TTestThread Caller([Lock, Guarded, Release, GuardEnded] {
    IKXDestroyLockSection Guard = Lock->Lock();
    Guarded->Open();
    Release->Wait();
    *GuardEnded = true;
  });
  ASSERT_TRUE(Guarded->Wait());
  TTestThread Destroyer([Lock, GuardEnded, EndedFirst] {
    IKXDestroyLockSection Destroy = Lock->DestroyLock();
    *EndedFirst = GuardEnded->load();
  });
  // Once others are refused, the destroyer is inside DestroyLock, waiting.
  ASSERT_TRUE(WaitUntil([&] { return !OtherThreadGetsGuard(Lock); }));
  Release->Open();
  ASSERT_TRUE(Caller.Join());
  ASSERT_TRUE(Destroyer.Join());
  EXPECT_TRUE(*EndedFirst);
  EXPECT_TRUE(OtherThreadGetsGuard(Lock));
}

// The destroyer holds the owner's lock (twice); a guarded call of another thread waits for it.
// DestroyLock lets go of the owner's lock while it waits, so the call can end, and takes the holds
// back before it returns.
TEST(DestroyLockTest, DestroyLockLetsGoOfTheOwnersLockWhileWaiting) {
  auto Owner = NewOwner();
  auto Lock = TKXDestroyLock::New(Owner.get());
  auto Held = NewGate(), Guarded = NewGate();
  struct TSeen {
    std::atomic<bool> CallGotLock{false};
    std::atomic<kx::Cardinal> DestroyerId{0};
    kx::TKXLock::TCounters OwnerAfter{};
  };
  auto Seen = std::make_shared<TSeen>();
  TTestThread Destroyer([Owner, Lock, Held, Guarded, Seen] {
    Seen->DestroyerId = rtl::GetCurrentThreadId();
    IKXLockSection W1 = Owner->WriteLock();
    IKXLockSection W2 = Owner->ReadLock();
    Held->Open();
    Guarded->Wait();
    IKXDestroyLockSection Destroy = Lock->DestroyLock();
    Seen->OwnerAfter = Owner->IntLock()->Counters();
  });
  TTestThread Call([Owner, Lock, Held, Guarded, Seen] {
    Held->Wait();
    IKXDestroyLockSection Guard = Lock->Lock();
    Guarded->Open();
    IKXLockSection W = Owner->WriteLock();
    Seen->CallGotLock = W.Locked();
  });
  ASSERT_TRUE(Call.Join());
  ASSERT_TRUE(Destroyer.Join());
  EXPECT_TRUE(Seen->CallGotLock);
  const auto& C = Seen->OwnerAfter;
  EXPECT_EQ(C.CountLocks, 2);
  EXPECT_EQ(C.OwningThread, Seen->DestroyerId.load());
}

// Workers take guards in a loop while another thread destroys and lifts, over and over: no worker
// holds a guard, or gets one, between the return of DestroyLock and the end of its section.
TEST(DestroyLockTest, NoWorkerIsInsideWhileTheObjectIsBeingDestroyed) {
  constexpr int KWorkers = 3;
  constexpr int KCycles = 100;
  auto Lock = TKXDestroyLock::New(nullptr);
  struct TShared {
    std::atomic<int> Inside{0};
    std::atomic<long> Calls{0};
    std::atomic<bool> Destroying{false};
    std::atomic<bool> Done{false};
    std::atomic<int> Violations{0};
  };
  auto Shared = std::make_shared<TShared>();
  std::vector<std::unique_ptr<TTestThread>> Workers;
  for (int W = 0; W < KWorkers; ++W)
    Workers.push_back(std::make_unique<TTestThread>([Lock, Shared] {
      // Until the destroyer is done, however long its cycles take; should it get stuck, the
      // deadline ends the workers and its join fails the test.
      const auto Deadline = std::chrono::steady_clock::now() + KDeadline;
      while (!Shared->Done && std::chrono::steady_clock::now() < Deadline) {
        IKXDestroyLockSection Guard = Lock->Lock();
        if (!Guard) {
          std::this_thread::yield(); // refused: skip the guarded work
          continue;
        }
        Shared->Inside.fetch_add(1);
        if (Shared->Destroying)
          ++Shared->Violations;
        ++Shared->Calls;
        Shared->Inside.fetch_sub(1);
      }
    }));
  TTestThread Destroyer([Lock, Shared] {
    for (int C = 0; C < KCycles; ++C) {
      const long Before = Shared->Calls;
      WaitUntil([&] { return Shared->Calls.load() > Before; }); // let the workers in again
      IKXDestroyLockSection Destroy = Lock->DestroyLock();
      Shared->Destroying = true;
      if (Shared->Inside.load() != 0)
        ++Shared->Violations;
      for (int I = 0; I < 20; ++I)
        std::this_thread::yield(); // workers keep asking meanwhile
      Shared->Destroying = false;
    }
    Shared->Done = true;
  });
  ASSERT_TRUE(Destroyer.Join());
  for (auto& W : Workers)
    ASSERT_TRUE(W->Join());
  EXPECT_EQ(Shared->Violations, 0);
}

} // namespace
