// Random forms that must come back: a seeded generator builds two forms of components carrying
// every pin kind (sources, sinks, multi-sinks, state pins, clocks, ranged values, string lists,
// pin lists) and a binding manager with bindings, wires them at random (after pins, several
// sources per multi-sink, state links through converters, references into the other form and to
// pins that never come), saves them as text and as binary, and reads them back with the
// components shuffled in the stream, the forms in either order and the pin-list members made
// only after the read. What comes back must have the same connections in the same order, deliver
// the same values in the same order, save the same text, and keep as placeholders exactly the
// references that never resolve. A link's members are compared as a set (the stored form keeps
// the link's name with each member, not their order), and deliveries are compared with those of
// the forms read back plainly (the order a source settles into after its receivers report
// changes is not stored). A failure prints its seed and the form shrunk to what still fails;
// each fault found is kept below as a fixed small form.
//
//   binding_tests --gtest_filter='FormProperty*'           the fixed seeds of CI, the kept forms
//   KX_PROPERTY_SEED=n binding_tests --gtest_filter='FormProperty.Random*'    seed n alone
//   KX_PROPERTY_FORMS=N binding_tests --gtest_filter='FormProperty.Random*'   N forms (0: until
//       stopped) from seed KX_PROPERTY_BASE on (default 1000000), so a long run can go on later
//   KX_PROPERTY_TRACE=1 names each seed and read as it starts (a crash prints nothing else);
//   KX_PROPERTY_FORK=1 checks each form in a child process, so that a crash is shrunk too
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "BindingFixture.h"
#include "binding/KXBindingManager.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinList.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"
#include "stdtypes/KXStdTypes.h"

namespace bindingtest {
namespace {

// What the receivers of a send got, in order, as "pin=value".
struct TRecorder : rtl::TObject {
  std::vector<std::string> Log;
  void Add(TKXPin* ASender, const std::string& AValue) {
    Log.push_back(ASender->GetFullIdentName(true) + "=" + AValue);
  }
  void Int(TKXPin* S, int32_t V, bool) { Add(S, std::to_string(V)); }
  void Str(TKXPin* S, const String& V, bool) { Add(S, V); }
  void Clock(TKXPin* S) { Add(S, "pulse"); }
  void Ranged(TKXPin* S, int32_t V, int32_t AMin, int32_t AMax, bool, bool) {
    Add(S, std::to_string(V) + "[" + std::to_string(AMin) + "," + std::to_string(AMax) + "]");
  }
  void List(TKXPin* S, rtl::TStrings* V, bool) { Add(S, V->Text()); }
};
TRecorder GRecorder;

} // namespace

// A component with one pin of every kind and a list of integer sinks. With GMembersFirst the
// list's members are made with it; otherwise the test adds them after the read.
class TPropBox : public rtl::TComponent {
  RTL_CLASS(TPropBox, rtl::TComponent)
public:
  static inline bool GMembersFirst = true;
  static constexpr int KMembers = 2;
  explicit TPropBox(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
    TRecorder* R = &GRecorder;
    IntOut = rtl::Create<TKXIntegerSourcePin>(this);
    IntIn = rtl::Create<TKXIntegerSinkPin>(this, TKXIntegerChangeEvent::Bind<&TRecorder::Int>(R));
    IntMulti =
        rtl::Create<TKXIntegerMultiSinkPin>(this, TKXIntegerChangeEvent::Bind<&TRecorder::Int>(R));
    IntState =
        rtl::Create<TKXIntegerStatePin>(this, TKXIntegerChangeEvent::Bind<&TRecorder::Int>(R));
    StrIn = rtl::Create<TKXStringSinkPin>(this, TKXStringChangeEvent::Bind<&TRecorder::Str>(R));
    StrState = rtl::Create<TKXStringStatePin>(this, TKXStringChangeEvent::Bind<&TRecorder::Str>(R));
    ClockOut = rtl::Create<TKXClockSourcePin>(this);
    ClockIn = rtl::Create<TKXClockSinkPin>(this, TKXClockEvent::Bind<&TRecorder::Clock>(R));
    ClockMulti = rtl::Create<TKXClockMultiSinkPin>(this, TKXClockEvent::Bind<&TRecorder::Clock>(R));
    RangedOut = rtl::Create<TKXRealRangedSourcePin>(this);
    RangedIn = rtl::Create<TKXIntAndRangedSinkPin>(
        this, TKXIntValueRangeChangeEvent::Bind<&TRecorder::Ranged>(R));
    ListOut = rtl::Create<TKXStringListSourcePin>(this);
    ListIn = rtl::Create<TKXStringListSinkPin>(this,
                                               TKXStringListChangeEvent::Bind<&TRecorder::List>(R));
    Pins = rtl::Create<TKXTypedPinList<TKXIntegerSinkPin>>(this, true);
    if (GMembersFirst)
      AddMembers();
  }
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Pins);
    // Each field cleared as its pin goes: naming a pin reads the published properties.
    rtl::FreeAndNil(ListIn);
    rtl::FreeAndNil(ListOut);
    rtl::FreeAndNil(RangedIn);
    rtl::FreeAndNil(RangedOut);
    rtl::FreeAndNil(ClockMulti);
    rtl::FreeAndNil(ClockIn);
    rtl::FreeAndNil(ClockOut);
    rtl::FreeAndNil(StrState);
    rtl::FreeAndNil(StrIn);
    rtl::FreeAndNil(IntState);
    rtl::FreeAndNil(IntMulti);
    rtl::FreeAndNil(IntIn);
    rtl::FreeAndNil(IntOut);
    rtl::TComponent::BeforeDestruction();
  }
  void AddMembers() {
    for (int I = 0; I < KMembers; ++I)
      Pins->Add(rtl::Create<TKXIntegerSinkPin>(
          this, TKXIntegerChangeEvent::Bind<&TRecorder::Int>(&GRecorder)));
  }
  // The pins in the order of the slots that name them.
  std::vector<TKXBasicPin*> All() const {
    return {IntOut,  IntIn,      IntMulti,  IntState, StrIn,   StrState, ClockOut,
            ClockIn, ClockMulti, RangedOut, RangedIn, ListOut, ListIn};
  }

  TKXIntegerSourcePin* IntOut;
  TKXIntegerSinkPin* IntIn;
  TKXIntegerMultiSinkPin* IntMulti;
  TKXIntegerStatePin* IntState;
  TKXStringSinkPin* StrIn;
  TKXStringStatePin* StrState;
  TKXClockSourcePin* ClockOut;
  TKXClockSinkPin* ClockIn;
  TKXClockMultiSinkPin* ClockMulti;
  TKXRealRangedSourcePin* RangedOut;
  TKXIntAndRangedSinkPin* RangedIn;
  TKXStringListSourcePin* ListOut;
  TKXStringListSinkPin* ListIn;
  TKXTypedPinList<TKXIntegerSinkPin>* Pins;

  static void RegisterMembers(rtl::TClassBuilder<TPropBox>& C) {
    C.Published("IntOut", &TPropBox::IntOut);
    C.Published("IntIn", &TPropBox::IntIn);
    C.Published("IntMulti", &TPropBox::IntMulti);
    C.Published("IntState", &TPropBox::IntState);
    C.Published("StrIn", &TPropBox::StrIn);
    C.Published("StrState", &TPropBox::StrState);
    C.Published("ClockOut", &TPropBox::ClockOut);
    C.Published("ClockIn", &TPropBox::ClockIn);
    C.Published("ClockMulti", &TPropBox::ClockMulti);
    C.Published("RangedOut", &TPropBox::RangedOut);
    C.Published("RangedIn", &TPropBox::RangedIn);
    C.Published("ListOut", &TPropBox::ListOut);
    C.Published("ListIn", &TPropBox::ListIn);
    C.Published("Pins", &TPropBox::GetPins);
  }
  TKXPinList* GetPins() const { return Pins; }
};
RTL_IMPLEMENT_CLASS(TPropBox)

