// Controls on a form: properties written through run-time type information show in the widgets,
// what the user does in a widget shows in the properties, and buttons call their OnClick.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "UiTest.h"

namespace {

using namespace ui;
using uitest::GetPath;
using uitest::SetPath;

// Places controls on a shown form and checks both directions between a property and its Qt widget:
// values written by name must appear in the widget, and simulated keys and clicks must appear in
// the properties. Further tests cover the range rules of the number box, loading, click handlers,
// the difference between parent and owner, and the focus order. Tests that simulate input first
// wait for the window to be exposed or active.
class Controls : public uitest::TFormTest {};

TEST_F(Controls, PropertiesWrittenByNameShowInTheWidgets) {
  auto* Edit = Make<TEdit>("Edit1");
  auto* Label = Make<TLabel>("Label1");
  auto* Button = Make<TButton>("Button1");
  auto* Box = Make<TNumberBox>("NumberBox1");

  SetPath(Edit, "Text", "hello");
  EXPECT_EQ(Edit->LineEdit()->text(), "hello");
  SetPath(Edit, "Password", true);
  EXPECT_EQ(Edit->LineEdit()->echoMode(), QLineEdit::Password);
  SetPath(Label, "Text", "<b>Angle</b> =");
  auto* QL = static_cast<QLabel*>(Label->Widget());
  EXPECT_EQ(QL->text(), "<b>Angle</b> =");
  EXPECT_EQ(QL->textFormat(), Qt::PlainText) << "text is shown as it is";
  SetPath(Button, "Text", "Start & Stop");
  // In a Qt button text a single & marks the shortcut letter, so the widget gets it doubled to
  // show one. The property still returns the text as it was set.
  EXPECT_EQ(static_cast<QPushButton*>(Button->Widget())->text(), "Start && Stop");
  EXPECT_EQ(GetPath(Button, "Text").AsString(), "Start & Stop");
  SetPath(Box, "Max", 360.0f);
  SetPath(Box, "Value", 45.0f);
  EXPECT_EQ(Box->SpinBox()->value(), 45.0);
  SetPath(Label, "Font.Size", 16.0f);
  // The size is in pixels, not points.
  EXPECT_EQ(Label->Widget()->font().pixelSize(), 16);
  SetPath(Edit, "Position.Point", "(48,200)");
  SetPath(Edit, "Size.Width", 121.0f);
  // Only the width was written, so the height of 22 is the control's own default.
  EXPECT_EQ(Edit->Widget()->geometry(), QRect(48, 200, 121, 22));
  SetPath(Edit, "Visible", false);
  EXPECT_FALSE(Edit->Widget()->isVisible());
}

TEST_F(Controls, WhatTheUserDoesShowsInTheProperties) {
  auto* Edit = Make<TEdit>("Edit1");
  auto* Box = Make<TNumberBox>("NumberBox1");
  Box->SetMax(360);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));

  Edit->LineEdit()->setFocus();
  QTest::keyClicks(Edit->LineEdit(), "typed text");
  EXPECT_EQ(GetPath(Edit, "Text").AsString(), "typed text");

  Box->SpinBox()->setFocus();
  // Selects the old number so that the typed digits replace it and are not added to it.
  Box->SpinBox()->selectAll();
  QTest::keyClicks(Box->SpinBox(), "90");
  const rtl::TValue V = GetPath(Box, "Value");
  // The spin box works with double, but the property must still hand out a float.
  EXPECT_EQ(V.TypeInfo(), rtl::TypeInfoOf<float>());
  EXPECT_EQ(V.AsSingle(), 90.0f);
  QTest::keyClick(Box->SpinBox(), Qt::Key_Up); // HorzIncrement 1
  EXPECT_EQ(Box->Value(), 91.0f);
  // Up and Down step by HorzIncrement, Page Up and Page Down by VertIncrement: 91 - 5 = 86.
  Box->SetVertIncrement(5);
  QTest::keyClick(Box->SpinBox(), Qt::Key_PageDown);
  EXPECT_EQ(Box->Value(), 86.0f);
}

TEST_F(Controls, TextLongerThanQtsDefaultLimitComesBackWhole) {
  auto* Edit = Make<TEdit>();
  // A QLineEdit holds 32767 characters unless told otherwise, so 40000 would come back cut.
  const rtl::String Long(40000, 'x');
  Edit->SetText(Long);
  EXPECT_EQ(Edit->Text().size(), Long.size());
}

TEST_F(Controls, NumberBoxKeepsValueWithinItsRange) {
  auto* Box = Make<TNumberBox>();
  Box->SetValue(500); // default Max 100
  EXPECT_EQ(Box->Value(), 100.0f);
  Box->SetMax(360);
  Box->SetValue(-5);
  EXPECT_EQ(Box->Value(), 0.0f);
  // 250 fits under 360. Lowering Max to 200 pulls it to 200, and a Min of 300 then lifts Max first
  // and Value with it, so that Min <= Value <= Max holds after each setter.
  Box->SetValue(250);
  Box->SetMax(200);
  EXPECT_EQ(Box->Value(), 200.0f) << "a lower Max pulls Value down";
  Box->SetMin(300);
  EXPECT_EQ(Box->Max(), 300.0f) << "Min above Max moves Max";
  EXPECT_EQ(Box->Value(), 300.0f);
  // NaN compares false with both bounds and would slip through a plain range check. It is ignored,
  // and property and widget keep 300.
  Box->SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Box->Value(), 300.0f);
  EXPECT_EQ(Box->SpinBox()->value(), 300.0);
}

