// Connections between source and sink pins: records, converters, delivery order, loops and
// recursion, disconnection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

#include "StreamPinFixture.h"
#include "ThreadSupport.h"
#include "pins/detail/KXChainGeneration.h"
#include "pins/detail/KXDelivery.h"

namespace kxtest {
namespace {

// A source that also takes Alpha data sent back by its receivers.
class TEchoSource : public TIntSource, public IAlphaData {
  RTL_CLASS(TEchoSource, TIntSource)
public:
  using TIntSource::TIntSource;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState) override {
    if (auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance()))
      Back.push_back(Op->Value);
    return {};
  }
  std::vector<int> Back;
  static void RegisterMembers(rtl::TClassBuilder<TEchoSource>& C) { C.Interface<IAlphaData>(); }
};

// Sinks that take Clock and Alpha, or Clock only.
class TBothSink : public TIntSink, public IClockData {
  RTL_CLASS(TBothSink, TIntSink)
public:
  using TIntSink::TIntSink;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID A, IKXNotifyOperation* O, TKXNotifyState S) override {
    return TIntSink::DispatchData(A, O, S);
  }
  static void RegisterMembers(rtl::TClassBuilder<TBothSink>& C) { C.Interface<IClockData>(); }
};
class TClockOnlySink : public TKXSinkPin, public IClockData {
  RTL_CLASS(TClockOnlySink, TKXSinkPin)
public:
  using TKXSinkPin::TKXSinkPin;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation*, TKXNotifyState) override {
    ++Pulses;
    return {};
  }
  int Pulses = 0;
  static void RegisterMembers(rtl::TClassBuilder<TClockOnlySink>& C) { C.Interface<IClockData>(); }
};

RTL_IMPLEMENT_CLASS(TEchoSource)
RTL_IMPLEMENT_CLASS(TBothSink)
RTL_IMPLEMENT_CLASS(TClockOnlySink)

class ConnectionTest : public TStreamPinFixture {
protected:
  TIntSource* Source(std::vector<rtl::TGUID> ATypes = {KAlpha}, Integer AMax = -1) {
    return Make<TIntSource>(std::move(ATypes), AMax);
  }
};

TEST_F(ConnectionTest, NewLinkDeliversTheCurrentValueOnceThenDataFlows) {
  TIntSource* S = Source();
  S->Value = 7;
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(S));
  // Before Connect returned: the current value, flagged as a new link.
  ASSERT_EQ(K->Count(), 1u);
  EXPECT_EQ(K->Received()[0].Value, 7);
  EXPECT_EQ(K->Received()[0].State, (TKXNotifyState{nsNewLink, nsLastIteration}));
  EXPECT_TRUE(K->Connect(S)); // already connected: nothing happens
  EXPECT_EQ(K->Count(), 1u);

  S->Send(8);
  S->Send(9);
  EXPECT_EQ(K->Values(), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(K->Received()[1].State, TKXNotifyState{nsLastIteration});
  EXPECT_EQ(K->GetSourcePin(), S);
  EXPECT_EQ(S->GetSink(0), K);
  EXPECT_EQ(S->GetConnectionID(K), KAlpha);
  EXPECT_EQ(S->GetConnectionName(K), "Alpha");
  EXPECT_TRUE(S->IsConnectedTo(K) && K->IsConnectedTo(S));
}

TEST_F(ConnectionTest, ConnectingFromTheSourceSideRunsTheSameSequence) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(S->Connect(K));
  EXPECT_EQ(K->Count(), 1u);
  EXPECT_EQ(K->GetSourcePin(), S);
  S->Send(3);
  EXPECT_EQ(K->Values(), (std::vector<int>{0, 3}));
}

