// The demonstration form end to end on Qt's offscreen platform: the embedded form loaded as the
// program loads it, then driven through its controls.
#include <gtest/gtest.h>

#include "FormFields.h"
#include "Tour.h"
#include "Unit1.h"
#include "stdtypes/KXClockPins.h"

namespace {

class DemoFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    App.reset(rtl::Create<ui::TApplication>(nullptr));
    App->Initialize();
    App->SetAlwaysActive(true);
    rtl::RegisterClass(TForm1::StaticClass());
    App->CreateForm(Form);
    KXAssignComponentFields(Form);
  }
  void TearDown() override {
    App.reset();
    // The window's end removes the idle hook and frees every pin.
    EXPECT_EQ(kx::GKXPinBindingManagerIdleMonitor, nullptr);
    EXPECT_EQ(kx::GKXPins->Count(), 0);
  }
  void Idle() { KXIdle(App.get()); }

  rtl::TOwned<ui::TApplication> App;
  TForm1* Form = nullptr;
};

TEST_F(DemoFormTest, LoadsNineBindingsInEightHolders) {
  kx::TKXComponentPinBindingsList* List = Form->KXPinBindingManager1->PinBindings();
  ASSERT_EQ(List->Count(), 8);
  const char* Order[] = {"NumberBox1", "FloatAnimation1", "Label2",  "Edit1",
                         "Edit2",      "Button2",         "Button1", "ColorKeyAnimation1"};
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ(List->GetItem(I)->GetComponent()->Name(), Order[I]);
  EXPECT_EQ(List->GetItem(7)->PinBindings()->Count(), 2);
  EXPECT_EQ(kx::GKXPinBindingManagerIdleMonitor->PinBindings().Count(), 3);
}

TEST_F(DemoFormTest, NumberBoxDrivesStopValueAndLabelOnceThenNothing) {
  Idle();
  Form->NumberBox1->SetValue(90);
  Idle();
  EXPECT_EQ(Form->FloatAnimation1->StopValue(), 90.0f);
  EXPECT_EQ(Form->Label2->Text(), "90");
  Form->Label2->SetText("untouched");
  Form->FloatAnimation1->SetStopValue(1);
  Idle();
  Idle();
  EXPECT_EQ(Form->Label2->Text(), "untouched");
  EXPECT_EQ(Form->FloatAnimation1->StopValue(), 1.0f);
}

TEST_F(DemoFormTest, TypingIntoEitherEditBoxMirrorsAfterOneIdlePass) {
  struct TCase {
    ui::TEdit* Typed;
    ui::TEdit* Other;
  };
  for (const TCase& C : {TCase{Form->Edit1, Form->Edit2}, TCase{Form->Edit2, Form->Edit1}}) {
    SCOPED_TRACE(C.Typed->Name());
    KXTypeInto(C.Typed, "abc");
    Idle();
    EXPECT_EQ(C.Other->Text(), C.Typed->Text());
    // No further traffic: a text set by hand on the other box stays.
    C.Other->SetText(C.Typed->Text());
    Idle();
    EXPECT_EQ(C.Typed->Text(), C.Other->Text());
  }
  EXPECT_EQ(Form->Edit1->Text(), "abcabc");
}

TEST_F(DemoFormTest, ClickingStartTwiceStartsTwice) {
  // A second clock sink on the same source counts the pulses that reach Start's binding.
  int Pulses = 0;
  struct TCounter : rtl::TObject {
    int* Count;
    void Clock(kx::TKXPin*) { ++*Count; }
  } Counter;
  Counter.Count = &Pulses;
  kx::TKXPin* Source = Form->KXPinBindingManager1->GetBinding(Form->Button1, "OnClick")->Pin();
  rtl::TOwned<kx::TKXClockSinkPin> Probe(rtl::Create<kx::TKXClockSinkPin>(
      nullptr, kx::TKXClockEvent::Bind<&TCounter::Clock>(&Counter)));
  ASSERT_TRUE(Probe->Connect(Source));
  KXClick(Form->Button1);
  EXPECT_TRUE(Form->ColorKeyAnimation1->Running());
  KXClick(Form->Button1);
  EXPECT_EQ(Pulses, 2);
  EXPECT_TRUE(Form->ColorKeyAnimation1->Running());
  KXClick(Form->Button2);
  EXPECT_FALSE(Form->ColorKeyAnimation1->Running());
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  kx::TKXPinBindingManagerUnit Unit;
  return RUN_ALL_TESTS();
}
