// A form loaded from text whose components know nothing of pins, wired through bindings: a
// number polled into a float source feeds another component's float property and, through a
// converter, a label's text; a button's click pulses a method of another component; two edit
// boxes share one text. The bindings are kept by a small test component that stores them in
// the form the way a binding manager does. The test connects the pins in code once; the stored
// form brings the connections back with the bindings.
#include "BindingFixture.h"

namespace bindingtest {

// Holds bindings made by class name and stores them as its "Bindings" property: a list of
// entries (component, property, binding class, then the binding's own share).
class TTestBindingList : public rtl::TComponent {
  RTL_CLASS(TTestBindingList, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  void BeforeDestruction() override {
    for (auto It = FBindings.rbegin(); It != FBindings.rend(); ++It)
      (*It)->Free();
    FBindings.clear();
    inherited::BeforeDestruction();
  }
  TKXBasicPinBinding* Add(const String& AComponent, const String& AProperty, const String& AClass) {
    const TKXBasicPinBindingClass Class = KXGetBindingClassByName(AClass);
    if (!Class)
      throw rtl::EReadError("Unknown binding class " + AClass);
    FBindings.push_back(Class.Create(nullptr, Owner(), KXGetComponentByName(Owner(), AComponent),
                                     AComponent, AProperty, ""));
    return FBindings.back();
  }
  TKXBasicPinBinding* Find(const String& AComponent, const String& AProperty) const {
    for (TKXBasicPinBinding* B : FBindings)
      if (B->GetComponent() && B->GetComponent()->Name() == AComponent &&
          B->PropertyName() == AProperty)
        return B;
    return nullptr;
  }
  const std::vector<TKXBasicPinBinding*>& Bindings() const { return FBindings; }

protected:
  void DefineProperties(rtl::TFiler* AFiler) override {
    AFiler->DefineProperty("Bindings", rtl::TReaderProc::Bind<&TTestBindingList::Read>(this),
                           rtl::TWriterProc::Bind<&TTestBindingList::Write>(this),
                           !FBindings.empty());
  }

private:
  void Read(rtl::TReader* R) {
    R->ReadListBegin();
    while (!R->EndOfList()) {
      R->ReadListBegin();
      const String Component = R->ReadIdent();
      const String Property = R->ReadIdent();
      Add(Component, Property, R->ReadIdent())->ReadBinding(R);
      R->ReadListEnd();
    }
    R->ReadListEnd();
  }
  void Write(rtl::TWriter* W) {
    W->WriteListBegin();
    for (TKXBasicPinBinding* B : FBindings) {
      W->WriteListBegin();
      W->WriteIdent(B->GetComponent() ? B->GetComponent()->Name() : B->ComponentName());
      W->WriteIdent(B->PropertyName());
      W->WriteIdent(B->ClassName());
      B->WriteBinding(W);
      W->WriteListEnd();
    }
    W->WriteListEnd();
  }
  std::vector<TKXBasicPinBinding*> FBindings;
};
RTL_IMPLEMENT_CLASS(TTestBindingList)

namespace {

const char* const FormText = R"(object Form1: TTestForm
  object NumberBox1: TTestPanel
    Value = 45.0
  end
  object Animation1: TTestPanel
  end
  object Label2: TTestPanel
  end
  object Edit1: TTestPanel
    Text = 'shared'
  end
  object Edit2: TTestPanel
  end
  object Button1: TTestPanel
  end
end
)";

class FormScenarioTest : public ::testing::Test {
protected:
  void SetUp() override { rtl::RegisterClass(TTestBindingList::StaticClass()); }

