// Reading, writing and calling members of components by name and path.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"
#include "binding/detail/KXPropertyPath.h"

namespace {

using namespace bindingtest;
using kx::KXCallMethod;
using kx::KXGetPropValue;
using kx::KXSetCompPropValue;
using kx::KXSetPropValue;

// A form with one panel whose members hold known values: Value 45, Text "Angle", font size 16,
// three items of colours 10, 20, 30, two lines "a" and "b".
class PropertyAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(rtl::Create<TTestForm>(nullptr));
    Form->SetName("Form1");
    Panel = Fill(rtl::Create<TTestPanel>(Form.get()));
    Panel->SetName("Panel1");
  }
  static TTestPanel* Fill(TTestPanel* P) {
    P->Value = 45;
    P->Text = "Angle";
    P->Font()->SetSize(16);
    for (int32_t C : {10, 20, 30})
      static_cast<TTestItem*>(P->Items()->Add())->Color = C;
    P->Lines()->Add("a");
    P->Lines()->Add("b");
    return P;
  }
  rtl::TOwned<TTestForm> Form;
  TTestPanel* Panel = nullptr;
};

struct TReadCase {
  const char* Path;
  rtl::TValue Expected; // compared by AsString and emptiness
};

const TReadCase ReadCases[] = {
    {"Value", rtl::TValue(45.0f)},
    {"text", rtl::TValue()}, // names are exact
    {"Font.Size", rtl::TValue(16.0f)},
    {"Items.x1.Color", rtl::TValue(int32_t(20))},
    {"Items.xA.Color", rtl::TValue(int32_t(10))}, // no number after the marker: item 0
    {"Items.12.Color", rtl::TValue(int32_t(30))}, // the first character is the marker
    {"Items.x2", rtl::TValue()},                  // no item step without a further name
    {"Items.Count", rtl::TValue(int32_t(3))},     // ... so the collection's own members
    {"Lines.x1", rtl::TValue("b")},
    {"Lines.x5", rtl::TValue(rtl::String())}, // past the end: the empty string, not empty
    {"Lines.", rtl::TValue("a")},             // an index segment of nothing selects line 0
    {"Font.", rtl::TValue()},
    {"Describe", rtl::TValue("Angle!")}, // a method called without arguments
    {"Spare.Size", rtl::TValue()},       // a sub-object property holding nothing
    {"Nothing.Size", rtl::TValue()},     // no such sub-object property
    {"Value.Size", rtl::TValue()},       // a property that holds no object
    {"Font.Size.Deeper", rtl::TValue()},
    {"", rtl::TValue()},
};

TEST_F(PropertyAccessTest, ReadsFollowPathsAndFallBackToMethods) {
  for (const TReadCase& C : ReadCases) {
    SCOPED_TRACE(C.Path);
    const rtl::TValue V = KXGetPropValue(Panel, C.Path);
    EXPECT_EQ(V.IsEmpty(), C.Expected.IsEmpty());
    EXPECT_EQ(V.AsString(), C.Expected.AsString());
  }
  // A number box's single value reads as a single.
  EXPECT_EQ(KXGetPropValue(Panel, "Value").TypeInfo(), rtl::TypeInfoOf<float>());
  EXPECT_EQ(KXGetPropValue(Panel, "Text").TypeInfo(), rtl::CaptionType());
  EXPECT_TRUE(KXGetPropValue(nullptr, "Value").IsEmpty());
}

// A cached path gives what a fresh walk gives, at the first use and every later one.
TEST_F(PropertyAccessTest, CachedPathsReadWhatFreshWalksRead) {
  for (const TReadCase& C : ReadCases) {
    SCOPED_TRACE(C.Path);
    kx::detail::TKXPropertyPath Path(C.Path);
    for (int Pass = 0; Pass < 2; ++Pass) {
      const rtl::TValue V = Path.Get(Panel);
      EXPECT_EQ(V, KXGetPropValue(Panel, C.Path));
    }
  }
}

