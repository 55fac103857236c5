// Two threads that take the locks of the same pins in crossed orders: a source and its receiver
// each driving the connection, a pin freed while a converter is made or released under a source's
// lock, a sink sending back while its source goes, and records read while another thread changes
// them. Each case ran into a deadlock, a use after free or a data race before; the thread
// sanitizer build runs them too. Loops are bounded; a thread that does not end fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "StreamPinFixture.h"
#include "TestPins.h"
#include "ThreadSupport.h"

namespace kxtest {
namespace {

class CrossedLocksTest : public TStreamPinFixture {
protected:
  TIntSource* Source() { return Make<TIntSource>(std::vector<rtl::TGUID>{KAlpha}); }
};

// Both ends of one connection ask for it again, each from its own side.
TEST_F(CrossedLocksTest, SinkAndSourceReconnectEachOtherAtOnce) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  ASSERT_TRUE(K->Connect(S));
  constexpr int KRounds = 3000;
  {
    TTestThread FromSink([K, S] {
      for (int I = 0; I < KRounds; ++I)
        K->ConnectAfter(S, nullptr);
    });
    TTestThread FromSource([K, S] {
      for (int I = 0; I < KRounds; ++I)
        S->ConnectAfter(K, nullptr);
    });
  }
  EXPECT_EQ(K->GetSourcePin(), S);
  EXPECT_EQ(S->GetSinkCount(), 1);
}

// The same connection made and ended from either side in turn.
TEST_F(CrossedLocksTest, ConnectAndDisconnectFromBothSides) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  constexpr int KRounds = 600;
  {
    TTestThread FromSink([K, S] {
      for (int I = 0; I < KRounds; ++I) {
        K->Connect(S);
        K->Disconnect();
      }
    });
    TTestThread FromSource([K, S] {
      for (int I = 0; I < KRounds; ++I) {
        S->Connect(K);
        S->DisconnectFrom(K);
      }
    });
  }
  // Whatever the interleaving, both sides agree.
  EXPECT_EQ(K->GetSourcePin() == S, S->IsConnectedTo(K));
}

// A converter whose construction and release wait at gates, so that another thread can be made
// to free a pin exactly while the converter is made or released.
class TGatedConverter : public TAlphaToGamma {
  RTL_CLASS(TGatedConverter, TAlphaToGamma)
public:
  explicit TGatedConverter(rtl::TComponent* AOwner = nullptr) : TAlphaToGamma(Enter(AOwner)) {}
  void BeforeDestruction() override {
    if (OnRelease) {
      OnRelease->Entered->Open();
      OnRelease->Proceed->Wait();
      OnRelease = nullptr;
    }
    TAlphaToGamma::BeforeDestruction();
  }
  struct TGates {
    TGatePtr Entered = NewGate();
    TGatePtr Proceed = NewGate();
  };
  static inline std::shared_ptr<TGates> OnCreate;
  std::shared_ptr<TGates> OnRelease;

private:
  // Runs before the base constructor makes the converter's pins.
  static rtl::TComponent* Enter(rtl::TComponent* AOwner) {
    if (auto Gates = std::exchange(OnCreate, nullptr)) {
      Gates->Entered->Open();
      Gates->Proceed->Wait();
    }
    return AOwner;
  }
};

// A pin that opens a gate when it is told that a given pin is gone.
class TDeletionProbe : public TTestPin {
  RTL_CLASS(TDeletionProbe, TTestPin)
public:
  using TTestPin::TTestPin;
  void PinDeletedNotify(TKXBasicPin* APin) override {
    if (APin == Watched && Told)
      Told->Open();
  }
  TKXBasicPin* Watched = nullptr;
  TGatePtr Told;
};

RTL_IMPLEMENT_CLASS(TGatedConverter)
RTL_IMPLEMENT_CLASS(TDeletionProbe)

