// Clock bindings: a component's event sends a pulse, a pulse calls a component's method.
#include "BindingFixture.h"

namespace bindingtest {
using TIntEvent = rtl::TClosure<void(int32_t)>;
}
RTL_DECLARE_METHOD_TYPE(bindingtest::TIntEvent, "TIntEvent");

namespace bindingtest {
namespace {

class ClockBindingTest : public TBindingFixture {
protected:
  rtl::TNotifyEvent FormHandler() {
    return rtl::TNotifyEvent::Bind<&TTestForm::ButtonClick>(Form.get());
  }
};

// A holder whose component appears late: asked for its instance, it attaches the component.
class TLateHolder : public TKXBasicComponentPinBindings {
public:
  TKXBasicPinBinding* Binding = nullptr;
  rtl::TComponent* Late = nullptr;
  int Asked = 0;
  TKXBasicComponentPinBindings* GetInstance() override {
    ++Asked;
    if (Late && Binding->GetComponent() != Late)
      Binding->SetComponent(Late);
    return this;
  }
};

// The event sends one pulse and then calls the binding's own handler; the handler the
// component had before is replaced, not called.
TEST_F(ClockBindingTest, EventSendsAPulseThenCallsTheBindingsHandler) {
  Panel1->OnClick = FormHandler();
  auto* B = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  EXPECT_EQ(B->ComponentName(), "");
  TPulseLog Pulses;
  ASSERT_TRUE(MakePin<TKXClockSinkPin>(Pulses.Event())->Connect(B->Pin()));

  Panel1->Click();
  EXPECT_EQ(Pulses.Pulses, 1);
  EXPECT_TRUE(Form->Clicks.empty());

  B->SetMethodValue(rtl::TValue::From(FormHandler()));
  EXPECT_EQ(B->GetMethodValue().AsMethod(), FormHandler().Method());
  Panel1->Click();
  EXPECT_EQ(Pulses.Pulses, 2);
  EXPECT_EQ(Form->Clicks, (std::vector<rtl::TObject*>{Panel1}));
  const TIntEvent Wrong = TIntEvent::Bind<&TTestForm::Unrelated>(Form.get());
  EXPECT_THROW(B->SetMethodValue(rtl::TValue::From(Wrong)), rtl::EConvertError);
}

// Freed, or moved to another component, the binding takes itself out of the event it hooked;
// a handler set since then is left alone.
TEST_F(ClockBindingTest, UnhooksWhenFreedOrMoved) {
  auto* B = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  EXPECT_TRUE(Panel1->OnClick.Assigned());
  B->SetComponent(Panel2);
  EXPECT_FALSE(Panel1->OnClick.Assigned());
  EXPECT_TRUE(Panel2->OnClick.Assigned());
  Release(B);
  EXPECT_FALSE(Panel2->OnClick.Assigned());
  Panel2->Click(); // nothing left to call

  auto* C = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  Panel1->OnClick = FormHandler();
  Release(C);
  EXPECT_EQ(Panel1->OnClick, FormHandler());
}

TEST_F(ClockBindingTest, OnlyNotifyEventsAreHooked) {
  Panel1->Text = "kept";
  Bind<TKXClockSourcePinBinding>(Panel1, "Text");
  Bind<TKXClockSourcePinBinding>(Panel1, "Missing");
  EXPECT_EQ(Panel1->Text, "kept");
  EXPECT_FALSE(Panel1->OnClick.Assigned());
}

TEST_F(ClockBindingTest, PulsesCallTheMethod) {
  auto* Clock = MakePin<TKXClockSourcePin>();
  ASSERT_TRUE(Bind<TKXClockSinkPinBinding>(Panel1, "Start")->Pin()->Connect(Clock));
  auto* Multi = Bind<TKXClockMultiSinkPinBinding>(Panel2, "Start");
  auto* Other = MakePin<TKXClockSourcePin>();
  ASSERT_TRUE(Multi->Pin()->Connect(Clock));
  ASSERT_TRUE(Multi->Pin()->Connect(Other));
  Clock->Clock();
  Clock->Clock();
  Other->Clock();
  EXPECT_EQ(Panel1->Started, 2);
  EXPECT_EQ(Panel2->Started, 3);

  // A method that needs arguments fails the pulse; its sender hears of it.
  ASSERT_TRUE(Bind<TKXClockSinkPinBinding>(Panel1, "Shift")->Pin()->Connect(Other));
  EXPECT_THROW(Other->Clock(), rtl::EInvocationError);
}

// Before each call the holder may attach a component that appeared since.
TEST_F(ClockBindingTest, PulseLetsTheHolderAttachALateComponent) {
  auto* Holder = Keep(rtl::Create<TLateHolder>());
  auto* B = Bind<TKXClockSinkPinBinding>(nullptr, "Start", "", Holder, "Panel2");
  Holder->Binding = B;
  auto* Clock = MakePin<TKXClockSourcePin>();
  ASSERT_TRUE(B->Pin()->Connect(Clock));
  Clock->Clock(); // still missing: nothing is called
  Holder->Late = Panel2;
  Clock->Clock();
  EXPECT_EQ(Holder->Asked, 2);
  EXPECT_EQ(B->GetComponent(), Panel2);
  EXPECT_EQ(Panel2->Started, 1);
}

} // namespace
} // namespace bindingtest