// A root that stores its components in name order, whatever order they were made or read in:
// a form read from a shuffled stream then saves text comparable with the first save.
class TPropForm : public TTestForm {
  RTL_CLASS(TPropForm, TTestForm)
public:
  using TTestForm::TTestForm;
  void GetChildren(rtl::TGetChildProc AProc, rtl::TComponent* ARoot) override {
    std::vector<rtl::TComponent*> Children;
    for (int I = 0; I < ComponentCount(); ++I)
      Children.push_back(Components(I));
    std::sort(Children.begin(), Children.end(),
              [](rtl::TComponent* A, rtl::TComponent* B) { return A->Name() < B->Name(); });
    for (rtl::TComponent* C : Children)
      if (C->Owner() == ARoot)
        AProc(C);
  }
};
RTL_IMPLEMENT_CLASS(TPropForm)

namespace {

// Where a pin sits: a box's pin (or list member) or a bound property of a panel.
enum TSlot : int {
  sIntOut,
  sIntIn,
  sIntMulti,
  sIntState,
  sStrIn,
  sStrState,
  sClockOut,
  sClockIn,
  sClockMulti,
  sRangedOut,
  sRangedIn,
  sListOut,
  sListIn,
  sMember0,
  sMember1,
  // Binding pins of a panel.
  sValueOut,
  sCountIn,
  sTextState,
  sClickOut,
  sStartIn,
  sSlotCount
};
const char* const SlotNames[] = {"IntOut",   "IntIn",    "IntMulti", "IntState",   "StrIn",
                                 "StrState", "ClockOut", "ClockIn",  "ClockMulti", "RangedOut",
                                 "RangedIn", "ListOut",  "ListIn",   "Pins[0]",    "Pins[1]",
                                 "Value",    "Count",    "Text",     "OnClick",    "Start"};
struct TBindingKind {
  const char* Property;
  const char* Class;
};
const TBindingKind BindingKinds[] = {{"Value", "TKXSingleSourcePinBinding"},
                                     {"Count", "TKXIntegerSinkPinBinding"},
                                     {"Text", "TKXStringStatePinBinding"},
                                     {"OnClick", "TKXClockSourcePinBinding"},
                                     {"Start", "TKXClockSinkPinBinding"}};

struct TComp {
  int Id;   // named Box<Id> or Panel<Id>
  int Form; // 0 or 1
  bool Panel;
};
struct TPinRefPlan {
  int Comp = -1; // index into TFormPlan::Comps (by id)
  TSlot Slot = sIntOut;
};
struct TOp {
  enum TKind { okConnect, okConnectAfter, okGhost } Kind = okConnect;
  TPinRefPlan A, B;
  int AfterIndex = 0; // for okConnectAfter: which of A's receivers B follows
  std::string Ghost;  // for okGhost: the name the source's receiver never gets
};
struct TFormPlan {
  std::vector<TComp> Comps;
  std::vector<TOp> Ops;
};

const char* const FormNames[] = {"Form1", "Form2"};

std::string CompName(const TComp& C) { return (C.Panel ? "Panel" : "Box") + std::to_string(C.Id); }

std::string Describe(const TFormPlan& S) {
  std::ostringstream O;
  for (const TComp& C : S.Comps)
    O << FormNames[C.Form] << "." << CompName(C) << "\n";
  auto Ref = [&](const TPinRefPlan& R) {
    const TComp& C = S.Comps[R.Comp];
    return std::string(FormNames[C.Form]) + "." + CompName(C) + "." + SlotNames[R.Slot];
  };
  for (const TOp& Op : S.Ops) {
    if (Op.Kind == TOp::okGhost)
      O << Ref(Op.A) << " -> " << Op.Ghost << " (never comes)\n";
    else
      O << Ref(Op.A)
        << (Op.Kind == TOp::okConnectAfter ? " after#" + std::to_string(Op.AfterIndex)
                                           : std::string())
        << " -> " << Ref(Op.B) << "\n";
  }
  return O.str();
}

// Pairs that may connect: a sender's slots and the receivers it may get.
struct TPairKind {
  std::vector<TSlot> From, To;
};
const TPairKind PairKinds[] = {
    {{sIntOut, sValueOut}, {sIntIn, sIntMulti, sStrIn, sMember0, sMember1, sCountIn, sIntState}},
    {{sIntState, sStrState, sTextState}, {sIntState, sStrState, sTextState}},
    {{sClockOut, sClickOut}, {sClockIn, sClockMulti, sStartIn}},
    {{sRangedOut}, {sRangedIn, sIntIn}},
    {{sListOut}, {sListIn}},
};

bool IsPanelSlot(TSlot S) { return S >= sValueOut; }

// A large form has 40 components and up to this many more. Loading slows more than linearly
// with the size of a form carrying bindings, so the largest stay in the low hundreds.
constexpr size_t KMaxLarge = 120;

TFormPlan Generate(uint64_t ASeed) {
  std::mt19937_64 R(ASeed);
  auto Pick = [&R](size_t N) { return static_cast<size_t>(R() % N); };
  TFormPlan S;
  // Mostly small forms, now and then a large one.
  const int Count =
      Pick(8) == 0 ? 40 + static_cast<int>(Pick(KMaxLarge)) : 2 + static_cast<int>(Pick(14));
  for (int I = 0; I < Count; ++I)
    S.Comps.push_back({I + 1, Pick(4) == 0 ? 1 : 0, Pick(5) == 0});
  std::vector<int> Boxes, Panels;
  for (int I = 0; I < Count; ++I)
    (S.Comps[I].Panel ? Panels : Boxes).push_back(I);
  if (Boxes.empty())
    return S;
  auto PickComp = [&](TSlot ASlot) -> int {
    const auto& From = IsPanelSlot(ASlot) ? Panels : Boxes;
    if (From.empty())
      return -1;
    return From[Pick(From.size())];
  };
  const int Ops = static_cast<int>(Pick(Count * 3 + 4));
  for (int I = 0; I < Ops; ++I) {
    TOp Op;
    const TPairKind& K = PairKinds[Pick(std::size(PairKinds))];
    Op.A.Slot = K.From[Pick(K.From.size())];
    Op.B.Slot = K.To[Pick(K.To.size())];
    Op.A.Comp = PickComp(Op.A.Slot);
    Op.B.Comp = PickComp(Op.B.Slot);
    if (Op.A.Comp < 0 || Op.B.Comp < 0)
      continue;
    const size_t Kind = Pick(10);
    if (Kind < 3) {
      Op.Kind = TOp::okConnectAfter;
      Op.AfterIndex = static_cast<int>(Pick(4));
    } else if (Kind == 3 && Op.A.Slot == sIntOut) {
      Op.Kind = TOp::okGhost;
      const int Where = static_cast<int>(Pick(3));
      Op.Ghost = (Where == 0   ? "Form3.Box"
                  : Where == 1 ? "Form1.Ghost"
                               : "Form2.Ghost") +
                 std::to_string(Pick(3)) + ".IntIn";
    }
    S.Ops.push_back(Op);
  }
  return S;
}

// The forms of a plan, built in code or read back.
struct TForms {
  rtl::TComponent* Root[2] = {nullptr, nullptr};
  void Free() {
    for (rtl::TComponent*& F : Root)
      if (F) {
        F->Free();
        F = nullptr;
      }
  }
  ~TForms() { Free(); }
};

TKXBasicPin* FindPin(const TForms& AForms, const TFormPlan& S, const TPinRefPlan& R) {
  const TComp& C = S.Comps[R.Comp];
  rtl::TComponent* Comp = AForms.Root[C.Form]->FindComponent(CompName(C));
  if (!Comp)
    return nullptr;
  if (C.Panel) {
    TKXPinBindingManager* M = KXGetManager(AForms.Root[C.Form]);
    TKXBasicPinBinding* B =
        M ? M->GetBinding(Comp, BindingKinds[R.Slot - sValueOut].Property) : nullptr;
    return B ? B->Pin() : nullptr;
  }
  auto* Box = static_cast<TPropBox*>(Comp);
  if (R.Slot == sMember0 || R.Slot == sMember1)
    return Box->Pins->GetPin(R.Slot - sMember0);
  if (R.Slot >= sValueOut)
    return nullptr;
  return Box->All()[R.Slot];
}

void Build(TForms& AForms, const TFormPlan& S) {
  TPropBox::GMembersFirst = true;
  for (int F = 0; F < 2; ++F) {
    AForms.Root[F] = rtl::Create<TPropForm>(nullptr);
    AForms.Root[F]->SetName(FormNames[F]);
  }
  TKXPinBindingManager* Managers[2] = {nullptr, nullptr};
  for (const TComp& C : S.Comps) {
    rtl::TComponent* Owner = AForms.Root[C.Form];
    rtl::TComponent* Comp = C.Panel ? static_cast<rtl::TComponent*>(rtl::Create<TTestPanel>(Owner))
                                    : rtl::Create<TPropBox>(Owner);
    Comp->SetName(CompName(C));
    if (!C.Panel)
      continue;
    TKXPinBindingManager*& M = Managers[C.Form];
    if (!M) {
      M = rtl::Create<TKXPinBindingManager>(Owner);
      M->SetName("Manager");
    }
    for (const TBindingKind& K : BindingKinds)
      M->AddBinding(Comp, K.Property, KXGetBindingClassByName(K.Class));
  }
  for (const TOp& Op : S.Ops) {
    TKXBasicPin* A = FindPin(AForms, S, Op.A);
    if (!A)
      continue;
    if (Op.Kind == TOp::okGhost) {
      TKXBasicPin* Ghost =
          GKXPins->GetByNameCreate(nullptr, ptSink, Op.Ghost, Op.Ghost, A->GetFullIdentName(true));
      if (auto* Source = rtl::ObjectCast<TKXSourcePin>(A); Source && Ghost)
        Source->IntConnectAfter(Ghost, nullptr);
      continue;
    }
    TKXBasicPin* B = FindPin(AForms, S, Op.B);
    if (!B || A == B)
      continue;
    if (Op.Kind == TOp::okConnectAfter && A->GetConnectedPinCount() > 0)
      A->ConnectAfter(B, A->GetConnectedPin(Op.AfterIndex % A->GetConnectedPinCount()));
    else
      A->Connect(B);
  }
}

bool InForms(const TForms& AForms, TKXBasicPin* APin) {
  rtl::TComponent* Root = APin->GetRoot();
  return Root && (Root == AForms.Root[0] || Root == AForms.Root[1]);
}

std::string Name(TKXBasicPin* APin) {
  return APin ? APin->GetFullIdentName(true) + (APin->GetIsRealPin() ? "" : "?") : "-";
}

// Every real pin of the forms with what it is connected to, in order, and its links.
std::string Graph(const TForms& AForms) {
  std::map<std::string, std::string> Lines;
  for (TKXBasicPin* P : GKXPins->Pins()) {
    if (!P->GetIsRealPin() || !InForms(AForms, P))
      continue;
    std::ostringstream O;
    for (Integer I = 0; I < P->GetConnectedPinCount(); ++I) {
      O << " -> " << Name(P->GetConnectedPin(I));
      // A source keeps naming a receiver that left it as an after pin; that orders nothing and
      // is not stored.
      TKXBasicPin* After = P->GetConnectedAfterPin(I);
      if (After && (!After->GetIsRealPin() || P->IsConnectedTo(After)))
        O << " after " << Name(After);
    }
    // Receivers served through a converter, in the order its output serves them.
    if (auto* Source = rtl::ObjectCast<TKXSourcePin>(P))
      for (Integer I = 0; I < Source->GetConverterCount(); ++I)
        if (TKXConverterRef C = Source->GetConverter(I)) {
          TKXSourcePin* Out = C->GetInstance()->OutputPin();
          O << " converter (";
          for (Integer J = 0; J < Out->GetConnectedPinCount(); ++J)
            O << " " << Name(Out->GetConnectedPin(J));
          O << " )";
        }
    for (Integer I = 0; I < P->GetDispatcherCount(); ++I)
      if (TKXStateDispatcher* D = P->GetDispatcher(I)) {
        // The stored form keeps a link's name with each member, not the members' order: each
        // joins when it is read, so the members are compared as a set.
        std::set<std::string> Members;
        for (Integer J = 0; J < D->GetPinCount(); ++J) {
          TKXBasicPin* After = D->GetAfterPin(J);
          Members.insert(Name(D->GetPin(J)) + (After ? " after " + Name(After) : std::string()));
        }
        O << " link " << D->Name() << " (";
        for (const std::string& M : Members)
          O << " " << M;
        O << " ) converters " << D->GetConverterCount();
      }
    Lines[P->GetFullIdentName(true)] += O.str();
  }
  std::string G;
  for (const auto& [K, V] : Lines)
    G += K + V + "\n";
  return G;
}

std::string Placeholders() {
  std::multiset<std::string> Names;
  for (TKXBasicPin* P : GKXUnloadedPins->Pins())
    Names.insert(P->GetFullIdentName(true));
  std::string R;
  for (const std::string& N : Names)
    R += N + "\n";
  return R;
}

// Sends from every sender of the forms, in name order, and answers what each receiver got.
std::string Deliveries(const TForms& AForms) {
  std::map<std::string, TKXBasicPin*> Senders;
  for (TKXBasicPin* P : GKXPins->Pins())
    if (P->GetIsRealPin() && InForms(AForms, P))
      Senders[P->GetFullIdentName(true)] = P;
  std::string D;
  int Value = 1;
  rtl::TOwned<rtl::TStringList> List(rtl::Create<rtl::TStringList>());
  for (const auto& [N, P] : Senders) {
    GRecorder.Log.clear();
    ++Value;
    if (auto* I = rtl::ObjectCast<TKXIntegerSourcePin>(P))
      I->Send(Value);
    else if (auto* F = rtl::ObjectCast<TKXFloatSourcePin>(P))
      F->Send(static_cast<float>(Value));
    else if (auto* IS = rtl::ObjectCast<TKXIntegerStatePin>(P))
      IS->Send(Value);
    else if (auto* SS = rtl::ObjectCast<TKXStringStatePin>(P))
      SS->Send(std::to_string(Value));
    else if (auto* RS = rtl::ObjectCast<TKXRealRangedSourcePin>(P))
      RS->SubmitValueRange(Value, 0, 1000);
    else if (auto* LS = rtl::ObjectCast<TKXStringListSourcePin>(P)) {
      List->SetText(std::to_string(Value));
      LS->Send(List.get());
    } else if (auto* C = rtl::ObjectCast<TKXClockSourcePin>(P))
      C->Clock();
    else
      continue;
    if (GRecorder.Log.empty())
      continue;
    // A link's members hear a member's change in the order they joined (see Graph): they are
    // compared as a set, after what the sender's own receivers got in order.
    std::set<std::string> Members;
    for (Integer I = 0; I < P->GetDispatcherCount(); ++I)
      if (TKXStateDispatcher* Link = P->GetDispatcher(I))
        for (Integer J = 0; J < Link->GetPinCount(); ++J)
          if (TKXBasicPin* M = Link->GetPin(J))
            Members.insert(M->GetFullIdentName(true));
    std::vector<std::string> Linked;
    D += N + ":";
    for (const std::string& L : GRecorder.Log)
      if (Members.count(L.substr(0, L.find('='))))
        Linked.push_back(L);
      else
        D += " " + L;
    std::sort(Linked.begin(), Linked.end());
    if (!Linked.empty())
      D += " link:";
    for (const std::string& L : Linked)
      D += " " + L;
    D += "\n";
  }
  // What the bindings wrote into the properties.
  std::map<std::string, std::string> Panels;
  for (rtl::TComponent* Root : AForms.Root)
    for (int I = 0; I < Root->ComponentCount(); ++I)
      if (auto* Panel = rtl::ObjectCast<TTestPanel>(Root->Components(I)))
        Panels[Root->Name() + "." + Panel->Name()] =
            " Count=" + std::to_string(Panel->Count) + " Text=" + Panel->Text +
            " Started=" + std::to_string(Panel->Started) + "\n";
  for (const auto& [N, V] : Panels)
    D += N + V;
  GRecorder.Log.clear();
  return D;
}

// A text form split into its root's header and properties, and one block per child.
struct TBlocks {
  std::string Head;
  std::vector<std::string> Children;
};
TBlocks Split(const std::string& AText) {
  TBlocks B;
  std::istringstream In(AText);
  std::string Line;
  std::string* Into = &B.Head;
  while (std::getline(In, Line)) {
    if (Line.rfind("  object ", 0) == 0) {
      B.Children.emplace_back();
      Into = &B.Children.back();
    }
    if (Line == "end") {
      Into = &B.Head;
      continue;
    }
    *Into += Line + "\n";
    if (Line == "  end")
      Into = &B.Head;
  }
  return B;
}
std::string Join(const TBlocks& B) {
  std::string T = B.Head;
  for (const std::string& C : B.Children)
    T += C;
  return T + "end\n";
}
struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  bool operator==(const TCounts&) const = default;
};

