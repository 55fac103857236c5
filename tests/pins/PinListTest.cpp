// Pin lists: members by position and name, the observer reports of changes, and the "Pins"
// property that restores the members' connections whichever is created first.
#include <gtest/gtest.h>

#include "StreamedPins.h"
#include "ThreadSupport.h"
#include "pins/KXPinList.h"
#include "rtl/FormText.h"

namespace kxtest {

// A component publishing a pin list of integer sinks ("Pins"), owning its members. With
// GMembersFirst it makes three members when constructed; otherwise its code adds them later.
class TListBox : public rtl::TComponent {
  RTL_CLASS(TListBox, rtl::TComponent)
public:
  static inline bool GMembersFirst = true;
  explicit TListBox(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
    Pins = rtl::Create<TKXTypedPinList<TIntSink>>(this, true);
    if (GMembersFirst)
      AddMembers(3);
  }
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Pins);
    rtl::TComponent::BeforeDestruction();
  }
  void AddMembers(int N) {
    for (int I = 0; I < N; ++I)
      Pins->Add(rtl::Create<TIntSink>(this));
  }
  TKXTypedPinList<TIntSink>* Pins = nullptr;
  TKXPinList* GetPins() const { return Pins; }
  static void RegisterMembers(rtl::TClassBuilder<TListBox>& C) {
    C.Published("Pins", &TListBox::GetPins);
  }
};
RTL_IMPLEMENT_CLASS(TListBox)

namespace {

struct TReport {
  std::string What;
  TKXBasicPin* Pin1;
  Integer Index1;
  TKXBasicPin* Pin2;
  Integer Index2;
};

// Records the list reports, with what the list held at the time of a swap report.
class TListObserver : public rtl::TInterfacedObject, public IKXPinNotifier {
  RTL_CLASS(TListObserver, rtl::TInterfacedObject)
public:
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  static void RegisterMembers(rtl::TClassBuilder<TListObserver>& C) {
    C.Interface<IKXPinNotifier>();
  }
  std::vector<TReport> Reports;
  TKXBasicPin* AtFirstWhenSwapped = nullptr;
  void PinAdded(TKXBasicPin*) override {}
  void PinRemoved(TKXBasicPin*, bool) override {}
  void PinChanged(TKXBasicPin*) override {}
  void ObjectsConnected(TKXObject*, TKXObject*) override {}
  void ObjectsDisconnected(TKXObject*, TKXObject*) override {}
  void PinListAdded(TKXPinList*) override {}
  void PinListRemoved(TKXPinList*) override {}
  void PinListChanged(TKXPinList*) override {
    Reports.push_back({"changed", nullptr, 0, nullptr, 0});
  }
  void PinListPinAdded(TKXPinList*, TKXBasicPin* P, Integer I) override {
    Reports.push_back({"added", P, I, nullptr, 0});
  }
  void PinListPinRemoved(TKXPinList*, TKXBasicPin* P, Integer I) override {
    Reports.push_back({"removed", P, I, nullptr, 0});
  }
  void PinListPinsSwapped(TKXPinList* L, TKXBasicPin* P1, Integer I1, TKXBasicPin* P2,
                          Integer I2) override {
    AtFirstWhenSwapped = L->PinAt(I1);
    Reports.push_back({"swapped", P1, I1, P2, I2});
  }
  void DispatcherAdded(TKXStateDispatcher*) override {}
  void DispatcherRemoved(TKXStateDispatcher*, bool) override {}
  void DispatcherChanged(TKXStateDispatcher*) override {}
};
RTL_IMPLEMENT_CLASS(TListObserver)

class PinListTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStreamedPins();
    static const bool Registered = [] {
      rtl::RegisterClasses({TListBox::StaticClass()});
      return true;
    }();
    (void)Registered;
    TListBox::GMembersFirst = true;
    PlaceholdersBefore = GKXUnloadedPins->Count();
  }
  void TearDown() override {
    for (auto It = Roots.rbegin(); It != Roots.rend(); ++It)
      (*It)->Free();
    TListBox::GMembersFirst = true;
    EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore) << "a placeholder outlived its peers";
  }
  template <class T>
  T* Make(rtl::TComponent* AOwner, const char* AName) {
    T* C = rtl::Create<T>(AOwner);
    C->SetName(AName);
    return C;
  }
  rtl::TComponent* NewForm() {
    rtl::TComponent* Root = Make<TPinForm>(nullptr, "Form1");
    Roots.push_back(Root);
    return Root;
  }
  rtl::TComponent* Load(const std::string& AText) {
    rtl::TComponent* Root = rtl::ReadComponentFromText(AText);
    Roots.push_back(Root);
    return Root;
  }
  // A form of three source boxes and a list box whose members i are fed by box i; the list
  // box first or last in the stream.
  std::string SavedGraph(bool AListFirst) {
    rtl::TComponent* Root = NewForm();
    TListBox* List = AListFirst ? Make<TListBox>(Root, "LB") : nullptr;
    TPinBox* Boxes[3];
    for (int I = 0; I < 3; ++I)
      Boxes[I] = Make<TPinBox>(Root, ("Src" + std::to_string(I)).c_str());
    if (!List)
      List = Make<TListBox>(Root, "LB");
    List->Pins->SetName(1, "Second");
    for (int I = 0; I < 3; ++I)
      EXPECT_TRUE(List->Pins->GetPin(I)->Connect(Boxes[I]->Out));
    std::string Text = rtl::WriteComponentToText(Root);
    Roots.pop_back();
    Root->Free();
    return Text;
  }

  std::vector<rtl::TComponent*> Roots;
  Integer PlaceholdersBefore = 0;
};