TEST_F(ConnectionTest, RefusedConnectionLeavesBothPinsAsTheyWere) {
  TIntSource* S = Source({KGamma});
  TIntSink* K = Make<TIntSink>(); // takes Alpha only, no converter registered
  TIntSource* Other = Source();
  ASSERT_TRUE(K->Connect(Other));
  K->Clear();
  EXPECT_FALSE(K->Connect(S));
  EXPECT_FALSE(S->Connect(K));
  EXPECT_EQ(K->GetSourcePin(), Other);
  EXPECT_EQ(S->GetSinkCount(), 0);
  EXPECT_EQ(Other->GetSinkCount(), 1);
  EXPECT_EQ(K->Count(), 0u);
  EXPECT_FALSE(K->Connect(K));
}

TEST_F(ConnectionTest, ConnectingToAnotherSourceLeavesTheFirst) {
  TIntSource* A = Source();
  TIntSource* B = Source();
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(A));
  ASSERT_TRUE(K->Connect(B));
  EXPECT_EQ(A->GetSinkCount(), 0);
  EXPECT_FALSE(A->IsConnectedTo(K));
  EXPECT_EQ(K->GetSourcePin(), B);
  A->Send(1);
  B->Send(2);
  EXPECT_EQ(K->Values(), (std::vector<int>{0, 0, 2}));
}

TEST_F(ConnectionTest, MaximumConnectionsDisconnectsTheFirstReceiver) {
  TIntSource* S = Source({KAlpha}, 1);
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  ASSERT_TRUE(A->Connect(S));
  ASSERT_TRUE(B->Connect(S));
  EXPECT_EQ(S->GetSinkCount(), 1);
  EXPECT_EQ(S->GetSink(0), B);
  EXPECT_EQ(A->GetSourcePin(), nullptr);
}

TEST_F(ConnectionTest, ConverterIsInsertedSharedAndReleased) {
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  TIntSource* S = Source();
  S->Value = 2;
  TGammaIntSink* G1 = Make<TGammaIntSink>();
  TGammaIntSink* G2 = Make<TGammaIntSink>();
  ASSERT_TRUE(G1->Connect(S));
  EXPECT_EQ(TAlphaToGamma::Alive, 1);
  ASSERT_EQ(S->GetConverterCount(), 1);
  TKXFormatConverter* C = S->GetConverter(0)->GetInstance();
  auto Entries = S->Entries();
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].ConnectionPin, C->InputPin());
  EXPECT_EQ(Entries[0].RealPin, G1);
  EXPECT_TRUE(G1->IsConnectedByConverterTo(S));
  EXPECT_TRUE(S->IsConnectedByConverterTo(G1));
  EXPECT_EQ(G1->GetFormatConverter()->GetInstance(), C);
  EXPECT_EQ(G1->GetSourcePin(), S);
  // The source's value came through the converter, which sends it on; the converter's output
  // sent nothing of its own on the new link.
  EXPECT_EQ(G1->Values, (std::vector<int>{20}));

  ASSERT_TRUE(G2->Connect(S)); // reuses the converter
  EXPECT_EQ(TAlphaToGamma::Alive, 1);
  EXPECT_EQ(S->GetConverterCount(), 1);
  G1->Values.clear();
  G2->Values.clear();
  S->Send(5);
  // One converter input served once; each receiver gets the value once.
  EXPECT_EQ(G1->Values, std::vector<int>{50});
  EXPECT_EQ(G2->Values, std::vector<int>{50});

  G1->Connect(nullptr);
  EXPECT_EQ(TAlphaToGamma::Alive, 1); // still feeds G2
  G2->Disconnect();
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
  EXPECT_EQ(S->GetConverterCount(), 0);
  EXPECT_EQ(S->GetSinkCount(), 0);
}

TEST_F(ConnectionTest, SourceSideDisconnectReleasesTheConverter) {
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  TIntSource* S = Source();
  TGammaIntSink* G = Make<TGammaIntSink>();
  ASSERT_TRUE(G->Connect(S));
  ASSERT_EQ(TAlphaToGamma::Alive, 1);
  S->DisconnectFrom(G);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
  EXPECT_FALSE(G->IsConnected());
  // Reconnecting gets a fresh converter that feeds the sink once per value.
  ASSERT_TRUE(G->Connect(S));
  G->Values.clear();
  S->Send(4);
  EXPECT_EQ(G->Values, std::vector<int>{40});
}

