// The binding manager: its stored Bindings, holders waiting for components made later, removal
// of a component's bindings, the naming hooks, and the idle monitor's hook and passes.
#include <string>
#include <thread>

#include "BindingFixture.h"
#include "rtl/FormText.h"
#include "rtl/IdleHook.h"
#include "rtl/MessageLoop.h"

namespace bindingtest {
namespace {

std::vector<std::string>* GReports = nullptr;
void CollectReport(const String& AMessage) { GReports->push_back(AMessage); }

class BindingManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    GReports = &Reports;
    FPrevious = KXSetBindingReportProc(&CollectReport);
  }
  void TearDown() override {
    KXSetBindingReportProc(FPrevious);
    GReports = nullptr;
  }
  // Form1 with Panel1, Panel2 and a manager, loaded from text with ABindings as its Bindings.
  static TTestForm* Load(const std::string& ABindings, const std::string& AExtra = {}) {
    return static_cast<TTestForm*>(rtl::ReadComponentFromText(
        "object Form1: TTestForm\n  object Panel1: TTestPanel\n  end\n"
        "  object Panel2: TTestPanel\n  end\n"
        "  object Manager1: TKXPinBindingManager\n" +
        (ABindings.empty() ? std::string() : "    Bindings = " + ABindings + "\n") + "  end\n" +
        AExtra + "end\n"));
  }
  static TKXPinBindingManager* Manager(rtl::TComponent* AForm) {
    return static_cast<TKXPinBindingManager*>(AForm->FindComponent("Manager1"));
  }
  static TTestPanel* Panel(rtl::TComponent* AForm, const char* AName) {
    return static_cast<TTestPanel*>(AForm->FindComponent(AName));
  }
  static void Idle() {
    if (GKXPinBindingManagerIdleMonitor)
      GKXPinBindingManagerIdleMonitor->Poll();
  }

  std::vector<std::string> Reports;

private:
  TKXBindingReportProc FPrevious = nullptr;
};

const std::string Wired =
    "(Panel1 (Value TKXSingleSourcePinBinding 'ValueOutputPin' Sinks (Form1.Panel2.ValueInputPin))"
    " (Text TKXStringStatePinBinding 'Shown' State ('Link1'))"
    " Panel2 (Value TKXSingleSinkPinBinding 'ValueInputPin' Form1.Panel1.ValueOutputPin))";

TEST_F(BindingManagerTest, StoredBindingsLoadWireAndStoreAgainUnchanged) {
  rtl::TOwned<TTestForm> Form(Load(Wired));
  TKXComponentPinBindingsList* List = Manager(Form.get())->PinBindings();
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetItem(0)->GetComponent(), Panel(Form.get(), "Panel1"));
  EXPECT_EQ(List->GetItem(0)->PinBindings()->Count(), 2);
  Panel(Form.get(), "Panel1")->Value = 90;
  Idle();
  EXPECT_EQ(Panel(Form.get(), "Panel2")->Value, 90.0f);

  const String Stored = rtl::WriteComponentToText(Form.get());
  rtl::TOwned<rtl::TComponent> Again(rtl::ReadComponentFromText(Stored));
  // The values of the properties may differ (a new link delivers the source's value); the
  // bindings are stored as they were read.
  const auto BindingsOf = [](const String& AText) { return AText.substr(AText.find("Manager1")); };
  EXPECT_EQ(BindingsOf(rtl::WriteComponentToText(Again.get())), BindingsOf(Stored));

  // The naming hook: the display name, or the save name when storing.
  TKXBasicPinBinding* Text = Manager(Form.get())->GetBinding(Panel(Form.get(), "Panel1"), "Text");
  String Name;
  ASSERT_TRUE(KXGetInjectedObjectNameImpl(Panel(Form.get(), "Panel1"), Text->Pin(), false, Name));
  EXPECT_EQ(Name, "Shown");
  ASSERT_TRUE(KXGetInjectedObjectNameImpl(Panel(Form.get(), "Panel1"), Text->Pin(), true, Name));
  EXPECT_EQ(Name, "TextStatePin");
  EXPECT_TRUE(Reports.empty());
}

