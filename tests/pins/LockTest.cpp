// The pin lock: re-entrant exclusive holds, unlock sections, stop sections, the slave-lock release
// of a waiting section, and the debug events of locks and sections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ThreadSupport.h"
#include "pins/KXDebug.h"
#include "pins/KXLock.h"
#include "rtl/Rtti.h"

namespace {

using namespace std::chrono_literals;
using kx::IKXLock;
using kx::IKXLockSection;
using kx::TKXLock;

using namespace kxtest;

// Whether another thread could take the exclusive hold right now (it gives it back at once).
bool OtherThreadCanTake(const rtl::TIntf<IKXLock>& ALock) {
  // The thread captures the lock reference and this flag by value, so it shares ownership of both
  // and depends on no local of this function. The flag stays false unless BeginWrite succeeded.
  auto Result = std::make_shared<std::atomic<bool>>(false);
  TTestThread T([ALock, Result] {
    TKXLock* Lock = ALock->Instance();
    if (Lock->BeginWrite(0)) {
      // EndWrite pairs only with a BeginWrite that returned true, so a refused attempt leaves the
      // lock's counters alone.
      Lock->EndWrite();
      *Result = true;
    }
  });
  T.Join();
  return *Result;
}

// All five counters become one labelled line, so comparing two such strings compares every counter
// at once, and a failed expectation prints the whole state instead of one number.
std::string Describe(const TKXLock::TCounters& C) {
  return "stop locks " + std::to_string(C.CountStopLocks) + ", owner stop locks " +
         std::to_string(C.CountStopLocksOwner) + ", locks " + std::to_string(C.CountLocks) +
         ", stops " + std::to_string(C.InStopCount) + ", owner " + std::to_string(C.OwningThread);
}

// The expected values are written by position, in the order Describe prints them: stop-time
// grants, the owner's stop locks, holds, stops, owning thread. {0, 0, 6, 1, Me} thus reads as six
// holds and one stop, owned by this thread.
void ExpectCounters(const rtl::TIntf<IKXLock>& ALock, TKXLock::TCounters AExpected) {
  EXPECT_EQ(Describe(ALock->Instance()->Counters()), Describe(AExpected));
}

// The state each test must get back to: no grant, no hold, no stop and no owning thread.
constexpr TKXLock::TCounters KFree{0, 0, 0, 0, 0};

// --- holds of one thread ---

TEST(LockTest, ReentrantHoldsReleaseTheLockOnlyAtTheLastEnd) {
  auto Lock = TKXLock::New();
  const kx::Cardinal Me = rtl::GetCurrentThreadId();
  {
    // NewWriteSection is used where a test needs Locked(): during another thread's stop it still
    // returns an assigned section, with Locked() false, while WriteLock returns an empty one.
    IKXLockSection Outer = Lock->Instance()->NewWriteSection(nullptr);
    ASSERT_TRUE(Outer.Locked());
    std::vector<IKXLockSection> Inner; // moved around as the vector grows: each must end once
    Inner.push_back(Lock->ReadLock());
    Inner.push_back(Lock->WriteLock());
    Inner.push_back(Lock->StopLock()); // the holder stops without waiting for itself
    Inner.push_back(Lock->WriteLock());
    Inner.push_back(Lock->ReadLock());
    for (const auto& S : Inner)
      EXPECT_TRUE(S.Assigned());
    EXPECT_TRUE(Inner.back().Locked());
    // Six holds are Outer plus the five inner ones: read sections count like write sections, and
    // the stop section counts as a hold as well as the one stop.
    ExpectCounters(Lock, {0, 0, 6, 1, Me});
    // The sections end from the back, newest first. The probe runs before each pop, so it sees 5,
    // 4, 3, 2 and 1 inner holds left, and a single hold of any kind must still keep the other
    // thread out.
    while (!Inner.empty()) {
      EXPECT_FALSE(OtherThreadCanTake(Lock)) << Inner.size() << " inner holds left";
      Inner.pop_back();
    }
    // The stop count went back to 0 when the stop section in the middle was popped; only Outer's
    // hold is left.
    ExpectCounters(Lock, {0, 0, 1, 0, Me});
    EXPECT_FALSE(OtherThreadCanTake(Lock));
  }
  ExpectCounters(Lock, KFree);
  EXPECT_TRUE(OtherThreadCanTake(Lock));
}

TEST(LockTest, SectionsAreMoveOnlyValuesThatEndOnce) {
  auto Lock = TKXLock::New();
  IKXLockSection A = Lock->WriteLock();
  IKXLockSection B = Lock->WriteLock();
  // A move hands the hold over without taking or ending one, so the count below stays 2 and only
  // the source becomes empty.
  IKXLockSection Moved = std::move(A);
  EXPECT_FALSE(A.Assigned());
  EXPECT_EQ(Lock->Instance()->Counters().CountLocks, 2);
  // The count drops from 2 to 1 because the hold that came from A ends here, while B's lives on in
  // Moved.
  Moved = std::move(B); // ends the hold Moved had
  EXPECT_EQ(Lock->Instance()->Counters().CountLocks, 1);
  A.Release(); // empty: nothing
  Moved.Release();
  // Releasing twice must end the hold once; a second decrement would show in the counters compared
  // below.
  Moved.Release();
  ExpectCounters(Lock, KFree);
}

// --- unlock sections ---

TEST(LockTest, UnlockAllLetsGoOfEveryHoldAndRestoresThem) {
  const kx::Cardinal Me = rtl::GetCurrentThreadId();
  // Zero holds is the edge case: the unlock section is still assigned, but it has nothing to let
  // go of and must restore nothing. Three holds come from write, read, write, so both kinds are
  // restored together.
  for (int Holds : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(Holds) + " holds");
    auto Lock = TKXLock::New();
    std::vector<IKXLockSection> Held;
    for (int I = 0; I < Holds; ++I)
      Held.push_back(I % 2 ? Lock->ReadLock() : Lock->WriteLock());
    const TKXLock::TCounters HeldCounters = Holds ? TKXLock::TCounters{0, 0, Holds, 0, Me} : KFree;
    {
      IKXLockSection Unlock = Lock->UnlockAll();
      EXPECT_TRUE(Unlock.Assigned());
      ExpectCounters(Lock, KFree);
      // The other thread takes the lock and gives it back before the block ends, so restoring the
      // holds at the closing brace finds the lock free.
      EXPECT_TRUE(OtherThreadCanTake(Lock));
    }
    ExpectCounters(Lock, HeldCounters);
    // After the restore the lock is closed to others again, except in the round without holds,
    // where it was never taken.
    EXPECT_EQ(OtherThreadCanTake(Lock), Holds == 0);
    while (!Held.empty())
      Held.pop_back();
    ExpectCounters(Lock, KFree);
  }
}