class ConverterAgainstFreeingTest : public CrossedLocksTest {
protected:
  void SetUp() override {
    CrossedLocksTest::SetUp();
    KXRegisterTypeConverter(KAlpha, KGamma, TGatedConverter::StaticClass());
    // Made first, freed by the second thread: recorded by some pin beyond a connection, so
    // every pin made after it is told, the last made first, and the probe (made after the
    // source) just before the source.
    Unrelated = rtl::Create<TTestPin>(nullptr);
    Unrelated->MarkReferenced();
    G = Make<TGammaIntSink>();
    S = Source();
    Probe = Make<TDeletionProbe>();
    Probe->Watched = Unrelated;
    Probe->Told = NewGate();
  }
  // Frees the unrelated pin once AEntered is open; the probe's gate opens while the other pins
  // are told.
  TTestThread FreeUnrelatedAfter(TGatePtr AEntered) {
    return TTestThread([this, AEntered] {
      if (AEntered->Wait())
        Unrelated->Free();
    });
  }
  TTestPin* Unrelated = nullptr;
  TGammaIntSink* G = nullptr;
  TIntSource* S = nullptr;
  TDeletionProbe* Probe = nullptr;
};

TEST_F(ConverterAgainstFreeingTest, ConverterMadeUnderTheSourceLockWhileAPinIsFreed) {
  auto Gates = std::make_shared<TGatedConverter::TGates>();
  TGatedConverter::OnCreate = Gates;
  {
    // The connecting thread holds the source's lock while the converter is made; the other
    // thread frees a pin and tells every pin, the source among them.
    TTestThread Freeing = FreeUnrelatedAfter(Gates->Entered);
    TTestThread Connecting([this, Gates] {
      std::thread Release([this, Gates] {
        Probe->Told->Wait();
        Gates->Proceed->Open();
      });
      EXPECT_TRUE(G->Connect(S));
      Release.join();
    });
  }
  EXPECT_EQ(S->GetConverterCount(), 1);
  EXPECT_EQ(G->GetSourcePin(), S);
}

TEST_F(ConverterAgainstFreeingTest, ConverterReleasedWhileAPinIsFreed) {
  ASSERT_TRUE(G->Connect(S));
  ASSERT_EQ(S->GetConverterCount(), 1);
  auto Gates = std::make_shared<TGatedConverter::TGates>();
  static_cast<TGatedConverter*>(S->GetConverter(0)->GetInstance())->OnRelease = Gates;
  {
    TTestThread Freeing = FreeUnrelatedAfter(Gates->Entered);
    TTestThread Disconnecting([this, Gates] {
      std::thread Release([this, Gates] {
        Probe->Told->Wait();
        Gates->Proceed->Open();
      });
      G->Disconnect();
      Release.join();
    });
  }
  EXPECT_EQ(S->GetConverterCount(), 0);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
}

// A receiver fed through a converter comes and goes while another thread sends: the sender may
// drop the converter's last reference, the connecting thread makes converters under the source's
// lock, and a third frees pins.
TEST_F(CrossedLocksTest, ConverterFedReceiverComesAndGoesWhileSending) {
  KXRegisterTypeConverter(KAlpha, KGamma, TAlphaToGamma::StaticClass());
  TIntSource* S = Source();
  TGammaIntSink* G = Make<TGammaIntSink>();
  std::atomic<bool> Done{false};
  {
    TTestThread Churn([G, S, &Done] {
      for (int I = 0; I < 300; ++I) {
        G->Connect(S);
        G->Disconnect();
      }
      Done = true;
    });
    TTestThread Sender([S, &Done] {
      for (int I = 0; !Done; ++I)
        S->Send(I);
    });
    TTestThread Freeing([&Done] {
      while (!Done)
        rtl::Create<TTestPin>(nullptr)->Free();
    });
  }
  EXPECT_EQ(S->GetConverterCount(), 0);
  EXPECT_EQ(TAlphaToGamma::Alive, 0);
}

// A source that also takes Alpha data its receivers send back.
class TBackSource : public TIntSource, public IAlphaData {
  RTL_CLASS(TBackSource, TIntSource)
public:
  using TIntSource::TIntSource;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation*, TKXNotifyState) override {
    ++Back;
    return {};
  }
  std::atomic<int> Back{0};
  static void RegisterMembers(rtl::TClassBuilder<TBackSource>& C) { C.Interface<IAlphaData>(); }
};
RTL_IMPLEMENT_CLASS(TBackSource)

