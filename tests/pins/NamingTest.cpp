// Names of pins: property paths inside their owners, roots, and the naming hooks.
#include <gtest/gtest.h>

#include <functional>

#include "TestPins.h"

namespace kxtest {
namespace {

class NamingTest : public ::testing::Test {
protected:
  // Edit is owned by Form, so freeing Form in TearDown also frees Edit and whatever else the form
  // still owns.
  void SetUp() override {
    Form = Named(rtl::Create<TCustomForm>(nullptr), "Form1");
    Edit = Named(rtl::Create<TPinComponent>(Form), "Edit1");
  }
  void TearDown() override { Form->Free(); }
  TCustomForm* Form = nullptr;
  TPinComponent* Edit = nullptr;
};

TEST_F(NamingTest, PathsOfPinsHeldByPropertiesNestedObjectsAndCollectionItems) {
  // Looks the item up by its present index, so the same number gives another pin once items move.
  auto Item = [&](int I) { return static_cast<TPinItem*>(Edit->Coll->Items(I))->Pin; };
  struct {
    TKXBasicPin* Pin;
    const char* Name;
    const char* SaveName;
  } Cases[] = {
      {Edit->OutputPin, "OutputPin", "OutputPin"},
      // Reachable through Alias and Settings: the first property in type-information order
      // names it, and the object is searched only once.
      {Edit->Settings->Pin, "Alias.Pin", "Alias.Pin"},
      {Edit->Settings->Inner->Pin, "Alias.Inner.Pin", "Alias.Inner.Pin"},
      {Item(0), "Coll[0].Pin", "Coll._Item0.Pin"},
      {Item(1), "Coll[1].Pin", "Coll._Item1.Pin"},
  };
  // The full name is the owner's path plus the pin's own part. For the first item that gives
  // Form1.Edit1.Coll[0].Pin for display and Form1.Edit1.Coll._Item0.Pin as identifier, which needs
  // no brackets.
  for (auto& C : Cases) {
    EXPECT_EQ(C.Pin->GetName(), C.Name);
    EXPECT_EQ(C.Pin->GetSaveName(), C.SaveName);
    EXPECT_EQ(C.Pin->GetFullName(false), std::string("Edit1.") + C.Name);
    EXPECT_EQ(C.Pin->GetFullName(true), std::string("Form1.Edit1.") + C.Name);
    EXPECT_EQ(C.Pin->GetFullIdentName(true), std::string("Form1.Edit1.") + C.SaveName);
    EXPECT_EQ(C.Pin->GetRootName(), "Form1");
  }
  EXPECT_EQ(Edit->OutputPin->GetOwnerName(), "Edit1");
  // The owner name is the path without its last segment, so for a nested pin it includes the
  // property that holds the nested object.
  EXPECT_EQ(Edit->Settings->Pin->GetOwnerName(), "Edit1.Alias");
}

TEST_F(NamingTest, PinOfTheRootHasNoRootPrefix) {
  auto* Pin = rtl::Create<TTestPin>(Form);
  EXPECT_EQ(Pin->GetFullName(true), "Form1."); // not held by any property of the form
  EXPECT_EQ(Edit->OutputPin->GetRoot(), Form);
  Pin->Free();

  // A component without an owner is its own root, and its name must appear once, not as
  // Solo.Solo.OutputPin.
  auto* RootComponent = Named(rtl::Create<TPinComponent>(nullptr), "Solo");
  EXPECT_EQ(RootComponent->OutputPin->GetFullName(true), "Solo.OutputPin");
  RootComponent->Free();
}

TEST_F(NamingTest, PinWithoutOwnerAnswersItsLoadName) {
  auto* Pin = rtl::Create<TTestPin>(nullptr);
  // With no owner to search, the stored name answers as it stands. The flag for the root makes no
  // difference to the full name, while GetName cuts the first segment, Form1.
  Pin->SetRootAndName(Form, "Form1.Edit1.Text");
  EXPECT_EQ(Pin->GetFullName(true), "Form1.Edit1.Text");
  EXPECT_EQ(Pin->GetFullIdentName(false), "Form1.Edit1.Text");
  EXPECT_EQ(Pin->GetName(), "Edit1.Text");
  EXPECT_EQ(Pin->GetRootName(), "Form1");
  // Given an owner, the pin forgets its load name.
  Pin->SetOwnerComponent(Edit);
  EXPECT_EQ(Pin->GetFullName(false), "Edit1.");
  EXPECT_EQ(Pin->LoadName(), "");
  Pin->Free();
}

TEST_F(NamingTest, RootsOfFramesDataModulesAndForms) {
  // The frame sits inside Form, yet the search for the main owner stops at the frame, so Form1 is
  // not part of the names below it.
  auto* Frame = Named(rtl::Create<TFrame>(Form), "Frame1");
  auto* InFrame = Named(rtl::Create<TPinComponent>(Frame), "Button1");
  auto* Module = Named(rtl::Create<TDataModule>(nullptr), "Data1");
  auto* InModule = Named(rtl::Create<TPinComponent>(Module), "Query1");
  // No form, frame or data module in this chain, so the topmost owner counts as the root.
  auto* Plain = Named(rtl::Create<rtl::TComponent>(nullptr), "Plain");
  auto* Sub = Named(rtl::Create<rtl::TComponent>(Plain), "Sub");
  auto* SubSub = Named(rtl::Create<TPinComponent>(Sub), "SubSub");

  EXPECT_EQ(KXGetMainOwnerComponent(InFrame), Frame);
  EXPECT_EQ(InFrame->OutputPin->GetFullName(true), "Frame1.Button1.OutputPin");
  EXPECT_EQ(KXGetMainOwnerComponent(InModule), Module);
  EXPECT_EQ(KXGetMainOwnerComponent(SubSub), Plain);
  EXPECT_EQ(KXGetMainOwnerComponent(Form), Form);
  EXPECT_EQ(KXGetMainOwnerComponent(nullptr), nullptr);
  // Neither has an owner, so TearDown would not reach them. Freeing them takes their children
  // along.
  Module->Free();
  Plain->Free();
}

// Names are kept between lookups; every change that moves a name must show in the next one,
// also when the component that moves is unnamed and no name in the path changes.
TEST_F(NamingTest, KeptNamesFollowEveryChangeThatMovesThem) {
  auto* Other = Named(rtl::Create<TCustomForm>(nullptr), "Form2");
  auto* Middle = rtl::Create<rtl::TComponent>(Form); // unnamed: not part of any name
  auto* Box = Named(rtl::Create<TPinComponent>(Middle), "Box1");
  auto Item = [&](int I) { return static_cast<TPinItem*>(Box->Coll->Items(I))->Pin; };
  // Taken before the steps run: the last one moves this item to index 1, and Item(0) would then
  // return a different pin.
  TKXBasicPin* First = Item(0);
  // The steps build on each other, so their order matters: Box2 from the second row and Form2 from
  // the fourth show up in all names after them.
  struct {
    const char* What;
    std::function<void()> Change;
    TKXBasicPin* Pin;
    const char* Full;
    const char* Ident;
  } Steps[] = {
      {"as made", [] {}, Box->OutputPin, "Form1.Box1.OutputPin", "Form1.Box1.OutputPin"},
      {"owner renamed", [&] { Box->SetName("Box2"); }, Box->OutputPin, "Form1.Box2.OutputPin",
       "Form1.Box2.OutputPin"},
      {"root renamed", [&] { Form->SetName("Main"); }, Box->OutputPin, "Main.Box2.OutputPin",
       "Main.Box2.OutputPin"},
      {"unnamed middle moved to another root", [&] { Other->InsertComponent(Middle); },
       Box->OutputPin, "Form2.Box2.OutputPin", "Form2.Box2.OutputPin"},
      {"collection item moved", [&] { Box->Coll->Items(0)->SetIndex(1); }, First,
       "Form2.Box2.Coll[1].Pin", "Form2.Box2.Coll._Item1.Pin"},
  };
  for (auto& S : Steps) {
    (void)S.Pin->GetFullName(true); // the names before the change are kept
    S.Change();
    EXPECT_EQ(S.Pin->GetFullName(true), S.Full) << S.What;
    EXPECT_EQ(S.Pin->GetFullIdentName(true), S.Ident) << S.What;
    EXPECT_EQ(S.Pin->GetFullName(false), KXWithoutFirstSegment(S.Full)) << S.What;
  }
  // The fourth step gave Middle to this form, so Box is freed here with it and not by TearDown.
  Other->Free();
}

TEST_F(NamingTest, LastRootNameSurvivesLeavingTheOwner) {
  auto* Owner = Named(rtl::Create<TPinComponent>(Form), "Panel1");
  auto* Pin = Owner->OutputPin;
  EXPECT_EQ(Pin->GetRootName(), "Form1");
  // Takes Owner out of the form's care, which is why the test frees it itself. The pin can no
  // longer find a root and answers with the last one it had.
  Form->RemoveComponent(Owner);
  EXPECT_EQ(Pin->GetRootName(), "Form1");
  Owner->Free();
}

TEST_F(NamingTest, DescendantTestIsCaseSensitive) {
  // The class's own ancestors count by exact name; a null object is a descendant of nothing.
  EXPECT_TRUE(KXIsDescendantOf(Edit->OutputPin, "TKXPin"));
  EXPECT_TRUE(KXIsDescendantOf(Edit->OutputPin, "TKXBasicPin"));
  EXPECT_FALSE(KXIsDescendantOf(Edit->OutputPin, "tkxpin"));
  EXPECT_FALSE(KXIsDescendantOf(nullptr, "TKXPin"));
}

// Lets one installed hook both answer and decline, so the fallback can be tested without removing
// the hook.
bool GHookAnswer = false;
bool NameHook(rtl::TObject*, rtl::TObject*, bool ASaveValue, String& AResult) {
  if (!GHookAnswer)
    return false;
  AResult = ASaveValue ? "ValueOutputPin" : "Value (display)";
  return true;
}
// Returning true ends the enumeration: the result below holds FromHook alone and none of Edit's
// own pins.
bool ListHook(rtl::TObject*, const String&, rtl::TStrings* AStrings, bool) {
  AStrings->Add("FromHook");
  return true;
}

TEST_F(NamingTest, NamingHooksAnswerFirst) {
  // The hooks are global, so each is set back to null after use, or later tests would get its
  // answers. The checks are EXPECT, not ASSERT, so that a failure does not skip the reset.
  GKXGetInjectedObjectNameFunc = &NameHook;
  GHookAnswer = true;
  EXPECT_EQ(Edit->OutputPin->GetSaveName(), "ValueOutputPin");
  EXPECT_EQ(Edit->OutputPin->GetName(), "Value (display)");
  GHookAnswer = false; // a hook that declines leaves the property search to answer
  EXPECT_EQ(Edit->OutputPin->GetName(), "OutputPin");
  GKXGetInjectedObjectNameFunc = nullptr;

  rtl::TStringList Found;
  GKXGetInjectedClassPropertiesOfTypeNameFunc = &ListHook;
  EXPECT_TRUE(KXGetClassPropertiesOfTypeName(Edit, "TKXPin", &Found, true));
  GKXGetInjectedClassPropertiesOfTypeNameFunc = nullptr;
  EXPECT_EQ(Found.Text(), "FromHook\n");
}

TEST_F(NamingTest, EnumerationListsPinsOfAFamilyButNotCollectionItems) {
  rtl::TStringList Found;
  EXPECT_TRUE(KXGetClassPropertiesOfTypeName(Edit, "TKXPin", &Found, true));
  // The settings object is listed under Alias alone, though Settings reaches it too, and the pins
  // of the collection items are absent.
  EXPECT_EQ(Found.Text(), "OutputPin\nAlias.Inner.Pin\nAlias.Pin\n");
  EXPECT_EQ(Found.Objects(0), Edit->OutputPin);
  Found.Clear();
  // The call returns true even when no pin matches, so the count has to be checked to see that
  // nothing was found.
  EXPECT_TRUE(KXGetClassPropertiesOfTypeName(Edit, "TAlphaSink", &Found, true));
  EXPECT_EQ(Found.Count(), 0);
}

// A chain of nested objects deeper than the enumeration goes.
class TDeep : public rtl::TPersistent {
  RTL_CLASS(TDeep, rtl::TPersistent)
public:
  // Plain pointers that own nothing: freeing one link leaves the next alone, so a cycle does no
  // harm and the test frees every link itself.
  TDeep* Next = nullptr;
  TTestPin* Pin = nullptr;
  TDeep* GetNext() const { return Next; }
  TTestPin* GetPin() const { return Pin; }
  static void RegisterMembers(rtl::TClassBuilder<TDeep>& C) {
    C.Published("Pin", &TDeep::GetPin);
    C.Published("Next", &TDeep::GetNext);
  }
};
RTL_IMPLEMENT_CLASS(TDeep)

TEST_F(NamingTest, EnumerationStopsBelowTwentyLevelsAndSurvivesCycles) {
  std::vector<TDeep*> Chain;
  for (int I = 0; I < 25; ++I)
    Chain.push_back(rtl::Create<TDeep>());
  // Links 0 to 23 point to their successor; the last one keeps a null Next.
  for (int I = 0; I + 1 < 25; ++I)
    Chain[I]->Next = Chain[I + 1];
  auto* Pin = rtl::Create<TTestPin>(Edit);
  Chain[24]->Pin = Pin;
  rtl::TStringList Found;
  KXGetClassPropertiesOfTypeName(Chain[0], "TKXPin", &Found, true);
  EXPECT_EQ(Found.Count(), 0); // the pin sits at level 24
  Chain[24]->Pin = nullptr;
  // Three steps from the start, well within the limit, so the path has three Next segments before
  // Pin.
  Chain[3]->Pin = Pin;
  Chain[24]->Next = Chain[0]; // a cycle: the visited list ends it
  KXGetClassPropertiesOfTypeName(Chain[0], "TKXPin", &Found, true);
  EXPECT_EQ(Found.Text(), "Next.Next.Next.Pin\n");
  // The reverse search, from a pin to its path, has to get through the same cycle and agree with
  // the enumeration.
  EXPECT_EQ(KXGetClassPropertyNameForPropertyObject(Chain[0], "TKXPin", Pin, true),
            "Next.Next.Next.Pin");
  Pin->Free();
  for (TDeep* D : Chain)
    D->Free();
}

} // namespace
} // namespace kxtest