TEST_F(ConnectionTest, AfterPinIsServedAfterItsPinWhateverTheLevels) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  TIntSink* C = Make<TIntSink>();
  std::vector<std::string> Order;
  for (auto [Sink, Name] : {std::pair{A, "A"}, {B, "B"}, {C, "C"}})
    Sink->OnData = [&Order, N = std::string(Name)](TIntSink*, int) { Order.push_back(N); };
  ASSERT_TRUE(S->ConnectAfter(B, nullptr));
  ASSERT_TRUE(S->ConnectAfter(A, B)); // A after B
  ASSERT_TRUE(S->ConnectAfter(C, nullptr));
  EXPECT_EQ(S->GetConnectedAfterForPin(A), B);
  EXPECT_TRUE(S->IsConnectedToAfter(A, B));
  B->ReportChanged = true; // B moves towards the end; A must still follow it
  Order.clear();
  S->Send(1);
  S->Send(2);
  S->Send(3);
  for (size_t I = 0; I < Order.size(); I += 3) {
    std::vector<std::string> Pass(Order.begin() + I, Order.begin() + I + 3);
    auto PosA = std::find(Pass.begin(), Pass.end(), "A");
    auto PosB = std::find(Pass.begin(), Pass.end(), "B");
    EXPECT_LT(PosB, PosA) << "pass " << I / 3;
  }
  // Recently changed receivers are served last.
  EXPECT_EQ(std::vector<std::string>(Order.end() - 3, Order.end()),
            (std::vector<std::string>{"C", "B", "A"}));
}

