// Multi-sink pins: several sources at once, operations passed upstream, negotiation through
// every source, disconnection and destruction of either side, converters in between.
#include <gtest/gtest.h>

#include <thread>

#include "StreamPinFixture.h"
#include "pins/KXMultiSinkPin.h"

namespace kxtest {
namespace {

// A multi-sink recording every integer that arrives. It sends upstream in the types given to
// SendsUpstream.
class TRecordingMultiSink : public TKXMultiSinkPin {
  RTL_CLASS(TRecordingMultiSink, TKXMultiSinkPin)
public:
  using TKXMultiSinkPin::TKXMultiSinkPin;
  // Each type is bound to the same relay, which is a member of this pin, so the bindings stay
  // valid for as long as the pin lives. The tests call this before they connect, so that the
  // upstream types are known when a link is negotiated.
  void SendsUpstream(std::vector<rtl::TGUID> ATypes) {
    for (const auto& T : ATypes)
      AddType(T, TKXSubmit::Bind<&TDataRelay::Submit>(&FRelay));
  }
  // Operations of another class than TIntOperation are dropped without a trace. The result is
  // empty either way, so this sink never reports changed data to the source that is calling it.
  // The lock is needed because two sources may deliver from two threads at once.
  TKXNotifyResult Record(IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    if (auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance())) {
      std::lock_guard Lock(FGuard);
      FReceived.push_back({Op->Value, AState});
    }
    return {};
  }
  // Hands out a copy made under the lock, so a caller can walk the list while deliveries go on.
  std::vector<TReceived> Received() {
    std::lock_guard Lock(FGuard);
    return FReceived;
  }
  // Goes through Received(), which takes FGuard itself. Locking FGuard here as well would
  // deadlock, because std::mutex is not recursive.
  std::vector<int> Values() {
    std::vector<int> R;
    for (const auto& X : Received())
      R.push_back(X.Value);
    return R;
  }
  // Tests call this after connecting, to drop the new-link deliveries and count only what is sent
  // later.
  void Clear() {
    std::lock_guard Lock(FGuard);
    FReceived.clear();
  }

private:
  TDataRelay FRelay;
  std::mutex FGuard;
  std::vector<TReceived> FReceived;
};

// Implementing and registering IAlphaData is what makes this sink accept Alpha; the base class
// only records and takes no type itself.
class TIntMultiSink : public TRecordingMultiSink, public IAlphaData {
  RTL_CLASS(TIntMultiSink, TRecordingMultiSink)
public:
  using TRecordingMultiSink::TRecordingMultiSink;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* O, TKXNotifyState S) override {
    return Record(O, S);
  }
  static void RegisterMembers(rtl::TClassBuilder<TIntMultiSink>& C) { C.Interface<IAlphaData>(); }
};

// Adds Clock to the Alpha it inherits. RegisterMembers names IClockData alone because IAlphaData
// is already registered by the parent class. One DispatchData serves both interfaces, so the
// record does not tell by which type a value came.
class TAlphaClockMultiSink : public TIntMultiSink, public IClockData {
  RTL_CLASS(TAlphaClockMultiSink, TIntMultiSink)
public:
  using TIntMultiSink::TIntMultiSink;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* O, TKXNotifyState S) override {
    return Record(O, S);
  }
  static void RegisterMembers(rtl::TClassBuilder<TAlphaClockMultiSink>& C) {
    C.Interface<IClockData>();
  }
};

// Takes Gamma only, so an Alpha source can reach it just through a converter.
class TGammaMultiSink : public TRecordingMultiSink, public IGammaData {
  RTL_CLASS(TGammaMultiSink, TRecordingMultiSink)
public:
  using TRecordingMultiSink::TRecordingMultiSink;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* O, TKXNotifyState S) override {
    return Record(O, S);
  }
  static void RegisterMembers(rtl::TClassBuilder<TGammaMultiSink>& C) { C.Interface<IGammaData>(); }
};

