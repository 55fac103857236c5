// The lock every pin, pin list, state link and converter carries, the sections through which it
// is held, and the guard that lets a pin finish its calls before it is destroyed.
//
// A TKXLock is exclusive across threads and re-entrant within one: a "read" and a "write" hold
// are the same exclusive hold, the names document intent. Holds are never released by hand: an
// operation takes a section (IKXLockSection, a move-only value kept on the stack) and the hold
// ends when the section is destroyed or Release()d. Taking a hold the thread already owns costs
// one critical-section entry and no kernel wait; no section allocates.
//
// While a stop section is in force, other threads that ask for a hold are granted a section
// without exclusivity instead of queueing (IKXLock::ReadLock/WriteLock then answer nil). An
// unlock section lets go of all of the calling thread's holds on a lock and takes them back when
// it ends, so a thread can call out or wait without holding it.
#pragma once

#include <atomic>
#include <cstdint>

#include "KXSync.h"
#include "KXTypes.h"
#include "detail/KXRelaxed.h"
#include "detail/KXThreadStack.h"
#include "rtl/Interface.h"

namespace kx {

struct IKXLock;

// A hold on a lock (read, write, stop or unlock), ended by destruction or Release(). An empty
// section stands for nil. A section taken through IKXLock holds a reference to its lock, so the
// lock outlives it; the lock's own objects, which keep their lock alive anyway, take sections
// without one (TKXLock::NewReadSection, NewWriteSection), and so does a hold taken again by the
// thread that holds the lock, since the outer section outlives it.
// Sections belong to the thread that took them and must end on that thread, in the reverse order
// of taking (as scopes do): the lock counts holds per owning thread, not per section.
// Debug events name a section by its address, so its creation and its end report the same
// address unless the section was moved in between.
class IKXLockSection {
public:
  IKXLockSection() noexcept = default;
  IKXLockSection(IKXLockSection&& AOther) noexcept;
  IKXLockSection& operator=(IKXLockSection&& AOther) noexcept;
  IKXLockSection(const IKXLockSection&) = delete;
  IKXLockSection& operator=(const IKXLockSection&) = delete;
  ~IKXLockSection() {
    if (FKind != skNone)
      End();
  }

  // Ends the hold now (nothing for an empty section).
  void Release() {
    if (FKind != skNone)
      End();
  }
  bool Assigned() const { return FKind != skNone; }
  explicit operator bool() const { return Assigned(); }
  // A read or write section that obtained the exclusive hold (false for one granted under a stop).
  bool Locked() const { return FLocked; }

private:
  friend class TKXLock;
  enum TKind : uint8_t { skNone, skRead, skWrite, skStop, skUnlock };
  IKXLockSection(TKXLock* ALock, TKind AKind) noexcept;
  void Hold(TKXLock* ASlaveLock);
  void End();
  void MoveFrom(IKXLockSection& AOther) noexcept;

  TKXLock* FLock = nullptr; // a counted reference when FCounted
  TKind FKind = skNone;
  bool FLocked = false;  // read/write: obtained the mutex
  bool FCounted = false; // holds a reference to FLock
  // Unlock section: the holds taken away from the lock, and the lock to take first on ending.
  int32_t FCountLocks = 0;
  TKXLock* FFirstLock = nullptr; // counted reference
  // Read/write section: the slave lock whose holds it let go of while waiting (counted
  // reference, nullptr when it did not have to), and how many it took away.
  TKXLock* FSlave = nullptr;
  int32_t FSlaveCountLocks = 0;
};

struct IKXLock : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{66C8D1BF-FA12-48E8-B0C9-60A652FA80D9}");
  // A read (write) hold; nil when the hold was only granted because a stop is in progress.
  virtual IKXLockSection ReadLock() = 0;
  virtual IKXLockSection WriteLock() = 0;
  virtual IKXLockSection StopLock() = 0;
  // Lets go of all the calling thread's holds until the section ends.
  virtual IKXLockSection UnlockAll() = 0;
  // As UnlockAll; on ending, first takes a write hold on AFirstLock, then restores this lock.
  virtual IKXLockSection UnlockAllLockInOrder(IKXLock* AFirstLock) = 0;
  virtual TKXLock* Instance() = 0;
};