TEST(LockTest, UnlockAllOnALockHeldByAnotherThreadChangesNothing) {
  auto Lock = TKXLock::New();
  auto Taken = NewGate(), Release = NewGate();
  TTestThread Holder([Lock, Taken, Release] {
    IKXLockSection W = Lock->WriteLock();
    IKXLockSection R = Lock->ReadLock();
    Taken->Open();
    Release->Wait();
  });
  ASSERT_TRUE(Taken->Wait());
  // Taken opens only after both of the holder's sections exist, and the holder then waits for
  // Release, so this snapshot stays valid until that gate opens.
  const TKXLock::TCounters Held = Lock->Instance()->Counters();
  EXPECT_EQ(Held.CountLocks, 2);
  {
    // This thread owns no hold, so neither creating nor ending the section may touch the other
    // thread's two. The counters are compared inside the block and again after it to cover both
    // moments.
    IKXLockSection Unlock = Lock->UnlockAll();
    ExpectCounters(Lock, Held);
    EXPECT_FALSE(OtherThreadCanTake(Lock));
  }
  ExpectCounters(Lock, Held);
  Release->Open();
  ASSERT_TRUE(Holder.Join());
  ExpectCounters(Lock, KFree);
}

TEST(LockTest, UnlockAllLockInOrderTakesTheFirstLockBeforeRestoring) {
  auto Lock = TKXLock::New();
  auto First = TKXLock::New();
  auto Unlocked = NewGate(), Restore = NewGate();
  struct TSeen {
    std::atomic<kx::Cardinal> Id{0};
    // These two are plain structs, not atomics: thread A writes them before it ends, and the test
    // reads them only after a successful Join.
    TKXLock::TCounters LockAfter{}, FirstAfter{};
  };
  auto Seen = std::make_shared<TSeen>();
  TTestThread A([Lock, First, Unlocked, Restore, Seen] {
    Seen->Id = rtl::GetCurrentThreadId();
    IKXLockSection Held = Lock->WriteLock();
    {
      // When this section ends, it takes First before it takes Lock back. The test makes that
      // order visible by keeping Lock busy at that moment.
      IKXLockSection Unlock = Lock->UnlockAllLockInOrder(First.Get());
      Unlocked->Open();
      Restore->Wait();
    }
    Seen->LockAfter = Lock->Instance()->Counters();
    Seen->FirstAfter = First->Instance()->Counters();
  });
  ASSERT_TRUE(Unlocked->Wait());
  {
    IKXLockSection Mine = Lock->WriteLock(); // A has let go of it
    EXPECT_TRUE(Mine.Assigned());
    // Mine is still held when A starts to restore, so A cannot get past Lock. Seeing First owned
    // by A now proves it was taken first; with the opposite order A would be stuck on Lock and
    // First would stay without an owner.
    Restore->Open();
    // A takes the first lock, then waits for this one.
    EXPECT_TRUE(WaitUntil([&] { return First->Instance()->Counters().OwningThread == Seen->Id; }));
  }
  // Mine ended with the block above. Joining while it was held would wait for a thread that itself
  // waits for Lock.
  ASSERT_TRUE(A.Join());
  EXPECT_EQ(Describe(Seen->LockAfter), Describe({0, 0, 1, 0, Seen->Id}));
  EXPECT_EQ(Describe(Seen->FirstAfter), Describe(KFree))
      << "the first lock is let go of at the end";
  ExpectCounters(Lock, KFree);
}

