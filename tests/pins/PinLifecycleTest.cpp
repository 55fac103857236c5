// Construction and destruction of pins: the registry, observers, and pins forgetting each other.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestPins.h"
#include "TestStreams.h"
#include "pins/KXPinRegistry.h"

namespace kxtest {
namespace {

// Records every notification as text.
class TRecorder : public rtl::TInterfacedObject, public IKXPinNotifier {
  RTL_CLASS(TRecorder, rtl::TInterfacedObject)
public:
  explicit TRecorder(std::string ATag = "", std::vector<std::string>* AShared = nullptr)
      : FTag(std::move(ATag)), FOut(AShared ? AShared : &Log) {}
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

  void PinAdded(TKXBasicPin* P) override { Add("added", P); }
  void PinRemoved(TKXBasicPin* P, bool AClosing) override {
    Add(AClosing ? "removed(closing)" : "removed", P);
  }
  void PinChanged(TKXBasicPin* P) override {
    Add("changed", P);
    if (ThrowOnChange)
      throw rtl::Exception("observer failure");
  }
  void ObjectsConnected(TKXObject*, TKXObject*) override { Add("connected", nullptr); }
  void ObjectsDisconnected(TKXObject*, TKXObject*) override { Add("disconnected", nullptr); }
  void PinListAdded(TKXPinList*) override { Add("list added", nullptr); }
  void PinListRemoved(TKXPinList*) override { Add("list removed", nullptr); }
  void PinListChanged(TKXPinList*) override { Add("list changed", nullptr); }
  void PinListPinAdded(TKXPinList*, TKXBasicPin*, Integer) override {
    Add("list pin added", nullptr);
  }
  void PinListPinRemoved(TKXPinList*, TKXBasicPin*, Integer) override {
    Add("list pin removed", nullptr);
  }
  void PinListPinsSwapped(TKXPinList*, TKXBasicPin*, Integer I1, TKXBasicPin*,
                          Integer I2) override {
    Add("swapped " + std::to_string(I1) + "," + std::to_string(I2), nullptr);
  }
  void DispatcherAdded(TKXStateDispatcher*) override { Add("link added", nullptr); }
  void DispatcherRemoved(TKXStateDispatcher*, bool) override { Add("link removed", nullptr); }
  void DispatcherChanged(TKXStateDispatcher*) override { Add("link changed", nullptr); }

  static void RegisterMembers(rtl::TClassBuilder<TRecorder>& C) { C.Interface<IKXPinNotifier>(); }

  std::vector<std::string> Log;
  bool ThrowOnChange = false;

private:
  void Add(const std::string& AWhat, TKXBasicPin* APin) {
    std::string E = FTag + AWhat;
    if (APin)
      E += ":" + APin->GetFullName(false);
    FOut->push_back(E);
  }
  std::string FTag;
  std::vector<std::string>* FOut;
};
RTL_IMPLEMENT_CLASS(TRecorder)

class PinLifecycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    Recorder = rtl::MakeIntf<TRecorder, IKXPinNotifier>();
    KXRegisterPinNotifier(Recorder);
  }
  void TearDown() override { KXUnregisterPinNotifier(Recorder); }
  TRecorder& Rec() { return *static_cast<TRecorder*>(Recorder.Get()); }
  rtl::TIntf<IKXPinNotifier> Recorder;
};

TEST_F(PinLifecycleTest, PinsAreRegisteredAndAnnouncedOnceWhole) {
  auto* Form = Named(rtl::Create<TCustomForm>(nullptr), "Form1");
  auto* Edit = Named(rtl::Create<TPinComponent>(Form), "Edit1");
  Rec().Log.clear();
  auto* Pin = rtl::Create<TTestPin>(Edit);
  EXPECT_EQ(Rec().Log, std::vector<std::string>{"added:Edit1."});
  {
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    EXPECT_EQ(GKXPins->Items(GKXPins->Count() - 1), Pin);
  }
  EXPECT_TRUE(PinsNeedRefresh.load());
  EXPECT_TRUE(Pin->GetIsRealPin());

  Rec().Log.clear();
  Pin->Free();
  EXPECT_EQ(Rec().Log, std::vector<std::string>{"removed:Edit1."});
  {
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    EXPECT_EQ(GKXPins->IndexOf(Pin), -1);
  }
  Form->Free();
}

// Pins that keep another pin and forget it when it goes; each adds itself to a log when told.
std::vector<TKXBasicPin*>* GToldLog = nullptr;

