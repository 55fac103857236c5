// A watchdog for long threaded runs: threads report progress; when none is reported for a long
// while (a deadlock, not a slow machine), every registered thread prints its stack to standard
// error with its thread identifier, then an optional report of the run's state (which thread
// owns which lock) is printed, and the process aborts, so that a hung run names where it hangs
// and who holds what instead of timing out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "rtl/Threads.h"

namespace kxtest {

class TStackWatchdog {
public:
  // Fails when no progress is reported for AQuiet.
  // AReport runs on the watchdog's thread after the stacks; it may take no lock a hung thread
  // can hold for long, and the process aborts 10 s after it starts in any case.
  explicit TStackWatchdog(std::chrono::seconds AQuiet, std::function<void()> AReport = {})
      : FQuiet(AQuiet), FReport(std::move(AReport)) {
    struct sigaction Action = {};
    Action.sa_handler = &PrintStack;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGUSR2, &Action, nullptr);
    FThread = std::thread([this] { Watch(); });
  }
  ~TStackWatchdog() {
    {
      std::lock_guard Lock(FGuard);
      FFinished = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TStackWatchdog(const TStackWatchdog&) = delete;
  TStackWatchdog& operator=(const TStackWatchdog&) = delete;

  // The calling thread's stack is printed when the run hangs.
  void Register() {
    std::lock_guard Lock(FGuard);
    FThreads.push_back(pthread_self());
  }
  void Unregister() {
    std::lock_guard Lock(FGuard);
    std::erase_if(FThreads, [](pthread_t T) { return pthread_equal(T, pthread_self()); });
  }
  void Progress() { FProgress.fetch_add(1, std::memory_order_relaxed); }

private:
  static void PrintStack(int) {
    void* Frames[64];
    const int Count = backtrace(Frames, 64);
    // Formatted by hand: nothing that allocates or locks runs in a signal handler.
    char Header[96] = "\n--- a thread of the hung run, thread id ";
    size_t Length = std::strlen(Header);
    char Digits[12];
    size_t N = 0;
    for (uint32_t Id = rtl::detail::GThreadId; N == 0 || Id != 0; Id /= 10)
      Digits[N++] = char('0' + Id % 10);
    while (N > 0)
      Header[Length++] = Digits[--N];
    Header[Length++] = ':';
    Header[Length++] = '\n';
    [[maybe_unused]] auto Written = write(STDERR_FILENO, Header, Length);
    backtrace_symbols_fd(Frames, Count, STDERR_FILENO);
  }

  void Watch() {
    std::unique_lock Lock(FGuard);
    uint64_t Seen = FProgress.load();
    auto Since = std::chrono::steady_clock::now();
    while (!FWake.wait_for(Lock, std::chrono::seconds(1), [this] { return FFinished; })) {
      const uint64_t Now = FProgress.load();
      if (Now != Seen) {
        Seen = Now;
        Since = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - Since < FQuiet)
        continue;
      std::fprintf(stderr, "watchdog: no progress for %lld s, a deadlock; the stacks follow\n",
                   static_cast<long long>(FQuiet.count()));
      // One thread at a time, so that the stacks do not interleave.
      for (pthread_t T : FThreads) {
        pthread_kill(T, SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      Lock.unlock();
      if (FReport) {
        // A report that hangs itself must not keep the run from aborting.
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::abort();
        }).detach();
        FReport();
      }
      std::abort();
    }
  }

  const std::chrono::seconds FQuiet;
  const std::function<void()> FReport;
  std::mutex FGuard;
  std::condition_variable FWake;
  bool FFinished = false;
  std::vector<pthread_t> FThreads;
  std::atomic<uint64_t> FProgress{0};
  std::thread FThread;
};

} // namespace kxtest