// Receivers that would each wait for the other: every way of closing a loop of "after" pins is
// refused, and the source still delivers.
TEST_F(ConnectionTest, AfterPinsThatWouldLoopAreRefused) {
  struct TCase {
    const char* Name;
    bool (*Close)(TIntSource* S, TIntSink* A, TIntSink* B, TIntSink* C);
  };
  const TCase Cases[] = {
      {"source orders A after B",
       [](TIntSource* S, TIntSink* A, TIntSink* B, TIntSink*) { return S->ConnectAfter(A, B); }},
      {"sink asks for A after B",
       [](TIntSource* S, TIntSink* A, TIntSink* B, TIntSink*) { return A->ConnectAfter(S, B); }},
      {"A after C after B",
       [](TIntSource* S, TIntSink* A, TIntSink*, TIntSink* C) { return S->ConnectAfter(A, C); }},
      {"A after itself",
       [](TIntSource* S, TIntSink* A, TIntSink*, TIntSink*) { return S->ConnectAfter(A, A); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TIntSource* S = Source();
    TIntSink* A = Make<TIntSink>();
    TIntSink* B = Make<TIntSink>();
    TIntSink* C = Make<TIntSink>();
    ASSERT_TRUE(S->Connect(A));
    ASSERT_TRUE(S->ConnectAfter(B, A));
    ASSERT_TRUE(S->ConnectAfter(C, B));
    EXPECT_FALSE(Case.Close(S, A, B, C));
    EXPECT_EQ(S->GetConnectedAfterForPin(A), nullptr);
    B->ReportChanged = true; // a reorder after every delivery
    S->Send(5);
    S->Send(6);
    EXPECT_EQ(A->Values().back(), 6);
    EXPECT_EQ(C->Values().back(), 6);
  }
}

// The order the old move-behind loop gave, for comparison: a record whose "after" pin comes later
// is moved to just behind it and the record now in its place is looked at again.
std::vector<int> MoveBehindOrder(std::vector<int> AOrder, const std::vector<int>& AAfter) {
  for (size_t I = 0; I < AOrder.size(); ++I) {
    const int After = AAfter[size_t(AOrder[I])];
    if (After < 0)
      continue;
    for (size_t J = I + 1; J < AOrder.size(); ++J)
      if (AOrder[J] == After) {
        const int Moved = AOrder[I];
        AOrder.erase(AOrder.begin() + std::ptrdiff_t(I));
        AOrder.insert(AOrder.begin() + std::ptrdiff_t(J), Moved);
        --I;
        break;
      }
  }
  return AOrder;
}

// Placing "after" receivers keeps the delivery order that moving them one by one gave, for any
// list without loops; and ends, in some order, for a list with one.
TEST_F(ConnectionTest, AfterPlacementKeepsTheOrderAndEndsOnLoops) {
  constexpr int N = 7;
  std::vector<TIntSink*> Sinks;
  for (int I = 0; I < N; ++I)
    Sinks.push_back(Make<TIntSink>());
  auto Place = [&](const std::vector<int>& AAfter) {
    TKXPinEntryList List;
    for (int I = 0; I < N; ++I) {
      TKXPinEntry* E = List.Add();
      E->RealPin = Sinks[size_t(I)];
      E->NotifyAfterPin = AAfter[size_t(I)] < 0 ? nullptr : Sinks[size_t(AAfter[size_t(I)])];
    }
    KXReorderChangedData(List);
    std::vector<int> Order;
    for (int I = 0; I < List.Count(); ++I)
      Order.push_back(
          int(std::find(Sinks.begin(), Sinks.end(), List.Items(I)->RealPin) - Sinks.begin()));
    return Order;
  };
  std::vector<int> Identity(N);
  for (int I = 0; I < N; ++I)
    Identity[size_t(I)] = I;
  std::mt19937 Rng(11);
  for (int Round = 0; Round < 300; ++Round) {
    // Each record names a later-made one or none: no loops.
    std::vector<int> After(N, -1);
    for (int I = 0; I < N - 1; ++I)
      if (Rng() % 2)
        After[size_t(I)] = I + 1 + int(Rng() % unsigned(N - 1 - I));
    // Shuffle which record stands where, keeping the names.
    std::vector<int> Perm = Identity;
    std::shuffle(Perm.begin(), Perm.end(), Rng);
    std::vector<int> Renamed(N, -1);
    for (int I = 0; I < N; ++I)
      if (After[size_t(I)] >= 0)
        Renamed[size_t(Perm[size_t(I)])] = Perm[size_t(After[size_t(I)])];
    EXPECT_EQ(Place(Renamed), MoveBehindOrder(Identity, Renamed)) << "round " << Round;
  }
  // Two records naming each other, a third naming one of them: all stay, in bounded time.
  std::vector<int> Looped(N, -1);
  Looped[1] = 2;
  Looped[2] = 1;
  Looped[4] = 1;
  std::vector<int> Order = Place(Looped);
  std::sort(Order.begin(), Order.end());
  EXPECT_EQ(Order, Identity);
}

TEST_F(ConnectionTest, ConnectionThatClosesAFunctionLoopIsRefused) {
  auto* F = rtl::Create<TFollower>(Owner);
  TIntSource* S = Source();
  ASSERT_TRUE(F->Input->Connect(S));
  EXPECT_TRUE(F->Output->DependsOn(F->Input));
  EXPECT_TRUE(F->Output->DependsOn(S));
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(F->Output));
  S->Send(4);
  EXPECT_EQ(K->Values().back(), 5);

  auto* G = rtl::Create<TFollower>(Owner);
  ASSERT_TRUE(G->Input->Connect(F->Output));
  // F's input fed by G's output would close F -> G -> F.
  EXPECT_FALSE(F->Input->Connect(G->Output));
  EXPECT_FALSE(F->Input->Connect(F->Output));
  EXPECT_EQ(F->Input->GetSourcePin(), S);
}

TEST_F(ConnectionTest, ReceiverSendingBackOnEveryDeliveryHitsTheNestingLimit) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(S));
  int Depth = 0;
  K->OnData = [&](TIntSink*, int V) {
    ++Depth;
    S->Send(V + 1);
  };
  try {
    S->Send(0);
    FAIL() << "no exception";
  } catch (const EKXException& E) {
    EXPECT_STREQ(E.what(), "The pin depends on itself. Please protect with functional dependency.");
  }
  EXPECT_EQ(Depth, 201); // 201 deliveries reached the receiver, the next nested send raised
  // The source is consistent again: its nesting count is back and it still delivers.
  K->OnData = nullptr;
  K->Clear();
  S->Send(1);
  EXPECT_EQ(K->Values(), std::vector<int>{1});
}