  static TTestPanel* Panel(rtl::TComponent* AForm, const char* AName) {
    return static_cast<TTestPanel*>(AForm->FindComponent(AName));
  }
  // One idle pass: every monitor binding polls, in the order it joined.
  static void Idle() {
    if (!GKXPinBindingManagerIdleMonitor)
      return;
    const TKXMonitorPinBindings& Members = GKXPinBindingManagerIdleMonitor->PinBindings();
    for (int I = 0; I < Members.Count(); ++I)
      Members[I]->Update();
  }
  // The wiring made once in code; the stored form restores it.
  static void Connect(TTestBindingList* L) {
    TKXPin* Number = L->Find("NumberBox1", "Value")->Pin();
    ASSERT_TRUE(L->Find("Animation1", "Value")->Pin()->Connect(Number));
    ASSERT_TRUE(L->Find("Label2", "Text")->Pin()->Connect(Number));
    ASSERT_TRUE(
        L->Find("Animation1", "Start")->Pin()->Connect(L->Find("Button1", "OnClick")->Pin()));
    ASSERT_TRUE(L->Find("Edit1", "Text")->Pin()->Connect(L->Find("Edit2", "Text")->Pin()));
  }
  static void ExpectBehaviour(rtl::TComponent* AForm) {
    // Joining the link handed the text held by the pins (none yet) to both edit boxes; what is
    // typed from now on travels. The first idle pass brings the properties' values across.
    Panel(AForm, "Edit1")->Text = "shared";
    Idle();
    EXPECT_EQ(Panel(AForm, "Animation1")->Value, 45.0f);
    EXPECT_EQ(Panel(AForm, "Label2")->Text, "45");
    EXPECT_EQ(Panel(AForm, "Edit2")->Text, "shared");
    Panel(AForm, "NumberBox1")->Value = 90;
    Idle();
    EXPECT_EQ(Panel(AForm, "Animation1")->Value, 90.0f);
    EXPECT_EQ(Panel(AForm, "Label2")->Text, "90");
    Panel(AForm, "Label2")->Text = "untouched";
    Idle(); // nothing changed: nothing travels
    EXPECT_EQ(Panel(AForm, "Label2")->Text, "untouched");

    Panel(AForm, "Edit2")->Text = "typed";
    Idle();
    EXPECT_EQ(Panel(AForm, "Edit1")->Text, "typed");

    auto* Form = static_cast<TTestForm*>(AForm);
    Form->Clicks.clear();
    Panel(AForm, "Button1")->Click();
    Panel(AForm, "Button1")->Click();
    EXPECT_EQ(Panel(AForm, "Animation1")->Started, 2);
    EXPECT_EQ(Form->Clicks.size(), 2u); // the handler stored with the binding
  }
};

TEST_F(FormScenarioTest, FormWiredThroughBindingsBehavesAndStoresItsBindings) {
  rtl::TOwned<rtl::TComponent> Form(rtl::ReadComponentFromText(FormText));
  auto* List = rtl::Create<TTestBindingList>(Form.get());
  List->SetName("Bindings1");
  List->Add("NumberBox1", "Value", "TKXSingleSourcePinBinding");
  List->Add("Animation1", "Value", "TKXSingleSinkPinBinding");
  List->Add("Label2", "Text", "TKXStringSinkPinBinding");
  List->Add("Edit1", "Text", "TKXStringStatePinBinding");
  List->Add("Edit2", "Text", "TKXStringStatePinBinding");
  auto* Click = List->Add("Button1", "OnClick", "TKXClockSourcePinBinding");
  Click->SetMethodValue(rtl::TValue::From(
      rtl::TNotifyEvent::Bind<&TTestForm::ButtonClick>(static_cast<TTestForm*>(Form.get()))));
  List->Add("Animation1", "Start", "TKXClockSinkPinBinding");
  Connect(List);
  ExpectBehaviour(Form.get());

  // Stored and loaded again, the form gets the same bindings back.
  const String Stored = rtl::WriteComponentToText(Form.get());
  EXPECT_NE(Stored.find("TKXClockSourcePinBinding"), String::npos);
  EXPECT_NE(Stored.find("ButtonClick"), String::npos);
  Form.reset();
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr); // freed with their form

  rtl::TOwned<rtl::TComponent> Loaded(rtl::ReadComponentFromText(Stored));
  auto* Restored = static_cast<TTestBindingList*>(Loaded->FindComponent("Bindings1"));
  ASSERT_NE(Restored, nullptr);
  ASSERT_EQ(Restored->Bindings().size(), 7u);
  EXPECT_EQ(Restored->Find("NumberBox1", "Value")->PinName(), "ValueOutputPin");
  Panel(Loaded.get(), "NumberBox1")->Value = 45;
  ExpectBehaviour(Loaded.get());
  EXPECT_EQ(rtl::WriteComponentToText(Loaded.get()), Stored);
}

} // namespace
} // namespace bindingtest
