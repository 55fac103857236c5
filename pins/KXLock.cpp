#include "KXLock.h"

#include <cassert>
#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

#include "KXDebug.h"
#include "KXGlobals.h"
#include "KXObject.h"
#include "detail/KXNotifierList.h"
#include "rtl/Rtti.h"

namespace kx {

static_assert(std::is_nothrow_move_constructible_v<IKXLockSection> &&
                  std::is_nothrow_move_assignable_v<IKXLockSection> &&
                  !std::is_copy_constructible_v<IKXLockSection>,
              "a lock section is a move-only value");
static_assert(std::is_nothrow_move_constructible_v<IKXDestroyLockSection> &&
                  !std::is_copy_constructible_v<IKXDestroyLockSection>,
              "a destroy guard section is a move-only value");

namespace {

// A read or write section waits in attempts whose time-out grows by 1 ms up to this; once an
// attempt with this time-out has failed (210 ms in all) it lets go of its slave lock's holds.
constexpr Cardinal KMaxAttemptMs = 20;
// A stop waits for the current holder without limit, in slices of this length.
constexpr Cardinal KStopSliceMs = 1000;

// True exactly when the debug hook would do nothing (no debug observer or schedule hook). Every
// section reports four events and usually nobody listens.
inline bool DebugQuiet() {
  return detail::GDebugCount.load(std::memory_order_acquire) <= 0 &&
         !detail::GDebugScheduleHook.load(std::memory_order_relaxed);
}

// Reports a lock or section event to the debug hook.
inline void Log(TKXLock* ALock, const void* ASection, TKXDBOperation AOperation, Cardinal AThread) {
  if (DebugQuiet())
    return;
  GKXDBGLog(ALock, ASection, AOperation, AThread);
}

// The debug events of a section kind: begin and end of creation, begin and end of destruction.
struct TSectionEvents {
  TKXDBOperation BeginCreate, Create, BeginDestroy, Destroy;
};
constexpr TSectionEvents KReadEvents{kxdbBeginReadCreate, kxdbReadCreate, kxdbBeginReadDestroy,
                                     kxdbReadDestroy};
constexpr TSectionEvents KWriteEvents{kxdbBeginWriteCreate, kxdbWriteCreate, kxdbBeginWriteDestroy,
                                      kxdbWriteDestroy};
constexpr TSectionEvents KStopEvents{kxdbBeginStopCreate, kxdbStopCreate, kxdbBeginStopDestroy,
                                     kxdbStopDestroy};
constexpr TSectionEvents KUnlockEvents{kxdbBeginUnlockCreate, kxdbUnlockCreate,
                                       kxdbBeginUnlockDestroy, kxdbUnlockDestroy};

} // namespace

// --- TKXLock ---

TKXLock::TKXLock() { Log(this, nullptr, kxdbCreate, rtl::GetCurrentThreadId()); }

TKXLock::~TKXLock() { Log(this, nullptr, kxdbDestroy, rtl::GetCurrentThreadId()); }

rtl::TIntf<IKXLock> TKXLock::New() {
  return rtl::TIntf<IKXLock>(static_cast<IKXLock*>(rtl::Create<TKXLock>()));
}

bool TKXLock::BeginWrite(Cardinal ATimeOut) {
  const Cardinal Me = rtl::GetCurrentThreadId();
  if (FOwningThread == Me && FCountLocks > 0) {
    ++FCountLocks; // the re-entrant hold: the owner's own bookkeeping, no critical section
    return true;
  }
  // A free lock outside a stop is taken with one compare-and-swap and no critical section: only
  // the owner changes its counters, and other threads only compare FOwningThread with
  // themselves. A stop requested meanwhile waits for this hold like for any other.
  if (FOwningThread != Me && FInStopCount == 0 && FLockMutex.Acquire(0)) {
    assert(FOwningThread == 0 && FCountLocks == 0 && FCountStopLocksOwner == 0);
    FOwningThread = Me;
    FCountLocks = 1;
    return true;
  }
  IntLock();
  if (FInStopCount > 0) {
    IntUnlock();
    return false;
  }
  // A free mutex is taken in the same critical section, without a timed wait.
  if (FLockMutex.Acquire(0)) {
    assert(FOwningThread == 0 && FCountLocks == 0 && FCountStopLocksOwner == 0);
    FOwningThread = Me;
    ++FCountLocks;
    IntUnlock();
    return true;
  }
  IntUnlock();
  if (!FLockMutex.Acquire(ATimeOut))
    return false;
  IntLock();
  // The previous owner cleared everything before it let go of the mutex.
  assert(FOwningThread == 0 && FCountLocks == 0 && FCountStopLocksOwner == 0);
  FOwningThread = Me;
  ++FCountLocks;
  IntUnlock();
  return true;
}

bool TKXLock::BeginRead(Cardinal ATimeOut) { return BeginWrite(ATimeOut); }

void TKXLock::EndLastWrite() {
  const Cardinal Me = rtl::GetCurrentThreadId();
  if (FOwningThread == Me && FCountStopLocksOwner == 0 && FCountLocks >= 1) {
    // Still the owner's own bookkeeping; the last hold lets go of the mutex.
    if (--FCountLocks == 0) {
      FOwningThread = 0;
      FLockMutex.Release();
    }
    return;
  }
  TKXCriticalSectionGuard Guard(FIntLockSection);
  GiveBackHold(Me);
}

void TKXLock::GiveBackHold(Cardinal AThread) {
  if (FOwningThread == AThread) {
    // The owner gives back its own holds only. Stop-time grants of other threads
    // (FCountStopLocks) are theirs to give back; taking one of them here would leave the owner's
    // last hold, and the mutex, behind for good.
    if (FCountStopLocksOwner > 0)
      --FCountStopLocksOwner;
    else if (FCountLocks > 0)
      --FCountLocks;
    if (FCountLocks == 0 && FCountStopLocksOwner == 0) {
      FOwningThread = 0;
      FLockMutex.Release();
    }
  } else if (FCountStopLocks > 0) {
    --FCountStopLocks;
  }
}

void TKXLock::EndRead() { EndWrite(); }

void TKXLock::BeginStop() {
  const Cardinal Me = rtl::GetCurrentThreadId();
  IntLock();
  if (FOwningThread != Me) {
    IntUnlock();
    while (!FLockMutex.Acquire(KStopSliceMs)) {
    }
    IntLock();
    assert(FOwningThread == 0 && FCountLocks == 0 && FCountStopLocksOwner == 0);
    FOwningThread = Me;
  }
  ++FCountLocks;
  ++FInStopCount;
  IntUnlock();
}

void TKXLock::EndStop() {
  const Cardinal Me = rtl::GetCurrentThreadId();
  TKXCriticalSectionGuard Guard(FIntLockSection);
  --FInStopCount;
  GiveBackHold(Me);
}

void TKXLock::IntBeginWrite(int32_t ACount, int32_t ACountOther) {
  if (ACount == 0 && ACountOther == 0)
    return;
  if (ACount == 0) {
    // No hold of the caller's to take back: taking the mutex for it would leave a hold that
    // nobody gives back.
    TKXCriticalSectionGuard Guard(FIntLockSection);
    FCountStopLocks += ACountOther;
    return;
  }
  const Cardinal Me = rtl::GetCurrentThreadId();
  for (;;) {
    if (BeginWrite(1)) {
      TKXCriticalSectionGuard Guard(FIntLockSection);
      FCountLocks += ACount - 1;
      FCountStopLocks += ACountOther;
      return;
    }
    TKXCriticalSectionGuard Guard(FIntLockSection);
    if (FInStopCount > 0) {
      if (FOwningThread == Me) {
        FCountStopLocksOwner += ACount;
        FCountStopLocks += ACountOther;
      } else {
        FCountStopLocks += ACount;
      }
      return;
    }
  }
}

bool TKXLock::GrantUnderStop(Cardinal AThread) {
  TKXCriticalSectionGuard Guard(FIntLockSection);
  if (FInStopCount <= 0)
    return false;
  if (FOwningThread == AThread)
    ++FCountStopLocksOwner;
  else
    ++FCountStopLocks;
  return true;
}

int32_t TKXLock::ReleaseAll(Cardinal AThread) {
  // Another thread's holds are not ours to release. A free lock has no owner counts, and an
  // owner that takes it meanwhile does so without the section: leave its counters alone. Only
  // the owner finds its own identifier here, so the look needs no section.
  if (FOwningThread != AThread)
    return 0;
  TKXCriticalSectionGuard Guard(FIntLockSection);
  const int32_t Count = FCountLocks + FCountStopLocksOwner;
  // Stop-time grants of other threads (FCountStopLocks) stay: those threads give them back
  // whenever they end, which may be before this unlock ends.
  FCountLocks = 0;
  FCountStopLocksOwner = 0;
  FOwningThread = 0;
  FLockMutex.Release();
  return Count;
}

TKXLock::TCounters TKXLock::Counters() {
  TKXCriticalSectionGuard Guard(FIntLockSection);
  return {FCountStopLocks, FCountStopLocksOwner, FCountLocks, FInStopCount, FOwningThread};
}

IKXLockSection TKXLock::ReadLock() {
  IKXLockSection Section = NewHoldSection(IKXLockSection::skRead, nullptr, true);
  if (!Section.FLocked)
    Section.Release(); // granted only under a stop: callers go on without the hold
  return Section;
}

IKXLockSection TKXLock::WriteLock() {
  IKXLockSection Section = NewHoldSection(IKXLockSection::skWrite, nullptr, true);
  if (!Section.FLocked)
    Section.Release();
  return Section;
}

IKXLockSection TKXLock::StopLock() {
  IKXLockSection Section(this, IKXLockSection::skStop);
  const Cardinal Me = rtl::GetCurrentThreadId();
  Log(this, &Section, KStopEvents.BeginCreate, Me);
  IntLock();
  ++FInStopCount; // from now on other threads pass instead of queueing behind the holder
  IntUnlock();
  BeginStop();
  IntLock();
  --FInStopCount; // BeginStop counted the stop in force
  IntUnlock();
  Log(this, &Section, KStopEvents.Create, Me);
  return Section;
}

IKXLockSection TKXLock::UnlockAll() { return NewUnlockSectionOf(nullptr, true); }

IKXLockSection TKXLock::UnlockAllLockInOrder(IKXLock* AFirstLock) {
  return NewUnlockSectionOf(AFirstLock ? AFirstLock->Instance() : nullptr, true);
}

IKXLockSection TKXLock::NewReadSection(TKXLock* ASlaveLock) {
  return NewHoldSection(IKXLockSection::skRead, ASlaveLock, false);
}

IKXLockSection TKXLock::NewWriteSection(TKXLock* ASlaveLock) {
  return NewHoldSection(IKXLockSection::skWrite, ASlaveLock, false);
}

IKXLockSection TKXLock::NewHoldSection(uint8_t AKind, TKXLock* ASlaveLock, bool ACounted) {
  // One named section on every path, so that it is built in place: debug events name it by its
  // address.
  IKXLockSection Section;
  Section.FLock = this;
  Section.FKind = static_cast<IKXLockSection::TKind>(AKind);
  // A hold taken again needs no reference: the outer section keeps the lock alive. Unobserved,
  // it is only counted.
  if (FOwningThread == rtl::GetCurrentThreadId() && FCountLocks > 0) {
    if (DebugQuiet()) {
      ++FCountLocks;
      Section.FLocked = true;
      return Section;
    }
  } else if (ACounted) {
    TKXLock::_AddRef();
    Section.FCounted = true;
  }
  // Unobserved, a free lock is taken without the waiting loop.
  if (DebugQuiet() && BeginWrite(0)) {
    Section.FLocked = true;
    return Section;
  }
  Section.Hold(ASlaveLock);
  return Section;
}

IKXLockSection TKXLock::NewUnlockSection(TKXLock* AFirstLock) {
  return NewUnlockSectionOf(AFirstLock, false);
}

IKXLockSection TKXLock::NewUnlockSectionOf(TKXLock* AFirstLock, bool ACounted) {
  IKXLockSection Section;
  Section.FLock = this;
  Section.FKind = IKXLockSection::skUnlock;
  if (ACounted) {
    TKXLock::_AddRef();
    Section.FCounted = true;
  }
  const Cardinal Me = rtl::GetCurrentThreadId();
  Log(this, &Section, KUnlockEvents.BeginCreate, Me);
  Section.FCountLocks = ReleaseAll(Me);
  if (AFirstLock) {
    AFirstLock->TKXLock::_AddRef();
    Section.FFirstLock = AFirstLock;
  }
  Log(this, &Section, KUnlockEvents.Create, Me);
  return Section;
}

void TKXLock::RegisterMembers(rtl::TClassBuilder<TKXLock>& C) { C.Interface<IKXLock>(); }

// --- IKXLockSection ---

IKXLockSection::IKXLockSection(TKXLock* ALock, TKind AKind) noexcept
    : FLock(ALock), FKind(AKind), FCounted(true) {
  ALock->TKXLock::_AddRef();
}

IKXLockSection::IKXLockSection(IKXLockSection&& AOther) noexcept { MoveFrom(AOther); }

IKXLockSection& IKXLockSection::operator=(IKXLockSection&& AOther) noexcept {
  if (this != &AOther) {
    Release();
    MoveFrom(AOther);
  }
  return *this;
}

void IKXLockSection::MoveFrom(IKXLockSection& AOther) noexcept {
  FLock = std::exchange(AOther.FLock, nullptr);
  FKind = std::exchange(AOther.FKind, skNone);
  FLocked = std::exchange(AOther.FLocked, false);
  FCounted = std::exchange(AOther.FCounted, false);
  FCountLocks = std::exchange(AOther.FCountLocks, 0);
  FFirstLock = std::exchange(AOther.FFirstLock, nullptr);
  FSlave = std::exchange(AOther.FSlave, nullptr);
  FSlaveCountLocks = std::exchange(AOther.FSlaveCountLocks, 0);
}

// Takes a read or write hold; never fails: waits without limit, and is granted without the mutex
// while a stop is in force.
void IKXLockSection::Hold(TKXLock* ASlaveLock) {
  const bool Read = FKind == skRead;
  const TSectionEvents& Events = Read ? KReadEvents : KWriteEvents;
  const Cardinal Me = rtl::GetCurrentThreadId();
  Log(FLock, this, Events.BeginCreate, Me);
  Cardinal TimeOut = 1;
  for (;;) {
    if (Read ? FLock->BeginRead(TimeOut) : FLock->BeginWrite(TimeOut)) {
      FLocked = true;
      break;
    }
    if (FLock->GrantUnderStop(Me))
      break;
    if (TimeOut < KMaxAttemptMs) {
      ++TimeOut;
    } else if (ASlaveLock && !FSlave) {
      // Waiting this long may mean a thread that holds this lock waits for the slave lock we
      // hold: let go of our slave holds until this section ends.
      Log(ASlaveLock, this, KUnlockEvents.BeginCreate, Me);
      ASlaveLock->TKXLock::_AddRef();
      FSlave = ASlaveLock;
      FSlaveCountLocks = ASlaveLock->ReleaseAll(Me);
      Log(ASlaveLock, this, KUnlockEvents.Create, Me);
    }
  }
  Log(FLock, this, Events.Create, Me);
}

void IKXLockSection::End() {
  TKXLock* Lock = FLock;
  if ((FKind == skRead || FKind == skWrite) && !FSlave && DebugQuiet()) {
    // Unobserved and without a slave to restore: only the hold to give back.
    Lock->EndWrite();
    FLock = nullptr;
    FKind = skNone;
    FLocked = false;
    if (std::exchange(FCounted, false))
      Lock->TKXLock::_Release();
    return;
  }
  const Cardinal Me = rtl::GetCurrentThreadId();
  switch (FKind) {
  case skRead:
  case skWrite: {
    const bool Read = FKind == skRead;
    const TSectionEvents& Events = Read ? KReadEvents : KWriteEvents;
    Log(Lock, this, Events.BeginDestroy, Me);
    // Also for a grant under a stop: the end undoes the grant.
    if (Read)
      Lock->EndRead();
    else
      Lock->EndWrite();
    Log(Lock, this, Events.Destroy, Me);
    if (TKXLock* Slave = std::exchange(FSlave, nullptr)) {
      // Only now that our own hold is given back: restoring the slave may wait.
      Log(Slave, this, KUnlockEvents.BeginDestroy, Me);
      Slave->IntBeginWrite(std::exchange(FSlaveCountLocks, 0), 0);
      Log(Slave, this, KUnlockEvents.Destroy, Me);
      Slave->TKXLock::_Release();
    }
    break;
  }
  case skStop:
    Log(Lock, this, KStopEvents.BeginDestroy, Me);
    Lock->EndStop();
    Log(Lock, this, KStopEvents.Destroy, Me);
    break;
  case skUnlock: {
    Log(Lock, this, KUnlockEvents.BeginDestroy, Me);
    TKXLock* First = std::exchange(FFirstLock, nullptr);
    // The first lock is held while this one is restored, and let go of when we are done.
    IKXLockSection FirstHold = First ? First->TKXLock::WriteLock() : IKXLockSection();
    Lock->IntBeginWrite(std::exchange(FCountLocks, 0), 0);
    Log(Lock, this, KUnlockEvents.Destroy, Me);
    FirstHold.Release();
    if (First)
      First->TKXLock::_Release();
    break;
  }
  case skNone:
    return;
  }
  FLock = nullptr;
  FKind = skNone;
  FLocked = false;
  if (std::exchange(FCounted, false))
    Lock->TKXLock::_Release(); // may free the lock: nothing of it is touched after this
}

// --- TKXDestroyLock ---

TKXDestroyLock::TKXDestroyLock(TKXObject* AOwner) : FOwner(AOwner) {}

rtl::TIntf<IKXDestroyLock> TKXDestroyLock::New(TKXObject* AOwner) {
  return rtl::TIntf<IKXDestroyLock>(
      static_cast<IKXDestroyLock*>(rtl::Create<TKXDestroyLock>(AOwner)));
}

namespace detail {
constinit thread_local TKXThreadGuards GKXThreadGuards{};
} // namespace detail

IKXDestroyLockSection TKXDestroyLock::Lock() { return Counted(LockReferenced()); }

IKXDestroyLockSection TKXDestroyLock::LockReferenced() {
  // Only while a destruction is in force is FThreadID read, in the section that sets it.
  return GuardUnless(FDestroying, FThreadID);
}

IKXDestroyLockSection TKXDestroyLock::KeepAlive() { return Counted(KeepAliveReferenced()); }

IKXDestroyLockSection TKXDestroyLock::Counted(IKXDestroyLockSection ASection) {
  if (ASection) {
    TKXDestroyLock::_AddRef();
    ASection.FCounted = true;
  }
  return ASection;
}

namespace {
// The peer holds of the calling thread: a thread that frees a pin inside a call it holds (a
// placeholder freed by its last peer) does not wait for itself.
constinit thread_local detail::TKXThreadGuards GPeerHolds{};
} // namespace

IKXDestroyLockSection TKXDestroyLock::PeerHold() {
  // Counted before the drain is looked for, and the drain looks at the count after it is set
  // (both sequentially consistent): one of the two sees the other.
  FPeerHolds.fetch_add(1);
  if (FPeersDrained.load() > 0) {
    FPeerHolds.fetch_sub(1);
    return IKXDestroyLockSection();
  }
  GPeerHolds.Push(this);
  return IKXDestroyLockSection(this, IKXDestroyLockSection::dkPeer);
}

void TKXDestroyLock::DrainPeerHolds() {
  FPeersDrained.store(1);
  const int32_t Own = GPeerHolds.Of(this);
  while (FPeerHolds.load() > Own)
    rtl::Sleep(0);
}

IKXDestroyLockSection TKXDestroyLock::KeepAliveReferenced() {
  if (FWaiting.load(std::memory_order_relaxed) > 0)
    YieldToWaitingDestroy();
  // AnnounceFreeing comes before the DestroyLock that looks at the count.
  return GuardUnless(FFreeing, FFreeingThread);
}

bool TKXDestroyLock::KeepAliveGranted() {
  return static_cast<bool>(GuardUnless(FFreeing, FFreeingThread));
}

// Keep-alives are granted while a disconnection's DestroyLock waits for the guards on the object,
// so a thread taking one after another leaves the wait hardly a moment without a guard, and on a
// busy machine it starves. A new one waits for that wait to end first, for 2 ms at most: bounded,
// it closes no circle with a thread the wait waits for. Not while this thread holds a guard here
// (the wait waits for it) or the object is being freed (the keep-alive is refused anyway).
void TKXDestroyLock::YieldToWaitingDestroy() {
  if (FFreeing.load() > 0 || detail::GKXThreadGuards.Of(this) > 0)
    return;
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (FWaiting.load() > 0 && std::chrono::steady_clock::now() < Until)
    rtl::Sleep(0);
}

IKXDestroyLockSection TKXDestroyLock::GuardUnless(const std::atomic<int32_t>& AState,
                                                  const Cardinal& AThread) {
  IKXDestroyLockSection Section;
  if (!EnterUnless(AState, AThread))
    return Section;
  Section.FLock = this;
  Section.FKind = IKXDestroyLockSection::dkGuard;
  Section.FCounted = false;
  return Section;
}

bool TKXDestroyLock::GrantedUnder(const std::atomic<int32_t>& AState, const Cardinal& AThread) {
  TKXCriticalSectionGuard Guard(FSection);
  // A keep-alive is granted to a thread that holds a guard already, while the object exists:
  // the freeing waits for that guard, so the object outlives both, and refusing would leave the
  // thread waiting for a freeing that waits for it.
  const bool HeldAlready = &AState == &FFreeing && FOwner && detail::GKXThreadGuards.Of(this) > 0;
  if (AState.load() > 0 && AThread != rtl::GetCurrentThreadId() && !HeldAlready) {
    TInterlocked::Decrement(FLockCounter);
    return false;
  }
  return true;
}

void TKXDestroyLock::AnnounceFreeing() {
  TKXCriticalSectionGuard Guard(FSection);
  FFreeingThread = rtl::GetCurrentThreadId();
  FFreeingThreadGuards = detail::GKXThreadGuards.Of(this);
  TInterlocked::Increment(FFreeing);
}

int32_t TKXDestroyLock::GuardsNotWaitedFor() {
  // Most waits are for an object nobody frees: they leave the section to the guards.
  if (FFreeing.load() == 0)
    return 0;
  TKXCriticalSectionGuard Guard(FSection);
  if (FFreeing.load() > 0 && FOwner && FFreeingThread != rtl::GetCurrentThreadId())
    return FFreeingThreadGuards;
  return 0;
}

void TKXDestroyLock::HoldForDestruction() {
  TKXCriticalSectionGuard Guard(FSection);
  TInterlocked::Increment(FDestroying);
  FThreadID = rtl::GetCurrentThreadId();
}

void TKXDestroyLock::OwnerDestroyed() {
  TKXCriticalSectionGuard Guard(FSection);
  FOwner = nullptr;
  // For good: whoever still holds a reference to this lock gets no guard for a freed object.
  TInterlocked::Increment(FDestroying);
  FThreadID = 0;
  TInterlocked::Increment(FFreeing);
  FFreeingThread = 0;
}

IKXDestroyLockSection TKXDestroyLock::DestroyLock() {
  TInterlocked::Increment(FDestroying);
  {
    // Threads blocked on the owner's lock that we hold must be able to finish their guarded
    // calls, or the wait below never ends.
    IKXLockSection Unlock = FOwner ? FOwner->UnlockAll() : IKXLockSection();
    const int32_t Own = detail::GKXThreadGuards.Of(this);
    FWaiting.fetch_add(1);
    while (TInterlocked::Read(FLockCounter) > Own &&
           TInterlocked::Read(FLockCounter) > Own + GuardsNotWaitedFor())
      rtl::Sleep(0);
    FWaiting.fetch_sub(1);
  } // restores our holds on the owner's lock
  TKXCriticalSectionGuard Guard(FSection);
  FThreadID = rtl::GetCurrentThreadId();
  return IKXDestroyLockSection(this, IKXDestroyLockSection::dkDestroy);
}

IKXDestroyLockSection TKXDestroyLock::DestroyUnlockLock() {
  const int32_t Lifted = TInterlocked::Exchange(FDestroying, 0);
  return IKXDestroyLockSection(this, IKXDestroyLockSection::dkLift, Lifted);
}

void TKXDestroyLock::RegisterMembers(rtl::TClassBuilder<TKXDestroyLock>& C) {
  C.Interface<IKXDestroyLock>();
}

// --- IKXDestroyLockSection ---

IKXDestroyLockSection::IKXDestroyLockSection(TKXDestroyLock* ALock, TKind AKind,
                                             int32_t ACount) noexcept
    : FLock(ALock), FKind(AKind), FCount(ACount) {
  ALock->TKXDestroyLock::_AddRef();
}

IKXDestroyLockSection::IKXDestroyLockSection(IKXDestroyLockSection&& AOther) noexcept {
  MoveFrom(AOther);
}

IKXDestroyLockSection& IKXDestroyLockSection::operator=(IKXDestroyLockSection&& AOther) noexcept {
  if (this != &AOther) {
    Release();
    MoveFrom(AOther);
  }
  return *this;
}

void IKXDestroyLockSection::MoveFrom(IKXDestroyLockSection& AOther) noexcept {
  FLock = std::exchange(AOther.FLock, nullptr);
  FKind = std::exchange(AOther.FKind, dkNone);
  FCount = std::exchange(AOther.FCount, 0);
  FCounted = std::exchange(AOther.FCounted, true);
}

void IKXDestroyLockSection::End() {
  TKXDestroyLock* Lock = std::exchange(FLock, nullptr);
  const TKind Kind = std::exchange(FKind, dkNone);
  const int32_t Count = std::exchange(FCount, 0);
  const bool Counted = std::exchange(FCounted, true);
  switch (Kind) {
  case dkGuard:
    Lock->Leave();
    break;
  case dkDestroy: {
    TKXCriticalSectionGuard Guard(Lock->FSection);
    if (TInterlocked::Decrement(Lock->FDestroying) == 0)
      Lock->FThreadID = 0;
    break;
  }
  case dkLift:
    TInterlocked::Add(Lock->FDestroying, Count);
    break;
  case dkPeer:
    GPeerHolds.Pop(Lock);
    Lock->FPeerHolds.fetch_sub(1);
    break;
  case dkNone:
    return;
  }
  if (Counted)
    Lock->TKXDestroyLock::_Release();
}

RTL_IMPLEMENT_CLASS(TKXLock)
RTL_IMPLEMENT_CLASS(TKXDestroyLock)

} // namespace kx