class TKXLock : public rtl::TInterfacedObject, public IKXLock {
  RTL_CLASS(TKXLock, rtl::TInterfacedObject)
public:
  TKXLock();
  ~TKXLock() override;
  // A new lock, held by the returned reference.
  static rtl::TIntf<IKXLock> New();

  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

  IKXLockSection ReadLock() override;
  IKXLockSection WriteLock() override;
  IKXLockSection StopLock() override;
  IKXLockSection UnlockAll() override;
  IKXLockSection UnlockAllLockInOrder(IKXLock* AFirstLock) override;
  TKXLock* Instance() override { return this; }

  // Sections for the lock's objects: a read (write) section with an optional slave lock whose
  // holds the waiting thread lets go of after 20 failed attempts; returned even when it was only
  // granted under a stop. And an unlock section with an optional first lock. The caller keeps
  // the lock alive while the section lives: it holds no reference.
  IKXLockSection NewReadSection(TKXLock* ASlaveLock);
  IKXLockSection NewWriteSection(TKXLock* ASlaveLock);
  IKXLockSection NewUnlockSection(TKXLock* AFirstLock);

  // Low-level operations used by the sections.
  bool BeginWrite(Cardinal ATimeOut);
  bool BeginRead(Cardinal ATimeOut);
  void EndWrite() {
    // A hold that is not the owner's last is the owner's own bookkeeping (inline: it is what
    // most sections end with).
    if (FOwningThread == rtl::GetCurrentThreadId() && FCountStopLocksOwner == 0 &&
        FCountLocks > 1) {
      --FCountLocks;
      return;
    }
    EndLastWrite();
  }
  void EndRead();
  void BeginStop();
  void EndStop();
  void IntBeginWrite(int32_t ACount, int32_t ACountOther);
  void IntLock() { FIntLockSection.Enter(); }
  void IntUnlock() { FIntLockSection.Leave(); }

  // Snapshot of the counters, for tests and diagnostics (taken inside the lock's section).
  struct TCounters {
    int32_t CountStopLocks, CountStopLocksOwner, CountLocks, InStopCount;
    Cardinal OwningThread;
  };
  TCounters Counters();

  static void RegisterMembers(rtl::TClassBuilder<TKXLock>& C);

private:
  friend class IKXLockSection;
  // A read or write section (AKind: IKXLockSection::TKind), and an unlock section; ACounted: it
  // holds a reference to this lock.
  IKXLockSection NewHoldSection(uint8_t AKind, TKXLock* ASlaveLock, bool ACounted);
  IKXLockSection NewUnlockSectionOf(TKXLock* AFirstLock, bool ACounted);
  // A read or write section that failed to get the mutex: granted without it when a stop is in
  // force (counted as a stop-time grant), else false.
  bool GrantUnderStop(Cardinal AThread);
  // Unlock section: lets go of all of AThread's holds and answers how many there were; nothing
  // (0) when another thread holds the lock.
  int32_t ReleaseAll(Cardinal AThread);
  // EndWrite of the owner's last hold, or of a hold of another kind.
  void EndLastWrite();
  // One hold of AThread given back (EndWrite, EndStop), inside FIntLockSection.
  void GiveBackHold(Cardinal AThread);

  // Guards every counter below; held only for bookkeeping, never while waiting.
  TKXCriticalSection FIntLockSection;
  int32_t FCountStopLocks = 0; // sections of other threads granted during a stop
  // Changed only by the owning thread (under FIntLockSection except on the re-entrant path);
  // read by others under FIntLockSection.
  TKXRelaxed<int32_t> FCountStopLocksOwner = 0; // the same for the owning thread
  TKXRelaxed<int32_t> FCountLocks = 0;          // holds of the owning thread
  // Stops requested or in force; changed under FIntLockSection, read without it by the fast path.
  TKXRelaxed<int32_t> FInStopCount = 0;
  // 0 when free; set iff that thread owns FLockMutex. Written under FIntLockSection; read without
  // it by the re-entrant path: a thread finds its own identifier here only if it wrote it.
  TKXRelaxed<Cardinal> FOwningThread = 0;
  TKXMutex FLockMutex; // makes the hold exclusive across threads; owned once
};