// A sink sends back to its source while another thread frees the source and connects a new one.
TEST_F(CrossedLocksTest, SendingBackWhileTheSourceIsFreed) {
  TIntSink* K = Make<TIntSink>();
  TDataRelay Relay; // the sink sends Alpha data back through it
  K->AddType(KAlpha, TKXSubmit::Bind<&TDataRelay::Submit>(&Relay));
  std::atomic<bool> Done{false};
  {
    TTestThread Back([K, &Done] {
      while (!Done)
        K->Notify(KXNewOperation<TIntOperation>(1).Get());
    });
    TTestThread Sources([K, &Done] {
      for (int I = 0; I < 400; ++I) {
        auto* S = rtl::Create<TBackSource>(nullptr, std::vector<rtl::TGUID>{KAlpha});
        EXPECT_TRUE(K->Connect(S));
        S->Free();
      }
      Done = true;
    });
  }
  EXPECT_EQ(K->GetSourcePin(), nullptr);
}

// A multi-sink that takes Alpha data and drops it.
class TAlphaMultiSink : public TKXMultiSinkPin, public IAlphaData {
  RTL_CLASS(TAlphaMultiSink, TKXMultiSinkPin)
public:
  using TKXMultiSinkPin::TKXMultiSinkPin;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation*, TKXNotifyState) override {
    return {};
  }
  static void RegisterMembers(rtl::TClassBuilder<TAlphaMultiSink>& C) { C.Interface<IAlphaData>(); }
};
RTL_IMPLEMENT_CLASS(TAlphaMultiSink)

// A receiver is freed (disconnecting from its source, the source's lock first) while another
// thread has the source disconnect every receiver (the source's lock, then each receiver's) and a
// third sends.
TEST_F(CrossedLocksTest, ReceiverFreedWhileItsSourceDisconnectsIt) {
  using TMakeReceiver = TKXBasicSinkPin* (*)();
  const std::pair<const char*, TMakeReceiver> Kinds[] = {
      {"sink", [] { return static_cast<TKXBasicSinkPin*>(rtl::Create<TIntSink>(nullptr)); }},
      {"multi-sink",
       [] { return static_cast<TKXBasicSinkPin*>(rtl::Create<TAlphaMultiSink>(nullptr)); }},
  };
  for (const auto& [Name, MakeReceiver] : Kinds) {
    SCOPED_TRACE(Name);
    TIntSource* S = Source();
    std::atomic<bool> Done{false};
    {
      TTestThread Receivers([S, MakeReceiver = MakeReceiver, &Done] {
        for (int I = 0; I < 400; ++I) {
          TKXBasicSinkPin* R = MakeReceiver();
          R->Connect(S);
          R->Free();
        }
        Done = true;
      });
      TTestThread Disconnecting([S, &Done] {
        while (!Done)
          S->Disconnect();
      });
      TTestThread Sending([S, &Done] {
        for (int I = 0; !Done; ++I)
          S->Send(I);
      });
    }
    EXPECT_EQ(S->GetSinkCount(), 0);
  }
}

// A sink that stops the thread calling it at one of the calls a source's disconnection makes
// into it: before its fields are cleared (BeforeDisconnect) or after (CheckRemove). The state is
// shared with the sink that another thread frees, and notes whether that one was freed while
// the source was still to call it.
class TPausingSink : public TIntSink {
  RTL_CLASS(TPausingSink, TIntSink)
public:
  using TIntSink::TIntSink;
  enum TAt { atNone, atBeforeDisconnect, atCheckRemove };
  struct TState {
    TGatePtr Entered = NewGate();
    TGatePtr Freed = NewGate();
    std::atomic<bool> Destroyed{false};
    std::atomic<bool> FreedWhileCalled{false};
  };
  ~TPausingSink() override {
    if (IsTheFreedOne)
      State->Destroyed = true;
  }
  void BeforeDisconnect() override {
    Pause(atBeforeDisconnect);
    TIntSink::BeforeDisconnect();
  }
  void CheckRemove() override {
    Pause(atCheckRemove);
    TIntSink::CheckRemove();
  }
  std::shared_ptr<TState> State = std::make_shared<TState>();
  TAt PauseAt = atNone;
  bool IsTheFreedOne = false;

private:
  void Pause(TAt AAt) {
    if (PauseAt != AAt || Paused.exchange(true))
      return;
    auto Kept = State; // this pin may be gone after the wait, if the fault is back
    Kept->Entered->Open();
    // The freeing thread either waits for the source (time runs out here) or frees the pin.
    Kept->Freed->Wait(300ms);
    Kept->FreedWhileCalled = Kept->Destroyed.load();
  }
  std::atomic<bool> Paused{false};
};
RTL_IMPLEMENT_CLASS(TPausingSink)