// Builds, saves and reads back the forms of S every way the seed chooses; answers what differs,
// or an empty string.
std::string Check(const TFormPlan& S, uint64_t ASeed) {
  const TCounts Before;
  std::string Text[2];
  rtl::TBytes Binary[2];
  std::string Graph0, Deliveries0, Ghosts0;
  {
    TForms Made;
    Build(Made, S);
    Graph0 = Graph(Made);
    Ghosts0 = Placeholders();
    for (int F = 0; F < 2; ++F)
      Text[F] = rtl::WriteComponentToText(Made.Root[F]);
    for (int F = 0; F < 2; ++F)
      Binary[F] = rtl::WriteComponentToBinary(Made.Root[F]);
    for (int F = 0; F < 2; ++F)
      if (rtl::ObjectBinaryToText(Binary[F]) != Text[F])
        return std::string("the binary save of ") + FormNames[F] + " differs from its text save";
  }
  if (!(TCounts() == Before))
    return "freeing the built forms left pins, placeholders or links";

  std::mt19937_64 R(ASeed ^ 0x9E3779B97F4A7C15ull);
  // The first read is the plain one: its deliveries are what every other read must match. The
  // built forms are not the measure there: the receivers that reported changes while they were
  // wired are served last for a while, and that passing order is not stored.
  for (int Way = -1; Way < 4; ++Way) {
    const bool AsBinary = Way % 2 != 0;
    const bool Shuffle = Way >= 2 || (Way >= 0 && R() % 2 == 0);
    const bool SecondFirst = Way >= 0 && R() % 2 == 0;
    TPropBox::GMembersFirst = Way < 0 || R() % 2 == 0;
    const std::string How = std::string(AsBinary ? "binary" : "text") +
                            (Shuffle ? ", shuffled" : "") +
                            (SecondFirst ? ", Form2 read first" : "") +
                            (TPropBox::GMembersFirst ? "" : ", list members made after");
    // A crash prints nothing of its own: KX_PROPERTY_TRACE=1 names each read as it starts.
    static const bool Trace = std::getenv("KX_PROPERTY_TRACE") != nullptr;
    if (Trace)
      std::fprintf(stderr, "seed %llu: %s\n", static_cast<unsigned long long>(ASeed), How.c_str());
    std::string Error;
    {
      TForms Read;
      try {
        for (int I = 0; I < 2; ++I) {
          const int F = SecondFirst ? 1 - I : I;
          std::string T = Text[F];
          if (Shuffle) {
            TBlocks B = Split(T);
            std::shuffle(B.Children.begin(), B.Children.end(), R);
            T = Join(B);
          }
          Read.Root[F] = AsBinary
                             ? (!Shuffle ? rtl::ReadComponentFromBinary(Binary[F])
                                         : rtl::ReadComponentFromBinary(rtl::ObjectTextToBinary(T)))
                             : rtl::ReadComponentFromText(T);
        }
      } catch (const std::exception& E) {
        TPropBox::GMembersFirst = true;
        return How + ": the saved form does not read: " + E.what();
      }
      if (!TPropBox::GMembersFirst)
        for (rtl::TComponent* Root : Read.Root)
          for (int I = 0; I < Root->ComponentCount(); ++I)
            if (auto* Box = rtl::ObjectCast<TPropBox>(Root->Components(I)))
              Box->AddMembers();
      TPropBox::GMembersFirst = true;
      if (const std::string G = Graph(Read); G != Graph0)
        Error = How + ": the connections differ\nbuilt:\n" + Graph0 + "read back:\n" + G;
      else if (const std::string P = Placeholders(); P != Ghosts0)
        Error = How + ": the placeholders differ\nbuilt:\n" + Ghosts0 + "read back:\n" + P;
      else {
        for (int F = 0; F < 2 && Error.empty(); ++F) {
          const std::string Saved = rtl::WriteComponentToText(Read.Root[F]);
          if (Saved != Text[F])
            Error = How + ": " + FormNames[F] + " saves other text\nfirst:\n" + Text[F] + "now:\n" +
                    Saved;
        }
        if (Error.empty()) {
          const std::string D = Deliveries(Read);
          if (Way < 0)
            Deliveries0 = D;
          else if (D != Deliveries0)
            Error = How + ": the deliveries differ\nread plainly:\n" + Deliveries0 +
                    "read this way:\n" + D;
        }
      }
    }
    if (!Error.empty())
      return Error;
    if (!(TCounts() == Before))
      return How + ": freeing the read forms left pins, placeholders or links";
  }
  return {};
}