TEST_F(PinListTest, MembersAreNamedByPositionWhenStoredAndByNameWhenShown) {
  rtl::TComponent* Root = NewForm();
  auto* LB = Make<TListBox>(Root, "LB");
  TKXPinList* L = LB->Pins;
  EXPECT_EQ(L->GetListName(), "Pins");
  EXPECT_EQ(L->GetName(2), "Pin [2]");
  L->SetName(1, "Second");
  L->SetName(2, "Pin [2]"); // the shown default is stored as no name
  EXPECT_EQ(L->GetStoredName(2), "");
  EXPECT_EQ(L->GetPin(1)->GetFullIdentName(true), "Form1.LB.Pins._Pin1");
  EXPECT_EQ(L->GetPin(1)->GetFullName(false), "LB.Pins.Second");
  EXPECT_EQ(L->GetPin(2)->GetFullName(false), "LB.Pins.Pin [2]");
  EXPECT_EQ(L->GetPin(2)->GetSaveName(), "Pins._Pin2");
  // Positions move, names with them, and the name index follows.
  TKXBasicPin* Third = L->GetPin(2);
  L->Swap(0, 2);
  EXPECT_EQ(Third->GetFullIdentName(false), "LB.Pins._Pin0");
  EXPECT_EQ(GKXPins->GetByIdentName(Root, "LB.Pins._Pin0"), Third);
  L->SetPinName(Third, "First");
  EXPECT_EQ(GKXPins->GetByDisplayName(Root, "LB.Pins.First"), Third);

  // Enumeration lists members in both forms.
  rtl::TStringList Shown, Stored;
  ASSERT_TRUE(KXGetClassPropertiesOfTypeName(LB, "TKXPin", &Shown, false));
  ASSERT_TRUE(KXGetClassPropertiesOfTypeName(LB, "TKXPin", &Stored, true));
  ASSERT_EQ(Shown.Count(), 3);
  EXPECT_EQ(Shown.Strings(0), "Pins.First");
  EXPECT_EQ(Shown.Strings(1), "Pins.Second");
  EXPECT_EQ(Stored.Strings(2), "Pins._Pin2");
  EXPECT_EQ(Stored.Objects(0), Third);
}

// The list's lock is a leaf: while another thread holds a member's lock (a delivery into it, a
// reader connecting it), the list is still changed, named and read without waiting for it.
TEST_F(PinListTest, AMembersLockHeldElsewhereNeverHoldsUpTheList) {
  rtl::TComponent* Root = NewForm();
  auto* LB = Make<TListBox>(Root, "LB");
  TKXPinList* L = LB->Pins;
  TKXBasicPin* Held = L->GetPin(0);
  auto Holding = NewGate();
  auto Release = NewGate();
  TTestThread Holder([Held, Holding, Release] {
    IKXLockSection Lock = Held->WriteLock();
    Holding->Open();
    Release->Wait();
  });
  ASSERT_TRUE(Holding->Wait());
  {
    TTestThread User([L, Held] {
      L->Swap(0, 2);
      L->SetName(1, "Middle");
      EXPECT_EQ(L->IndexOf(Held), 2);
      EXPECT_EQ(L->GetName(1), "Middle");
      EXPECT_EQ(Held->GetFullIdentName(false), "LB.Pins._Pin2");
    });
    EXPECT_TRUE(User.Join()) << "the list waited for a member's lock";
  }
  Release->Open();
  EXPECT_TRUE(Holder.Join());
}