TEST_F(BindingManagerTest, ManagerWithoutHoldersStoresNothing) {
  rtl::TOwned<TTestForm> Form(Load(""));
  EXPECT_EQ(Manager(Form.get())->PinBindings()->Count(), 0);
  EXPECT_EQ(rtl::WriteComponentToText(Form.get()).find("Bindings"), String::npos);
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
}

TEST_F(BindingManagerTest, HolderWaitsForAComponentMadeLaterAndKeepsItsPlace) {
  rtl::TOwned<TTestForm> Form(
      Load("(Late (Value TKXSingleSourcePinBinding 'ValueOutputPin' nil)"
           " Panel2 (Value TKXSingleSinkPinBinding 'ValueInputPin' Form1.Late.ValueOutputPin))"));
  TKXComponentPinBindingsList* List = Manager(Form.get())->PinBindings();
  ASSERT_EQ(Reports.size(), 1u); // reported once, with its name and where
  EXPECT_NE(Reports[0].find("\"Late\""), std::string::npos);
  EXPECT_NE(Reports[0].find("byte offset"), std::string::npos);
  EXPECT_TRUE(List->Items(0)->Is<TKXLoadingComponentPinBindings>());

  // Stored while waiting, the bindings keep the component's name.
  EXPECT_NE(rtl::WriteComponentToText(Form.get()).find("Late"), String::npos);

  auto* Late = rtl::Create<TTestPanel>(Form.get());
  Late->SetName("Late");
  Late->Value = 7;
  Idle(); // the poll converts the holder, attaching the component
  TKXBasicComponentPinBindings* Holder = List->GetItem(0);
  EXPECT_TRUE(Holder->Is<TKXComponentPinBindings>());
  EXPECT_EQ(Holder->GetComponent(), Late);
  EXPECT_EQ((*Holder->PinBindings())[0]->Pin()->GetOwnerComponent(), Late);
  EXPECT_EQ(Panel(Form.get(), "Panel2")->Value, 7.0f);

  // The component goes: its holder and bindings go first.
  Late->Free();
  EXPECT_EQ(List->Count(), 1);
  EXPECT_EQ(Manager(Form.get())->GetBinding(Late, "Value"), nullptr);
}

TEST_F(BindingManagerTest, RemovingTheLastBindingRemovesItsHolder) {
  rtl::TOwned<TTestForm> Form(Load(Wired));
  TKXPinBindingManager* M = Manager(Form.get());
  TTestPanel* P1 = Panel(Form.get(), "Panel1");
  M->RemoveBinding(P1, "Nothing"); // nothing happens
  M->RemoveBinding(P1, "Value");
  EXPECT_EQ(M->PinBindings()->Count(), 2);
  M->RemoveBinding(P1, "Text");
  EXPECT_EQ(M->PinBindings()->Count(), 1);
  EXPECT_EQ(M->GetBinding(P1, "Text"), nullptr);
}