// A source that also takes Alpha and Clock data sent back by its receivers.
class TEchoSource : public TIntSource, public IAlphaData, public IClockData {
  RTL_CLASS(TEchoSource, TIntSource)
public:
  using TIntSource::TIntSource;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) override {
    auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance());
    if (!Op)
      return {};
    {
      // The lock covers the push alone and is released before OnBack runs. The hook may send
      // upstream again and so re-enter this method on the same thread, which would deadlock on a
      // held FGuard.
      std::lock_guard Lock(FGuard);
      Back.push_back({Op->Value, AState});
    }
    if (OnBack)
      OnBack(Op->Value);
    // nrDataChanged tells the sending multi-sink that this source altered the data; the multi-sink
    // then moves the source to the end of its list.
    return ReportChanged ? TKXNotifyResult{nrDataChanged} : TKXNotifyResult{};
  }
  std::vector<int> BackValues() {
    std::lock_guard Lock(FGuard);
    std::vector<int> R;
    for (const auto& X : Back)
      R.push_back(X.Value);
    return R;
  }
  // Tests read this directly only when no other thread is sending; otherwise they go through
  // BackValues(), which locks.
  std::vector<TReceived> Back;
  std::function<void(int)> OnBack;
  bool ReportChanged = false;
  static void RegisterMembers(rtl::TClassBuilder<TEchoSource>& C) {
    C.Interface<IAlphaData>();
    C.Interface<IClockData>();
  }

private:
  std::mutex FGuard;
};

RTL_IMPLEMENT_CLASS(TRecordingMultiSink)
RTL_IMPLEMENT_CLASS(TIntMultiSink)
RTL_IMPLEMENT_CLASS(TAlphaClockMultiSink)
RTL_IMPLEMENT_CLASS(TGammaMultiSink)
RTL_IMPLEMENT_CLASS(TEchoSource)

rtl::TIntf<IKXNotifyOperation> Op(int AValue) { return KXNewOperation<TIntOperation>(AValue); }

// The state of the one delivery that a fresh link makes. The last-iteration flag is set too,
// because the source has no further receiver to serve after this one.
const TKXNotifyState KNewLink{nsNewLink, nsLastIteration};
// The state of an ordinary delivery to the last receiver in line, which a sole receiver also is.
const TKXNotifyState KLast{nsLastIteration};

class MultiSinkTest : public TStreamPinFixture {
protected:
  // Clock is the second type that the link-name and negotiation tests need beside Alpha. It is
  // registered after the base class has done its own set-up.
  void SetUp() override {
    TStreamPinFixture::SetUp();
    KXRegisterStream(KClock, "Clock");
  }
  TIntSource* Source(std::vector<rtl::TGUID> ATypes = {KAlpha}) {
    return Make<TIntSource>(std::move(ATypes));
  }
  TEchoSource* Echo(std::vector<rtl::TGUID> ATypes = {KAlpha}) {
    return Make<TEchoSource>(std::move(ATypes));
  }
  // Frees a pin now rather than at the end of the test.
  void Destroy(TKXBasicPin* APin) {
    // Forget has to come first: the fixture frees the pins it still remembers at the end of the
    // test, and would free this one a second time.
    Forget(APin);
    APin->Free();
  }
  // Keeps the order of the records and any duplicates, so that comparing the result also checks
  // which source is served first.
  static std::vector<TKXBasicPin*> SourcesOf(TKXMultiSinkPin* AMulti) {
    std::vector<TKXBasicPin*> R;
    for (Integer I = 0; I < AMulti->GetSourceCount(); ++I)
      R.push_back(AMulti->GetSource(I));
    return R;
  }

  rtl::TComponent* Owner = nullptr;
  std::vector<TKXBasicPin*> Pins;
};

