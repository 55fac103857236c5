// Thin wrappers over the host's synchronisation objects, under the names the pin library uses.
#pragma once

#include "KXTypes.h"
#include "rtl/Threads.h"
#include "rtl/Types.h"

namespace kx {

using rtl::TInterlocked;

// A re-entrant critical section.
class TKXCriticalSection {
public:
  void Enter() { FSection.Enter(); }
  void Leave() { FSection.Leave(); }
  bool TryEnter() { return FSection.TryEnter(); }

private:
  rtl::TCriticalSection FSection;
};

// Holds a TKXCriticalSection for a scope.
class TKXCriticalSectionGuard {
public:
  explicit TKXCriticalSectionGuard(TKXCriticalSection& ASection) : FSection(ASection) {
    FSection.Enter();
  }
  ~TKXCriticalSectionGuard() { FSection.Leave(); }
  TKXCriticalSectionGuard(const TKXCriticalSectionGuard&) = delete;
  TKXCriticalSectionGuard& operator=(const TKXCriticalSectionGuard&) = delete;

private:
  TKXCriticalSection& FSection;
};

// An unnamed mutex owned by one thread at a time, re-entrant for its owner. The initial-owner
// argument is accepted and ignored: the mutex is always created free.
class TKXMutex {
public:
  explicit TKXMutex(bool AInitialOwner = false) { (void)AInitialOwner; }
  // A name is accepted for the interface's sake; there are no shared named mutexes here.
  static TKXMutex* CreateNamed(bool AInitialOwner, const String&) {
    return new TKXMutex(AInitialOwner);
  }
  // Waits up to AMilliseconds; any outcome but a time-out counts as acquired.
  bool Acquire(Cardinal AMilliseconds) { return FMutex.WaitFor(AMilliseconds) != rtl::wrTimeout; }
  // False when the caller does not own the mutex.
  bool Release() { return FMutex.Release(); }

private:
  rtl::TMutex FMutex;
};

} // namespace kx