// Two bindings of one property and direction would give two pins one name: the later one is
// numbered, and a connection to it is still its own after a save and a load.
TEST_F(BindingManagerTest, AddedBindingWhoseNameIsTakenIsNumbered) {
  rtl::TOwned<TTestForm> Form(Load(""));
  TKXPinBindingManager* M = Manager(Form.get());
  TTestPanel* P1 = Panel(Form.get(), "Panel1");
  TTestPanel* P2 = Panel(Form.get(), "Panel2");
  TKXBasicPinBinding* Source =
      M->AddBinding(P1, "Value", KXGetBindingClassByName("TKXSingleSourcePinBinding"));
  TKXBasicPinBinding* First =
      M->AddBinding(P2, "Value", KXGetBindingClassByName("TKXSingleSinkPinBinding"));
  TKXBasicPinBinding* Second =
      M->AddBinding(P2, "Value", KXGetBindingClassByName("TKXSingleMultiSinkPinBinding"));
  TKXBasicPinBinding* Named = M->AddBinding(
      P2, "Count", KXGetBindingClassByName("TKXIntegerSinkPinBinding"), "ValueInputPin");
  EXPECT_EQ(First->PinName(), "ValueInputPin");
  EXPECT_EQ(Second->PinSaveName(), "ValueInputPin2");
  EXPECT_EQ(Second->PinName(), "ValueInputPin2");
  EXPECT_EQ(Named->PinSaveName(), "CountInputPin");
  EXPECT_EQ(Named->PinName(), "ValueInputPin3");
  ASSERT_TRUE(Second->Pin()->Connect(Source->Pin()));

  rtl::TOwned<rtl::TComponent> Again(
      rtl::ReadComponentFromText(rtl::WriteComponentToText(Form.get())));
  auto* Holder = Manager(Again.get())->PinBindings()->GetItem(1);
  ASSERT_EQ(Holder->PinBindings()->Count(), 3);
  TKXPin* SourcePin =
      Manager(Again.get())->PinBindings()->GetItem(0)->PinBindings()->Items(0)->Pin();
  EXPECT_FALSE(Holder->PinBindings()->Items(0)->Pin()->IsConnectedTo(SourcePin));
  EXPECT_TRUE(Holder->PinBindings()->Items(1)->Pin()->IsConnectedTo(SourcePin));
  EXPECT_EQ(Holder->PinBindings()->Items(2)->PinName(), "ValueInputPin3");
}

TEST_F(BindingManagerTest, ManagerIsFoundOneOwnerLevelUp) {
  rtl::TOwned<TTestForm> Form(Load(""));
  TTestPanel* P1 = Panel(Form.get(), "Panel1");
  auto* Inner = rtl::Create<TTestPanel>(P1);
  EXPECT_EQ(KXGetManager(P1), Manager(Form.get()));
  EXPECT_EQ(KXGetManager(Form.get()), Manager(Form.get()));
  EXPECT_EQ(KXGetManager(Inner), nullptr);
}

TEST_F(BindingManagerTest, UnknownBindingClassIsReportedAndSkipped) {
  rtl::TOwned<TTestForm> Form(
      Load("(Panel1 (Value TNoSuchBinding 'X' Sinks (Form1.Panel2.ValueInputPin) nil)"
           " (Text TKXStringSourcePinBinding 'TextOutputPin' nil))"));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("TNoSuchBinding"), std::string::npos);
  EXPECT_NE(Reports[0].find("Panel1.Value"), std::string::npos);
  TKXPinBindingManager* M = Manager(Form.get());
  EXPECT_EQ(M->GetBinding(Panel(Form.get(), "Panel1"), "Value"), nullptr);
  EXPECT_NE(M->GetBinding(Panel(Form.get(), "Panel1"), "Text"), nullptr);
}

// A group named as no component can be (a dotted path) is skipped whole: waiting for it, its
// pin would be named "Form1.Form1.Panel1...", and a reference to Panel1's pin of that name
// found it too, so the source's receivers came back swapped.
TEST_F(BindingManagerTest, GroupNamedAsNoComponentIsReportedAndSkipped) {
  rtl::TOwned<TTestForm> Form(
      Load("(Form1.Panel1 (Value TKXSingleSinkPinBinding 'ValueInputPin' nil) (X Y)"
           " Panel1 (Text TKXStringSourcePinBinding 'TextOutputPin' nil))"));
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("\"Form1.Panel1\""), std::string::npos) << Reports[0];
  EXPECT_NE(Reports[0].find("byte offset"), std::string::npos);
  TKXPinBindingManager* M = Manager(Form.get());
  ASSERT_EQ(M->PinBindings()->Count(), 1);
  EXPECT_NE(M->GetBinding(Panel(Form.get(), "Panel1"), "Text"), nullptr);
}