// A receiver is freed while the source that disconnects all its receivers is still to call it:
// after the source cleared its fields (its freeing then no longer needs the source's lock), and
// while the source itself is freed (the receiver cannot reach the source, which has yet to come
// to it).
TEST_F(CrossedLocksTest, ReceiverFreedWhileTheSourceStillCallsIt) {
  struct TCase {
    const char* Name;
    bool FreeSource;
  };
  for (const TCase& C : {TCase{"source disconnects, fields cleared", false},
                         TCase{"source freed, receiver not reached yet", true}}) {
    SCOPED_TRACE(C.Name);
    TIntSource* S = rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{KAlpha});
    auto* R = rtl::Create<TPausingSink>(nullptr);
    ASSERT_TRUE(R->Connect(S));
    auto State = R->State;
    // Disconnected before R (the last record first), the freed source pauses at it.
    TPausingSink* Pauser = R;
    if (C.FreeSource) {
      Pauser = rtl::Create<TPausingSink>(nullptr);
      Pauser->State = State;
      ASSERT_TRUE(Pauser->Connect(S));
    }
    R->IsTheFreedOne = true;
    Pauser->PauseAt = C.FreeSource ? TPausingSink::atBeforeDisconnect : TPausingSink::atCheckRemove;
    {
      TTestThread Disconnecting([S, FreeSource = C.FreeSource] {
        if (FreeSource)
          S->Free();
        else
          S->Disconnect();
      });
      TTestThread Freeing([R, State] {
        if (!State->Entered->Wait())
          return;
        R->Free();
        State->Freed->Open();
      });
    }
    EXPECT_TRUE(State->Entered->IsOpen());
    EXPECT_TRUE(State->Destroyed.load());
    EXPECT_FALSE(State->FreedWhileCalled.load())
        << "the receiver was freed before the source was done with it";
    if (C.FreeSource) {
      EXPECT_EQ(Pauser->GetSourcePin(), nullptr);
      Pauser->Free();
    } else {
      EXPECT_EQ(S->GetSinkCount(), 0);
      S->Free();
    }
  }
}

// A sink that frees itself from inside its delivery once a disconnection of its source, on
// another thread, has come to it (BeforeDisconnect, called under the source's lock).
class TSelfFreeingSink : public TIntSink {
  RTL_CLASS(TSelfFreeingSink, TIntSink)
public:
  using TIntSink::TIntSink;
  struct TState {
    TGatePtr InDelivery = NewGate();
    TGatePtr SourceCame = NewGate();
    std::atomic<bool> Came{false};
    std::atomic<bool> Freed{false};
  };
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation*, TKXNotifyState) override {
    if (!Armed.exchange(false))
      return {};       // the value a connection brings
    auto Kept = State; // nothing of this pin is touched once it is freed
    Kept->InDelivery->Open();
    if (Kept->SourceCame->Wait()) {
      Free();
      Kept->Freed = true;
    }
    return {};
  }
  void BeforeDisconnect() override {
    if (!State->Came.exchange(true))
      State->SourceCame->Open();
    TIntSink::BeforeDisconnect();
  }
  std::shared_ptr<TState> State = std::make_shared<TState>();
  std::atomic<bool> Armed{false};
};
RTL_IMPLEMENT_CLASS(TSelfFreeingSink)