TEST_F(Controls, NumberBoxTakesStoredPropertiesInAnyOrder) {
  // A reader may set Value before the Max that allows it.
  auto* Box = rtl::Create<TNumberBox>(Form.get());
  // From here to Loaded the range is not enforced. Otherwise the default Max of 100 would cut 250
  // down before the stored Max of 360 arrives.
  Box->Loading();
  SetPath(Box, "Value", 250.0f);
  SetPath(Box, "Max", 360.0f);
  SetPath(Box, "HorzIncrement", 1.0f);
  SetPath(Box, "Parent", static_cast<rtl::TObject*>(Form.get()));
  Box->Loaded();
  EXPECT_EQ(Box->Value(), 250.0f);
  EXPECT_EQ(Box->SpinBox()->value(), 250.0);
  EXPECT_EQ(Box->SpinBox()->maximum(), 360.0);
  EXPECT_TRUE(Box->Widget()->isVisible());
}

TEST_F(Controls, ClickingAButtonCallsOnClickWithTheButton) {
  struct TReceiver : rtl::TObject {
    int Clicks = 0;
    rtl::TObject* Sender = nullptr;
    void Clicked(rtl::TObject* ASender) {
      ++Clicks;
      Sender = ASender;
    }
  } Receiver;
  auto* Button = Make<TButton>("Button1");
  Button->SetText("Start Color Ani");
  // As a binding installs its handler: an untyped method written by name.
  SetPath(Button, "OnClick",
          rtl::TValue(rtl::MakeClosure<&TReceiver::Clicked>(&Receiver).Method()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  QTest::mouseClick(Button->Widget(), Qt::LeftButton);
  EXPECT_EQ(Receiver.Clicks, 1);
  EXPECT_EQ(Receiver.Sender, Button);
  Button->SetVisible(false);
  // Click works on a hidden button too, so the count reaches 2 without a mouse.
  Button->Click();
  EXPECT_EQ(Receiver.Clicks, 2);
}

TEST_F(Controls, AHandlerThatFreesTheFormDoesNotCrash) {
  struct TReceiver : rtl::TObject {
    // Points at the fixture's own owner of the form, so the handler can destroy the form for real.
    rtl::TOwned<TForm>* Form = nullptr;
    // Destroys the form, and with it the button whose click is still being handled further up the
    // call stack.
    void Clicked(rtl::TObject*) { Form->reset(); }
  } Receiver;
  Receiver.Form = &Form;
  auto* Button = Make<TButton>();
  Button->OnClick = rtl::MakeClosure<&TReceiver::Clicked>(&Receiver);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  QTest::mouseClick(Button->Widget(), Qt::LeftButton);
  EXPECT_EQ(Form, nullptr);
  // Runs the event loop once more, so that anything still queued for the destroyed widgets comes
  // up within this test.
  QTest::qWait(10);
}

TEST_F(Controls, ParentAndOwnerAreApart) {
  auto* Circle = Make<TCircle>("Circle1");
  auto* Anim = rtl::Create<TFloatAnimation>(Form.get());
  Anim->SetParent(Circle);
  EXPECT_EQ(Anim->Owner(), Form.get());
  EXPECT_EQ(Circle->ChildrenCount(), 1);
  // The animation is already a child of the circle, so this would make the circle its own
  // grandparent.
  EXPECT_THROW(Circle->SetParent(Anim), rtl::EComponentError) << "no cycles";
  EXPECT_THROW(Circle->SetParent(Circle), rtl::EComponentError);
  auto* Other = rtl::Create<TForm>(Form.get());
  EXPECT_THROW(Other->SetParent(Circle), rtl::EComponentError) << "a form is never placed";
  // Margins is an object but not an element, so the write by name is refused during conversion,
  // with a different exception from the tree rules above.
  EXPECT_THROW(SetPath(Anim, "Parent", static_cast<rtl::TObject*>(Form->Margins())),
               rtl::EConvertError)
      << "only elements are parents";

  // Freeing the parent takes its children out of the tree; their owner still frees them.
  Circle->Free();
  EXPECT_EQ(Anim->Parent(), nullptr);
  auto* Label = Make<TLabel>();
  EXPECT_EQ(Label->Widget()->parentWidget(), Form->Widget());
  // Qt would show a widget without a parent as a window of its own, so leaving the tree must also
  // hide it.
  Label->SetParent(nullptr);
  EXPECT_EQ(Label->Widget()->parentWidget(), nullptr);
  EXPECT_FALSE(Label->Widget()->isVisible()) << "a control out of the tree opens no window";
  Label->Free();
  EXPECT_EQ(Form->ChildrenCount(), 0);
}

TEST_F(Controls, TabOrderOrdersTheFocusChain) {
  auto* A = Make<TEdit>("A");
  auto* B = Make<TEdit>("B");
  auto* C = Make<TEdit>("C");
  // The controls were made in the order A, B, C and are rearranged to C, A, B, so the result
  // cannot come from the order of creation.
  C->SetTabOrder(0);
  A->SetTabOrder(1);
  B->SetTabOrder(2);
  // Keyboard focus moves only in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form->Widget()));
  C->Widget()->setFocus();
  // Starting at C, Tab goes to A, then B, and the third press wraps round to C.
  for (TEdit* Next : {A, B, C}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Next->Widget()) << Next->Name();
  }
}

TEST(ControlsWithoutForm, AControlOutsideTheTreeStaysHidden) {
  rtl::TOwned<TButton> Button(rtl::Create<TButton>(nullptr));
  // Showing a widget without a parent would normally open a window. Visible is only a wish until
  // the control is placed on a form.
  Button->SetVisible(true);
  EXPECT_FALSE(Button->Widget()->isVisible());
}

} // namespace