// Either pin may start the connection. Both ways must leave the same records on both sides, and
// the sources keep the order in which they were connected.
TEST_F(MultiSinkTest, EachSourceDeliversOnItsOwnFromEitherSide) {
  TIntSource* A = Source();
  TIntSource* B = Source();
  A->Value = 7;
  B->Value = 9;
  TIntMultiSink* M = Make<TIntMultiSink>();
  EXPECT_EQ(M->GetPinType(), ptMultiSink);
  ASSERT_TRUE(M->Connect(A)); // from the multi-sink's side
  ASSERT_TRUE(B->Connect(M)); // from the source's side
  // Each new link delivers that source's current value once, before Connect returns.
  ASSERT_EQ(M->Received().size(), 2u);
  EXPECT_EQ(M->Received()[0].Value, 7);
  EXPECT_EQ(M->Received()[1].Value, 9);
  EXPECT_EQ(M->Received()[0].State, KNewLink);
  EXPECT_EQ(M->Received()[1].State, KNewLink);

  EXPECT_EQ(SourcesOf(M), (std::vector<TKXBasicPin*>{A, B}));
  EXPECT_EQ(M->GetConnectedPinCount(), 2);
  EXPECT_EQ(M->GetConnectedPin(1), B);
  EXPECT_TRUE(M->IsConnectedTo(A) && M->IsConnectedTo(B));
  EXPECT_EQ(A->GetSink(0), M);
  EXPECT_EQ(B->GetSink(0), M);
  EXPECT_TRUE(M->DependsOn(A));

  // From here on the new-link flag must be gone. Every state is KLast because each source has M as
  // its only sink.
  M->Clear();
  A->Send(1);
  B->Send(2);
  A->Send(3);
  EXPECT_EQ(M->Values(), (std::vector<int>{1, 2, 3}));
  for (const auto& R : M->Received())
    EXPECT_EQ(R.State, KLast);
}

TEST_F(MultiSinkTest, ConnectingAConnectedSourceAgain) {
  TIntSource* S = Source();
  S->Value = 5;
  TIntMultiSink* M = Make<TIntMultiSink>();
  ASSERT_TRUE(M->Connect(S));
  // The same after pin: nothing changes, no second new-link delivery.
  EXPECT_TRUE(M->Connect(S));
  EXPECT_TRUE(S->Connect(M));
  EXPECT_EQ(M->GetSourceCount(), 1);
  EXPECT_EQ(S->GetSinkCount(), 1);
  EXPECT_EQ(M->Received().size(), 1u);

  // Another after pin: the old connection is dropped and a new one made.
  TIntSink* K = Make<TIntSink>();
  // K has to be a sink of S before M can be placed after it. Its own new-link delivery goes to K,
  // so M still has one record here.
  ASSERT_TRUE(K->Connect(S));
  // M had no after pin until now, so this is a real change: the source count stays 1, but the new
  // link delivers again and the records go from 1 to 2. Asking for the same position once more
  // below adds nothing.
  ASSERT_TRUE(M->ConnectAfter(S, K));
  EXPECT_EQ(M->GetSourceCount(), 1);
  EXPECT_EQ(S->GetSinkCount(), 2);
  EXPECT_EQ(S->GetConnectedAfterForPin(M), K);
  EXPECT_EQ(M->Received().size(), 2u);
  EXPECT_EQ(M->Received()[1].State, KNewLink);
  EXPECT_TRUE(M->ConnectAfter(S, K));
  EXPECT_EQ(M->Received().size(), 2u);
}