// --- stop sections ---

// Thread A holds a stop section; this thread asks for a hold, which is granted at once without
// exclusivity. Both orders of ending must leave the lock free.
TEST(LockTest, StopSectionLetsOtherThreadsPassWithoutExclusivity) {
  for (bool StopperEndsFirst : {true, false}) {
    SCOPED_TRACE(StopperEndsFirst ? "stopper ends first" : "passer ends first");
    auto Lock = TKXLock::New();
    auto Stopped = NewGate(), EndStop = NewGate();
    auto StopperId = std::make_shared<std::atomic<kx::Cardinal>>(0);
    TTestThread Stopper([Lock, Stopped, EndStop, StopperId] {
      *StopperId = rtl::GetCurrentThreadId();
      IKXLockSection Stop = Lock->StopLock();
      Stopped->Open();
      EndStop->Wait();
    });
    ASSERT_TRUE(Stopped->Wait());
    // The id is stored before the Stopped gate opens, so it is set by the time it is read here.
    const kx::Cardinal A = *StopperId;
    ExpectCounters(Lock, {0, 0, 1, 1, A});

    IKXLockSection Pass = Lock->Instance()->NewWriteSection(nullptr);
    EXPECT_TRUE(Pass.Assigned());
    EXPECT_FALSE(Pass.Locked());
    // The grant shows only in the first counter; the hold, the stop and the owner remain those of
    // the stopping thread.
    ExpectCounters(Lock, {1, 0, 1, 1, A});
    EXPECT_FALSE(Lock->WriteLock().Assigned()); // the grant is undone at once
    EXPECT_FALSE(Lock->ReadLock().Assigned());
    ExpectCounters(Lock, {1, 0, 1, 1, A});

    if (StopperEndsFirst) {
      // Ending the stop clears its hold, its stop and the owner but not the grant, which leaves
      // {1, 0, 0, 0, 0} until Pass is released.
      EndStop->Open();
      ASSERT_TRUE(Stopper.Join());
      ExpectCounters(Lock, {1, 0, 0, 0, 0});
      Pass.Release();
    } else {
      Pass.Release();
      ExpectCounters(Lock, {0, 0, 1, 1, A});
      EndStop->Open();
      ASSERT_TRUE(Stopper.Join());
    }
    ExpectCounters(Lock, KFree);
    EXPECT_TRUE(OtherThreadCanTake(Lock));
  }
}