// A receiver is freed from inside its own delivery while another thread has its source disconnect
// every receiver: the source, under its lock, calls into the receiver, whose delivery is a
// guarded call; the freeing waits for the source's lock. The guard the freeing thread holds is
// not waited for.
TEST_F(CrossedLocksTest, ReceiverFreedInItsDeliveryWhileItsSourceDisconnects) {
  TIntSource* S = Source();
  auto* R = rtl::Create<TSelfFreeingSink>(nullptr);
  ASSERT_TRUE(R->Connect(S));
  R->Armed = true;
  auto State = R->State;
  bool Ended;
  {
    TTestThread Sending([S] { S->Send(1); });
    TTestThread Disconnecting([S, State] {
      if (State->InDelivery->Wait())
        S->Disconnect();
    });
    Ended = Sending.Join() && Disconnecting.Join();
  }
  if (!Ended) {
    Forget(S); // still in use by the threads left behind
    FAIL() << "the freeing and the source's disconnection waited for each other";
  }
  EXPECT_TRUE(State->Freed.load());
  EXPECT_EQ(S->GetSinkCount(), 0);
}

// Pauses a thread once, when it has just let go of a read hold on a given lock (the sink's own
// lock, in a sink sending back to its source: the source was read under it and is called after
// it), so that another thread can try to free the source in that window.
class TReleasePause : public rtl::TInterfacedObject, public IKXDBGNotify {
  RTL_CLASS(TReleasePause, rtl::TInterfacedObject)
public:
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  void Notify(TKXLock* ALock, const void*, TKXDBOperation AOperation, Cardinal AThreadId) override {
    if (ALock != Lock || AOperation != kxdbReadDestroy || AThreadId != Thread ||
        Paused.exchange(true))
      return;
    // Gone from the list before waiting, so the other thread's locks report to nobody.
    KXUnregisterDebugNotifier(rtl::TIntf<IKXDBGNotify>(this));
    Window->Open();
    // The other thread either frees the source now or, if this thread guards it, waits for it.
    Freed->Wait(std::chrono::milliseconds(300));
  }
  static void RegisterMembers(rtl::TClassBuilder<TReleasePause>& C) { C.Interface<IKXDBGNotify>(); }
  TKXLock* Lock = nullptr;
  std::atomic<Cardinal> Thread{0};
  std::atomic<bool> Paused{false};
  TGatePtr Window = NewGate();
  TGatePtr Freed = NewGate();
};
RTL_IMPLEMENT_CLASS(TReleasePause)

TEST_F(CrossedLocksTest, SourceFreedWhileTheSinkSendsBack) {
  auto* K = Make<TIntSink>();
  TDataRelay Relay; // the sink sends Alpha data back through it
  K->AddType(KAlpha, TKXSubmit::Bind<&TDataRelay::Submit>(&Relay));
  auto* S = rtl::Create<TBackSource>(nullptr, std::vector<rtl::TGUID>{KAlpha});
  ASSERT_TRUE(K->Connect(S));
  K->Notify(KXNewOperation<TIntOperation>(1).Get());
  ASSERT_EQ(S->Back, 1); // the way back works
  auto Pause = rtl::MakeIntf<TReleasePause, IKXDBGNotify>();
  auto* P = static_cast<TReleasePause*>(Pause.Get());
  P->Lock = K->IntLock();
  KXRegisterDebugNotifier(Pause);
  {
    TTestThread Sending([K, P] {
      P->Thread = rtl::GetCurrentThreadId();
      K->Notify(KXNewOperation<TIntOperation>(1).Get());
    });
    TTestThread Freeing([S, P] {
      if (!P->Window->Wait())
        return;
      S->Free();
      P->Freed->Open();
    });
  }
  KXUnregisterDebugNotifier(Pause);
  EXPECT_TRUE(P->Paused.load());
  EXPECT_EQ(K->GetSourcePin(), nullptr);
}

// A disconnection looks up the records of its receiver while another thread changes the records
// of another receiver of the same source.
TEST_F(CrossedLocksTest, DisconnectingWhileOtherRecordsChange) {
  TIntSource* S = Source();
  TIntSink* Mine = Make<TIntSink>();
  TIntSink* Other = Make<TIntSink>();
  std::atomic<bool> Done{false};
  {
    TTestThread Disconnecting([S, Mine, &Done] {
      while (!Done) {
        Mine->Connect(S);
        S->DisconnectFrom(Mine);
      }
    });
    TTestThread Changing([S, Other, &Done] {
      for (int I = 0; I < 500; ++I) {
        Other->Connect(S);
        Other->Disconnect();
      }
      Done = true;
    });
  }
  EXPECT_EQ(S->GetSinkCount(), 0);
  EXPECT_EQ(Mine->GetSourcePin(), nullptr);
}