TEST_F(MultiSinkTest, RefusedConnectionsAddNothing) {
  TIntMultiSink* M = Make<TIntMultiSink>();
  TIntSource* Gamma = Source({KGamma}); // no converter registered
  TIntSink* Sink = Make<TIntSink>();
  TIntMultiSink* Other = Make<TIntMultiSink>();
  // A component whose output is computed from the multi-sink: feeding it back closes a loop.
  TIntSource* Out = Source();
  // Says that Out's value is computed from M. Connecting Out to M would then make M depend on
  // itself.
  Out->FunctionSources().Add(M);

  const struct {
    TKXBasicPin* Pin;
    const char* What;
  } Cases[] = {{M, "itself"},
               {Gamma, "a source of a type it does not take"},
               {Sink, "a sink pin"},
               {Other, "another multi-sink"},
               {Out, "an output that depends on it"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_FALSE(M->Connect(C.Pin));
    // For M itself the reversed call would be the same call again, so it is skipped.
    if (C.Pin != M) {
      EXPECT_FALSE(C.Pin->Connect(M));
    }
    // M is shared by all rows, so a record left behind by one refusal would also show up in the
    // rows after it.
    EXPECT_EQ(M->GetSourceCount(), 0);
    EXPECT_EQ(C.Pin->GetConnectedPinCount(), 0);
  }
  // Null is refused with false, not with an exception.
  EXPECT_FALSE(M->Connect(nullptr));
}

TEST_F(MultiSinkTest, AssignConnectsToTheSourcesOfAnotherMultiSink) {
  TIntMultiSink* From = Make<TIntMultiSink>();
  std::vector<TKXBasicPin*> Sources;
  for (int I = 0; I < 3; ++I) {
    Sources.push_back(Source());
    ASSERT_TRUE(From->Connect(Sources.back()));
  }
  TIntMultiSink* M = Make<TIntMultiSink>();
  // Assign adds M beside From and does not take the sources away, hence two connected pins on each
  // source below.
  M->Assign(From);
  EXPECT_EQ(SourcesOf(M), Sources);
  for (auto* S : Sources)
    EXPECT_EQ(S->GetConnectedPinCount(), 2);
  M->Clear();
  static_cast<TIntSource*>(Sources[1])->Send(4);
  EXPECT_EQ(M->Values(), std::vector<int>{4});

  M->Assign(nullptr); // changes nothing
  EXPECT_EQ(M->GetSourceCount(), 3);
  // Something that is not a pin cannot be assigned and throws, unlike null, which is ignored.
  rtl::TOwned<rtl::TStringList> NotAPin(rtl::Create<rtl::TStringList>());
  EXPECT_THROW(M->Assign(NotAPin.get()), rtl::EConvertError);
}

TEST_F(MultiSinkTest, DisconnectingASourceRemovesEveryRecordOfIt) {
  TIntSource* A = Source();
  TIntSource* B = Source();
  TIntMultiSink* M = Make<TIntMultiSink>();
  ASSERT_TRUE(M->Connect(A));
  ASSERT_TRUE(M->Connect(B));
  // IntConnect adds a bare record without looking for an existing one, so the count goes from 2 to
  // 3 although only two sources are linked.
  M->IntConnect(A, nullptr); // a second record of A, as a link made from A's side leaves
  ASSERT_EQ(M->GetSourceCount(), 3);

  // Both records of A have to go in one call. If one stayed, M would still list a source that no
  // longer knows it.
  M->DisconnectFrom(A);
  EXPECT_EQ(SourcesOf(M), std::vector<TKXBasicPin*>{B});
  EXPECT_EQ(A->GetSinkCount(), 0);
  M->Clear();
  A->Send(1);
  B->Send(2);
  EXPECT_EQ(M->Values(), std::vector<int>{2});

  B->DisconnectFrom(M); // from the source's side
  EXPECT_FALSE(M->IsConnected());
  // Connecting again after a full disconnect shows that no leftover record blocks a new link.
  // Disconnect then drops all sources at once.
  ASSERT_TRUE(M->Connect(A));
  ASSERT_TRUE(M->Connect(B));
  M->Disconnect();
  EXPECT_FALSE(M->IsConnected());
  EXPECT_EQ(A->GetSinkCount() + B->GetSinkCount(), 0);
}

// An upstream operation visits the sources in list order, and only the last one visited sees
// nsLastIteration.
TEST_F(MultiSinkTest, OperationsGoUpstreamToEachSourceOnce) {
  TIntMultiSink* M = Make<TIntMultiSink>();
  M->SendsUpstream({KAlpha});
  TEchoSource* A = Echo();
  TEchoSource* B = Echo();
  EXPECT_EQ(M->Notify(Op(1).Get()), TKXNotifyResult{}); // no source: nothing to do
  ASSERT_TRUE(M->Connect(A));
  ASSERT_TRUE(B->Connect(M));

  // With the list {A, B}, A is served first and gets an empty state; B closes the round and gets
  // KLast.
  M->Notify(Op(42).Get());
  ASSERT_EQ(A->Back.size(), 1u);
  ASSERT_EQ(B->Back.size(), 1u);
  EXPECT_EQ(A->Back[0].Value, 42);
  EXPECT_EQ(A->Back[0].State, TKXNotifyState{});
  EXPECT_EQ(B->Back[0].State, KLast);

  // One source only; the last-iteration flag still counts every record.
  M->NotifyPin(A, Op(8).Get());
  M->NotifyPin(B, Op(9).Get());
  EXPECT_EQ(A->BackValues(), (std::vector<int>{42, 8}));
  EXPECT_EQ(A->Back[1].State, TKXNotifyState{});
  EXPECT_EQ(B->BackValues(), (std::vector<int>{42, 9}));
  EXPECT_EQ(B->Back[1].State, KLast);

  // A source that reports changed data is served last from then on.
  A->ReportChanged = true;
  M->Notify(Op(1).Get());
  EXPECT_EQ(SourcesOf(M), (std::vector<TKXBasicPin*>{B, A}));
}

TEST_F(MultiSinkTest, SourceSendingBackOnEveryUpstreamCallHitsTheNestingLimit) {
  TIntMultiSink* M = Make<TIntMultiSink>();
  M->SendsUpstream({KAlpha});
  TEchoSource* A = Echo();
  ASSERT_TRUE(M->Connect(A));
  int Depth = 0;
  // Each value that comes back sends the next one before the call returns: 0 leads to 1, 1 to 2
  // and so on, all nested on one stack. Without a limit this would overflow the stack.
  A->OnBack = [&](int V) {
    ++Depth;
    M->Notify(Op(V + 1).Get());
  };
  try {
    M->Notify(Op(0).Get());
    FAIL() << "no exception";
  } catch (const EKXException& E) {
    EXPECT_STREQ(E.what(), "The pin depends on itself. Please protect with functional dependency.");
  }
  // OnBack ran for the values 0 to 200, which makes 201 calls. The Notify carrying 201 is the one
  // that throws, before it gets to the hook.
  EXPECT_EQ(Depth, 201);
  // The nesting count is back: a plain call passes again.
  A->OnBack = nullptr;
  A->Back.clear();
  M->Notify(Op(5).Get());
  EXPECT_EQ(A->BackValues(), std::vector<int>{5});
}

TEST_F(MultiSinkTest, LinkNamesSayMultipleWhenTheSourcesDiffer) {
  const struct {
    std::vector<rtl::TGUID> Sources;
    const char* Name;
  } Cases[] = {{{}, ""},
               {{KAlpha}, "Alpha"},
               {{KAlpha, KAlpha}, "Alpha"},
               {{KAlpha, KClock}, "Multiple..."},
               {{KClock, KAlpha, KAlpha}, "Multiple..."}};
  // A new multi-sink for each row keeps links from carrying over. The name depends on whether the
  // types differ, not on how many sources there are: two Alpha sources still read "Alpha".
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAlphaClockMultiSink* M = Make<TAlphaClockMultiSink>();
    M->SendsUpstream({KAlpha, KClock});
    for (const auto& T : C.Sources)
      ASSERT_TRUE(M->Connect(Echo({T})));
    EXPECT_EQ(M->GetUpStreamLinkName(), C.Name);
    EXPECT_EQ(M->GetDownStreamLinkName(), C.Name);
  }
}