// A grant made under a stop outlives the stop; a holder that takes an unlock section meanwhile
// must neither take the grant away nor bring it back: it belongs to the thread that got it.
TEST(LockTest, StopTimeGrantIsGivenBackByItsOwnThreadAcrossAnUnlockOfTheHolder) {
  auto Lock = TKXLock::New();
  auto Stopped = NewGate(), EndStop = NewGate();
  TTestThread Stopper([Lock, Stopped, EndStop] {
    IKXLockSection Stop = Lock->StopLock();
    Stopped->Open();
    EndStop->Wait();
  });
  ASSERT_TRUE(Stopped->Wait());
  // This grant is the one followed through the test: made under the stop, still open after the
  // stopper has ended, and released while another thread is inside an unlock section.
  IKXLockSection Pass = Lock->Instance()->NewWriteSection(nullptr);
  ASSERT_FALSE(Pass.Locked());
  EndStop->Open();
  ASSERT_TRUE(Stopper.Join());
  ExpectCounters(Lock, {1, 0, 0, 0, 0});

  auto Unlocked = NewGate(), Restore = NewGate(), Restored = NewGate(), Release = NewGate();
  auto HolderId = std::make_shared<std::atomic<kx::Cardinal>>(0);
  TTestThread Holder([Lock, Unlocked, Restore, Restored, Release, HolderId] {
    *HolderId = rtl::GetCurrentThreadId();
    IKXLockSection Held = Lock->WriteLock();
    {
      IKXLockSection Unlock = Lock->UnlockAll();
      Unlocked->Open();
      Restore->Wait();
    }
    Restored->Open();
    Release->Wait();
  });
  ASSERT_TRUE(Unlocked->Wait());
  // The holder's own hold is gone, but the 1 of this thread's grant must remain, since unlocking
  // covers only what the unlocking thread holds.
  ExpectCounters(Lock, {1, 0, 0, 0, 0});
  Pass.Release();
  ExpectCounters(Lock, KFree);
  Restore->Open();
  ASSERT_TRUE(Restored->Wait());
  // One hold comes back and the first counter stays 0. Had the unlock section saved the grant
  // along with the hold, it would reappear here as a 1 that no section is left to give back.
  ExpectCounters(Lock, {0, 0, 1, 0, HolderId->load()});
  Release->Open();
  ASSERT_TRUE(Holder.Join());
  ExpectCounters(Lock, KFree);
}

