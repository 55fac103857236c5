// Threads: the calling thread's identifier, sleeping, a re-entrant critical section, a mutex with
// timed waits, and interlocked arithmetic.
//
// All of it is safe to use from any thread. The critical section and the mutex are re-entrant for
// the thread that holds them; taking one again on that thread only counts, it never blocks or
// calls the kernel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "SingleThreaded.h"

namespace rtl {

// A wait without a time limit.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

namespace detail {
// 0 until the thread first asks for its identifier. constinit lets other files read it without
// going through a thread-local initialisation wrapper.
extern thread_local constinit uint32_t GThreadId;
uint32_t AssignThreadId();
} // namespace detail

// The calling thread's identifier: never 0, the same for the whole life of the thread, different
// from that of every other thread started in this process (identifiers come from a counter and
// are not reused; only after 2^32 threads would the counter wrap).
inline uint32_t GetCurrentThreadId() {
  const uint32_t Id = detail::GThreadId;
  return Id != 0 ? Id : detail::AssignThreadId();
}

// Suspends the calling thread. 0 only gives up the rest of the time slice; INFINITE never returns.
void Sleep(uint32_t AMilliseconds);

// A critical section that the holding thread may enter again; it is left when every Enter has
// been matched by a Leave. Leave must be called by the thread that entered.
class TCriticalSection {
public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  ~TCriticalSection();

  void Enter();
  void Leave();
  // Enters when the section is free or already held by the caller; never waits.
  bool TryEnter();

private:
  std::mutex FMutex;
  // The holder's thread identifier, 0 when free. Written only by the holder (under FMutex), read
  // without it: a thread can only ever see its own identifier there if it is the holder.
  std::atomic<uint32_t> FOwner{0};
  uint32_t FRecursion = 0; // touched only by the holder
};

// Holds a critical section for the lifetime of a scope.
class TCriticalSectionGuard {
public:
  explicit TCriticalSectionGuard(TCriticalSection& ASection) : FSection(ASection) {
    FSection.Enter();
  }
  ~TCriticalSectionGuard() { FSection.Leave(); }
  TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
  TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
  TCriticalSection& FSection;
};

// An unnamed mutex owned by a thread, with timed waits. The owner may wait for it again (the
// wait succeeds at once and is counted) and must release it once per successful wait. Unlike a
// plain std::mutex, a release by a thread that does not own it is refused, not undefined.
//
// A mutex whose owner ends without releasing it stays owned: wrAbandoned is never reported, and
// neither is wrError; both exist for callers that handle every outcome.
class TMutex {
public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;
  ~TMutex();

  // wrSignaled once the caller owns the mutex, wrTimeout when another thread still owned it after
  // ATimeoutMs milliseconds (0: only tries; INFINITE: waits as long as it takes).
  TWaitResult WaitFor(uint32_t ATimeoutMs);
  // Gives up one hold of the owner. False, and nothing changes, when the caller is not the owner.
  bool Release();

private:
  // Taking a free mutex and giving it back are one atomic operation each on FOwner; FLock and
  // FReleased are only for threads that have to wait.
  bool TryTake(uint32_t AMe) {
    uint32_t Free = 0;
    return FOwner.compare_exchange_strong(Free, AMe, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }

  std::mutex FLock; // guards the waiting
  std::condition_variable FReleased;
  // The owner's thread identifier, 0 when free. Set from 0 by compare-and-swap; read without a
  // lock: a thread finds its own identifier here only if it is the owner.
  std::atomic<uint32_t> FOwner{0};
  uint32_t FRecursion = 0;           // touched only by the owner
  std::atomic<uint32_t> FWaiters{0}; // threads about to wait or waiting for FReleased
};

// Atomic arithmetic on shared counters, each a full barrier (in a process with threads).
// Arithmetic wraps around on overflow.
class TInterlocked {
public:
  // The new value.
  static int32_t Increment(std::atomic<int32_t>& ATarget) { return AddNew(ATarget, 1); }
  static int64_t Increment(std::atomic<int64_t>& ATarget) { return AddNew(ATarget, 1); }
  static int32_t Decrement(std::atomic<int32_t>& ATarget) { return AddNew(ATarget, -1); }
  static int64_t Decrement(std::atomic<int64_t>& ATarget) { return AddNew(ATarget, -1); }

  // The previous value.
  static int32_t Add(std::atomic<int32_t>& ATarget, int32_t AIncrement) {
    return FetchAdd(ATarget, AIncrement);
  }
  static int64_t Add(std::atomic<int64_t>& ATarget, int64_t AIncrement) {
    return FetchAdd(ATarget, AIncrement);
  }
  static int32_t Exchange(std::atomic<int32_t>& ATarget, int32_t AValue) {
    return ATarget.exchange(AValue);
  }
  static int64_t Exchange(std::atomic<int64_t>& ATarget, int64_t AValue) {
    return ATarget.exchange(AValue);
  }
  // Stores AValue only when the target holds AComparand; returns the value it held.
  static int32_t CompareExchange(std::atomic<int32_t>& ATarget, int32_t AValue,
                                 int32_t AComparand) {
    ATarget.compare_exchange_strong(AComparand, AValue);
    return AComparand;
  }
  static int64_t CompareExchange(std::atomic<int64_t>& ATarget, int64_t AValue,
                                 int64_t AComparand) {
    ATarget.compare_exchange_strong(AComparand, AValue);
    return AComparand;
  }
  static int32_t Read(const std::atomic<int32_t>& ATarget) { return ATarget.load(); }
  static int64_t Read(const std::atomic<int64_t>& ATarget) { return ATarget.load(); }

private:
  // fetch_add wraps, but adding the step again to its result in plain signed arithmetic would
  // overflow at the limits; unsigned arithmetic wraps the same way without it.
  template <class T>
  static T AddNew(std::atomic<T>& ATarget, std::type_identity_t<T> AStep) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(FetchAdd(ATarget, AStep)) + static_cast<U>(AStep));
  }
  // The counters are the hot part of every delivery: without other threads the locked
  // instruction buys nothing.
  template <class T>
  static T FetchAdd(std::atomic<T>& ATarget, std::type_identity_t<T> AStep) {
    if (SingleThreaded()) {
      using U = std::make_unsigned_t<T>;
      const T Old = ATarget.load(std::memory_order_relaxed);
      ATarget.store(static_cast<T>(static_cast<U>(Old) + static_cast<U>(AStep)),
                    std::memory_order_relaxed);
      return Old;
    }
    return ATarget.fetch_add(AStep);
  }
};

} // namespace rtl