// A receiver disconnecting while another thread keeps it alive and reads its source under the
// source's lock, as a form writer does: the receiver waits for that guard before it takes the
// source's lock, not while holding it.
TEST_F(CrossedLocksTest, DisconnectingWhileAWriterKeepsTheReceiverAndReadsItsSource) {
  TIntSource* S = Source();
  TIntSink* K = Make<TIntSink>();
  TShakenLocks Shaken;
  RunAlongside(
      200,
      [S, K] {
        K->Connect(S);
        K->Disconnect();
      },
      [S, K] {
        IKXDestroyLockSection Alive = K->DestroyLockIntf()->Instance()->KeepAlive();
        S->GetConnectedAfterForPin(K);
      });
  EXPECT_EQ(S->GetSinkCount(), 0);
}

// A receiver whose freeing stops once it has looked at its source (BeforeDisconnectFrom comes
// right after), and tells when it goes on to leave it (OwnerInDesigning is asked first there).
class TLeavingSink : public TIntSink {
  RTL_CLASS(TLeavingSink, TIntSink)
public:
  using TIntSink::TIntSink;
  void BeforeDisconnectFrom(TKXBasicPin* APin) override {
    if (Armed.exchange(false)) {
      Looked->Open();
      Proceed->Wait();
      Leaving = true;
    }
    TIntSink::BeforeDisconnectFrom(APin);
  }
  bool OwnerInDesigning(bool ACheckForDispatchers) override {
    if (Leaving.exchange(false))
      Left->Open();
    return TIntSink::OwnerInDesigning(ACheckForDispatchers);
  }
  std::atomic<bool> Armed{true};
  std::atomic<bool> Leaving{false};
  TGatePtr Looked = NewGate();
  TGatePtr Proceed = NewGate();
  TGatePtr Left = NewGate();
};
RTL_IMPLEMENT_CLASS(TLeavingSink)

// While the thread freeing the source takes its lock back, it first waits for this gate.
std::atomic<Cardinal> GRetakingThread{0};
TGatePtr GRetakeAfter;
void HoldBackTheRetake(TKXDBOperation AOperation) {
  if (AOperation == kxdbBeginUnlockDestroy && rtl::GetCurrentThreadId() == GRetakingThread)
    GRetakeAfter->Wait(10s);
}

// A receiver and its source freed at once: the receiver has looked at its source before the
// source's freeing began, and takes the source's lock while that freeing waits for a guard with
// the lock let go. The source's freeing then needs its lock back to let go of the receiver,
// while the receiver's freeing waits for it to do so: the receiver must not hold that lock.
TEST_F(CrossedLocksTest, ReceiverAndItsSourceFreedAtOnce) {
  TIntSource* S = Source();
  auto* K = Make<TLeavingSink>();
  ASSERT_TRUE(K->Connect(S));
  Forget(S);
  Forget(K);
  TKXDestroyLock* SourceGuards = S->DestroyLockIntf()->Instance();
  const rtl::TIntf<IKXLock> SourceLock(static_cast<IKXLock*>(S->IntLock()));
  TGatePtr Proceed = K->Proceed, Left = K->Left;
  GRetakeAfter = Left;
  TShakenLocks Hooked(&HoldBackTheRetake);
  {
    // The guard the source's freeing waits for, and the receiver's too.
    IKXDestroyLockSection Guard = SourceGuards->Lock();
    ASSERT_TRUE(Guard);
    TTestThread FreeingReceiver([K] { K->Free(); });
    ASSERT_TRUE(K->Looked->Wait());
    auto SourceFreeing = NewGate();
    TTestThread FreeingSource([S, SourceFreeing] {
      GRetakingThread = rtl::GetCurrentThreadId();
      SourceFreeing->Open();
      S->Free();
    });
    ASSERT_TRUE(SourceFreeing->Wait());
    // Announced (no keep-alive for other threads) and waiting with the lock let go.
    bool Waiting = false;
    for (auto Until = std::chrono::steady_clock::now() + KDeadline;
         !Waiting && std::chrono::steady_clock::now() < Until;) {
      std::this_thread::yield();
      std::thread([&] {
        Waiting = !SourceGuards->KeepAliveReferenced() &&
                  SourceLock->Instance()->Counters().OwningThread == 0;
      }).join();
    }
    ASSERT_TRUE(Waiting);
    Proceed->Open();
    Guard.Release();
  }
  GRetakingThread = 0;
}