TEST_F(PropertyAccessTest, PublishedMembersHideNoMatterWhatHiddenOnesComeFirst) {
  auto* Secret = Fill(rtl::Create<TTestSecretPanel>(Form.get()));
  // The protected Value and the private Font come first in the class's lists.
  EXPECT_EQ(KXGetPropValue(Secret, "Value").AsSingle(), 45.0f);
  EXPECT_EQ(KXGetPropValue(Secret, "Font.Size").AsSingle(), 16.0f);
  KXSetPropValue(Secret, "Value", rtl::TValue(1.5L));
  EXPECT_EQ(Secret->Value, 1.5f);
}

TEST_F(PropertyAccessTest, IndexAndInvocationErrorsReachTheCaller) {
  EXPECT_THROW(KXGetPropValue(Panel, "Items.x7.Color"), rtl::EListError);
  EXPECT_THROW(KXGetPropValue(Panel, "Lines.x-1"), rtl::EListError);
  EXPECT_THROW(KXGetPropValue(Panel, "Shift"), rtl::EInvocationError); // needs an argument
  EXPECT_THROW(KXSetPropValue(Panel, "Items.x3.Color", rtl::TValue(int32_t(1))), rtl::EListError);
  EXPECT_THROW(KXSetPropValue(Panel, "Start", rtl::TValue(int32_t(1))), rtl::EInvocationError);
  EXPECT_THROW(KXCallMethod(Panel, "Shift"), rtl::EInvocationError);
  EXPECT_EQ(Panel->Started, 0);
}

TEST_F(PropertyAccessTest, WritesReachPropertiesLinesAndOneArgumentMethods) {
  KXSetPropValue(Panel, "Value", rtl::TValue(12.5L));
  KXSetPropValue(Panel, "Font.Size", rtl::TValue(20.0L));
  KXSetPropValue(Panel, "Items.x1.Color", rtl::TValue(int32_t(7)));
  KXSetPropValue(Panel, "Lines.x0", rtl::TValue(int32_t(5))); // the value's string form
  KXSetPropValue(Panel, "Lines.x5", rtl::TValue("far"));      // past the end: nothing
  KXSetPropValue(Panel, "Shift", rtl::TValue(int32_t(4)));    // no property: the method
  KXSetPropValue(Panel, "Missing", rtl::TValue(int32_t(4)));
  KXSetPropValue(Panel, "Spare.Size", rtl::TValue(int32_t(4)));
  KXSetPropValue(nullptr, "Value", rtl::TValue(int32_t(4)));
  EXPECT_EQ(Panel->Value, 12.5f);
  EXPECT_EQ(Panel->Font()->Size(), 20.0f);
  EXPECT_EQ(static_cast<TTestItem*>(Panel->Items()->Items(1))->Color, 7);
  EXPECT_EQ(Panel->Lines()->Text(), "5\nb\n");
  EXPECT_EQ(Panel->Count, 4);
}

TEST_F(PropertyAccessTest, FailedWritesAreSwallowedAndChangeNothing) {
  Panel->Limit = 50;
  KXSetPropValue(Panel, "Limit", rtl::TValue(int32_t(500)));     // the setter raises
  KXSetPropValue(Panel, "Version", rtl::TValue(int32_t(9)));     // read-only
  KXSetPropValue(Panel, "Value", rtl::TValue("abc"));            // does not convert
  KXSetPropValue(Panel, "Count", rtl::TValue(int64_t(1) << 40)); // out of range
  EXPECT_EQ(Panel->Limit, 50);
  EXPECT_EQ(Panel->Value, 45.0f);
  EXPECT_EQ(Panel->Count, 0);
}

TEST_F(PropertyAccessTest, ComponentsBeingDestroyedAreNotWritten) {
  KXSetCompPropValue(Panel, "Value", rtl::TValue(1.0L));
  EXPECT_EQ(Panel->Value, 1.0f);
  Panel->Destroying();
  KXSetCompPropValue(Panel, "Value", rtl::TValue(2.0L));
  EXPECT_EQ(Panel->Value, 1.0f);
  KXSetCompPropValue(nullptr, "Value", rtl::TValue(2.0L));
}