// A form saved while a member's source lets go of all its receivers on another thread: the
// source waits under its lock for the member's guards, and the writer, keeping the member while
// it names the member's source, waits for that lock; the writer keeps it by a hold the
// disconnection does not wait for.
TEST_F(PinListTest, SavingWhileAMembersSourceLetsGoOfAll) {
  rtl::TComponent* Root = NewForm();
  auto* LB = Make<TListBox>(Root, "LB");
  auto* Src = Make<TPinBox>(Root, "Src");
  TKXBasicPin* Member = LB->Pins->GetPin(0);
  TShakenLocks Shaken;
  RunAlongside(
      300,
      [Src, Member] {
        Member->Connect(Src->Out);
        Src->Out->Disconnect();
      },
      [Root] { rtl::WriteComponentToText(Root); });
  EXPECT_FALSE(Member->IsConnected());
}

TEST_F(PinListTest, ChangesAreReportedAndSwapBeforeTheExchange) {
  rtl::TComponent* Root = NewForm();
  auto* LB = Make<TListBox>(Root, "LB");
  TKXPinList* L = LB->Pins;
  TKXBasicPin* A = L->GetPin(0);
  TKXBasicPin* C = L->GetPin(2);
  auto* Observer = rtl::Create<TListObserver>();
  rtl::TIntf<IKXPinNotifier> Registered(Observer);
  KXRegisterPinNotifier(Registered);
  L->Swap(0, 2);
  auto* Extra = rtl::Create<TIntSink>(LB);
  L->Add(Extra);
  L->Delete(3); // owned: freed
  KXUnregisterPinNotifier(Registered);
  EXPECT_EQ(Observer->AtFirstWhenSwapped, A) << "the swap was reported after the exchange";
  ASSERT_GE(Observer->Reports.size(), 5u);
  EXPECT_EQ(Observer->Reports[0].What, "swapped");
  EXPECT_EQ(Observer->Reports[0].Pin1, A);
  EXPECT_EQ(Observer->Reports[0].Pin2, C);
  EXPECT_EQ(Observer->Reports[1].What, "changed");
  EXPECT_EQ(Observer->Reports[2].What, "changed");
  EXPECT_EQ(Observer->Reports[3].What, "added");
  EXPECT_EQ(Observer->Reports[3].Index1, 3);
  EXPECT_EQ(Observer->Reports[4].What, "removed");
  EXPECT_EQ(L->GetCount(), 3);
}

TEST_F(PinListTest, BadPositionsAreRefusedAndNothingDangles) {
  rtl::TComponent* Root = NewForm();
  auto* LB = Make<TListBox>(Root, "LB");
  TKXPinList* L = LB->Pins;
  EXPECT_THROW(L->Delete(3), rtl::EListError);
  EXPECT_THROW(L->Swap(-1, 0), rtl::EListError);
  EXPECT_THROW(L->Insert(-1, L->GetPin(0)), rtl::EListError);
  EXPECT_EQ(L->GetPin(7), nullptr);
  EXPECT_EQ(L->Add(nullptr), -1);
  L->SetName(9, "Nowhere"); // changes nothing
  // A member freed by someone else leaves the list.
  TKXBasicPin* Middle = L->GetPin(1);
  Middle->Free();
  EXPECT_EQ(L->GetCount(), 2);
  EXPECT_EQ(L->IndexOf(Middle), -1);
  // A list that does not own its members lets them go.
  auto* Loose = rtl::Create<TKXPinList>(LB, false);
  TKXBasicPin* First = L->GetPin(0);
  Loose->Add(First);
  Loose->Free();
  EXPECT_EQ(L->GetPin(0), First);
  EXPECT_EQ(First->OwnerPinList(), L);
}

// The "Done when" of the list: three connected members save and load, whether the list's
// members or their sources come first, and whether the members exist before "Pins" is read.
struct TOrder {
  const char* Name;
  bool ListFirst;
  bool MembersFirst;
};
class PinListOrder : public PinListTest, public ::testing::WithParamInterface<TOrder> {};