// Check, in a child process when KX_PROPERTY_FORK=1, so that a crash is a failure to shrink
// like any other.
std::string CheckIsolated(const TFormPlan& S, uint64_t ASeed) {
  static const bool Fork = std::getenv("KX_PROPERTY_FORK") != nullptr;
  if (!Fork)
    return Check(S, ASeed);
  std::fflush(nullptr);
  const pid_t Child = fork();
  if (Child == 0)
    _exit(Check(S, ASeed).empty() ? 0 : 1);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (WIFSIGNALED(Status))
    return "crashed with signal " + std::to_string(WTERMSIG(Status));
  return WEXITSTATUS(Status) == 0 ? std::string() : Check(S, ASeed);
}

// S without the components [AFrom, ATo) and the connections that name them.
TFormPlan WithoutComps(const TFormPlan& S, size_t AFrom, size_t ATo) {
  TFormPlan T;
  std::vector<int> NewIndex(S.Comps.size(), -1);
  for (size_t J = 0; J < S.Comps.size(); ++J)
    if (J < AFrom || J >= ATo) {
      NewIndex[J] = static_cast<int>(T.Comps.size());
      T.Comps.push_back(S.Comps[J]);
    }
  for (TOp Op : S.Ops) {
    Op.A.Comp = NewIndex[size_t(Op.A.Comp)];
    if (Op.Kind != TOp::okGhost)
      Op.B.Comp = NewIndex[size_t(Op.B.Comp)];
    if (Op.A.Comp >= 0 && (Op.Kind == TOp::okGhost || Op.B.Comp >= 0))
      T.Ops.push_back(Op);
  }
  return T;
}

