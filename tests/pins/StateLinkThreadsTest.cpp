// State links across threads, with gates that hold one thread inside a delivery while another
// joins, leaves, frees or sends: a delivery through a link holds no lock that the others need.
// Loops are bounded; a thread that does not end fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "StreamPinFixture.h"
#include "ThreadSupport.h"

namespace kxtest {
namespace {

class StateLinkThreadsTest : public TStreamPinFixture {
protected:
  // A, B and C in one link; B's first delivery waits at the gates.
  void SetUp() override {
    TStreamPinFixture::SetUp();
    A = Make<TIntStatePin>();
    B = Make<TIntStatePin>();
    C = Make<TIntStatePin>();
    ASSERT_TRUE(A->Connect(B));
    Link = A->LinkRef();
    ASSERT_TRUE(C->ConnectToState(Link.Get()));
    for (TIntStatePin* P : {A, B, C})
      P->Clear();
    B->OnData = [Entered = Entered, Proceed = Proceed](TIntStatePin*, int) {
      if (!Entered->IsOpen()) {
        Entered->Open();
        Proceed->Wait();
      }
    };
  }
  void TearDown() override {
    // A failed expectation must not leave a sender waiting on a pin about to be freed.
    if (!Proceed->IsOpen())
      Proceed->Open();
    Link.Reset();
    TStreamPinFixture::TearDown();
  }
  // A sends on a thread of its own; returns once the delivery is held inside B.
  std::unique_ptr<TTestThread> SendHeldInB(int AValue) {
    auto Sender = std::make_unique<TTestThread>([this, AValue] { A->Send(AValue); });
    EXPECT_TRUE(Entered->Wait());
    return Sender;
  }