// The nesting limits count the sends nested on one thread: sends in progress on other threads are
// no nesting, however many there are (a shared count took twelve concurrent senders for a pin
// that depends on itself, and refused the next receiver its connection).
TEST_F(ConnectionTest, SendsOnOtherThreadsAreNoNesting) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(S));
  constexpr int KSenders = 12;
  auto AllInside = NewGate();
  auto GoOn = NewGate();
  std::atomic<int> Inside{0};
  K->OnData = [&](TIntSink*, int) {
    if (++Inside == KSenders)
      AllInside->Open();
    GoOn->Wait();
  };
  std::vector<std::unique_ptr<TTestThread>> Senders;
  for (int I = 1; I <= KSenders; ++I)
    Senders.push_back(std::make_unique<TTestThread>([S, I] { S->Send(I); }));
  ASSERT_TRUE(AllInside->Wait());
  TIntSink* Late = Make<TIntSink>();
  bool Connected = false;
  EXPECT_NO_THROW(Connected = Late->Connect(S));
  EXPECT_TRUE(Connected);
  EXPECT_EQ(Late->Count(), 1u); // the new link's value
  GoOn->Open();
  Senders.clear();
  EXPECT_EQ(K->Count(), size_t(KSenders) + 1);
}

TEST_F(ConnectionTest, DeletedSinkLeavesNoRecordAndNoAfterReference) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  ASSERT_TRUE(S->ConnectAfter(A, nullptr));
  ASSERT_TRUE(S->ConnectAfter(B, A));
  Forget(A);
  A->Free();
  EXPECT_EQ(S->GetSinkCount(), 1);
  EXPECT_EQ(S->GetSink(0), B);
  EXPECT_EQ(S->GetConnectedAfterForPin(B), nullptr);
  S->Send(3);
  EXPECT_EQ(B->Values().back(), 3);

  Forget(S);
  S->Free(); // the sink is left unconnected
  EXPECT_EQ(B->GetSourcePin(), nullptr);
  EXPECT_FALSE(B->IsConnected());
}

TEST_F(ConnectionTest, AssignCopiesTheSourceOrDisconnects) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  ASSERT_TRUE(A->Connect(S));
  B->Assign(A);
  EXPECT_EQ(B->GetSourcePin(), S);
  B->Assign(nullptr);
  EXPECT_EQ(B->GetSourcePin(), nullptr);
  EXPECT_EQ(S->GetSinkCount(), 1);
  rtl::TOwned<rtl::TStringList> NotAPin(rtl::Create<rtl::TStringList>());
  EXPECT_THROW(B->Assign(NotAPin.get()), rtl::EConvertError);
}

TEST_F(ConnectionTest, SinkSendsBackToItsSource) {
  TEchoSource* S = Make<TEchoSource>(std::vector<rtl::TGUID>{KAlpha});
  TIntSink* K = Make<TIntSink>();
  TDataRelay Relay;
  K->AddType(KAlpha, TKXSubmit::Bind<&TDataRelay::Submit>(&Relay));
  EXPECT_EQ(K->Notify(KXNewOperation<TIntOperation>(1).Get()), TKXNotifyResult{}); // no source
  ASSERT_TRUE(K->Connect(S));
  EXPECT_EQ(K->GetUpStreamID(), KAlpha);
  K->Notify(KXNewOperation<TIntOperation>(42).Get());
  EXPECT_EQ(S->Back, std::vector<int>{42});
}