TEST_P(PinListOrder, ThreeConnectedMembersComeBack) {
  const std::string Text = SavedGraph(GetParam().ListFirst);
  EXPECT_NE(Text.find("Pins.Pins"), std::string::npos) << Text;
  TListBox::GMembersFirst = GetParam().MembersFirst;
  rtl::TComponent* Root = Load(Text);
  auto* LB = rtl::ObjectCast<TListBox>(Root->FindComponent("LB"));
  ASSERT_TRUE(LB);
  if (!GetParam().MembersFirst) {
    EXPECT_EQ(LB->Pins->GetCount(), 0) << "placeholders are no members";
    EXPECT_EQ(LB->Pins->PositionCount(), 3);
    LB->AddMembers(3);
  }
  ASSERT_EQ(LB->Pins->GetCount(), 3);
  for (int I = 0; I < 3; ++I) {
    auto* Box = rtl::ObjectCast<TPinBox>(Root->FindComponent("Src" + std::to_string(I)));
    ASSERT_TRUE(Box);
    EXPECT_TRUE(LB->Pins->GetPin(I)->IsConnectedTo(Box->Out)) << "member " << I;
    EXPECT_EQ(Box->Out->SinkCount(), 1);
  }
  EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore);
  if (GetParam().MembersFirst) {
    // The given name is the component's business; the stored form is the same again.
    LB->Pins->SetName(1, "Second");
    EXPECT_EQ(rtl::WriteComponentToText(Root), Text);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, PinListOrder,
                         ::testing::Values(TOrder{"ListFirstMembersFirst", true, true},
                                           TOrder{"SourcesFirstMembersFirst", false, true},
                                           TOrder{"ListFirstMembersLater", true, false},
                                           TOrder{"SourcesFirstMembersLater", false, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A list of a root without a name stores no form name (an empty one would not read back).
TEST_F(PinListTest, AListOfAnUnnamedRootSavesAFormThatLoads) {
  auto* Made = rtl::Create<TPinForm>(nullptr);
  Roots.push_back(Made);
  auto* List = Make<TListBox>(Made, "LB");
  auto* Src = Make<TPinBox>(Made, "Src");
  ASSERT_TRUE(List->Pins->GetPin(0)->Connect(Src->Out));
  const std::string Text = rtl::WriteComponentToText(Made);
  EXPECT_EQ(Text.find("Pins.Form"), std::string::npos) << Text;
  rtl::TComponent* Read = Load(Text);
  auto* ReadList = rtl::ObjectCast<TListBox>(Read->FindComponent("LB"));
  auto* ReadSrc = rtl::ObjectCast<TPinBox>(Read->FindComponent("Src"));
  ASSERT_TRUE(ReadList && ReadSrc);
  EXPECT_TRUE(ReadList->Pins->GetPin(0)->IsConnectedTo(ReadSrc->Out));
  EXPECT_EQ(rtl::WriteComponentToText(Read), Text);
}

TEST_F(PinListTest, PositionsWithoutMembersSurviveASaveAndJoinTheirLink) {
  // Entries of every shape a member writes: after pins inside Sinks, a state link with a
  // no-state part, a plain state link.
  const char* Text = R"(object Form1: TPinForm
  object LB: TListBox
    Pins.Form = Form1
    Pins.Pins = (
      Form1.Src0.Out
      State
      (
        'Form1LinkA')
      nil)
  end
  object Src0: TPinBox
  end
  object Mate: TPinBox
    State.Form = Form1
    State.State = 'Form1LinkA'
  end
end
)";
  TListBox::GMembersFirst = false;
  rtl::TComponent* Root = Load(Text);
  auto* LB = rtl::ObjectCast<TListBox>(Root->FindComponent("LB"));
  ASSERT_EQ(LB->Pins->PositionCount(), 2) << "a trailing nil makes no position";
  // Saved again before any member came: the waiting entries are written back.
  const std::string Again = rtl::WriteComponentToText(Root);
  EXPECT_NE(Again.find("Form1.Src0.Out"), std::string::npos) << Again;
  EXPECT_NE(Again.find("'Form1LinkA'"), std::string::npos) << Again;
  // A state pin member that takes position 1 joins the stored link.
  auto* Member0 = rtl::Create<TIntSink>(LB);
  LB->Pins->Add(Member0);
  auto* Member1 = rtl::Create<TIntStatePin>(LB);
  static_cast<TKXPinList*>(LB->Pins)->Add(Member1);
  auto* Mate = rtl::ObjectCast<TPinBox>(Root->FindComponent("Mate"));
  auto* Src0 = rtl::ObjectCast<TPinBox>(Root->FindComponent("Src0"));
  EXPECT_TRUE(Member0->IsConnectedTo(Src0->Out));
  EXPECT_TRUE(Member1->IsConnectedByStateTo(Mate->State));
}

TEST_F(PinListTest, MalformedPinsChangeNothing) {
  const char* Cases[] = {
      // a member of another kind than its entry
      R"(object Form1: TPinForm
  object Src0: TPinBox
  end
  object LB: TListBox
    Pins.Pins = (
      Sinks
      (
        Form1.Src0.In))
  end
end
)",
      // an entry that is no list entry
      R"(object Form1: TPinForm
  object LB: TListBox
    Pins.Pins = (
      12)
  end
end
)",
  };
  for (const char* Text : Cases) {
    EXPECT_THROW(rtl::ReadComponentFromText(Text), rtl::EReadError) << Text;
    EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore) << Text;
  }
}

} // namespace
} // namespace kxtest
