// The copy of the records that deliveries share: every change of the records reaches the next
// send, a replaced copy is freed by its last sender (with a converter it kept alive, outside the
// pin's locks), the memory stays bounded while threads send and change connections at once, and
// deliveries nest deeper than the inline guard stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "StreamPinFixture.h"
#include "TestPins.h"
#include "ThreadSupport.h"
#include "pins/detail/KXDelivery.h"

namespace kxtest {
namespace {

using kx::detail::TKXDeliveryList;

class DeliveryListTest : public TStreamPinFixture {
protected:
  void SetUp() override {
    TStreamPinFixture::SetUp();
    KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  }
  TIntSource* Source() { return Make<TIntSource>(std::vector<rtl::TGUID>{KAlpha}); }
};

TEST_F(DeliveryListTest, EverySendSeesTheRecordsAsTheyAre) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  TGammaIntSink* G = Make<TGammaIntSink>();
  ASSERT_TRUE(A->Connect(S));
  S->Send(1); // publishes the copy the next changes must replace
  std::vector<int> Order;
  A->OnData = [&](TIntSink*, int) { Order.push_back(1); };
  B->OnData = [&](TIntSink*, int) { Order.push_back(2); };

  struct TStep {
    const char* Change;
    std::function<void()> Do;
    std::vector<int> Order; // receivers of the next send, in delivery order
    bool Converted;         // the converter's receiver gets it too
  };
  const std::vector<TStep> Steps = {
      {"connect B", [&] { ASSERT_TRUE(B->Connect(S)); }, {1, 2}, false},
      {"order A after B", [&] { ASSERT_TRUE(A->ConnectAfter(S, B)); }, {2, 1}, false},
      {"a converter in between", [&] { ASSERT_TRUE(G->Connect(S)); }, {2, 1}, true},
      {"disconnect B", [&] { B->Disconnect(); }, {1}, true},
      {"disconnect the converter's receiver", [&] { G->Disconnect(); }, {1}, false},
  };
  int Value = 4;
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Change);
    Step.Do();
    Order.clear();
    G->Values.clear();
    S->Send(++Value);
    EXPECT_EQ(Order, Step.Order);
    EXPECT_EQ(G->Values, Step.Converted ? std::vector<int>{Value * 10} : std::vector<int>{});
  }
  EXPECT_EQ(S->GetConverterCount(), 0);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
}

// A sender still walking the old copy while another thread takes a converter-fed receiver off:
// the converter lives until the sender is done, and the sender frees it.
TEST_F(DeliveryListTest, ASenderFreesTheConverterItStillHeld) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TGammaIntSink* G = Make<TGammaIntSink>();
  ASSERT_TRUE(A->Connect(S));
  ASSERT_TRUE(G->Connect(S));
  ASSERT_EQ(TAlphaToGamma::Alive, 1);
  G->Values.clear();
  auto Entered = NewGate();
  auto Proceed = NewGate();
  A->OnData = [Entered, Proceed](TIntSink*, int AValue) {
    if (AValue == 7) {
      Entered->Open();
      Proceed->Wait();
    }
  };
  {
    TTestThread Sender([S] { S->Send(7); });
    ASSERT_TRUE(Entered->Wait());
    G->Disconnect();
    EXPECT_EQ(S->GetConverterCount(), 0);
    EXPECT_EQ(TAlphaToGamma::Alive, 1); // the sender's copy still holds it
    Proceed->Open();
  }
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
  EXPECT_TRUE(G->Values.empty());
  S->Send(8);
  EXPECT_EQ(A->Values().back(), 8);
}

// Two threads send without pause while a third connects and disconnects receivers, one of them
// through a converter: replaced copies go with their last sender, so their number stays small.
TEST_F(DeliveryListTest, CopiesStayFewWhileThreadsSendAndConnect) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TGammaIntSink* G = Make<TGammaIntSink>();
  const int32_t Before = TKXDeliveryList::Live();
  auto MaxLive = std::make_shared<std::atomic<int32_t>>(0);
  auto Done = std::make_shared<std::atomic<bool>>(false);
  auto Sample = [MaxLive] {
    int32_t Seen = MaxLive->load();
    const int32_t Now = TKXDeliveryList::Live();
    while (Now > Seen && !MaxLive->compare_exchange_weak(Seen, Now)) {
    }
  };
  {
    TTestThread Churn([A, G, S, Done] {
      for (int I = 0; I < 200; ++I) {
        A->Connect(S);
        G->Connect(S);
        A->Disconnect();
        G->Disconnect();
      }
      *Done = true;
    });
    TTestThread First([S, Done, Sample] {
      for (int I = 0; !*Done; ++I) {
        S->Send(I);
        Sample();
      }
    });
    TTestThread Second([S, Done, Sample] {
      for (int I = 0; !*Done; ++I) {
        S->Send(-I);
        Sample();
      }
    });
  }
  // Each sender holds at most the source's copy and the converter output's; one of each is
  // published besides.
  EXPECT_LE(MaxLive->load() - Before, 2 * 2 + 2);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
  S->Send(1);
  EXPECT_EQ(TKXDeliveryList::Live() - Before, 1); // the source's own, of no receivers
}

// Each receiver sends on to the next source: the nesting runs deeper than the guards a thread
// keeps inline, and every guard is given back.
TEST_F(DeliveryListTest, DeliveriesNestDeeperThanTheInlineGuards) {
  constexpr int KDepth = 40;
  std::vector<TIntSource*> Sources;
  std::vector<TIntSink*> Sinks;
  for (int I = 0; I < KDepth; ++I) {
    Sources.push_back(Source());
    Sinks.push_back(Make<TIntSink>());
    ASSERT_TRUE(Sinks.back()->Connect(Sources.back()));
  }
  for (int I = 0; I + 1 < KDepth; ++I)
    Sinks[size_t(I)]->OnData = [Next = Sources[size_t(I) + 1]](TIntSink*, int AValue) {
      Next->Send(AValue + 1);
    };
  Sources.front()->Send(1);
  EXPECT_EQ(Sinks.back()->Values().back(), KDepth);
  // A receiver freed afterwards waits for no guard of this thread's.
  Forget(Sinks.back());
  Sinks.back()->Free();
  Sources.front()->Send(100);
  EXPECT_EQ(Sinks[KDepth - 2]->Values().back(), 100 + KDepth - 2);
}

} // namespace
} // namespace kxtest