class TKeeperPin : public TTestPin {
  RTL_CLASS(TKeeperPin, TTestPin)
public:
  using TTestPin::TTestPin;
  void PinDeletedNotify(TKXBasicPin* APin) override {
    IKXLockSection Lock = WriteLock(); // reports of pins freed on other threads may overlap
    if (GToldLog)
      GToldLog->push_back(this);
    if (Kept == APin)
      Kept = nullptr;
  }
  TKXBasicPin* Kept = nullptr;
};
// Hears through the class it derives from.
class TKeeperHeir : public TKeeperPin {
  RTL_CLASS(TKeeperHeir, TKeeperPin)
public:
  using TKeeperPin::TKeeperPin;
};
// A source pin of its own that keeps a pin beside its receivers.
class TKeepingSource : public TIntSource {
  RTL_CLASS(TKeepingSource, TIntSource)
public:
  explicit TKeepingSource(rtl::TComponent* AOwner) : TIntSource(AOwner, {IAlphaData::IID}) {}
  void PinDeletedNotify(TKXBasicPin* APin) override {
    TIntSource::PinDeletedNotify(APin);
    IKXLockSection Lock = WriteLock();
    if (GToldLog)
      GToldLog->push_back(this);
    if (Kept == APin)
      Kept = nullptr;
  }
  TKXBasicPin* Kept = nullptr;
};
RTL_IMPLEMENT_CLASS(TKeeperPin)
RTL_IMPLEMENT_CLASS(TKeeperHeir)
RTL_IMPLEMENT_CLASS(TKeepingSource)

// A pin that goes is forgotten by every pin whose class declares a PinDeletedNotify of its own
// (or inherits one), the pins made last first, whether or not another pin recorded it. The
// library's own pins forget only pins they recorded, so they hear of no other: closing a form
// stays linear.
TEST_F(PinLifecycleTest, FreedPinIsForgottenByEveryPinThatCanKeepIt) {
  std::vector<TKXBasicPin*> Told;
  GToldLog = &Told;
  for (const bool Recorded : {false, true}) {
    SCOPED_TRACE(Recorded ? "recorded pin" : "pin nobody recorded");
    Told.clear();
    auto* First = rtl::Create<TKeeperPin>(nullptr);
    auto* Plain = rtl::Create<TTestPin>(nullptr);
    auto* Source = rtl::Create<TKeepingSource>(nullptr);
    auto* Heir = rtl::Create<TKeeperHeir>(nullptr);
    auto* Gone = rtl::Create<TTestPin>(nullptr);
    First->Kept = Source->Kept = Heir->Kept = Gone;
    if (Recorded)
      Gone->MarkReferenced();
    Gone->Free();
    EXPECT_EQ(First->Kept, nullptr);
    EXPECT_EQ(Source->Kept, nullptr);
    EXPECT_EQ(Heir->Kept, nullptr);
    EXPECT_EQ(Told, (std::vector<TKXBasicPin*>{Heir, Source, First}));
    for (TKXBasicPin* P : std::vector<TKXBasicPin*>{Heir, Source, Plain, First})
      P->Free();
  }
  GToldLog = nullptr;
  // Which pins hear of every pin that goes.
  auto* Sink = rtl::Create<TIntSink>(nullptr);
  auto* Source = rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID});
  auto* Plain = rtl::Create<TTestPin>(nullptr);
  auto* Keeper = rtl::Create<TKeeperHeir>(nullptr);
  EXPECT_FALSE(Sink->HearsEveryPinDeletion());
  EXPECT_FALSE(Source->HearsEveryPinDeletion());
  EXPECT_FALSE(Plain->HearsEveryPinDeletion());
  EXPECT_TRUE(Keeper->HearsEveryPinDeletion());
  for (TKXBasicPin* P : std::vector<TKXBasicPin*>{Keeper, Plain, Source, Sink})
    P->Free();
}

TEST_F(PinLifecycleTest, NewOwnerIsAnnouncedAsRemovalThenAddition) {
  auto* A = Named(rtl::Create<rtl::TComponent>(nullptr), "A");
  auto* Pin = rtl::Create<TTestPin>(nullptr);
  Pin->SetRootAndName(A, "A.B.Pin");
  Rec().Log.clear();
  Pin->SetOwnerComponent(A);
  Pin->SetOwnerComponent(A); // unchanged: nothing
  EXPECT_EQ(Rec().Log, (std::vector<std::string>{"removed:A.B.Pin", "added:A."}));
  EXPECT_EQ(Pin->ExplicitRoot(), nullptr);
  Pin->Free();
  A->Free();
}