TEST_F(PropertyAccessTest, CallsInvokeMethodsOnly) {
  KXCallMethod(Panel, "Start");
  KXCallMethod(Panel, "Missing");
  KXCallMethod(Panel, "Text");     // a property is no method
  KXCallMethod(Panel, "Lines.x1"); // no line step: "x1" is no method of the list
  KXCallMethod(nullptr, "Start");
  EXPECT_EQ(Panel->Started, 1);
  EXPECT_EQ(Panel->Text, "Angle");
}

TEST_F(PropertyAccessTest, ComponentSearchIsDepthFirstInOwnershipOrder) {
  auto* Deep = rtl::Create<TTestPanel>(Panel);
  Deep->SetName("Twin");
  auto* Later = rtl::Create<TTestPanel>(Form.get());
  Later->SetName("Later");
  auto* Sibling = rtl::Create<TTestPanel>(Later);
  Sibling->SetName("Twin"); // nearer the root, but after Panel1's subtree
  EXPECT_EQ(kx::KXGetComponentByName(Form.get(), "Form1"), Form.get());
  EXPECT_EQ(kx::KXGetComponentByName(Form.get(), "Panel1"), Panel);
  EXPECT_EQ(kx::KXGetComponentByName(Form.get(), "Twin"), Deep);
  EXPECT_EQ(kx::KXGetComponentByName(Later, "Twin"), Sibling);
  EXPECT_EQ(kx::KXGetComponentByName(Form.get(), "panel1"), nullptr);
  EXPECT_EQ(kx::KXGetComponentByName(Form.get(), "Nobody"), nullptr);
  EXPECT_EQ(kx::KXGetComponentByName(nullptr, "Form1"), nullptr);
  EXPECT_EQ(kx::KXGetSubObject(Panel, "Font"), Panel->Font());
  EXPECT_EQ(kx::KXGetSubObject(Panel, "Value"), nullptr);
  EXPECT_EQ(kx::KXGetSubObject(Panel, "Spare"), nullptr);
}

// A path resolved once is reused, yet what it reaches is read anew: a replaced font, a font of
// a class with its own Size, a moved item, another panel, a panel of another class.
TEST_F(PropertyAccessTest, CachedPathFollowsReplacedAndMovedObjects) {
  kx::detail::TKXPropertyPath Size("Font.Size");
  EXPECT_EQ(Size.Get(Panel).AsSingle(), 16.0f);
  auto* Font = rtl::Create<TTestFont>();
  Font->SetSize(30);
  Panel->ReplaceFont(Font);
  EXPECT_EQ(Size.Get(Panel).AsSingle(), 30.0f);
  auto* Big = rtl::Create<TTestBigFont>();
  Big->SetSize(10);
  Panel->ReplaceFont(Big);
  EXPECT_EQ(Size.Get(Panel).AsSingle(), 20.0f); // TTestBigFont's own Size
  Size.Set(Panel, rtl::TValue(5.0L));           // its Size is read-only: nothing changes
  EXPECT_EQ(Big->Size(), 10.0f);

  kx::detail::TKXPropertyPath Color("Items.x1.Color");
  EXPECT_EQ(Color.Get(Panel).AsInteger(), 20);
  Panel->Items()->Items(2)->SetIndex(1);
  EXPECT_EQ(Color.Get(Panel).AsInteger(), 30);
  Panel->Items()->Delete(1);
  Panel->Items()->Delete(1);
  EXPECT_THROW(Color.Get(Panel), rtl::EListError);

  auto* Other = Fill(rtl::Create<TTestPanel>(Form.get()));
  Other->Font()->SetSize(8);
  EXPECT_EQ(Size.Get(Other).AsSingle(), 8.0f);
  auto* Secret = Fill(rtl::Create<TTestSecretPanel>(Form.get()));
  EXPECT_EQ(Size.Get(Secret).AsSingle(), 16.0f);
  EXPECT_EQ(Size.Get(Panel).AsSingle(), 20.0f);
  EXPECT_TRUE(Size.Get(Form.get()).IsEmpty()); // a form has no font

  // Reads and calls resolve apart: lines are a step for one and not for the other.
  kx::detail::TKXPropertyPath Line("Lines.x1");
  EXPECT_EQ(Line.Get(Panel).AsString(), "b");
  Line.Call(Panel);
  EXPECT_EQ(Line.Get(Panel).AsString(), "b");
}

} // namespace