  TIntStatePin* A = nullptr;
  TIntStatePin* B = nullptr;
  TIntStatePin* C = nullptr;
  TKXLinkRef Link;
  TGatePtr Entered = NewGate();
  TGatePtr Proceed = NewGate();
};

// The member the delivery has still to reach leaves, or is freed, meanwhile: no lock of the
// delivery keeps it waiting, and a freed member is skipped afterwards.
TEST_F(StateLinkThreadsTest, AMemberLeavesWhileAnotherDeliversThroughTheLink) {
  for (bool Free : {false, true}) {
    SCOPED_TRACE(Free ? "freed" : "disconnected");
    auto Sender = SendHeldInB(Free ? 2 : 1);
    TIntStatePin* Leaving = C;
    {
      TTestThread Leave([Leaving, Free] {
        if (Free)
          Leaving->Free();
        else
          Leaving->Disconnect();
      });
      EXPECT_TRUE(Leave.Join()) << "leaving waited for the delivery";
    }
    if (Free)
      Forget(C);
    if (!Free) {
      EXPECT_FALSE(C->IsStateConnected());
    }
    EXPECT_EQ(Link->GetPinCount(), 2);
    Proceed->Open();
    EXPECT_TRUE(Sender->Join());
    EXPECT_EQ(B->Values().back(), Free ? 2 : 1);
    if (Free)
      break;
    // Again with C back in the link and fresh gates.
    ASSERT_TRUE(C->ConnectToState(Link.Get()));
    Entered = NewGate();
    Proceed = NewGate();
    B->OnData = [Entered = Entered, Proceed = Proceed](TIntStatePin*, int) {
      if (!Entered->IsOpen()) {
        Entered->Open();
        Proceed->Wait();
      }
    };
  }
}

// Two members sending to each other at once: while A's delivery is held inside B, B's own change
// reaches A and C.
TEST_F(StateLinkThreadsTest, MembersSendToEachOtherAtOnce) {
  auto Sender = SendHeldInB(1);
  {
    TTestThread Back([this] { B->Send(2); });
    EXPECT_TRUE(Back.Join()) << "the crossed delivery waited";
  }
  EXPECT_EQ(A->Values(), std::vector<int>{2});
  Proceed->Open();
  EXPECT_TRUE(Sender->Join());
  // C hears both, each once; B hears A's once and not its own.
  std::vector<int> AtC = C->Values();
  std::sort(AtC.begin(), AtC.end());
  EXPECT_EQ(AtC, (std::vector<int>{1, 2}));
  EXPECT_EQ(B->Values(), std::vector<int>{1});
}

// The link dissolves while a delivery through it is held: the sender's copy of the members keeps
// it safe, and the link goes once the last hold is given back.
TEST_F(StateLinkThreadsTest, TheLinkDissolvesWhileADeliveryIsHeld) {
  const int32_t Live = TKXStateDispatcher::Live();
  auto Sender = SendHeldInB(3);
  {
    TTestThread Leave([this] {
      C->Disconnect();
      A->Disconnect();
    });
    EXPECT_TRUE(Leave.Join());
  }
  EXPECT_FALSE(B->IsStateConnected());
  EXPECT_FALSE(C->ConnectToState(Link.Get())) << "a dissolved link takes no member";
  EXPECT_FALSE(C->IsStateConnected());
  Link.Reset();
  Proceed->Open();
  EXPECT_TRUE(Sender->Join());
  EXPECT_EQ(TKXStateDispatcher::Live(), Live - 1);
}

// Two threads asking for the same new link by name get the same one.
// A sender asks its types towards the members with no lock held, the members and converter
// inputs kept alive; a converter-fed sink that leaves meanwhile waits for the sender, neither
// waits on the other for ever, and the converter goes with the sink once the sender is done.
TEST_F(StateLinkThreadsTest, AConverterLeavesWhileASenderAsksItsType) {
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  const int ConvertersBefore = TAlphaToGamma::Alive;
  auto* G = Make<TGammaIntSink>();
  ASSERT_TRUE(G->ConnectToState(Link.Get()));
  TKXBasicPin* Input = Link->GetConnectionPin(3);
  ASSERT_NE(Input, G);
  B->OnData = nullptr;
  // The join made A's records; a leave makes them out of date, so A's next send asks again.
  C->Disconnect();
  A->OnAskType = [Input, Entered = Entered, Proceed = Proceed](TKXBasicPin* AOther) {
    if (AOther == Input && !Entered->IsOpen()) {
      Entered->Open();
      Proceed->Wait();
    }
  };
  TTestThread Sender([this] { A->Send(7); });
  ASSERT_TRUE(Entered->Wait());
  TTestThread Leave([G] { G->Disconnect(); });
  // Time for the leave to get as far as it can before the sender goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Proceed->Open();
  EXPECT_TRUE(Sender.Join());
  EXPECT_TRUE(Leave.Join());
  A->OnAskType = nullptr;
  EXPECT_EQ(Link->GetPinCount(), 2);
  EXPECT_EQ(Link->GetConverterCount(), 0);
  EXPECT_EQ(TAlphaToGamma::Alive, ConvertersBefore);
  EXPECT_EQ(B->Values().back(), 7);
}

TEST_F(StateLinkThreadsTest, ALinkAskedForByNameAtOnceIsMadeOnce) {
  const int32_t Live = TKXStateDispatcher::Live();
  for (int Round = 0; Round < 100; ++Round) {
    const String Name = "Race" + std::to_string(Round);
    auto Go = NewGate();
    TKXStateDispatcher* Got[2] = {};
    {
      TTestThread First([&, Go] {
        Go->Wait();
        Got[0] = TKXStateDispatcher::GetByNameCreate(A, Name, false);
      });
      TTestThread Second([&, Go] {
        Go->Wait();
        Got[1] = TKXStateDispatcher::GetByNameCreate(B, Name, false);
      });
      Go->Open();
    }
    ASSERT_TRUE(Got[0]);
    EXPECT_EQ(Got[0], Got[1]);
    EXPECT_TRUE(Got[0]->DropIfUnused());
  }
  EXPECT_EQ(TKXStateDispatcher::Live(), Live);
}

} // namespace
} // namespace kxtest