// An output whose type follows a multi-sink input: towards the output's receiver only types that
// every source of the input lists can travel, ordered by the first source.
TEST_F(MultiSinkTest, NegotiationThroughAMultiSinkVisitsEverySource) {
  // In each row the agreed type is the last candidate that is left. With {Clock, Alpha} as the
  // only source that is Alpha; a second source listing just Clock removes Alpha, and Clock
  // remains. With no source, Out's own order {Alpha, Clock} stands and gives Clock.
  const struct {
    std::vector<std::vector<rtl::TGUID>> Sources;
    rtl::TGUID Agreed;
    const char* What;
  } Cases[] = {
      {{}, KClock, "no source: the input's own pass keeps what it takes"},
      {{{KAlpha, KClock}}, KClock, "one source"},
      {{{KClock, KAlpha}}, KAlpha, "the first source orders the candidates"},
      {{{KClock, KAlpha}, {KClock}}, KClock, "the second source narrows them"},
      {{{KAlpha, KClock}, {KAlpha}}, KAlpha, "the second source narrows them"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TAlphaClockMultiSink* In = Make<TAlphaClockMultiSink>();
    TIntSource* Out = Source({KAlpha, KClock});
    // This makes Out's negotiation ask In, and through In each of its sources. It has to be set
    // before Out connects to the receiver.
    Out->DataTypeSources().Add(In);
    for (const auto& Types : C.Sources)
      ASSERT_TRUE(In->Connect(Source(Types)));
    TAlphaClockMultiSink* Receiver = Make<TAlphaClockMultiSink>();
    ASSERT_TRUE(Out->Connect(Receiver));
    EXPECT_EQ(Out->GetConnectionID(Receiver), C.Agreed);
  }
}

TEST_F(MultiSinkTest, DestroyingEitherSideLeavesTheOtherClean) {
  TEchoSource* A = Echo();
  TEchoSource* B = Echo();
  TIntMultiSink* M = Make<TIntMultiSink>();
  M->SendsUpstream({KAlpha});
  ASSERT_TRUE(M->Connect(A));
  ASSERT_TRUE(M->Connect(B));
  TIntSource* Out = Source();
  // Out enters both of M's dependants lists, so each of them can be checked for a stale entry once
  // Out is gone.
  Out->FunctionSources().Add(M);
  Out->DataTypeSources().Add(M);

  Destroy(A);
  EXPECT_EQ(SourcesOf(M), std::vector<TKXBasicPin*>{B});
  EXPECT_FALSE(M->IsConnectedTo(A));
  // If M still held a record of A, this call would run into a freed pin.
  M->Notify(Op(1).Get());
  EXPECT_EQ(B->BackValues(), std::vector<int>{1});
  M->Clear();
  B->Send(2);
  EXPECT_EQ(M->Values(), std::vector<int>{2});

  // The output's dependence lists are dropped without telling the input: it must forget it.
  Destroy(Out);
  EXPECT_TRUE(M->FunctionDependants().empty());
  EXPECT_TRUE(M->DataTypeDependants().empty());

  Destroy(M);
  EXPECT_EQ(B->GetSinkCount(), 0);
  // B has no sink left, so this must do nothing; a kept pointer to M would be used after M was
  // freed.
  B->Send(3);
}

TEST_F(MultiSinkTest, MultiSinkBehindAConverter) {
  // The converter must be registered before Connect, which looks for it when the Alpha source and
  // the Gamma sink share no type.
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  TIntSource* S = Source();
  TIntSource* Direct = Source({KGamma});
  TGammaMultiSink* M = Make<TGammaMultiSink>();
  ASSERT_TRUE(M->Connect(S));
  ASSERT_EQ(S->GetConverterCount(), 1);
  TKXFormatConverter* C = S->GetConverter(0)->GetInstance();
  // The converter's output pin feeds the multi-sink as a source of its own.
  EXPECT_EQ(SourcesOf(M), (std::vector<TKXBasicPin*>{S, C->OutputPin()}));
  ASSERT_TRUE(Direct->Connect(M));
  M->Clear();
  S->Send(2);
  Direct->Send(3);
  // The converter multiplies by ten, so 2 from S arrives as 20, while 3 from Direct already is
  // Gamma and arrives unchanged.
  EXPECT_EQ(M->Values(), (std::vector<int>{20, 3}));

  // A sink fed through the same converter keeps it; the multi-sink lets go of it entirely.
  TGammaIntSink* G = Make<TGammaIntSink>();
  ASSERT_TRUE(G->Connect(S));
  // Still 1: G joins the converter that S already has instead of getting a second one.
  EXPECT_EQ(TAlphaToGamma::Alive, 1);
  // Naming S removes two records, S itself and the converter's output pin. If the second one
  // stayed, the 4 sent below would still reach M as 40.
  M->DisconnectFrom(S);
  EXPECT_EQ(SourcesOf(M), std::vector<TKXBasicPin*>{Direct});
  EXPECT_EQ(TAlphaToGamma::Alive, 1);
  M->Clear();
  G->Values.clear();
  S->Send(4);
  EXPECT_EQ(G->Values, std::vector<int>{40});
  EXPECT_TRUE(M->Values().empty());
  // G was the last user of the converter, so it is destroyed here.
  G->Disconnect();
  EXPECT_EQ(TAlphaToGamma::Alive, 0);

  // Destroying the multi-sink releases a converter that only fed it.
  ASSERT_TRUE(S->Connect(M));
  EXPECT_EQ(TAlphaToGamma::Alive, 1);
  Destroy(M);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
  EXPECT_EQ(S->GetSinkCount() + Direct->GetSinkCount(), 0);
}

TEST_F(MultiSinkTest, SourcesDeliverWhileTheMultiSinkSendsUpstream) {
  TIntMultiSink* M = Make<TIntMultiSink>();
  M->SendsUpstream({KAlpha});
  TEchoSource* A = Echo();
  TEchoSource* B = Echo();
  ASSERT_TRUE(M->Connect(A));
  ASSERT_TRUE(M->Connect(B));
  // Drops the one new-link delivery of each source; otherwise the counts below would be one too
  // high.
  M->Clear();
  constexpr int N = 200;
  // The bases 0 and 1000 keep the ranges apart, 0 to 199 and 1000 to 1199, so the origin of a
  // value can be read from the value itself.
  auto Sender = [](TIntSource* S, int Base) {
    for (int I = 0; I < N; ++I)
      S->Send(Base + I);
  };
  std::thread TA(Sender, A, 0);
  std::thread TB(Sender, B, 1000);
  // Runs on the test's own thread while both senders deliver, so that the two directions overlap
  // on the same links.
  for (int I = 0; I < N; ++I)
    M->Notify(Op(I).Get());
  // Both joins come before any ASSERT: a failing one returns from the test, and destroying a
  // std::thread that is still joinable ends the program.
  TA.join();
  TB.join();

  // Every value arrives once, in the order its source sent it.
  std::vector<int> FromA, FromB;
  for (int V : M->Values())
    (V < 1000 ? FromA : FromB).push_back(V);
  ASSERT_EQ(FromA.size(), size_t(N));
  ASSERT_EQ(FromB.size(), size_t(N));
  for (int I = 0; I < N; ++I) {
    EXPECT_EQ(FromA[size_t(I)], I);
    EXPECT_EQ(FromB[size_t(I)], 1000 + I);
  }
  // Each of the N upstream calls serves both sources, so each of them must have N values, not a
  // share of them.
  EXPECT_EQ(A->BackValues().size(), size_t(N));
  EXPECT_EQ(B->BackValues().size(), size_t(N));
}

} // namespace
} // namespace kxtest