// A guard section of a destroy lock, ended by destruction or Release(); empty stands for nil.
class IKXDestroyLockSection {
public:
  IKXDestroyLockSection() noexcept = default;
  IKXDestroyLockSection(IKXDestroyLockSection&& AOther) noexcept;
  IKXDestroyLockSection& operator=(IKXDestroyLockSection&& AOther) noexcept;
  IKXDestroyLockSection(const IKXDestroyLockSection&) = delete;
  IKXDestroyLockSection& operator=(const IKXDestroyLockSection&) = delete;
  ~IKXDestroyLockSection() {
    if (FKind != dkNone)
      End();
  }
  void Release() {
    if (FKind != dkNone)
      End();
  }
  bool Assigned() const { return FKind != dkNone; }
  explicit operator bool() const { return Assigned(); }

private:
  friend class TKXDestroyLock;
  enum TKind : uint8_t { dkNone, dkGuard, dkDestroy, dkLift, dkPeer };
  IKXDestroyLockSection(TKXDestroyLock* ALock, TKind AKind, int32_t ACount = 0) noexcept;
  void End();
  void MoveFrom(IKXDestroyLockSection& AOther) noexcept;
  TKXDestroyLock* FLock = nullptr; // a counted reference when FCounted
  TKind FKind = dkNone;
  bool FCounted = true;
  int32_t FCount = 0; // dkLift: the destroy requests lifted
};

struct IKXDestroyLock : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{941BEB02-70F3-4FC6-ACAA-0754D6CB8A0A}");
  // Guards one call; nil while another thread destroys the object (skip the guarded work).
  virtual IKXDestroyLockSection Lock() = 0;
  // Announces destruction and waits until every guarded call of other threads has ended (the
  // calling thread's own guards, such as one covering the call it is in, are not waited for; nor
  // are the guards another thread held when it announced the object's freeing: a pin freed from
  // inside its own delivery keeps that guard while it waits for the peers disconnecting it).
  virtual IKXDestroyLockSection DestroyLock() = 0;
  // Lifts the destruction state for as long as the section lives.
  virtual IKXDestroyLockSection DestroyUnlockLock() = 0;
  virtual TKXDestroyLock* Instance() = 0;
};

class TKXDestroyLock : public rtl::TInterfacedObject, public IKXDestroyLock {
  RTL_CLASS(TKXDestroyLock, rtl::TInterfacedObject)
public:
  // AOwner: the guarded object, whose UnlockAll lets blocked threads finish while waiting.
  explicit TKXDestroyLock(TKXObject* AOwner);
  static rtl::TIntf<IKXDestroyLock> New(TKXObject* AOwner);

  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