// Drops components, then connections, while the check still fails: halves first, then
// smaller chunks down to one, until nothing more can go or AChecks checks were spent (a large
// form checks slowly).
TFormPlan Shrink(TFormPlan S, uint64_t ASeed, int AChecks = 400) {
  int Left = AChecks;
  auto Fails = [&](const TFormPlan& T) { return Left-- > 0 && !CheckIsolated(T, ASeed).empty(); };
  for (bool Progress = true; Progress && Left > 0;) {
    Progress = false;
    for (size_t Chunk = std::max<size_t>(S.Comps.size() / 2, 1); Chunk > 0; Chunk /= 2)
      for (size_t At = 0; At < S.Comps.size();) {
        TFormPlan T = WithoutComps(S, At, std::min(At + Chunk, S.Comps.size()));
        if (Fails(T)) {
          S = std::move(T);
          Progress = true;
        } else {
          At += Chunk;
        }
      }
    for (size_t Chunk = std::max<size_t>(S.Ops.size() / 2, 1); Chunk > 0; Chunk /= 2)
      for (size_t At = 0; At < S.Ops.size();) {
        TFormPlan T = S;
        T.Ops.erase(T.Ops.begin() + static_cast<std::ptrdiff_t>(At),
                    T.Ops.begin() +
                        static_cast<std::ptrdiff_t>(std::min(At + Chunk, S.Ops.size())));
        if (Fails(T)) {
          S = std::move(T);
          Progress = true;
        } else {
          At += Chunk;
        }
      }
  }
  return S;
}