// A source letting go of a placeholder it alone kept, which frees it, while another thread
// holds the placeholder and waits for the source's lock (a chain walk does): the placeholder is
// freed with the source's lock let go.
TEST_F(CrossedLocksTest, APlaceholderFreedByItsSourceWhileAnotherThreadHoldsIt) {
  TIntSource* S = Source();
  const Integer Before = GKXUnloadedPins->Count();
  TShakenLocks Shaken;
  for (int Round = 0; Round < 200; ++Round) {
    TKXBasicPin* Ghost =
        GKXPins->GetByNameCreate(nullptr, ptSink, "Form1.Ghost.In", "Form1.Ghost.In", "Form1.S");
    ASSERT_TRUE(S->IntConnectAfter(Ghost, nullptr));
    rtl::TIntf<IKXDestroyLock> GhostLock(Ghost->DestroyLockIntf());
    auto Start = NewGate();
    {
      TTestThread LettingGo([Start, S] {
        Start->Wait();
        S->Disconnect();
      });
      TTestThread Holding([Start, S, GhostLock] {
        Start->Wait();
        if (IKXDestroyLockSection Hold = GhostLock->Instance()->PeerHold())
          S->GetSinkCount();
      });
      Start->Open();
    }
    ASSERT_EQ(GKXUnloadedPins->Count(), Before) << "round " << Round;
  }
}

// Two receivers of one source connecting and disconnecting at once: each keeps the source from
// being freed while it leaves, and neither may wait for the other's hold.
TEST_F(CrossedLocksTest, TwoReceiversLeaveOneSourceAtOnce) {
  TIntSource* S = Source();
  constexpr int KRounds = 3000;
  auto Toggle = [S](TIntSink* ASink) {
    return [S, ASink] {
      for (int I = 0; I < KRounds; ++I) {
        ASink->Connect(S);
        ASink->Disconnect();
      }
    };
  };
  {
    TTestThread First(Toggle(Make<TIntSink>()));
    TTestThread Second(Toggle(Make<TIntSink>()));
  }
  EXPECT_EQ(S->GetSinkCount(), 0);
}

// An input whose type its component's output follows. The first time the output asks it which
// types reach it, it stops at a gate; Reached tells that a re-agreement of the chain got to it.
class TGatedInput : public TIntSink {
  RTL_CLASS(TGatedInput, TIntSink)
public:
  using TIntSink::TIntSink;
  void DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                 TKXPin* AForPin) override {
    if (AForPin == Output && Armed.exchange(false)) {
      Entered->Open();
      Proceed->Wait();
    }
    TIntSink::DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
  }
  void ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) override {
    Reached = true;
    TIntSink::ForthChainReconnect(ADownIID, AUpIID);
  }
  TKXPin* Output = nullptr;
  std::atomic<bool> Armed{false};
  std::atomic<bool> Reached{false};
  TGatePtr Entered = NewGate();
  TGatePtr Proceed = NewGate();
};

RTL_IMPLEMENT_CLASS(TGatedInput)

// Chains whose outputs' types follow inputs: S -> In, Out following In; and a second branch
// from S, In2, Out2 following In2.
class ChainLocksTest : public CrossedLocksTest {
protected:
  void SetUp() override {
    CrossedLocksTest::SetUp();
    S = Source();
    In = Make<TGatedInput>();
    Out = Follower(In);
    In2 = Make<TGatedInput>();
    Out2 = Follower(In2);
  }
  TIntSource* Follower(TGatedInput* AInput) {
    auto* Output = Make<TIntSource>(std::vector<rtl::TGUID>{KAlpha});
    Output->DataTypeSources().Add(AInput);
    AInput->Output = Output;
    return Output;
  }
  TIntSource* S = nullptr;
  TGatedInput* In = nullptr;
  TIntSource* Out = nullptr;
  TGatedInput* In2 = nullptr;
  TIntSource* Out2 = nullptr;
};