// A stop asked for while another thread holds the lock waits for that holder; meanwhile the
// holder keeps re-entering normally and newcomers pass without waiting.
TEST(LockTest, RequestedStopWaitsForTheHolderAndLetsNewcomersPass) {
  auto Lock = TKXLock::New();
  auto Taken = NewGate(), Nest = NewGate(), Release = NewGate();
  auto Stopped = NewGate(), EndStop = NewGate();
  auto NestedLocked = std::make_shared<std::atomic<bool>>(false);
  auto StopperId = std::make_shared<std::atomic<kx::Cardinal>>(0);
  TTestThread Holder([Lock, Taken, Nest, Release, NestedLocked] {
    IKXLockSection Held = Lock->WriteLock();
    Taken->Open();
    Nest->Wait();
    {
      // The stop is already requested when this runs. The holder must get a real nested hold, not
      // a grant without exclusivity or an empty section, hence the test of both Assigned and
      // Locked.
      IKXLockSection Again = Lock->WriteLock();
      *NestedLocked = Again.Assigned() && Again.Locked();
    }
    Release->Wait();
  });
  ASSERT_TRUE(Taken->Wait());
  TTestThread Stopper([Lock, Stopped, EndStop, StopperId] {
    *StopperId = rtl::GetCurrentThreadId();
    IKXLockSection Stop = Lock->StopLock();
    Stopped->Open();
    EndStop->Wait();
  });
  // The stop counter rises as soon as the stop is requested, before it is granted. Waiting for it
  // ensures that the nested hold and the newcomer below both meet a pending stop.
  ASSERT_TRUE(WaitUntil([&] { return Lock->Instance()->Counters().InStopCount > 0; }));
  EXPECT_FALSE(Stopped->IsOpen()); // the holder has not let go

  Nest->Open();
  ASSERT_TRUE(WaitUntil([&] { return NestedLocked->load(); })) << "the holder must re-enter";
  {
    // The block ends this grant before the holder is released, so the first counter is back at 0
    // when the stopper's state is compared.
    IKXLockSection Pass = Lock->Instance()->NewWriteSection(nullptr);
    EXPECT_FALSE(Pass.Locked());
    EXPECT_FALSE(Lock->WriteLock().Assigned());
  }
  Release->Open();
  ASSERT_TRUE(Holder.Join());
  ASSERT_TRUE(Stopped->Wait());
  // Once the holder has left, the waiting stop section becomes the single hold, and the lock
  // belongs to the stopper.
  ExpectCounters(Lock, {0, 0, 1, 1, StopperId->load()});
  EndStop->Open();
  ASSERT_TRUE(Stopper.Join());
  ExpectCounters(Lock, KFree);
}

// --- several threads ---

TEST(LockTest, WriteSectionsExcludeEachOtherAcrossThreads) {
  constexpr int KThreads = 4;
  constexpr int KRounds = 2000;
  auto Lock = TKXLock::New();
  struct TShared {
    // A plain long on purpose: its total comes out right only if the lock keeps the increments of
    // different threads apart.
    long Counter = 0; // written only under the lock
    std::atomic<int> Inside{0};
    std::atomic<bool> Overlap{false};
  };
  auto Shared = std::make_shared<TShared>();
  {
    std::vector<std::unique_ptr<TTestThread>> Threads;
    for (int T = 0; T < KThreads; ++T)
      Threads.push_back(std::make_unique<TTestThread>([Lock, Shared] {
        // Inside counts the threads that believe they are alone. A previous value other than 0
        // means that two were in at once, and Overlap keeps that fact until the end.
        auto Enter = [&] {
          if (Shared->Inside.fetch_add(1) != 0)
            Shared->Overlap = true;
        };
        for (int R = 0; R < KRounds; ++R) {
          // Even rounds take a write section and odd ones a read section; both must exclude the
          // other threads.
          IKXLockSection Held = R % 2 ? Lock->ReadLock() : Lock->WriteLock();
          Enter();
          {
            IKXLockSection Nested = Lock->WriteLock();
            ++Shared->Counter;
          }
          // The nested section has ended, so Held is the only hold to let go of. The thread counts
          // itself out first, because another may enter while the lock is open, and back in only
          // once the unlock section has restored Held.
          if (R % 64 == 0) {
            // Let go of everything for a moment, as a pin does around a delivery.
            Shared->Inside.fetch_sub(1);
            { IKXLockSection Unlock = Lock->UnlockAll(); }
            Enter();
            ++Shared->Counter;
          }
          // This comes before Held ends with the round; done after it, a thread entering in
          // between would be reported as an overlap.
          Shared->Inside.fetch_sub(1);
        }
      }));
    for (auto& T : Threads)
      ASSERT_TRUE(T->Join());
  }
  EXPECT_FALSE(Shared->Overlap);
  // Each thread adds one per round and one more in rounds 0, 64, up to 1984. That is 2000 + 32, as
  // (2000 + 63) / 64 rounds up to 32, so four threads give 8128.
  EXPECT_EQ(Shared->Counter, KThreads * (KRounds + (KRounds + 63) / 64));
  ExpectCounters(Lock, KFree);
}