TEST_F(ConnectionTest, DisconnectDuringDeliveryIsSafe) {
  TIntSource* S = Source();
  TIntSink* A = Make<TIntSink>();
  TIntSink* B = Make<TIntSink>();
  ASSERT_TRUE(A->Connect(S));
  ASSERT_TRUE(B->Connect(S));
  A->OnData = [&](TIntSink*, int V) {
    if (V == 1) {
      S->Disconnect(); // the sending pin drops every receiver mid-delivery
      B->Connect(S);   // and one comes back
    }
  };
  A->Clear();
  B->Clear();
  S->Send(1);
  S->Send(2);
  EXPECT_EQ(A->Values(), std::vector<int>{1});
  EXPECT_EQ(S->GetSinkCount(), 1);
  EXPECT_EQ(B->Values().back(), 2);
}

TEST_F(ConnectionTest, LastListedTypeTheSinkTakesIsAgreed) {
  TIntSource* S = Source({KClock, KAlpha});
  TBothSink* Both = Make<TBothSink>();
  TClockOnlySink* ClockOnly = Make<TClockOnlySink>();
  ASSERT_TRUE(Both->Connect(S));
  ASSERT_TRUE(ClockOnly->Connect(S));
  EXPECT_EQ(S->GetConnectionID(Both), KAlpha);
  EXPECT_EQ(S->GetConnectionID(ClockOnly), KClock);
  EXPECT_EQ(Both->GetDownStreamID(), KAlpha);
}

TEST_F(ConnectionTest, OutputTypeFollowsTheInputAlongAChain) {
  // X offers Clock and Alpha; F's output follows its input, so towards F's receivers only
  // types that X lists, F's output lists and F's input takes can travel.
  TIntSource* X = Source({KClock, KAlpha});
  auto* F = rtl::Create<TFollower>(Owner);
  ASSERT_TRUE(F->Input->Connect(X));
  EXPECT_EQ(X->GetConnectionID(F->Input), KAlpha);
  TBothSink* Both = Make<TBothSink>();
  ASSERT_TRUE(Both->Connect(F->Output));
  EXPECT_EQ(F->Output->GetConnectionID(Both), KAlpha);
  // A receiver that takes only Clock cannot be fed: F's output does not list Clock.
  TClockOnlySink* ClockOnly = Make<TClockOnlySink>();
  EXPECT_FALSE(ClockOnly->Connect(F->Output));
}

// While any output follows an input, a new receiver re-agrees its whole chain (it may restrict
// a follower); once none does, only its own connection. A count left behind would keep every
// connect on the slow walk; one missing would leave a follower's type stale.
TEST_F(ConnectionTest, FollowedInputsAreCountedWhileTheyAreFollowed) {
  ASSERT_FALSE(detail::KXAnyInputFollowed());
  auto* F = rtl::Create<TFollower>(Owner);
  EXPECT_TRUE(detail::KXAnyInputFollowed());
  F->Output->DataTypeSources().Remove(F->Input);
  EXPECT_FALSE(detail::KXAnyInputFollowed());
  F->Output->DataTypeSources().Add(F->Input);
  EXPECT_TRUE(detail::KXAnyInputFollowed());
  F->Free();
  EXPECT_FALSE(detail::KXAnyInputFollowed());
  // The input going first: its output hears of it.
  auto* G = rtl::Create<TFollower>(Owner);
  rtl::FreeAndNil(G->Input);
  EXPECT_FALSE(detail::KXAnyInputFollowed());
  G->Free();
}

} // namespace
} // namespace kxtest