  IKXDestroyLockSection Lock() override;
  IKXDestroyLockSection DestroyLock() override;
  IKXDestroyLockSection DestroyUnlockLock() override;
  TKXDestroyLock* Instance() override { return this; }
  // As Lock, for a caller that holds a reference to this lock for as long as the section lives:
  // the section holds none.
  IKXDestroyLockSection LockReferenced();
  // The guarded object is being freed by the calling thread: from now on Lock answers nil to
  // every other thread, also once the sections of the destruction have ended. Call it while a
  // DestroyLock section of the calling thread is held, so no guard slips in between.
  void HoldForDestruction();
  // The guarded object is gone: from now on Lock answers nil to every thread.
  void OwnerDestroyed();
  // The calling thread is about to free the guarded object. Call it before the DestroyLock that
  // waits for the guarded calls: from then on KeepAliveReferenced answers nil to other threads,
  // and that DestroyLock waits for the keep-alive guards granted before.
  void AnnounceFreeing();
  // A guard that only the freeing of the object refuses: it is granted while another thread
  // holds a destroy section for a disconnection (which then waits for it), for a caller that
  // must reach every object still alive, such as the registry walk telling pins that another
  // pin is gone. The caller holds a reference to this lock; the section holds none.
  IKXDestroyLockSection KeepAliveReferenced();
  // Whether KeepAliveReferenced would grant a guard now, asked without keeping one or letting a
  // waiting disconnection go first: for a caller that already keeps the object (a peer hold, its
  // lock) and only asks whether another thread frees it.
  bool KeepAliveGranted();
  // As KeepAliveReferenced, for a caller without a reference of its own: the section holds one.
  IKXDestroyLockSection KeepAlive();
  // A hold for a pin that calls into the guarded object while it disconnects from it: once the
  // object's fields no longer name that pin, the object's freeing does not need the pin's lock,
  // and waits for the hold instead (DrainPeerHolds). No DestroyLock waits for it, so two pins
  // disconnecting each other never wait for each other. Nil once the drain began. The section
  // holds a reference to this lock.
  IKXDestroyLockSection PeerHold();
  // The calling thread frees the guarded object and is done disconnecting it: waits until no
  // other thread holds a peer hold, and refuses new ones.
  void DrainPeerHolds();

  // The guard of LockReferenced without a section, for the delivery loop: true when granted,
  // and then Leave ends it on the same thread.
  bool Enter() { return EnterUnless(FDestroying, FThreadID); }
  void Leave() {
    detail::GKXThreadGuards.Pop(this);
    TInterlocked::Decrement(FLockCounter);
  }

  static void RegisterMembers(rtl::TClassBuilder<TKXDestroyLock>& C);

private:
  friend class IKXDestroyLockSection;
  // The guards that the thread freeing the object held when it announced the freeing, for a
  // waiting thread other than that one: they end only after the freeing, which may wait for the
  // waiting thread (a peer holds the object while it disconnects it).
  int32_t GuardsNotWaitedFor();
  // A guard, refused while AState is in force for another thread than AThread (read inside
  // FSection, where they are set).
  IKXDestroyLockSection GuardUnless(const std::atomic<int32_t>& AState, const Cardinal& AThread);
  // The call is counted before the state is looked for, and whoever sets the state looks at the
  // calls after (both sequentially consistent): one of the two sees the other.
  bool EnterUnless(const std::atomic<int32_t>& AState, const Cardinal& AThread) {
    TInterlocked::Increment(FLockCounter);
    if (AState.load() > 0 && !GrantedUnder(AState, AThread))
      return false;
    detail::GKXThreadGuards.Push(this);
    return true;
  }
  // The slow path of EnterUnless while AState is in force: granted only to AThread (read inside
  // FSection, where they are set); a refused call is counted out again.
  bool GrantedUnder(const std::atomic<int32_t>& AState, const Cardinal& AThread);
  // ASection, made to hold a reference to this lock for as long as it lives.
  IKXDestroyLockSection Counted(IKXDestroyLockSection ASection);
  // A keep-alive asked for while a DestroyLock waits for guards first lets that wait end.
  void YieldToWaitingDestroy();

  std::atomic<int32_t> FLockCounter{0};  // guarded calls in progress
  std::atomic<int32_t> FDestroying{0};   // destroy requests in force
  std::atomic<int32_t> FFreeing{0};      // AnnounceFreeing or OwnerDestroyed happened
  std::atomic<int32_t> FPeerHolds{0};    // peer holds in progress
  std::atomic<int32_t> FPeersDrained{0}; // DrainPeerHolds began
  std::atomic<int32_t> FWaiting{0};      // DestroyLock calls waiting for guards
  TKXObject* FOwner;
  TKXCriticalSection FSection;
  Cardinal FThreadID = 0;           // the destroying thread; changed inside FSection
  Cardinal FFreeingThread = 0;      // the thread freeing the object; set inside FSection
  int32_t FFreeingThreadGuards = 0; // its guards on the object then; set inside FSection
};

} // namespace kx