// The two forms of S as they save.
std::string SavedTexts(const TFormPlan& S) {
  TForms Made;
  Build(Made, S);
  return rtl::WriteComponentToText(Made.Root[0]) + rtl::WriteComponentToText(Made.Root[1]);
}

// Checks the form of ASeed; on a failure reports the seed, the shrunk form and what failed
// (AShrink false: the seed and the failure only).
bool RunSeed(uint64_t ASeed, bool AShrink = true) {
  const TFormPlan S = Generate(ASeed);
  const std::string Failure = CheckIsolated(S, ASeed);
  if (Failure.empty())
    return true;
  if (!AShrink) {
    ADD_FAILURE() << "seed " << ASeed << ": " << Failure.substr(0, Failure.find('\n'));
    return false;
  }
  const TFormPlan Small = Shrink(S, ASeed);
  ADD_FAILURE() << "seed " << ASeed << " (KX_PROPERTY_SEED=" << ASeed
                << " reproduces it)\nshrunk form:\n"
                << Describe(Small) << "saved as:\n"
                << SavedTexts(Small) << CheckIsolated(Small, ASeed);
  return false;
}

uint64_t EnvNumber(const char* AName, uint64_t ADefault, bool* AGiven = nullptr) {
  const char* V = std::getenv(AName);
  if (AGiven)
    *AGiven = V && *V;
  return V && *V ? std::strtoull(V, nullptr, 10) : ADefault;
}