// Thread 1 holds the pin's lock and waits for its owner's lock; thread 2 holds the owner's lock
// (twice) and waits for the pin's lock with the owner's as slave. Thread 2 lets go of the owner's
// lock after waiting a while, which lets thread 1 finish, and gets its holds back at the end.
TEST(LockTest, WaitingSectionLetsGoOfItsSlaveLockAndRestoresIt) {
  auto Pin = TKXLock::New();
  auto Owner = TKXLock::New();
  auto PinHeld = NewGate(), OwnerHeld = NewGate();
  struct TSeen {
    std::atomic<bool> FirstGotOwner{false}, SecondGotPin{false};
    std::atomic<kx::Cardinal> SecondId{0};
    TKXLock::TCounters OwnerAfter{};
  };
  auto Seen = std::make_shared<TSeen>();
  TTestThread Second([Pin, Owner, PinHeld, OwnerHeld, Seen] {
    Seen->SecondId = rtl::GetCurrentThreadId();
    IKXLockSection O1 = Owner->WriteLock();
    IKXLockSection O2 = Owner->ReadLock();
    OwnerHeld->Open();
    // Each thread opens its own gate after taking its first lock and then waits for the other's,
    // so both hold one lock before either asks for the second, and the crossed wait is certain to
    // arise.
    PinHeld->Wait();
    {
      // Passing the owner's lock as slave is what resolves the crossed wait: this thread's two
      // holds on it are given up while it waits for Pin.
      IKXLockSection P = Pin->Instance()->NewWriteSection(Owner->Instance());
      Seen->SecondGotPin = P.Locked();
    }
    // Read after P has ended and while O1 and O2 still exist, so it shows whether both holds came
    // back, not just one.
    Seen->OwnerAfter = Owner->Instance()->Counters();
  });
  TTestThread First([Pin, Owner, PinHeld, OwnerHeld, Seen] {
    IKXLockSection P = Pin->WriteLock();
    PinHeld->Open();
    OwnerHeld->Wait();
    IKXLockSection O = Owner->Instance()->NewWriteSection(nullptr);
    Seen->FirstGotOwner = O.Locked();
  });
  ASSERT_TRUE(First.Join());
  ASSERT_TRUE(Second.Join());
  EXPECT_TRUE(Seen->FirstGotOwner);
  EXPECT_TRUE(Seen->SecondGotPin);
  EXPECT_EQ(Describe(Seen->OwnerAfter), Describe({0, 0, 2, 0, Seen->SecondId}));
  ExpectCounters(Pin, KFree);
  ExpectCounters(Owner, KFree);
}

// --- debug events ---

struct TEvent {
  // Lock and Section serve only as addresses to compare; both objects may be gone by the time the
  // events are examined, so neither pointer may be followed.
  TKXLock* Lock;
  const void* Section;
  kx::TKXDBOperation Operation;
  kx::Cardinal Thread;
};

class TEventRecorder : public rtl::TInterfacedObject, public kx::IKXDBGNotify {
  RTL_CLASS(TEventRecorder, rtl::TInterfacedObject)
public:
  // Both bases have the three interface methods, so they are forwarded to TInterfacedObject, which
  // gives the object a single reference count whichever base it is reached through.
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  void Notify(TKXLock* ALock, const void* ASection, kx::TKXDBOperation AOperation,
              kx::Cardinal AThreadId) override {
    std::lock_guard Guard(FMutex);
    FEvents.push_back({ALock, ASection, AOperation, AThreadId});
  }
  // The events of one lock, in order.
  std::vector<TEvent> Of(TKXLock* ALock) {
    // Returns a copy made under the mutex, so the caller can go through it while further events
    // arrive.
    std::lock_guard Guard(FMutex);
    std::vector<TEvent> R;
    for (const TEvent& E : FEvents)
      if (E.Lock == ALock)
        R.push_back(E);
    return R;
  }
  void Clear() {
    std::lock_guard Guard(FMutex);
    FEvents.clear();
  }
  static void RegisterMembers(rtl::TClassBuilder<TEventRecorder>& C) {
    C.Interface<kx::IKXDBGNotify>();
  }

private:
  std::mutex FMutex;
  std::vector<TEvent> FEvents;
};
RTL_IMPLEMENT_CLASS(TEventRecorder)

