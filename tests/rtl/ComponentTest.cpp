// Ownership, names and notifications of components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Rtti.h"

namespace {

std::vector<std::string> GLog;

// Logs every notification it receives as "<receiver>:<ins|rem>:<subject>[:destroying]".
class TWatcher : public rtl::TComponent {
  RTL_CLASS(TWatcher, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override {
    std::string Entry = Name() + (AOperation == rtl::opInsert ? ":ins:" : ":rem:") +
                        (AComponent ? AComponent->Name() : std::string("nil"));
    if (AComponent && AComponent->ComponentState().Contains(rtl::csDestroying))
      Entry += ":destroying";
    GLog.push_back(Entry);
    TComponent::Notification(AComponent, AOperation);
  }
};
RTL_IMPLEMENT_CLASS(TWatcher)

TWatcher* Make(rtl::TComponent* AOwner, const std::string& AName) {
  auto* C = rtl::Create<TWatcher>(AOwner);
  C->SetName(AName);
  return C;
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
  } Cases[] = {{"Button3", true}, {"_x9", true},     {"", true},        {"button1", false},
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