TEST_F(PinLifecycleTest, DesignFormClosingIsReportedWhenADesignedRootGoes) {
  auto* Form = Named(rtl::Create<TCustomForm>(nullptr), "Form1");
  auto* Edit = Named(rtl::Create<TPinComponent>(Form), "Edit1");
  Form->SetDesigning(true);
  EXPECT_TRUE(Edit->OutputPin->OwnerInDesigning(false));
  GIgnoreDesignMode = true;
  EXPECT_FALSE(Edit->OutputPin->OwnerInDesigning(false));
  EXPECT_TRUE(Edit->OutputPin->OwnerInDesigning(true));
  GIgnoreDesignMode = false;
  Rec().Log.clear();
  Form->Free(); // Edit1's pins go while the form is destroying
  // A component being destroyed is not searched for names any more: the path is empty.
  EXPECT_NE(std::find(Rec().Log.begin(), Rec().Log.end(), "removed(closing):Edit1."),
            Rec().Log.end());
}

TEST_F(PinLifecycleTest, ObserversHearInTheirOrderAndTheirErrorsAreSwallowed) {
  std::vector<std::string> Shared;
  auto First = rtl::MakeIntf<TRecorder, IKXPinNotifier>("1:", &Shared);
  auto Second = rtl::MakeIntf<TRecorder, IKXPinNotifier>("2:", &Shared);
  KXUnregisterPinNotifier(Recorder);
  KXRegisterPinNotifier(First);
  KXRegisterPinNotifier(Second);
  KXRegisterPinNotifier(First); // once only
  static_cast<TRecorder*>(Second.Get())->ThrowOnChange = true;

  auto* Pin = rtl::Create<TTestPin>(nullptr);
  Pin->SetRootAndName(nullptr, "P");
  Shared.clear();
  KXNotifyAddPin(Pin);
  KXNotifyChangePin(Pin); // last to first; the second observer's error stops nobody
  KXNotifyRemovePin(Pin, false);
  KXNotifyConnected(Pin, Pin);
  KXNotifyDisconnected(Pin, Pin);
  KXNotifyChangePinList(nullptr);
  KXNotifyPinListPinsSwapped(nullptr, Pin, 1, Pin, 3);
  KXNotifyRemoveDispatcher(nullptr, false);
  EXPECT_EQ(Shared, (std::vector<std::string>{
                        "1:added:P", "2:added:P", "2:changed:P", "1:changed:P", "2:removed:P",
                        "1:removed:P", "1:connected", "2:connected", "2:disconnected",
                        "1:disconnected", "1:list changed", "2:list changed", "1:swapped 1,3",
                        "2:swapped 1,3", "2:link removed", "1:link removed"}));
  EXPECT_TRUE(KXUnregisterPinNotifier(First));
  EXPECT_TRUE(KXUnregisterPinNotifier(Second));
  EXPECT_FALSE(KXUnregisterPinNotifier(Second));
  Shared.clear();
  KXNotifyAddPin(Pin); // nobody listening
  EXPECT_TRUE(Shared.empty());
  Pin->Free();
  KXRegisterPinNotifier(Recorder);
}

// A program may free its pins after the unit is finalised (a global that outlives it, an exit in
// any order): the pins and their converters go without touching the freed registries.
TEST(PinUnitTest, PinsFreedAfterTheUnitIsFinalisedGoQuietly) {
  for (bool SourceFirst : {true, false}) {
    SCOPED_TRACE(SourceFirst ? "source freed first" : "sink freed first");
    KXRegisterStream(IAlphaData::IID, "Alpha");
    KXRegisterStream(IGammaData::IID, "Gamma");
    KXRegisterTypeConverter(IAlphaData::IID, IGammaData::IID, TAlphaToGamma::StaticClass());
    auto* S = rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID});
    auto* Direct = rtl::Create<TIntSink>(nullptr);
    auto* Converted = rtl::Create<TGammaIntSink>(nullptr);
    ASSERT_TRUE(Direct->Connect(S));
    ASSERT_TRUE(Converted->Connect(S));
    ASSERT_EQ(TAlphaToGamma::Alive, 1);

    KXPinsFinalize(); // the test main's initialisation was the only one
    ASSERT_FALSE(GLoaded.load());
    if (SourceFirst) {
      S->Free();
      Direct->Free();
      Converted->Free();
    } else {
      Converted->Free();
      Direct->Free();
      S->Free();
    }
    EXPECT_EQ(TAlphaToGamma::Alive, 0);
    EXPECT_FALSE(GLoaded.load()); // freeing brought nothing back to life
    // The registry is made again on demand: a new pin registers and goes as usual.
    auto* Late = rtl::Create<TTestPin>(nullptr);
    {
      TKXCriticalSectionGuard Guard(*GlobalStorageSection);
      EXPECT_EQ(GKXPins->IndexOf(Late), GKXPins->Count() - 1);
    }
    Late->Free();
    KXPinsInitialize();
  }
}

} // namespace
} // namespace kxtest
