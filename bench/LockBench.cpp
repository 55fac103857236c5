// The pin lock on one thread, beside the standard mutexes: a hold the thread already owns (the
// common case inside a delivery), a first hold of a free lock, and a destroy guard.
#include <benchmark/benchmark.h>

#include <mutex>

#include "pins/KXLock.h"

namespace {

using kx::IKXLockSection;
using kx::TKXLock;

void BM_LockReentrantWriteSection(benchmark::State& AState) {
  auto Lock = TKXLock::New();
  TKXLock* L = Lock->Instance();
  IKXLockSection Outer = L->NewWriteSection(nullptr);
  for (auto _ : AState) {
    IKXLockSection S = L->NewWriteSection(nullptr);
    benchmark::DoNotOptimize(S);
  }
}
BENCHMARK(BM_LockReentrantWriteSection);

// The same through the interface, as callers holding only an IKXLock do.
void BM_LockReentrantWriteLockInterface(benchmark::State& AState) {
  auto Lock = TKXLock::New();
  IKXLockSection Outer = Lock->WriteLock();
  for (auto _ : AState) {
    IKXLockSection S = Lock->WriteLock();
    benchmark::DoNotOptimize(S);
  }
}
BENCHMARK(BM_LockReentrantWriteLockInterface);

void BM_LockFirstWriteSection(benchmark::State& AState) {
  auto Lock = TKXLock::New();
  TKXLock* L = Lock->Instance();
  for (auto _ : AState) {
    IKXLockSection S = L->NewWriteSection(nullptr);
    benchmark::DoNotOptimize(S);
  }
}
BENCHMARK(BM_LockFirstWriteSection);

void BM_DestroyLockGuard(benchmark::State& AState) {
  auto Lock = kx::TKXDestroyLock::New(nullptr);
  for (auto _ : AState) {
    kx::IKXDestroyLockSection G = Lock->Lock();
    benchmark::DoNotOptimize(G);
  }
}
BENCHMARK(BM_DestroyLockGuard);

// Peers.

void BM_StdMutexLockUnlock(benchmark::State& AState) {
  std::mutex M;
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
}
BENCHMARK(BM_StdMutexLockUnlock);

void BM_StdRecursiveMutexReentrant(benchmark::State& AState) {
  std::recursive_mutex M;
  std::lock_guard Outer(M);
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
}
BENCHMARK(BM_StdRecursiveMutexReentrant);

void BM_StdRecursiveMutexFirst(benchmark::State& AState) {
  std::recursive_mutex M;
  for (auto _ : AState) {
    M.lock();
    benchmark::ClobberMemory();
    M.unlock();
  }
}
BENCHMARK(BM_StdRecursiveMutexFirst);

} // namespace
