// The pin lock on one thread, beside the standard mutexes: a hold the thread already owns (the
// common case inside a delivery), on a lock of its own and on a pin's, a first hold of a free
// lock, and a destroy guard.
#include <atomic>
#include <mutex>

#include "BenchSupport.h"
#include "pins/KXLock.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using kx::IKXLockSection;
using kx::TKXLock;
using kxbench::Configure;

void BM_Pins_LockReentrant(benchmark::State& AState) {
  kxbench::EnsureUnit();
  auto Lock = TKXLock::New();
  TKXLock* L = Lock->Instance();
  IKXLockSection Outer = L->NewWriteSection(nullptr);
  for (auto _ : AState) {
    IKXLockSection S = L->NewWriteSection(nullptr);
    benchmark::DoNotOptimize(S);
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_LockReentrant)->Apply(Configure);

// The same through the interface, as callers holding only an IKXLock do.
void BM_Pins_LockReentrantInterface(benchmark::State& AState) {
  kxbench::EnsureUnit();
  auto Lock = TKXLock::New();
  IKXLockSection Outer = Lock->WriteLock();
  for (auto _ : AState) {
    IKXLockSection S = Lock->WriteLock();
    benchmark::DoNotOptimize(S);
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_LockReentrantInterface)->Apply(Configure);

// A pin's own read section while the thread holds the pin's write section: what a delivery
// takes on the sending pin.
void BM_Pins_PinLockReentrant(benchmark::State& AState) {
  kxbench::EnsureUnit();
  auto* Pin = rtl::Create<kx::TKXFloatSourcePin>(nullptr);
  {
    IKXLockSection Outer = Pin->WriteLock();
    for (auto _ : AState) {
      IKXLockSection S = Pin->ReadLock();
      benchmark::DoNotOptimize(S);
    }
  }
  Pin->Free();
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_PinLockReentrant)->Apply(Configure);

void BM_Pins_LockUncontended(benchmark::State& AState) {
  kxbench::EnsureUnit();
  auto Lock = TKXLock::New();
  TKXLock* L = Lock->Instance();
  for (auto _ : AState) {
    IKXLockSection S = L->NewWriteSection(nullptr);
    benchmark::DoNotOptimize(S);
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_LockUncontended)->Apply(Configure);

void BM_Pins_DestroyGuard(benchmark::State& AState) {
  kxbench::EnsureUnit();
  auto Lock = kx::TKXDestroyLock::New(nullptr);
  for (auto _ : AState) {
    kx::IKXDestroyLockSection G = Lock->Lock();
    benchmark::DoNotOptimize(G);
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_DestroyGuard)->Apply(Configure);

// Peers.

void BM_Std_MutexLockUnlock(benchmark::State& AState) {
  std::mutex M;
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Std_MutexLockUnlock)->Apply(Configure);

void BM_Std_RecursiveMutexReentrant(benchmark::State& AState) {
  std::recursive_mutex M;
  std::lock_guard Outer(M);
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Std_RecursiveMutexReentrant)->Apply(Configure);

void BM_Std_RecursiveMutexUncontended(benchmark::State& AState) {
  std::recursive_mutex M;
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Std_RecursiveMutexUncontended)->Apply(Configure);

// The price of one atomic read-modify-write, which the instruction counts do not show.
void BM_Std_AtomicIncrement(benchmark::State& AState) {
  std::atomic<int32_t> Count{0};
  for (auto _ : AState)
    Count.fetch_add(1, std::memory_order_relaxed);
  benchmark::DoNotOptimize(Count);
  kxbench::SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Std_AtomicIncrement)->Apply(Configure);

} // namespace