// Each malformed value fails with its byte offset and leaves no holder, binding or pin behind.
TEST_F(BindingManagerTest, MalformedBindingsFailWithOffsetAndLeaveNothing) {
  const char* Cases[] = {
      "(Panel1 (Value TKXSingleSourcePinBinding 'ValueOutputPin' nil) 'text')", // string as group
      "(Panel1 (Value))",                                                       // no class
      "(Panel1 (Value TKXSingleSourcePinBinding 'ValueOutputPin' nil extra))",  // no list end
      "Panel1",                                                                 // no list
  };
  for (const char* C : Cases) {
    SCOPED_TRACE(C);
    const Integer PinsBefore = GKXPins->Count();
    try {
      rtl::TOwned<TTestForm> Form(Load(C));
      ADD_FAILURE() << "loaded";
    } catch (const rtl::EReadError& E) {
      EXPECT_NE(std::string(E.what()).find("byte offset"), std::string::npos) << E.what();
    }
    EXPECT_EQ(GKXPins->Count(), PinsBefore);
    EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
  }
  // Read into a living manager, the holders already there stay and nothing is added.
  rtl::TOwned<TTestForm> Form(Load(Wired));
  rtl::TMemoryStream Stream;
  {
    rtl::TWriter W(&Stream);
    W.WriteListBegin();
    W.WriteIdent("Panel2");
    W.WriteListBegin();
    W.WriteIdent("Text");
    W.WriteIdent("TKXStringSourcePinBinding");
    W.WriteString("TextOutputPin");
  }
  Stream.SetPosition(0);
  rtl::TReader R(&Stream);
  EXPECT_THROW(Manager(Form.get())->ReadBindings(&R), rtl::EReadError);
  EXPECT_EQ(Manager(Form.get())->PinBindings()->Count(), 2);
}

TEST_F(BindingManagerTest, IdleHookLivesWithTheMonitorBindingsOfItsThread) {
  rtl::TMessageLoop Loop;
  {
    rtl::TOwned<TTestForm> Sinks(Load("(Panel2 (Value TKXSingleSinkPinBinding 'V' nil))"));
    EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr); // no monitor binding, no hook
  }
  rtl::TOwned<TTestForm> Form(Load(Wired));
  ASSERT_NE(GKXPinBindingManagerIdleMonitor, nullptr);
  const rtl::HHOOK Hook = GKXPinBindingManagerIdleMonitor->IdleHook();
  EXPECT_NE(Hook, 0u);
  Panel(Form.get(), "Panel1")->Value = 5;

  Loop.SetActive(false); // another application in front: no poll
  Loop.ProcessMessages();
  EXPECT_EQ(Panel(Form.get(), "Panel2")->Value, 0.0f);
  Loop.SetActive(true);
  Loop.ProcessMessages();
  EXPECT_EQ(Panel(Form.get(), "Panel2")->Value, 5.0f);

  // A thread of its own gets a monitor and hook of its own.
  std::thread Other([] {
    EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
    rtl::TOwned<TTestForm> F(Load(Wired));
    EXPECT_NE(GKXPinBindingManagerIdleMonitor, nullptr);
  });
  Other.join();

  Form.reset();
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
  EXPECT_FALSE(rtl::UnhookForegroundIdle(Hook)); // already removed
}

TEST_F(BindingManagerTest, FailedPollIsReportedWithNamesAndLaterPollsGoOn) {
  // "Shift" needs an argument: reading it as a property fails on every poll.
  rtl::TOwned<TTestForm> Form(
      Load("(Panel1 (Shift TKXIntegerSourcePinBinding 'ShiftOutputPin' nil)"
           " (Value TKXSingleSourcePinBinding 'ValueOutputPin' Sinks (Form1.Panel2.ValueInputPin))"
           " Panel2 (Value TKXSingleSinkPinBinding 'ValueInputPin' Form1.Panel1.ValueOutputPin))"));
  Panel(Form.get(), "Panel1")->Value = 3;
  EXPECT_NO_THROW(TKXPinBindingManagerIdleMonitor::ForegroundIdleProc(rtl::HC_ACTION, 0, 0));
  EXPECT_EQ(Panel(Form.get(), "Panel2")->Value, 3.0f);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("Form1.Panel1.Shift"), std::string::npos) << Reports[0];
  EXPECT_NE(Reports[0].find("TKXIntegerSourcePinBinding"), std::string::npos);
}

} // namespace
} // namespace bindingtest