// Seeds KCiFirstSeed to KCiSeeds: in the normal build 1 to 24, seed 1 and 6 large forms; where a
// sanitizer slows every step, the small forms of seeds 7 to 14 (a large one takes a minute there).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t KCiFirstSeed = 7, KCiSeeds = 14;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr uint64_t KCiFirstSeed = 7, KCiSeeds = 14;
#else
constexpr uint64_t KCiFirstSeed = 1, KCiSeeds = 24;
#endif
#else
constexpr uint64_t KCiFirstSeed = 1, KCiSeeds = 24;
#endif

class FormProperty : public ::testing::Test {
protected:
  void SetUp() override {
    rtl::RegisterClasses({TPropBox::StaticClass(), TPropForm::StaticClass()});
  }
  void TearDown() override { TPropBox::GMembersFirst = true; }
};

TEST_F(FormProperty, RandomFormsComeBackAsTheyWereSaved) {
  bool OneSeed = false, Long = false;
  const uint64_t Seed = EnvNumber("KX_PROPERTY_SEED", 0, &OneSeed);
  const uint64_t Forms = EnvNumber("KX_PROPERTY_FORMS", 0, &Long);
  if (OneSeed) {
    RunSeed(Seed);
    return;
  }
  if (Long) {
    const uint64_t Base = EnvNumber("KX_PROPERTY_BASE", 1000000);
    // Every failure is counted; the first three are shrunk and printed in full.
    uint64_t Failed = 0, N = 0;
    for (; Forms == 0 || N < Forms; ++N) {
      if (!RunSeed(Base + N, Failed < 3))
        ++Failed;
      if ((N + 1) % 500 == 0) {
        std::printf("%llu forms, %llu failed\n", static_cast<unsigned long long>(N + 1),
                    static_cast<unsigned long long>(Failed));
        std::fflush(stdout);
      }
    }
    std::printf("%llu random forms from seed %llu, %llu failed\n",
                static_cast<unsigned long long>(N), static_cast<unsigned long long>(Base),
                static_cast<unsigned long long>(Failed));
    return;
  }
  for (uint64_t S = KCiFirstSeed; S <= KCiSeeds; ++S)
    if (!RunSeed(S))
      break;
}

// Forms the generator found failing, shrunk, each with the seed that chose how it is read back.
struct TKeptForm {
  const char* Name;
  uint64_t Seed;
  TFormPlan Form;
};

const TKeptForm KeptForms[] = {
    // A cross-form link stores the other form's members in the order they joined, which
    // followed the other form's reading order: the saved text changed from read to read.
    {"link members of another form are stored in name order",
     1,
     {{{3, 1, true}, {20, 1, false}, {69, 0, false}},
      {{TOp::okConnectAfter, {0, sTextState}, {1, sStrState}, 3, ""},
       {TOp::okConnectAfter, {0, sTextState}, {2, sStrState}, 1, ""}}}},
    // Two receivers behind one converter, claimed in another order than stored: the converter
    // served them in the order they were claimed.
    {"receivers behind a shared converter keep their stored order",
     8,
     {{{1, 1, true}, {5, 0, false}, {8, 0, false}},
      {{TOp::okConnectAfter, {0, sValueOut}, {2, sStrIn}, 3, ""},
       {TOp::okConnect, {0, sValueOut}, {1, sStrIn}, 0, ""}}}},
    // The same converter when the source comes after its receivers: the source claiming its
    // placeholder connected them last first, and its stored list reordered only its own.
    {"a source read after its receivers orders its converter as stored",
     37,
     {{{3, 0, false}, {7, 0, true}, {9, 0, false}},
      {{TOp::okConnect, {1, sValueOut}, {0, sStrIn}, 0, ""},
       {TOp::okConnect, {1, sValueOut}, {2, sStrIn}, 0, ""}}}},
    // A receiver ordered after one that then moved to another source: the stored after pin
    // kept the receiver from connecting when its form was read after the source's.
    {"an after pin that left its source is not stored",
     18,
     {{{3, 1, false}, {5, 1, false}, {12, 0, false}},
      {{TOp::okConnectAfter, {2, sListOut}, {0, sListIn}, 1, ""},
       {TOp::okConnectAfter, {2, sListOut}, {1, sListIn}, 3, ""},
       {TOp::okConnectAfter, {0, sListOut}, {0, sListIn}, 1, ""}}}},
    // A binding ordered after a receiver that then moved to another source, read plainly.
    {"a binding ordered after a pin that left keeps its receiver",
     3000025,
     {{{8, 0, false}, {11, 1, false}, {15, 0, true}, {26, 0, true}},
      {{TOp::okConnect, {2, sValueOut}, {1, sStrIn}, 0, ""},
       {TOp::okConnectAfter, {2, sValueOut}, {3, sCountIn}, 0, ""},
       {TOp::okConnect, {0, sIntOut}, {1, sStrIn}, 0, ""}}}},
    // A list position read before its member and before the sender it names: its placeholder
    // connected to the sender's placeholder. The sender claiming that one left the position's
    // placeholder recorded on one side only, and the member made later was served last.
    {"a list position waiting for its member and its sender keeps its place",
     35,
     {{{115, 0, false},
       {186, 1, false},
       {194, 1, false},
       {201, 0, false},
       {202, 0, false},
       {203, 0, false}},
      {{TOp::okConnect, {0, sIntOut}, {1, sMember0}, 0, ""},
       {TOp::okConnect, {0, sIntOut}, {3, sIntMulti}, 0, ""}}}},
    // A binding read before its component stores a receiver ordered after one that comes later
    // in its list. With no owner the pin was not seen as loading, refused that order as it
    // refuses one not served yet, and lost the receiver.
    {"a binding read before its component keeps a receiver ordered after a later one",
     4002168,
     {{{7, 0, false}, {8, 0, true}, {11, 0, false}},
      {{TOp::okConnect, {1, sClickOut}, {1, sStartIn}, 0, ""},
       {TOp::okConnectAfter, {1, sClickOut}, {0, sClockIn}, 2, ""},
       {TOp::okConnect, {2, sClockOut}, {1, sStartIn}, 0, ""},
       {TOp::okConnect, {1, sClickOut}, {1, sStartIn}, 0, ""}}}},
};

