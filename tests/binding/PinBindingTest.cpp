// Pin bindings: names, found and missing components, polls, received values, state links,
// string lists, and the binding's life cycle.
#include "BindingFixture.h"

namespace bindingtest {
namespace {

class PinBindingTest : public TBindingFixture {
protected:
  // A source binding of kind TKind on AProperty sends its property once per change: the sink
  // connected to it sees the pin's initial value (the new link), then AExpected once.
  template <class TKind, class TBinding>
  void ExpectPollSendsChangesOnly(const char* AProperty, void (*AChange)(TTestPanel*),
                                  typename TKind::TValueType AExpected) {
    SCOPED_TRACE(AProperty);
    auto* B = Bind<TBinding>(Panel1, AProperty);
    TValueLog<typename TKind::TArg> Log;
    ASSERT_TRUE(MakePin<typename TKind::TSink>(Log.Event())->Connect(B->Pin()));
    B->Update(); // the property still holds its initial value
    AChange(Panel1);
    B->Update();
    B->Update();
    EXPECT_EQ(Log.Values, (std::vector<typename TKind::TValueType>{{}, AExpected}));
  }

  // Sink and multi-sink bindings of kind TKind write every received value into AProperty, the
  // one a new connection brings included.
  template <class TKind, class TSinkBinding, class TMultiSinkBinding>
  void ExpectReceivedValuesWritten(const char* AProperty, typename TKind::TValueType AValue) {
    SCOPED_TRACE(AProperty);
    auto* Source = MakePin<typename TKind::TSource>();
    Source->StoreValue(AValue);
    ASSERT_TRUE(Bind<TSinkBinding>(Panel1, AProperty)->Pin()->Connect(Source));
    EXPECT_EQ(TKind::Read(kx::KXGetPropValue(Panel1, AProperty)), AValue);
    Source->Send(typename TKind::TValueType{});
    EXPECT_EQ(TKind::Read(kx::KXGetPropValue(Panel1, AProperty)), typename TKind::TValueType{});

    auto* Multi = Bind<TMultiSinkBinding>(Panel2, AProperty);
    auto* Other = MakePin<typename TKind::TSource>();
    ASSERT_TRUE(Multi->Pin()->Connect(Source));
    ASSERT_TRUE(Multi->Pin()->Connect(Other));
    Other->Send(AValue);
    EXPECT_EQ(TKind::Read(kx::KXGetPropValue(Panel2, AProperty)), AValue);
  }
};

TEST_F(PinBindingTest, PinNamesFollowThePropertyAndTheBindingKind) {
  struct {
    TKXBasicPinBindingClass Class;
    const char* Property;
    const char* Display;
    const char* Name;
    const char* SaveName;
  } const Cases[] = {
      {TKXBasicPinBindingClass::Of<TKXSingleSourcePinBinding>(), "Value", "", "ValueOutputPin",
       "ValueOutputPin"},
      {TKXBasicPinBindingClass::Of<TKXSingleSinkPinBinding>(), "StopValue", "", "StopValueInputPin",
       "StopValueInputPin"},
      {TKXBasicPinBindingClass::Of<TKXStringMultiSinkPinBinding>(), "Text", "", "TextInputPin",
       "TextInputPin"},
      {TKXBasicPinBindingClass::Of<TKXStringStatePinBinding>(), "Text", "", "TextStatePin",
       "TextStatePin"},
      {TKXBasicPinBindingClass::Of<TKXClockSourcePinBinding>(), "OnClick", "", "OnClickOutputPin",
       "OnClickOutputPin"},
      {TKXBasicPinBindingClass::Of<TKXClockSinkPinBinding>(), "Start", "", "StartInputPin",
       "StartInputPin"},
      {TKXBasicPinBindingClass::Of<TKXClockMultiSinkPinBinding>(), "Start", "", "StartInputPin",
       "StartInputPin"},
      {TKXBasicPinBindingClass::Of<TKXSingleSourcePinBinding>(), "Value", "Angle", "Angle",
       "ValueOutputPin"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKXBasicPinBinding* B = Bind(C.Class, Panel1, C.Property, C.Display);
    EXPECT_EQ(B->PinName(), C.Name);
    EXPECT_EQ(B->PinSaveName(), C.SaveName);
  }
}

// A binding whose component does not exist yet is named after the root and the component's
// name, and reaches nothing until the component is attached.
TEST_F(PinBindingTest, MissingComponentIsLeftAloneUntilAttached) {
  auto* Sink = Bind<TKXStringSinkPinBinding>(nullptr, "Text", "", nullptr, "Label2");
  EXPECT_EQ(Sink->ComponentName(), "Label2");
  TKXPin* Pin = Sink->Pin();
  EXPECT_EQ(Pin->LoadName(), "Form1.Label2.TextInputPin");
  EXPECT_EQ(Pin->ExplicitRoot(), Form.get());
  EXPECT_EQ(Pin->GetOwnerComponent(), nullptr);

  auto* Source = Bind<TKXStringSourcePinBinding>(nullptr, "Text", "", nullptr, "Label3");
  auto* Caller = Bind<TKXClockSinkPinBinding>(nullptr, "Start", "", nullptr, "Label4");
  auto* Text = MakePin<TKXStringSourcePin>();
  auto* Clock = MakePin<TKXClockSourcePin>();
  ASSERT_TRUE(Pin->Connect(Text));
  ASSERT_TRUE(Caller->Pin()->Connect(Clock));
  Text->Send("nobody hears");
  Clock->Clock();
  Source->Update();
  EXPECT_EQ(Source->Pin()->ConnectedPinCount(), 0);

  Sink->SetComponent(Panel1);
  EXPECT_EQ(Sink->Pin(), Pin);
  EXPECT_EQ(Pin->GetOwnerComponent(), Panel1);
  EXPECT_EQ(Sink->ComponentName(), "");
  Text->Send("heard");
  EXPECT_EQ(Panel1->Text, "heard");
  Caller->SetComponent(Panel2);
  Clock->Clock();
  EXPECT_EQ(Panel2->Started, 1);
  EXPECT_EQ(Panel1->Started, 0);
}

TEST_F(PinBindingTest, PollsSendOnlyChanges) {
  using namespace kx::detail;
  ExpectPollSendsChangesOnly<TKXBooleanKind, TKXBooleanSourcePinBinding>(
      "Enabled", [](TTestPanel* P) { P->Enabled = true; }, true);
  ExpectPollSendsChangesOnly<TKXStringKind, TKXStringSourcePinBinding>(
      "Text", [](TTestPanel* P) { P->Text = "45"; }, "45");
  ExpectPollSendsChangesOnly<TKXIntegerKind, TKXIntegerSourcePinBinding>(
      "Count", [](TTestPanel* P) { P->Count = -7; }, -7);
  ExpectPollSendsChangesOnly<TKXInt64Kind, TKXInt64SourcePinBinding>(
      "Big", [](TTestPanel* P) { P->Big = int64_t(1) << 40; }, int64_t(1) << 40);
  ExpectPollSendsChangesOnly<TKXRealKind, TKXRealSourcePinBinding>(
      "Angle", [](TTestPanel* P) { P->Angle = 0.1; }, 0.1);
  ExpectPollSendsChangesOnly<TKXSingleKind, TKXSingleSourcePinBinding>(
      "Value", [](TTestPanel* P) { P->Value = 45; }, 45.0f);
  ExpectPollSendsChangesOnly<TKXDateTimeKind, TKXDateTimeSourcePinBinding>(
      "When", [](TTestPanel* P) { P->When = 45000.25; }, 45000.25);
  // A path polls like a plain name.
  Panel1->Font()->SetSize(0);
  ExpectPollSendsChangesOnly<TKXSingleKind, TKXSingleSourcePinBinding>(
      "Font.Size", [](TTestPanel* P) { P->Font()->SetSize(30); }, 30.0f);
}

TEST_F(PinBindingTest, ReceivedValuesAreWrittenIntoProperties) {
  using namespace kx::detail;
  ExpectReceivedValuesWritten<TKXBooleanKind, TKXBooleanSinkPinBinding,
                              TKXBooleanMultiSinkPinBinding>("Enabled", true);
  ExpectReceivedValuesWritten<TKXStringKind, TKXStringSinkPinBinding, TKXStringMultiSinkPinBinding>(
      "Text", "90");
  ExpectReceivedValuesWritten<TKXIntegerKind, TKXIntegerSinkPinBinding,
                              TKXIntegerMultiSinkPinBinding>("Count", 12);
  ExpectReceivedValuesWritten<TKXInt64Kind, TKXInt64SinkPinBinding, TKXInt64MultiSinkPinBinding>(
      "Big", -(int64_t(1) << 50));
  ExpectReceivedValuesWritten<TKXRealKind, TKXRealSinkPinBinding, TKXRealMultiSinkPinBinding>(
      "Angle", 0.1);
  ExpectReceivedValuesWritten<TKXSingleKind, TKXSingleSinkPinBinding, TKXSingleMultiSinkPinBinding>(
      "Value", 12.5f);
  ExpectReceivedValuesWritten<TKXDateTimeKind, TKXDateTimeSinkPinBinding,
                              TKXDateTimeMultiSinkPinBinding>("When", 45000.5);
}

// A value that the property refuses is dropped; the sender goes on.
TEST_F(PinBindingTest, RefusedWritesDoNotReachTheSender) {
  auto* Source = MakePin<TKXIntegerSourcePin>();
  ASSERT_TRUE(Bind<TKXIntegerSinkPinBinding>(Panel1, "Limit")->Pin()->Connect(Source));
  ASSERT_TRUE(Bind<TKXIntegerSinkPinBinding>(Panel2, "Limit")->Pin()->Connect(Source));
  EXPECT_NO_THROW(Source->Send(500));
  EXPECT_EQ(Panel1->Limit, 0);
  Source->Send(50);
  EXPECT_EQ(Panel1->Limit, 50);
  EXPECT_EQ(Panel2->Limit, 50);
  // A component whose destruction has begun is not written.
  Panel2->Destroying();
  Source->Send(60);
  EXPECT_EQ(Panel1->Limit, 60);
  EXPECT_EQ(Panel2->Limit, 50);
}

TEST_F(PinBindingTest, PollErrorsReachThePoller) {
  Panel1->Text = "not a number";
  auto* B = Bind<TKXIntegerSourcePinBinding>(Panel1, "Text");
  EXPECT_THROW(B->Update(), rtl::EConvertError);
}

// Two components share a text through their state bindings: a change travels once and is not
// sent back by the receiving side's next poll.
TEST_F(PinBindingTest, StateBindingsShareAValueWithoutEcho) {
  auto* B1 = Bind<TKXStringStatePinBinding>(Panel1, "Text");
  auto* B2 = Bind<TKXStringStatePinBinding>(Panel2, "Text");
  ASSERT_TRUE(B1->Pin()->Connect(B2->Pin()));
  TValueLog<const String&> Watcher;
  ASSERT_TRUE(MakePin<TKXStringStatePin>(Watcher.Event())->Connect(B1->Pin()));
  Watcher.Values.clear();

  Panel1->Text = "hi";
  B1->Update();
  EXPECT_EQ(Panel2->Text, "hi");
  B2->Update();
  B1->Update();
  EXPECT_EQ(Watcher.Values, (std::vector<String>{"hi"}));

  Panel2->Text = "yo";
  B2->Update();
  B1->Update();
  EXPECT_EQ(Panel1->Text, "yo");
  EXPECT_EQ(Watcher.Values, (std::vector<String>{"hi", "yo"}));

  // Floats come back from a single property as they went in.
  auto* F1 = Bind<TKXSingleStatePinBinding>(Panel1, "Value");
  auto* F2 = Bind<TKXSingleStatePinBinding>(Panel2, "Value");
  ASSERT_TRUE(F1->Pin()->Connect(F2->Pin()));
  TValueLog<float> FloatWatcher;
  ASSERT_TRUE(MakePin<TKXFloatStatePin>(FloatWatcher.Event())->Connect(F2->Pin()));
  FloatWatcher.Values.clear();
  Panel1->Value = 0.1f;
  F1->Update();
  F2->Update();
  F1->Update();
  EXPECT_EQ(Panel2->Value, 0.1f);
  EXPECT_EQ(FloatWatcher.Values, (std::vector<float>{0.1f}));
}

TEST_F(PinBindingTest, StringListBindings) {
  // A source sends its list on every poll, changed or not.
  auto* Source = Bind<TKXStringListSourcePinBinding>(Panel1, "Lines");
  TListLog Received;
  ASSERT_TRUE(MakePin<TKXStringListSinkPin>(Received.Event())->Connect(Source->Pin()));
  Received.Texts.clear();
  Panel1->Lines()->SetText("a\nb");
  Source->Update();
  Source->Update();
  EXPECT_EQ(Received.Texts, (std::vector<std::string>{"a\nb\n", "a\nb\n"}));

  // A sink copies what it receives into its property.
  auto* Sink = Bind<TKXStringListSinkPinBinding>(Panel2, "Lines");
  ASSERT_TRUE(Sink->Pin()->Connect(Source->Pin()));
  Source->Update();
  EXPECT_EQ(Panel2->Lines()->Text(), "a\nb\n");
  EXPECT_NE(Panel2->Lines(), Panel1->Lines());
}

// A state binding of lists stores the text it received, so its next poll finds nothing new;
// a poll after its own list changed sends once.
TEST_F(PinBindingTest, StringListStateSendsOnlyNewText) {
  auto* B1 = Bind<TKXStringListStatePinBinding>(Panel1, "Lines");
  auto* B2 = Bind<TKXStringListStatePinBinding>(Panel2, "Lines");
  ASSERT_TRUE(B1->Pin()->Connect(B2->Pin()));
  TListLog Watcher;
  ASSERT_TRUE(MakePin<TKXStringListStatePin>(Watcher.Event())->Connect(B1->Pin()));
  Watcher.Texts.clear();

  B1->Update(); // both lists empty: nothing to send
  Panel1->Lines()->SetText("x\ny");
  B1->Update();
  EXPECT_EQ(Panel2->Lines()->Text(), "x\ny\n");
  EXPECT_EQ(B2->ValueText(), "x\ny\n");
  B2->Update();
  B1->Update();
  EXPECT_EQ(Watcher.Texts, (std::vector<std::string>{"x\ny\n"}));
  Panel2->Lines()->Add("z");
  B2->Update();
  B2->Update();
  EXPECT_EQ(Panel1->Lines()->Text(), "x\ny\nz\n");
  EXPECT_EQ(Watcher.Texts, (std::vector<std::string>{"x\ny\n", "x\ny\nz\n"}));
}

// Source and state bindings are members of the idle monitor for their whole life; the monitor
// exists exactly while one of them does. A freed binding leaves no pin connected to its peers.
TEST_F(PinBindingTest, MonitorMembershipAndDestruction) {
  ASSERT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
  auto* Sink = Bind<TKXSingleSinkPinBinding>(Panel2, "Value");
  Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);

  auto* Source = Bind<TKXSingleSourcePinBinding>(Panel1, "Value");
  auto* State = Bind<TKXStringStatePinBinding>(Panel1, "Text");
  ASSERT_NE(GKXPinBindingManagerIdleMonitor, nullptr);
  const TKXMonitorPinBindings& Members = GKXPinBindingManagerIdleMonitor->PinBindings();
  ASSERT_EQ(Members.Count(), 2);
  EXPECT_EQ(Members[0], Source);
  EXPECT_EQ(Members[1], State);

  TKXPin* SinkPin = Sink->Pin();
  ASSERT_TRUE(SinkPin->Connect(Source->Pin()));
  Release(Source);
  EXPECT_FALSE(SinkPin->IsConnected());
  ASSERT_NE(GKXPinBindingManagerIdleMonitor, nullptr);
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor->PinBindings().Count(), 1);
  Release(State);
  EXPECT_EQ(GKXPinBindingManagerIdleMonitor, nullptr);
}

} // namespace
} // namespace bindingtest
