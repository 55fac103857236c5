// State links: names and registries, delivery to every other member, joining and leaving,
// dissolving, a sink fed through a converter of the link's, and ordering after members.
#include <gtest/gtest.h>

#include <functional>

#include "StreamPinFixture.h"
#include "TestPins.h"

namespace kxtest {
namespace {

// Fixture for the state link tests. It notes how many links are alive before a test and expects
// the same number once the pins are gone, so a test may end with pins still linked but must free
// by hand whatever it creates past Make.
class StateLinkTest : public TStreamPinFixture {
public:
  // Public because the cases of the dissolving test call it through a StateLinkTest pointer, which
  // protected access from a test's derived class would refuse. The pin is forgotten before it is
  // freed, so the teardown does not meet it again.
  void FreePin(TKXBasicPin* APin) {
    Forget(APin);
    APin->Free();
  }

protected:
  // The owner's name is the prefix of the link names that the tests expect, such as Form1Link1.
  // The live count is taken as a baseline instead of being assumed zero.
  void SetUp() override {
    TStreamPinFixture::SetUp();
    Owner->SetName("Form1");
    LinksBefore = TKXStateDispatcher::Live();
  }
  // The base teardown has to run first: several tests end with members still joined, and their
  // links count as alive until those pins are gone.
  void TearDown() override {
    TStreamPinFixture::TearDown();
    EXPECT_EQ(TKXStateDispatcher::Live(), LinksBefore) << "a link outlived its members";
  }
  TIntStatePin* State() { return Make<TIntStatePin>(); }
  // Three members joined in the order given.
  TKXStateDispatcher* Link(TIntStatePin* A, TIntStatePin* B, TIntStatePin* C) {
    // Connecting two unlinked state pins creates the link; the third pin then joins that same
    // link, which makes the join order A, B, C.
    EXPECT_TRUE(A->Connect(B));
    TKXStateDispatcher* L = A->ConnectedDispatcher(0);
    EXPECT_TRUE(C->ConnectToState(L));
    // Joining can itself deliver a value, so the records are emptied and a test sees just what it
    // sends afterwards.
    for (TIntStatePin* P : {A, B, C})
      P->Clear();
    return L;
  }
  int32_t LinksBefore = 0;
};

TEST_F(StateLinkTest, LinksAreNamedAfterTheFormPerRegistry) {
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  ASSERT_TRUE(A->Connect(B));
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  ASSERT_TRUE(L);
  EXPECT_EQ(L->Name(), "Form1Link1");
  EXPECT_EQ(B->ConnectedDispatcher(0), L);
  EXPECT_EQ(TKXStateDispatcher::GetByName("Form1Link1", false), L);
  // The second argument picks the registry: false for running forms, true for designed ones. The
  // same name is therefore taken in one and absent from the other.
  EXPECT_EQ(TKXStateDispatcher::GetByName("Form1Link1", true), nullptr);
  EXPECT_FALSE(TKXStateDispatcher::IsUniqueName("Form1Link1", false));

  TIntStatePin* C = State();
  TIntStatePin* D = State();
  ASSERT_TRUE(C->Connect(D));
  EXPECT_EQ(C->ConnectedDispatcher(0)->Name(), "Form1Link2");

  // A designed copy of the form numbers its links on its own, and never shares one with the
  // running form.
  rtl::TComponent* Designed = rtl::Create<rtl::TComponent>(nullptr);
  Designed->SetName("Form1");
  Designed->SetDesigning(true);
  // These two pins belong to the designed form and are created without Make, so the test frees
  // them itself, ahead of their owner.
  auto* E = rtl::Create<TIntStatePin>(Designed);
  auto* F = rtl::Create<TIntStatePin>(Designed);
  ASSERT_TRUE(E->Connect(F));
  TKXStateDispatcher* DesignLink = E->ConnectedDispatcher(0);
  EXPECT_EQ(DesignLink->Name(), "Form1Link1");
  EXPECT_EQ(TKXStateDispatcher::GetByName("Form1Link1", true), DesignLink);
  // The running registry holds numbers 1 and 2, so 3 is next; the designed form's own Form1Link1
  // does not count here.
  EXPECT_EQ(TKXStateDispatcher::GetUniqueName(Owner), "Form1Link3");
  // Both ways in are refused, connecting pin to pin and joining the link directly, and the count
  // of 2 below shows that neither attempt left a trace.
  EXPECT_FALSE(A->Connect(E));
  EXPECT_FALSE(E->ConnectToState(L));
  EXPECT_EQ(L->GetPinCount(), 2);
  E->Free();
  F->Free();
  Designed->Free();
}

// A stored member names a link that its peers never join: the unit's end must not leave it
// behind, while a link in use stays.
TEST_F(StateLinkTest, ALinkNoMemberEverJoinedGoesWithTheUnit) {
  // Asking for an unknown name creates the link at once, with no member, as a reader does for a
  // stored name.
  TKXStateDispatcher* Orphan = TKXStateDispatcher::GetByNameCreate(nullptr, "Form1Link9", false);
  ASSERT_TRUE(Orphan);
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  ASSERT_TRUE(A->Connect(B));
  // Two links are alive here: the orphan and the one A and B made. DropUnused takes the orphan
  // alone, which leaves one above the baseline.
  EXPECT_EQ(TKXStateDispatcher::Live(), LinksBefore + 2);
  TKXStateDispatcher::DropUnused();
  EXPECT_EQ(TKXStateDispatcher::Live(), LinksBefore + 1);
  EXPECT_EQ(TKXStateDispatcher::GetByName("Form1Link9", false), nullptr);
  EXPECT_EQ(A->ConnectedDispatcher(0)->GetPinCount(), 2);
}

TEST_F(StateLinkTest, AChangeReachesEveryOtherMemberOnceInJoinOrder) {
  for (int Sender = 0; Sender < 3; ++Sender) {
    SCOPED_TRACE(Sender);
    TIntStatePin* P[3] = {State(), State(), State()};
    Link(P[0], P[1], P[2]);
    // Collects the receivers in the order they are reached. For sender 1 the expected list is
    // P[0], P[2]: join order with the sender left out.
    std::vector<TIntStatePin*> Order;
    for (TIntStatePin* X : P)
      X->OnData = [&Order](TIntStatePin* Q, int) { Order.push_back(Q); };
    P[Sender]->Send(42);
    std::vector<TIntStatePin*> Others;
    for (TIntStatePin* X : P)
      if (X != P[Sender])
        Others.push_back(X);
    EXPECT_EQ(Order, Others);
    EXPECT_TRUE(P[Sender]->Received().empty());
    for (TIntStatePin* X : Others) {
      ASSERT_EQ(X->Values(), std::vector<int>{42});
      // Only the last member visited is told it is the last.
      EXPECT_EQ(X->Received()[0].State.Contains(nsLastIteration), X == Others.back());
    }
    // The handlers capture Order by reference and the pins outlive this round of the loop, so the
    // handlers must be cleared before Order goes out of scope.
    for (TIntStatePin* X : P) {
      X->OnData = nullptr;
      X->Clear();
    }
    // Sent to one member, only that one receives, told it is the last.
    P[Sender]->NotifyPin(Others.front(), KXNewOperation<TIntOperation>(7).Get());
    // NotifyPin addresses one member, so the first of the others gets 7 marked as the last
    // iteration, although in the full send above that mark went to the other receiver.
    EXPECT_EQ(Others.front()->Values(), std::vector<int>{7});
    EXPECT_TRUE(Others.front()->Received()[0].State.Contains(nsLastIteration));
    EXPECT_TRUE(Others.back()->Received().empty());
  }
}

// A link whose members come and go keeps no record set for a pin that left: a sender's records
// go with a change of the members, or with the last send that still walks them (a member leaving
// inside a send).
TEST_F(StateLinkTest, RecordsOfSendersThatLeftAreFreed) {
  // Runs the same 300 rounds twice: first C leaves when it is freed after the send, then it leaves
  // while A's send is still walking the members.
  for (const bool LeaveInsideSend : {false, true}) {
    SCOPED_TRACE(LeaveInsideSend ? "leaving inside a send" : "leaving between sends");
    TIntStatePin* A = State();
    TIntStatePin* B = State();
    ASSERT_TRUE(A->Connect(B));
    TKXStateDispatcher* L = A->ConnectedDispatcher(0);
    for (int I = 0; I < 300; ++I) {
      // Created without Make because each round frees its own pin; the link itself lives on
      // through A and B.
      auto* C = rtl::Create<TIntStatePin>(Owner);
      ASSERT_TRUE(C->ConnectToState(L));
      C->Send(I);
      // Set after C has sent, so it runs during A's send. B joined before C and is reached first,
      // which means C leaves while the walk has yet to come to it.
      if (LeaveInsideSend)
        B->OnData = [C](TIntStatePin*, int) { C->Disconnect(); };
      A->Send(I);
      // The handler holds a pointer to C, which is freed next; left in place, the next round's
      // first send would reach B and use the dead pin.
      B->OnData = nullptr;
      C->Free();
    }
    // A and B are the remaining members, so two record sets are the most that can be justified; a
    // leak would show as a count near 300.
    EXPECT_LE(L->SenderRecordCount(), 2) << "records kept for senders that left";
    EXPECT_EQ(B->Values().back(), 299);
  }
}

TEST_F(StateLinkTest, ALinkOfTwoDissolvesWhenEitherLeaves) {
  struct TCase {
    const char* Name;
    // Each case receives the test, both members and the link, and uses what it needs. Afterwards
    // the link pointer may not be used, and in the last case neither may A.
    std::function<void(StateLinkTest*, TIntStatePin*, TIntStatePin*, TKXStateDispatcher*)> Leave;
  };
  const TCase Cases[] = {
      {"first disconnects", [](auto*, auto* A, auto*, auto*) { A->Disconnect(); }},
      {"second disconnects", [](auto*, auto*, auto* B, auto*) { B->Disconnect(); }},
      {"one drops the other", [](auto*, auto* A, auto* B, auto*) { A->DisconnectFrom(B); }},
      {"the link lets go of all", [](auto*, auto*, auto*, auto* L) { L->DisconnectAll(); }},
      {"first is freed", [](auto* T, auto* A, auto*, auto*) { T->FreePin(A); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TIntStatePin* A = State();
    TIntStatePin* B = State();
    ASSERT_TRUE(A->Connect(B));
    TKXStateDispatcher* L = A->ConnectedDispatcher(0);
    // Copied before the departure, because the link that owns the name is gone when the name is
    // looked up again.
    const String Name = L->Name();
    const int32_t Live = TKXStateDispatcher::Live();
    C.Leave(this, A, B, L);
    EXPECT_EQ(TKXStateDispatcher::Live(), Live - 1);
    EXPECT_EQ(TKXStateDispatcher::GetByName(Name, false), nullptr);
    EXPECT_FALSE(B->IsStateConnected());
    // One case frees A, so its address is looked up among the fixture's pins before A is touched;
    // B survives in all cases and needs no such check.
    if (std::find(Pins.begin(), Pins.end(), A) != Pins.end()) {
      EXPECT_FALSE(A->IsStateConnected());
    }
    // The name is free again.
    EXPECT_TRUE(TKXStateDispatcher::IsUniqueName(Name, false));
  }
}

TEST_F(StateLinkTest, DisconnectAllLeavesEveryMemberWithoutALink) {
  std::vector<TIntStatePin*> P;
  for (int I = 0; I < 5; ++I)
    P.push_back(State());
  ASSERT_TRUE(P[0]->Connect(P[1]));
  TKXStateDispatcher* L = P[0]->ConnectedDispatcher(0);
  // Members beyond the first two join the existing link; another Connect is not needed. Five
  // members make DisconnectAll go past the point where a link of two would dissolve.
  for (int I = 2; I < 5; ++I)
    ASSERT_TRUE(P[I]->ConnectToState(L));
  ASSERT_EQ(L->GetPinCount(), 5);
  const int32_t Live = TKXStateDispatcher::Live();
  L->DisconnectAll();
  EXPECT_EQ(TKXStateDispatcher::Live(), Live - 1);
  for (TIntStatePin* X : P)
    EXPECT_FALSE(X->IsStateConnected());
}

TEST_F(StateLinkTest, AJoiningMemberTakesTheSourcesValueOnly) {
  // The three pins start with different values, 7, 1 and 3, so a recorded value tells whose it
  // was. Only the source's 7 may turn up.
  auto* S = Make<TIntSource>(std::vector<rtl::TGUID>{KAlpha});
  S->Value = 7;
  TIntStatePin* A = State();
  A->Value = 1;
  ASSERT_TRUE(S->Connect(A));
  EXPECT_EQ(A->Values(), std::vector<int>{7});
  EXPECT_EQ(S->GetSinkCount(), 0) << "a link member is no receiver of the source's own";
  EXPECT_TRUE(S->IsConnectedTo(A));
  TIntStatePin* B = State();
  B->Value = 3;
  ASSERT_TRUE(B->ConnectToState(A->ConnectedDispatcher(0)));
  EXPECT_EQ(B->Values(), std::vector<int>{7});
  // The value handed over at the join is marked as coming from a new link, which sets it apart
  // from an ordinary change.
  EXPECT_TRUE(B->Received()[0].State.Contains(nsNewLink));
  EXPECT_EQ(A->Values(), std::vector<int>{7}) << "the others hear nothing of the join";
  S->Send(9);
  EXPECT_EQ(A->Values().back(), 9);
  EXPECT_EQ(B->Values().back(), 9);
}

// A sink takes its data from a link or from a source, never from both, whichever side asks.
TEST_F(StateLinkTest, ASinkJoiningALinkLeavesItsSource) {
  for (bool FromSink : {false, true}) {
    SCOPED_TRACE(FromSink ? "the sink asks" : "the state pin asks");
    auto* S = Make<TIntSource>(std::vector<rtl::TGUID>{KAlpha});
    auto* K = Make<TIntSink>();
    TIntStatePin* A = State();
    ASSERT_TRUE(K->Connect(S));
    ASSERT_TRUE(FromSink ? K->Connect(A) : A->Connect(K));
    EXPECT_EQ(S->GetSinkCount(), 0);
    EXPECT_EQ(K->GetSourcePin(), nullptr);
    EXPECT_TRUE(K->IsConnectedTo(A));
    // Drops whatever the joins delivered. The source then sends 1 and the state pin 2, so a record
    // of just 2 proves that the old connection is really cut.
    K->Clear();
    S->Send(1);
    A->Send(2);
    EXPECT_EQ(K->Values(), std::vector<int>{2});
  }
}

TEST_F(StateLinkTest, ASinkNeedingAConverterGetsItsOwn) {
  // Registered before the sink joins, since the link looks for a converter at that moment. This
  // one multiplies by ten: 4 arrives as 40 and 5 as 50.
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  const int ConvertersBefore = TAlphaToGamma::Alive;
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  A->Value = 4;
  ASSERT_TRUE(A->Connect(B));
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  auto* G = Make<TGammaIntSink>();
  ASSERT_TRUE(G->ConnectToState(L));
  ASSERT_EQ(L->GetPinCount(), 3);
  ASSERT_EQ(L->GetConverterCount(), 1);
  EXPECT_EQ(L->GetPin(2), G);
  // The link lists the sink itself as its member but delivers to the input of the converter in
  // front of it, so GetPin and GetConnectionPin differ for this position.
  EXPECT_EQ(L->GetConnectionPin(2), L->GetConverter(0)->GetInstance()->InputPin());
  ASSERT_FALSE(G->Values.empty()) << "the joining sink gets the link's value";
  EXPECT_EQ(G->Values.back(), 40);
  for (int V : G->Values)
    EXPECT_EQ(V, 40) << "nothing but the link's value arrives";
  G->Values.clear();
  B->Send(5);
  EXPECT_EQ(G->Values, std::vector<int>{50});
  // A receives the plain 5, not 50: the conversion applies to the one sink that needs it.
  EXPECT_EQ(A->Values(), (std::vector<int>{4, 5}));

  // Leaving, the sink takes its converter with it; the link goes on without it.
  G->Disconnect();
  EXPECT_EQ(L->GetConverterCount(), 0);
  EXPECT_EQ(TAlphaToGamma::Alive, ConvertersBefore);
  EXPECT_FALSE(G->IsConnected());
  EXPECT_EQ(L->GetPinCount(), 2);
  G->Values.clear();
  A->Send(6);
  EXPECT_TRUE(G->Values.empty());
}

// Settled: DisconnectFrom takes the other pin out alone, and no record keeps naming a member
// that left.
TEST_F(StateLinkTest, DisconnectFromInALinkOfThreeTakesOnlyTheOther) {
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  TIntStatePin* C = State();
  ASSERT_TRUE(A->Connect(B));
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  ASSERT_TRUE(C->ConnectToStateAfter(L, B));
  EXPECT_TRUE(A->IsConnectedToAfter(C, B));
  A->DisconnectFrom(B);
  EXPECT_FALSE(B->IsStateConnected());
  EXPECT_FALSE(A->IsConnectedTo(B));
  EXPECT_TRUE(A->IsConnectedTo(C));
  EXPECT_EQ(L->GetPinCount(), 2);
  // C was recorded as served after B. With B gone that entry has to be cleared, or it would name a
  // pin that is no longer a member.
  EXPECT_EQ(A->GetConnectedAfterForPin(C), nullptr);
  EXPECT_EQ(L->GetAfterPinDisplayName(C), "");
}

TEST_F(StateLinkTest, OrderingFollowsTheChainOfAfterPins) {
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  TIntStatePin* C = State();
  TIntStatePin* Outside = State();
  ASSERT_TRUE(A->Connect(B));
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  ASSERT_TRUE(C->ConnectToStateAfter(L, B));
  EXPECT_TRUE(L->CanConnectAfter(Outside, nullptr, true));
  EXPECT_TRUE(L->CanConnectAfter(Outside, B, true));
  EXPECT_TRUE(L->CanConnectAfter(Outside, C, true)) << "C is after B, which is after none";
  // A pin can't come after itself, whether it is outside the link, as here, or already a member,
  // as in the next check.
  EXPECT_FALSE(L->CanConnectAfter(Outside, Outside, true));
  EXPECT_FALSE(L->CanConnectAfter(C, C, true));
  EXPECT_FALSE(A->CanConnectAfter(Outside, Outside, true));
  EXPECT_FALSE(Outside->CanConnectAfter(A, B, true)) << "without a link there is no order";
  // An after pin that is not a member is not recorded.
  ASSERT_TRUE(Outside->ConnectToStateAfter(L, Make<TIntStatePin>()));
  // The join itself succeeds; it is just the order that is dropped, so the pin counts as being
  // after none.
  EXPECT_EQ(L->GetConnectedAfterForPin(Outside), nullptr);
}

TEST_F(StateLinkTest, JoiningIsRefusedWithoutACommonType) {
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  ASSERT_TRUE(A->Connect(B));
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  auto* G = Make<TGammaIntSink>(); // no converter registered
  EXPECT_FALSE(A->Connect(G));
  EXPECT_FALSE(G->ConnectToState(L));
  EXPECT_FALSE(G->IsStateConnected());
  EXPECT_FALSE(A->ConnectToState(L)) << "already a member";
  EXPECT_FALSE(A->Connect(A));
  EXPECT_EQ(L->GetPinCount(), 2);
  EXPECT_EQ(A->ConnectedDispatcher(0), L);
  // Joining no link is leaving the one the pin has.
  EXPECT_FALSE(A->ConnectToState(nullptr));
  // The call returns false because no link was joined, yet it takes effect: A leaves, and the link
  // of two dissolves, which frees B as well.
  EXPECT_FALSE(A->IsStateConnected());
  EXPECT_FALSE(B->IsStateConnected());
}

// A member leaving from inside the delivery that reaches it: the link dissolves and goes while
// the sender still walks its members.
TEST_F(StateLinkTest, AReceiverLeavingInsideTheDeliveryDissolvesTheLinkSafely) {
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  ASSERT_TRUE(A->Connect(B));
  const int32_t Live = TKXStateDispatcher::Live();
  // Q is B itself, the only receiver, so its leaving ends the link in the middle of A's send.
  B->OnData = [](TIntStatePin* Q, int) { Q->Disconnect(); };
  A->Send(1);
  EXPECT_EQ(B->Values().back(), 1);
  EXPECT_FALSE(A->IsStateConnected());
  // Counted after Send has returned, so the check does not depend on when during the walk the link
  // goes.
  EXPECT_EQ(TKXStateDispatcher::Live(), Live - 1);
}

// Counts what observers hear of one link.
class TLinkCounts : public rtl::TInterfacedObject, public IKXPinNotifier {
  RTL_CLASS(TLinkCounts, rtl::TInterfacedObject)
public:
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  void PinAdded(TKXBasicPin*) override {}
  void PinRemoved(TKXBasicPin*, bool) override {}
  void PinChanged(TKXBasicPin*) override { ++Changed; }
  // Adds one only if the second object is the observed link. This relies on DispatcherAdded having
  // set Link before the first member is reported.
  void ObjectsConnected(TKXObject*, TKXObject* B) override { Connected += B == Link; }
  void ObjectsDisconnected(TKXObject*, TKXObject* B) override { Disconnected += B == Link; }
  void PinListAdded(TKXPinList*) override {}
  void PinListRemoved(TKXPinList*) override {}
  void PinListChanged(TKXPinList*) override {}
  void PinListPinAdded(TKXPinList*, TKXBasicPin*, Integer) override {}
  void PinListPinRemoved(TKXPinList*, TKXBasicPin*, Integer) override {}
  void PinListPinsSwapped(TKXPinList*, TKXBasicPin*, Integer, TKXBasicPin*, Integer) override {}
  // Remembers the most recent link, so the counts make sense for a test that creates a single one.
  void DispatcherAdded(TKXStateDispatcher* L) override {
    Link = L;
    ++Added;
  }
  void DispatcherRemoved(TKXStateDispatcher* L, bool) override { Removed += L == Link; }
  void DispatcherChanged(TKXStateDispatcher*) override { ++LinkChanged; }
  static void RegisterMembers(rtl::TClassBuilder<TLinkCounts>& C) { C.Interface<IKXPinNotifier>(); }

  // Kept for comparing addresses and never dereferenced, so it may stay set after the link is
  // gone.
  TKXObject* Link = nullptr;
  int Added = 0, Removed = 0, LinkChanged = 0, Changed = 0, Connected = 0, Disconnected = 0;
};
RTL_IMPLEMENT_CLASS(TLinkCounts)

TEST_F(StateLinkTest, ObserversHearOfJoinsLeavesAndTheLinkItself) {
  rtl::TIntf<IKXPinNotifier> Observer = rtl::MakeIntf<TLinkCounts, IKXPinNotifier>();
  // Valid for as long as Observer holds the object, which covers the checks after unregistering.
  auto& Counts = *static_cast<TLinkCounts*>(Observer.Get());
  KXRegisterPinNotifier(Observer);
  TIntStatePin* A = State();
  TIntStatePin* B = State();
  ASSERT_TRUE(A->Connect(B));
  A->Disconnect();
  KXUnregisterPinNotifier(Observer);
  EXPECT_EQ(Counts.Added, 1);
  EXPECT_EQ(Counts.Removed, 1);
  EXPECT_EQ(Counts.Connected, 2);
  // Both pins end up without a link, but only A's departure is reported as a disconnection; B is
  // released by the dissolving link.
  EXPECT_EQ(Counts.Disconnected, 1);
  // A lower bound, as further change reports are allowed; the exact counts above are the ones that
  // must not drift.
  EXPECT_GE(Counts.LinkChanged, 3) << "two joins and a departure";
  EXPECT_GE(Counts.Changed, 3);
}

} // namespace
} // namespace kxtest