void PrintTo(const TKeptForm& AForm, std::ostream* AOut) { *AOut << AForm.Name; }

class FormPropertyKept : public FormProperty, public ::testing::WithParamInterface<TKeptForm> {};

TEST_P(FormPropertyKept, ComesBack) {
  EXPECT_EQ(Check(GetParam().Form, GetParam().Seed), "") << Describe(GetParam().Form);
}

std::string KeptName(const ::testing::TestParamInfo<TKeptForm>& AInfo) {
  std::string N;
  for (const char* P = AInfo.param.Name; *P; ++P)
    N += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
  return N;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormPropertyKept, ::testing::ValuesIn(KeptForms), KeptName);

// A source read after its receivers, one of them stored as served after a receiver still to
// come, through a converter: the converter's output, which does not serve that pin yet, takes
// the receiver without it.
TEST_F(FormProperty, AReceiverAfterAPinToComeIsServedThroughAConverter) {
  const TFormPlan Form{{{58, 0, true}, {126, 1, false}, {184, 0, false}},
                       {{TOp::okConnect, {0, sValueOut}, {1, sStrIn}, 0, ""},
                        {TOp::okConnectAfter, {0, sValueOut}, {2, sStrIn}, 1, ""}}};
  EXPECT_EQ(Check(Form, 44), "");
}

// The same in one form, then freed: the receiver, had it been connected to the source but not
// to its converter, would have left the source's record behind it.
TEST_F(FormProperty, FreeingAReceiverAfterAPinToComeBehindAConverterIsSafe) {
  const TFormPlan Form{{{25, 0, false}, {47, 0, false}, {114, 0, false}},
                       {{TOp::okConnect, {2, sIntOut}, {1, sStrIn}, 0, ""},
                        {TOp::okConnectAfter, {2, sIntOut}, {0, sStrIn}, 1, ""}}};
  EXPECT_EQ(Check(Form, 1000185), "");
}

// A form stored by earlier writers may still name such an after pin: the receiver connects
// without it when its form is read after the source's.
TEST_F(FormProperty, AStoredAfterPinTheSourceNoLongerServesLosesNoConnection) {
  const char* const Form1 = R"(object Form1: TPropForm
  object Box1: TPropBox
    IntOut.Form = Form1
    IntOut.SinkPins = (
      (
        Form2.Box5.IntIn
        Form2.Box3.IntIn))
  end
end
)";
  const char* const Form2 = R"(object Form2: TPropForm
  object Box3: TPropBox
    IntOut.Form = Form2
    IntOut.SinkPins = (
      Form2.Box3.IntIn)
    IntIn.Form = Form2
    IntIn.SourcePin = Form2.Box3.IntOut
  end
  object Box5: TPropBox
    IntIn.Form = Form2
    IntIn.SourcePin = (
      (
        Form1.Box1.IntOut
        Form2.Box3.IntIn))
  end
end
)";
  const Integer Placeholders = GKXUnloadedPins->Count();
  rtl::TOwned<rtl::TComponent> F1(rtl::ReadComponentFromText(Form1));
  rtl::TOwned<rtl::TComponent> F2(rtl::ReadComponentFromText(Form2));
  auto* Box1 = static_cast<TPropBox*>(F1->FindComponent("Box1"));
  auto* Box5 = static_cast<TPropBox*>(F2->FindComponent("Box5"));
  EXPECT_EQ(Box5->IntIn->GetSourcePin(), Box1->IntOut);
  ASSERT_EQ(Box1->IntOut->GetConnectedPinCount(), 1);
  EXPECT_EQ(Box1->IntOut->GetConnectedPin(0), Box5->IntIn);
  EXPECT_EQ(GKXUnloadedPins->Count(), Placeholders);
  Box1->IntOut->Send(4);
  EXPECT_EQ(Box5->IntIn->Value(), 4);
}

} // namespace
} // namespace bindingtest
