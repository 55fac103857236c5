// Several threads send through shared source pins while another connects, disconnects and
// destroys receivers. Bounded: a watchdog ends the process if the run deadlocks.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "TestStreams.h"

namespace kxtest {
namespace {

// Aborts the test binary when a run does not finish in time: a deadlock must not hang CI.
class TWatchdog {
public:
  explicit TWatchdog(std::chrono::seconds ALimit)
      : FThread([this, ALimit] {
          std::unique_lock Lock(FGuard);
          if (!FDone.wait_for(Lock, ALimit, [this] { return FFinished; })) {
            std::fprintf(stderr, "watchdog: the run did not finish, probably a deadlock\n");
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard Lock(FGuard);
      FFinished = true;
    }
    FDone.notify_all();
    FThread.join();
  }

private:
  std::mutex FGuard;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

TEST(ConnectionStressTest, SendersChurnAndStableReceivers) {
  KXRegisterStream(IAlphaData::IID, "Alpha");
  TWatchdog Watchdog(std::chrono::seconds(120));
  constexpr int KSenders = 3;
  constexpr int KSendsPerThread = 1500;
  constexpr int KChurnRounds = 400;

  TIntSource* Sources[2] = {rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID}),
                            rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID})};
  // Receivers connected for the whole run.
  TIntSink* Stable[2] = {rtl::Create<TIntSink>(nullptr), rtl::Create<TIntSink>(nullptr)};
  ASSERT_TRUE(Stable[0]->Connect(Sources[0]));
  ASSERT_TRUE(Stable[1]->Connect(Sources[1]));
  Stable[0]->Clear();
  Stable[1]->Clear();

  std::atomic<bool> Go{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < KSenders; ++T)
    Threads.emplace_back([&, T] {
      while (!Go)
        std::this_thread::yield();
      for (int I = 0; I < KSendsPerThread; ++I)
        Sources[(I + T) % 2]->Send(T * KSendsPerThread + I);
    });
  Threads.emplace_back([&] {
    std::mt19937 Rng(7);
    std::vector<TIntSink*> Live;
    while (!Go)
      std::this_thread::yield();
    for (int R = 0; R < KChurnRounds; ++R) {
      switch (Rng() % 4) {
      case 0:
      case 1: {
        auto* K = rtl::Create<TIntSink>(nullptr);
        K->Connect(Sources[Rng() % 2]);
        Live.push_back(K);
        break;
      }
      case 2:
        if (!Live.empty())
          Live[Rng() % Live.size()]->Disconnect();
        break;
      case 3:
        if (!Live.empty()) {
          const size_t I = Rng() % Live.size();
          Live[I]->Free(); // may be in the middle of a delivery on another thread
          Live.erase(Live.begin() + std::ptrdiff_t(I));
        }
        break;
      }
    }
    for (TIntSink* K : Live)
      K->Free();
  });
  Go = true;
  for (auto& T : Threads)
    T.join();

  // Every value sent through a source reached its stable receiver exactly once.
  size_t Total = 0;
  for (int S = 0; S < 2; ++S) {
    std::vector<int> Got = Stable[S]->Values();
    std::sort(Got.begin(), Got.end());
    EXPECT_TRUE(std::adjacent_find(Got.begin(), Got.end()) == Got.end()) << "duplicate at " << S;
    for (int V : Got)
      EXPECT_EQ((V % KSendsPerThread + V / KSendsPerThread) % 2, S) << V;
    Total += Got.size();
  }
  EXPECT_EQ(Total, size_t(KSenders * KSendsPerThread));
  for (TIntSink* K : Stable)
    K->Free();
  for (TIntSource* S : Sources) {
    EXPECT_EQ(S->GetSinkCount(), 0);
    S->Free();
  }
  KXClearStreamRegistries();
}

} // namespace
} // namespace kxtest