class LockDebugTest : public ::testing::Test {
protected:
  // The notifier is not tied to one lock, which is why the tests pick out their own events with
  // Of. TearDown must take it out again, or it would go on receiving events of later tests.
  void SetUp() override { kx::KXRegisterDebugNotifier(FRecorder); }
  void TearDown() override { kx::KXUnregisterDebugNotifier(FRecorder); }
  // The cast holds because FRecorder is created as a TEventRecorder below and never replaced.
  TEventRecorder& Recorder() { return static_cast<TEventRecorder&>(*FRecorder.Get()); }

  rtl::TIntf<kx::IKXDBGNotify> FRecorder = rtl::MakeIntf<TEventRecorder, kx::IKXDBGNotify>();
};

TEST_F(LockDebugTest, LockReportsCreateAndDestroy) {
  TKXLock* Raw;
  {
    auto Lock = TKXLock::New();
    // Kept as a key for the lookup after the block, when the lock has been destroyed; it is not
    // dereferenced there.
    Raw = Lock->Instance();
  }
  const auto Events = Recorder().Of(Raw);
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[0].Operation, kx::kxdbCreate);
  EXPECT_EQ(Events[1].Operation, kx::kxdbDestroy);
  for (const TEvent& E : Events) {
    EXPECT_EQ(E.Section, nullptr);
    EXPECT_EQ(E.Thread, rtl::GetCurrentThreadId());
  }
}

TEST_F(LockDebugTest, SectionReportsBeginAndEndOfCreationAndDestruction) {
  using namespace kx;
  // Expected lists the four events in order: creation begins, creation is done, destruction
  // begins, destruction is done. Take is a plain function pointer, so the lambdas in the table
  // must not capture anything.
  struct TCase {
    const char* Kind;
    IKXLockSection (*Take)(TKXLock*);
    TKXDBOperation Expected[4];
  };
  const TCase Cases[] = {
      {"write",
       [](TKXLock* L) { return L->NewWriteSection(nullptr); },
       {kxdbBeginWriteCreate, kxdbWriteCreate, kxdbBeginWriteDestroy, kxdbWriteDestroy}},
      {"read",
       [](TKXLock* L) { return L->NewReadSection(nullptr); },
       {kxdbBeginReadCreate, kxdbReadCreate, kxdbBeginReadDestroy, kxdbReadDestroy}},
      {"stop",
       [](TKXLock* L) { return L->StopLock(); },
       {kxdbBeginStopCreate, kxdbStopCreate, kxdbBeginStopDestroy, kxdbStopDestroy}},
      {"unlock",
       [](TKXLock* L) { return L->UnlockAll(); },
       {kxdbBeginUnlockCreate, kxdbUnlockCreate, kxdbBeginUnlockDestroy, kxdbUnlockDestroy}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kind);
    auto Lock = TKXLock::New();
    TKXLock* L = Lock->Instance();
    Recorder().Clear(); // a lock may reuse the address of an earlier one
    const void* Address;
    {
      // The section returned by Take is built directly in this variable, without a move, so the
      // events sent during its creation already carry the address compared below.
      IKXLockSection Section = C.Take(L);
      Address = &Section;
    }
    // The lock's own create event was removed by Clear and its destroy event is still to come, so
    // exactly the section's four events remain.
    auto Events = Recorder().Of(L);
    ASSERT_EQ(Events.size(), 4u);
    for (int I = 0; I < 4; ++I) {
      const TEvent& E = Events[I];
      // The operations are compared through their names so that a failure prints text instead of
      // enum numbers.
      EXPECT_STREQ(GKXDbgStrings[E.Operation], GKXDbgStrings[C.Expected[I]]);
      EXPECT_EQ(E.Section, Address) << "observers tell sections apart by address";
      EXPECT_EQ(E.Thread, rtl::GetCurrentThreadId());
    }
  }
}

} // namespace
