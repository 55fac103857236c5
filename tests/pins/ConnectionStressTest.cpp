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

  TIntSource* Sources[2] = {
      rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID}),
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

// Members of one link send on threads of their own while another thread makes pins join, leave
// and be freed. Every change reaches each other steady member once and never its sender.
TEST(ConnectionStressTest, LinkMembersSendWhileOthersJoinAndLeave) {
  KXRegisterStream(IAlphaData::IID, "Alpha");
  TWatchdog Watchdog(std::chrono::seconds(120));
  constexpr int KMembers = 3;
  constexpr int KSendsPerThread = 1500;
  constexpr int KChurnRounds = 400;
  const int32_t LinksBefore = TKXStateDispatcher::Live();

  TIntStatePin* Steady[KMembers];
  for (auto*& P : Steady)
    P = rtl::Create<TIntStatePin>(nullptr);
  ASSERT_TRUE(Steady[0]->Connect(Steady[1]));
  TKXLinkRef Link = Steady[0]->LinkRef();
  ASSERT_TRUE(Steady[2]->ConnectToState(Link.Get()));
  for (auto* P : Steady)
    P->Clear();

  std::atomic<bool> Go{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < KMembers; ++T)
    Threads.emplace_back([&, T] {
      while (!Go)
        std::this_thread::yield();
      for (int I = 0; I < KSendsPerThread; ++I)
        Steady[T]->Send(T * KSendsPerThread + I);
    });
  Threads.emplace_back([&] {
    std::mt19937 Rng(11);
    std::vector<TIntStatePin*> Live;
    while (!Go)
      std::this_thread::yield();
    for (int R = 0; R < KChurnRounds; ++R) {
      switch (Rng() % 5) {
      case 0:
      case 1: {
        auto* P = rtl::Create<TIntStatePin>(nullptr);
        P->ConnectToState(Link.Get());
        Live.push_back(P);
        break;
      }
      case 2:
        if (!Live.empty())
          Live[Rng() % Live.size()]->Disconnect();
        break;
      case 3:
        if (!Live.empty())
          Live[Rng() % Live.size()]->Send(-1 - R); // sent by a member that comes and goes
        break;
      case 4:
        if (!Live.empty()) {
          const size_t I = Rng() % Live.size();
          Live[I]->Free(); // may be in the middle of a delivery on another thread
          Live.erase(Live.begin() + std::ptrdiff_t(I));
        }
        break;
      }
    }
    for (TIntStatePin* P : Live)
      P->Free();
  });
  Go = true;
  for (auto& T : Threads)
    T.join();

  for (int S = 0; S < KMembers; ++S) {
    // Values a joining member passed on are not changes: only plain deliveries count.
    std::vector<int> Got;
    for (const TReceived& E : Steady[S]->Received())
      if (E.Value >= 0 && !E.State.Contains(nsNewLink))
        Got.push_back(E.Value);
    std::sort(Got.begin(), Got.end());
    EXPECT_TRUE(std::adjacent_find(Got.begin(), Got.end()) == Got.end()) << "twice at " << S;
    for (int V : Got)
      EXPECT_NE(V / KSendsPerThread, S) << "came back to its sender: " << V;
    EXPECT_EQ(Got.size(), size_t((KMembers - 1) * KSendsPerThread)) << S;
  }
  EXPECT_EQ(Link->GetPinCount(), KMembers);
  Link.Reset();
  for (auto* P : Steady)
    P->Free();
  EXPECT_EQ(TKXStateDispatcher::Live(), LinksBefore);
  KXClearStreamRegistries();
}

} // namespace
} // namespace kxtest
