// Ownership, names and notifications of components.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Rtti.h"
#include "rtl/SysUtils.h"

namespace {

std::vector<std::string> GLog;

// "<receiver>:<ins|rem>:<subject>[:destroying]"
void LogNotification(const rtl::TComponent* AReceiver, const rtl::TComponent* AComponent,
                     rtl::TOperation AOperation) {
  std::string Entry = AReceiver->Name() + (AOperation == rtl::opInsert ? ":ins:" : ":rem:") +
                      (AComponent ? AComponent->Name() : std::string("nil"));
  if (AComponent && AComponent->ComponentState().Contains(rtl::csDestroying))
    Entry += ":destroying";
  GLog.push_back(Entry);
}

// Logs every notification it receives.
class TWatcher : public rtl::TComponent {
  RTL_CLASS(TWatcher, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override {
    LogNotification(this, AComponent, AOperation);
    TComponent::Notification(AComponent, AOperation);
  }
};
RTL_IMPLEMENT_CLASS(TWatcher)

// A watcher by inheritance: it declares no Notification of its own.
class THeir : public TWatcher {
  RTL_CLASS(THeir, TWatcher)
public:
  using TWatcher::TWatcher;
};
RTL_IMPLEMENT_CLASS(THeir)

template <class T = TWatcher>
T* Make(rtl::TComponent* AOwner, const std::string& AName) {
  auto* C = rtl::Create<T>(AOwner);
  C->SetName(AName);
  return C;
}

// The first owned component with that name, ignoring case, by a scan: what FindComponent answers.
rtl::TComponent* ScanFor(rtl::TComponent* AOwner, const std::string& AName) {
  for (int I = 0; I < AOwner->ComponentCount(); ++I)
    if (!AName.empty() && rtl::SameText(AOwner->Components(I)->Name(), AName))
      return AOwner->Components(I);
  return nullptr;
}

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override { GLog.clear(); }
};

TEST_F(ComponentTest, InsertTellsTheOwnerAndEveryComponentItOwns) {
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  Make(Form.get(), "A");
  GLog.clear();
  // The name is given after insertion, so the log shows the empty name of the newcomer.
  auto* B = rtl::Create<TWatcher>(Form.get());
  EXPECT_EQ(GLog, (std::vector<std::string>{"Form:ins:", ":ins:", "A:ins:"}));
  EXPECT_EQ(Form->ComponentCount(), 2);
  EXPECT_EQ(Form->Components(1), B);
  EXPECT_EQ(B->Owner(), Form.get());
  EXPECT_EQ(B->ComponentIndex(), 1);
}

TEST_F(ComponentTest, FreeingAComponentTellsItsOwnerTreeLastFirst) {
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  Make(Form.get(), "A");
  auto* B = Make(Form.get(), "B");
  Make(Form.get(), "C");
  GLog.clear();
  B->Free();
  EXPECT_EQ(GLog, (std::vector<std::string>{"Form:rem:B:destroying", "C:rem:B:destroying",
                                            "B:rem:B:destroying", "A:rem:B:destroying"}));
  EXPECT_EQ(Form->ComponentCount(), 2);
  EXPECT_EQ(Form->FindComponent("b"), nullptr);
}

TEST_F(ComponentTest, DestroyingTheOwnerFreesWhatItOwnsLastFirst) {
  auto* Form = Make(nullptr, "Form");
  auto* A = Make(Form, "A");
  Make(A, "A1");
  Make(Form, "B");
  std::vector<std::string> Freed;
  class TProbe : public rtl::TComponent {
  public:
    TProbe(rtl::TComponent* AOwner, std::vector<std::string>* AOut)
        : rtl::TComponent(AOwner), FOut(AOut) {}
    void BeforeDestruction() override {
      // Every component of the tree is already marked when the first one goes.
      FOut->push_back(std::string("probe destroying=") +
                      (ComponentState().Contains(rtl::csDestroying) ? "yes" : "no"));
      TComponent::BeforeDestruction();
    }
    std::vector<std::string>* FOut;
  };
  rtl::Create<TProbe>(A, &Freed);
  GLog.clear();
  Form->Free();
  EXPECT_EQ(Freed, std::vector<std::string>{"probe destroying=yes"});
  // Siblings that go together are not announced to each other.
  EXPECT_TRUE(GLog.empty()) << GLog.front();
}

TEST_F(ComponentTest, FreeNotificationReachesAComponentOfAnotherOwner) {
  rtl::TOwned<TWatcher> Form1(Make(nullptr, "Form1"));
  rtl::TOwned<TWatcher> Form2(Make(nullptr, "Form2"));
  auto* Listener = Make(Form1.get(), "Listener");
  auto* Subject = Make(Form2.get(), "Subject");
  Subject->FreeNotification(Listener);
  EXPECT_TRUE(Subject->ComponentState().Contains(rtl::csFreeNotification));
  GLog.clear();
  Subject->Free();
  // The listener hears first, then the subject's own owner tree.
  ASSERT_FALSE(GLog.empty());
  EXPECT_EQ(GLog.front(), "Listener:rem:Subject:destroying");
  EXPECT_EQ(std::count(GLog.begin(), GLog.end(), "Listener:rem:Subject:destroying"), 1);

  // Mutual: the listener's own destruction is announced to a registered peer, and withdrawn
  // registrations are silent.
  auto* Peer = Make(Form2.get(), "Peer");
  Listener->FreeNotification(Peer);
  Listener->RemoveFreeNotification(Peer);
  GLog.clear();
  Listener->Free();
  EXPECT_EQ(std::count(GLog.begin(), GLog.end(), "Peer:rem:Listener:destroying"), 0);
}

TEST_F(ComponentTest, FreeNotificationTargetFreedFirstIsForgotten) {
  rtl::TOwned<TWatcher> Form1(Make(nullptr, "Form1"));
  auto* Listener = Make(nullptr, "Listener");
  auto* Subject = Make(Form1.get(), "Subject");
  Subject->FreeNotification(Listener);
  Listener->Free(); // Subject hears and drops its reference
  GLog.clear();
  Subject->Free(); // must not touch the freed listener
  EXPECT_EQ(GLog.front(), "Form1:rem:Subject:destroying");
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwner) {
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  auto* A = Make(Form.get(), "Button1");
  auto* B = Make(Form.get(), "Button2");
  struct {
    const char* Name;
    bool Accepted;
  } Cases[] = {{"Button3", true},  {"_x9", true},     {"", true},           {"button1", false},
               {"BUTTON1", false}, {"9lives", false}, {"has space", false}, {"a.b", false}};
  for (auto& C : Cases) {
    B->SetName("Button2");
    if (C.Accepted)
      EXPECT_NO_THROW(B->SetName(C.Name)) << C.Name;
    else
      EXPECT_THROW(B->SetName(C.Name), rtl::EComponentError) << C.Name;
  }
  EXPECT_EQ(A->Name(), "Button1");
  EXPECT_EQ(Form->FindComponent("BUTTON1"), A);
  EXPECT_EQ(Form->FindComponent(""), nullptr);
  EXPECT_THROW(Form->Components(2), rtl::EListError);
  EXPECT_THROW(Form->Components(-1), rtl::EListError);

  // A component with a clashing name cannot move in.
  rtl::TOwned<TWatcher> Other(Make(nullptr, "Other"));
  auto* Clash = Make(Other.get(), "Button1");
  EXPECT_THROW(Form->InsertComponent(Clash), rtl::EComponentError);
  EXPECT_EQ(Clash->Owner(), Other.get());
}

TEST_F(ComponentTest, NameLookupsFollowRenamesRemovalsAndOwnerChanges) {
  // Form owns A "Alpha", B "Beta" and E (no name); Other owns nothing.
  struct TTree {
    rtl::TOwned<rtl::TComponent> Form{Make<rtl::TComponent>(nullptr, "Form")};
    rtl::TOwned<rtl::TComponent> Other{Make<rtl::TComponent>(nullptr, "Other")};
    rtl::TComponent* A = Make<rtl::TComponent>(Form.get(), "Alpha");
    rtl::TComponent* B = Make<rtl::TComponent>(Form.get(), "Beta");
    rtl::TComponent* E = Make<rtl::TComponent>(Form.get(), "");
    rtl::TComponent* Id(char AId) const {
      return AId == 'A' ? A : AId == 'B' ? B : AId == 'E' ? E : nullptr;
    }
  };
  struct TLookup {
    bool InOther; // else in Form
    const char* Name;
    char Found; // 'A', 'B', 'E', or '-' for none
  };
  const struct {
    const char* What;
    void (*Act)(TTree&);
    std::vector<TLookup> Lookups;
  } Cases[] = {
      {"rename",
       [](TTree& T) { T.A->SetName("Gamma"); },
       {{false, "alpha", '-'}, {false, "GAMMA", 'A'}, {false, "beta", 'B'}}},
      {"rename in letter case only",
       [](TTree& T) { T.A->SetName("ALPHA"); },
       {{false, "alpha", 'A'}, {false, "Alpha", 'A'}}},
      {"rename to a sibling's name is refused",
       [](TTree& T) { EXPECT_THROW(T.B->SetName("ALPHA"), rtl::EComponentError); },
       {{false, "alpha", 'A'}, {false, "beta", 'B'}}},
      {"a name given up can be taken",
       [](TTree& T) {
         T.A->SetName("");
         T.B->SetName("alpha");
       },
       {{false, "Alpha", 'B'}, {false, "Beta", '-'}, {false, "", '-'}}},
      {"empty names never clash",
       [](TTree& T) {
         Make<rtl::TComponent>(T.Form.get(), "");
         T.A->SetName("");
         T.E->SetName("");
       },
       {{false, "", '-'}, {false, "alpha", '-'}, {false, "beta", 'B'}}},
      {"removal",
       [](TTree& T) {
         T.Form->RemoveComponent(T.A);
         T.B->SetName("Alpha");
         T.A->Free();
       },
       {{false, "alpha", 'B'}, {false, "beta", '-'}}},
      {"owner change",
       [](TTree& T) {
         T.Other->InsertComponent(T.A);
         T.E->SetName("Alpha");
       },
       {{false, "alpha", 'E'}, {true, "ALPHA", 'A'}, {true, "beta", '-'}}},
      {"destruction",
       [](TTree& T) {
         T.A->Free();
         EXPECT_EQ(T.B->ComponentIndex(), 0);
       },
       {{false, "alpha", '-'}, {false, "beta", 'B'}}},
      {"moving in with a clashing name is refused",
       [](TTree& T) {
         auto* Clash = Make<rtl::TComponent>(T.Other.get(), "BETA");
         EXPECT_THROW(T.Form->InsertComponent(Clash), rtl::EComponentError);
         EXPECT_EQ(T.Other->FindComponent("beta"), Clash);
       },
       {{false, "beta", 'B'}}},
  };
  for (const auto& C : Cases) {
    TTree T;
    C.Act(T);
    for (const TLookup& L : C.Lookups) {
      rtl::TComponent* Owner = L.InOther ? T.Other.get() : T.Form.get();
      EXPECT_EQ(Owner->FindComponent(L.Name), T.Id(L.Found)) << C.What << ": " << L.Name;
    }
  }
}

TEST_F(ComponentTest, OfTwoComponentsSharingANameTheFirstIsFound) {
  // Moving C in is checked first; then its former owner tells Renamer, which gives B, already
  // in the new owner, the same name before C arrives.
  class TRenamer : public TWatcher {
  public:
    using TWatcher::TWatcher;
    rtl::TComponent* Target = nullptr;

  protected:
    void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override {
      if (AOperation == rtl::opRemove && Target)
        Target->SetName(AComponent->Name());
      TWatcher::Notification(AComponent, AOperation);
    }
  };
  rtl::TOwned<rtl::TComponent> From(Make<rtl::TComponent>(nullptr, "From"));
  rtl::TOwned<rtl::TComponent> To(Make<rtl::TComponent>(nullptr, "To"));
  auto* C = Make<rtl::TComponent>(From.get(), "Shared");
  auto* B = Make<rtl::TComponent>(To.get(), "B");
  Make<TRenamer>(From.get(), "Renamer")->Target = B;
  To->InsertComponent(C);
  ASSERT_EQ(B->Name(), "Shared");
  EXPECT_EQ(To->FindComponent("SHARED"), B);
  B->SetName("Other");
  EXPECT_EQ(To->FindComponent("shared"), C);
  EXPECT_EQ(To->FindComponent("other"), B);
}

TEST_F(ComponentTest, NameIndexAgreesWithAScanThroughManyChanges) {
  // Random renames (in any letter case, clashing or not), frees, moves and insertions, checked
  // against a scan of the owner's list: the index must never keep a stale name or lose one.
  rtl::TOwned<rtl::TComponent> Form(Make<rtl::TComponent>(nullptr, "Form"));
  rtl::TOwned<rtl::TComponent> Other(Make<rtl::TComponent>(nullptr, "Other"));
  std::mt19937 Random(7);
  auto Pick = [&](int ACount) { return int(Random() % unsigned(ACount)); };
  auto AnyName = [&] {
    static const char* Cases[] = {"item", "Item", "ITEM", "iTeM"};
    const int N = Pick(60);
    return N == 0 ? std::string() : Cases[Pick(4)] + std::to_string(N);
  };
  std::vector<std::string> Names{""};
  for (int N = 1; N < 60; ++N)
    Names.push_back("ITEM" + std::to_string(N));
  for (int Step = 0; Step < 2000; ++Step) {
    rtl::TComponent* Owner = Pick(4) == 0 ? Other.get() : Form.get();
    const int Count = Owner->ComponentCount();
    const int Action = Count == 0 ? 0 : Pick(4);
    try {
      if (Action == 0)
        Make<rtl::TComponent>(Owner, AnyName());
      else if (Action == 1)
        Owner->Components(Pick(Count))->SetName(AnyName());
      else if (Action == 2)
        Owner->Components(Pick(Count))->Free();
      else
        (Owner == Form.get() ? Other : Form)->InsertComponent(Owner->Components(Pick(Count)));
    } catch (const rtl::EComponentError&) {
      // a clash: nothing changed
    }
    for (rtl::TComponent* O : {Form.get(), Other.get()})
      for (const std::string& Name : Names)
        ASSERT_EQ(O->FindComponent(Name), ScanFor(O, Name)) << "step " << Step << ": " << Name;
  }
}

TEST_F(ComponentTest, InsertsAndRemovesReachTheComponentsThatCanActOnThem) {
  // Form owns Holder (a plain component that comes to own Inner), W and Heir. W and Inner are of
  // a class that overrides Notification, Heir of a class derived from it; Holder passes on to
  // what it owns.
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  auto* Holder = Make<rtl::TComponent>(Form.get(), "Holder");
  auto* W = Make(Form.get(), "W");
  auto* Heir = Make<THeir>(Form.get(), "Heir");
  Make(Holder, "Inner");
  GLog.clear();
  auto* X = Make(Form.get(), "X"); // named after it is inserted: the log shows no name
  EXPECT_EQ(GLog,
            (std::vector<std::string>{"Form:ins:", ":ins:", "Heir:ins:", "W:ins:", "Inner:ins:"}));

  GLog.clear();
  W->Free();
  EXPECT_EQ(GLog, (std::vector<std::string>{"Form:rem:W:destroying", "X:rem:W:destroying",
                                            "Heir:rem:W:destroying", "W:rem:W:destroying",
                                            "Inner:rem:W:destroying"}));

  // A plain component that arrives owning a watcher passes on to it at once.
  auto* Box = Make<rtl::TComponent>(nullptr, "Box");
  Make(Box, "Boxed");
  Form->InsertComponent(Box);
  GLog.clear();
  Make<rtl::TComponent>(Form.get(), "Y");
  EXPECT_EQ(GLog, (std::vector<std::string>{
                      "Form:ins:", "Boxed:ins:", "X:ins:", "Heir:ins:", "Inner:ins:"}));

  // Heir hears its own components and its free notifications.
  rtl::TOwned<TWatcher> Form2(Make(nullptr, "Form2"));
  auto* Subject = Make(Form2.get(), "Subject");
  Heir->FreeNotification(Subject);
  GLog.clear();
  Make<rtl::TComponent>(Heir, "Own");
  Subject->Free();
  EXPECT_EQ(GLog, (std::vector<std::string>{"Heir:ins:", "Heir:rem:Subject:destroying",
                                            "Form2:rem:Subject:destroying",
                                            "Subject:rem:Subject:destroying"}));

  // A plain component linked by a free notification hears the removal of its partner from a
  // common owner, and drops the link: the partner no longer hears of it afterwards.
  auto* Linked = Make<rtl::TComponent>(Holder, "Linked");
  Linked->FreeNotification(X);
  Form->RemoveComponent(X);
  Form2->InsertComponent(X);
  auto* Watched = Make(Form2.get(), "Watched");
  Linked->FreeNotification(Watched);
  GLog.clear();
  Linked->Free();
  EXPECT_EQ(GLog, (std::vector<std::string>{"Watched:rem:Linked:destroying",
                                            "Inner:rem:Linked:destroying"}));
}

TEST_F(ComponentTest, ClassReferenceCreatesAnOwnedComponent) {
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  rtl::TComponent* C = rtl::CreateComponent(TWatcher::StaticClass(), Form.get());
  EXPECT_EQ(C->ClassName(), "TWatcher");
  EXPECT_EQ(C->Owner(), Form.get());
  EXPECT_EQ(Form->ComponentCount(), 1);
  EXPECT_THROW(rtl::CreateComponent(rtl::TObject::StaticClass(), Form.get()), rtl::EConvertError);
}

TEST_F(ComponentTest, StateFlagsFollowLoadingAndDesigning) {
  rtl::TOwned<TWatcher> Form(Make(nullptr, "Form"));
  auto* A = Make(Form.get(), "A");
  Form->SetDesigning(true);
  EXPECT_TRUE(A->ComponentState().Contains(rtl::csDesigning));
  Form->SetDesigning(false, false);
  EXPECT_FALSE(Form->ComponentState().Contains(rtl::csDesigning));
  EXPECT_TRUE(A->ComponentState().Contains(rtl::csDesigning));
  A->Loading();
  EXPECT_TRUE(A->ComponentState().Contains(rtl::csLoading));
  A->Loaded();
  EXPECT_FALSE(A->ComponentState().Contains(rtl::csLoading));
}

} // namespace