// A receiver connecting to the output walks back to the input's source to agree its type; a
// receiver connecting to that source meanwhile re-agrees the chain from the source down to the
// output. Each walk holds no pin's lock while it goes on, so the second connection ends while
// the first is stopped half-way.
TEST_F(ChainLocksTest, ConnectingAtBothEndsOfAChain) {
  ASSERT_TRUE(In->Connect(S));
  TIntSink* FromOut = Make<TIntSink>();
  TIntSink* FromSource = Make<TIntSink>();
  In->Armed = true;
  TTestThread AtOutput([FromOut, Out = Out] { EXPECT_TRUE(FromOut->Connect(Out)); });
  ASSERT_TRUE(In->Entered->Wait());
  In->Reached = false;
  {
    TTestThread AtSource([FromSource, S = S] { EXPECT_TRUE(FromSource->Connect(S)); });
    EXPECT_TRUE(AtSource.Join());
  }
  EXPECT_TRUE(In->Reached);
  In->Proceed->Open();
  EXPECT_TRUE(AtOutput.Join());
  EXPECT_EQ(Out->GetConnectionID(FromOut), KAlpha);
  EXPECT_EQ(S->GetConnectionID(FromSource), KAlpha);
  EXPECT_EQ(S->GetConnectionID(In), KAlpha);
}

// Two branches of one chain: a receiver connecting to one output walks back to the head and forth
// through the other branch, and a receiver connecting to the other output does the same the other
// way round. Neither waits for the other.
TEST_F(ChainLocksTest, ConnectingInTwoBranchesOfAChain) {
  ASSERT_TRUE(In->Connect(S));
  ASSERT_TRUE(In2->Connect(S));
  TIntSink* FromOut = Make<TIntSink>();
  TIntSink* FromOut2 = Make<TIntSink>();
  In->Armed = true;
  TTestThread AtOut([FromOut, Out = Out] { EXPECT_TRUE(FromOut->Connect(Out)); });
  ASSERT_TRUE(In->Entered->Wait());
  {
    TTestThread AtOut2([FromOut2, Out2 = Out2] { EXPECT_TRUE(FromOut2->Connect(Out2)); });
    EXPECT_TRUE(AtOut2.Join());
  }
  In->Proceed->Open();
  EXPECT_TRUE(AtOut.Join());
  EXPECT_EQ(Out->GetConnectionID(FromOut), KAlpha);
  EXPECT_EQ(Out2->GetConnectionID(FromOut2), KAlpha);
}

// Every end of the chain connected and disconnected over and over from its own thread; the
// types agreed at the end are those of a chain connected by one thread.
TEST_F(ChainLocksTest, ConnectAndDisconnectAllOverAChain) {
  TIntSink* K = Make<TIntSink>();
  TIntSink* K2 = Make<TIntSink>();
  constexpr int KRounds = 2000;
  auto Toggle = [](TIntSink* ASink, TIntSource* ASource) {
    return [ASink, ASource] {
      for (int I = 0; I < KRounds; ++I) {
        ASink->Connect(ASource);
        ASink->Disconnect();
      }
    };
  };
  {
    TTestThread AtOut(Toggle(K, Out));
    TTestThread AtSource(Toggle(In, S));
    TTestThread AtOut2(Toggle(K2, Out2));
    TTestThread AtSource2(Toggle(In2, S));
  }
  EXPECT_EQ(Out->GetSinkCount(), 0);
  EXPECT_EQ(Out2->GetSinkCount(), 0);
  EXPECT_EQ(S->GetSinkCount(), 0);
  for (auto [Sink, Source] : {std::pair{K, Out},
                              {K2, Out2},
                              {static_cast<TIntSink*>(In), S},
                              {static_cast<TIntSink*>(In2), S}}) {
    ASSERT_TRUE(Sink->Connect(Source));
    EXPECT_EQ(Source->GetConnectionID(Sink), KAlpha);
  }
}

} // namespace
} // namespace kxtest
