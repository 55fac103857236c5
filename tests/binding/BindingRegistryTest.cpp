// The registry of binding classes: its rows, the lookup by class name, and class references.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"

namespace {

using namespace kx;

// One expected registration. A row's place in ExpectedRows is its index in the registry, so a
// class registered in the middle shifts the rows after it: its own row goes in at the same place,
// and the fixed indices used below and the list of pin classes move with it.
struct TRow {
  const char* Type; // nullptr: none
  TKXBindingReadWriteMode Mode;
  // Not unique: the string and TCaption rows name the same four classes, so a class name alone
  // does not tell the property type.
  const char* Class;
  const char* Friendly;
};

// clang-format off
const TRow ExpectedRows[] = {
    {"Boolean", brwRead, "TKXBooleanSourcePinBinding", "Boolean SourcePin"},
    {"Boolean", brwWrite, "TKXBooleanSinkPinBinding", "Boolean SinkPin"},
    {"Boolean", brwMultiWrite, "TKXBooleanMultiSinkPinBinding", "Boolean MultiSinkPin"},
    {"Boolean", brwReadWrite, "TKXBooleanStatePinBinding", "Boolean StatePin"},
    {"string", brwRead, "TKXStringSourcePinBinding", "String SourcePin"},
    {"string", brwWrite, "TKXStringSinkPinBinding", "String SinkPin"},
    {"string", brwMultiWrite, "TKXStringMultiSinkPinBinding", "String MultiSinkPin"},
    {"string", brwReadWrite, "TKXStringStatePinBinding", "String StatePin"},
    {"TCaption", brwRead, "TKXStringSourcePinBinding", "String SourcePin"},
    {"TCaption", brwWrite, "TKXStringSinkPinBinding", "String SinkPin"},
    {"TCaption", brwMultiWrite, "TKXStringMultiSinkPinBinding", "String MultiSinkPin"},
    {"TCaption", brwReadWrite, "TKXStringStatePinBinding", "String StatePin"},
    {"Integer", brwRead, "TKXIntegerSourcePinBinding", "Integer SourcePin"},
    {"Integer", brwWrite, "TKXIntegerSinkPinBinding", "Integer SinkPin"},
    {"Integer", brwMultiWrite, "TKXIntegerMultiSinkPinBinding", "Integer MultiSinkPin"},
    {"Integer", brwReadWrite, "TKXIntegerStatePinBinding", "Integer StatePin"},
    {"Int64", brwRead, "TKXInt64SourcePinBinding", "Int64 SourcePin"},
    {"Int64", brwWrite, "TKXInt64SinkPinBinding", "Int64 SinkPin"},
    {"Int64", brwMultiWrite, "TKXInt64MultiSinkPinBinding", "Int64 MultiSinkPin"},
    {"Int64", brwReadWrite, "TKXInt64StatePinBinding", "Int64 StatePin"},
    {"Real", brwRead, "TKXRealSourcePinBinding", "Real SourcePin"},
    {"Real", brwWrite, "TKXRealSinkPinBinding", "Real SinkPin"},
    {"Real", brwMultiWrite, "TKXRealMultiSinkPinBinding", "Real MultiSinkPin"},
    {"Real", brwReadWrite, "TKXRealStatePinBinding", "Real StatePin"},
    {"Single", brwRead, "TKXSingleSourcePinBinding", "Float SourcePin"},
    {"Single", brwWrite, "TKXSingleSinkPinBinding", "Float SinkPin"},
    {"Single", brwMultiWrite, "TKXSingleMultiSinkPinBinding", "Float MultiSinkPin"},
    {"Single", brwReadWrite, "TKXSingleStatePinBinding", "Float StatePin"},
    {"TDateTime", brwRead, "TKXDateTimeSourcePinBinding", "DateTime SourcePin"},
    {"TDateTime", brwWrite, "TKXDateTimeSinkPinBinding", "DateTime SinkPin"},
    {"TDateTime", brwMultiWrite, "TKXDateTimeMultiSinkPinBinding", "DateTime MultiSinkPin"},
    {"TDateTime", brwReadWrite, "TKXDateTimeStatePinBinding", "DateTime StatePin"},
    {"TStrings", brwRead, "TKXStringListSourcePinBinding", "TStrings SourcePin"},
    {"TStrings", brwWrite, "TKXStringListSinkPinBinding", "TStrings SinkPin"},
    {"TStrings", brwMultiWrite, "TKXStringListMultiSinkPinBinding", "TStrings MultiSinkPin"},
    {"TStrings", brwReadWrite, "TKXStringListStatePinBinding", "TStrings StatePin"},
    {nullptr, brwClockSink, "TKXClockSinkPinBinding", "Clock SinkPin"},
    {nullptr, brwClockSink, "TKXClockMultiSinkPinBinding", "Clock MultiSinkPin"},
    {nullptr, brwClockSource, "TKXClockSourcePinBinding", "Clock SourcePin"},
};
// clang-format on

TEST(BindingRegistryTest, HoldsTheRowsInOrder) {
  ASSERT_NE(GKXRegisteredBindings, nullptr);
  // The loop runs to the registry's count but indexes ExpectedRows too, so unequal counts must end
  // the test: a 40th registration would read past the 39 rows.
  ASSERT_EQ(GKXRegisteredBindings->Count(), int(std::size(ExpectedRows)));
  for (int I = 0; I < GKXRegisteredBindings->Count(); ++I) {
    SCOPED_TRACE(I + 1);
    const TKXRegisteredBinding* Row = GKXRegisteredBindings->Items(I);
    const TRow& E = ExpectedRows[I];
    // A null type on either side becomes "(none)", so the three clock rows compare as text with no
    // null dereferenced, and a type found where none is expected shows up by its name.
    EXPECT_EQ(Row->PropertyType() ? Row->PropertyType()->Name : "(none)",
              E.Type ? E.Type : "(none)");
    EXPECT_EQ(Row->Mode(), E.Mode);
    EXPECT_EQ(Row->BindingClass().ClassName(), E.Class);
    EXPECT_EQ(Row->FriendlyName(), E.Friendly);
    // Index 38 is the last row, the clock source: nine property types of four rows fill 0 to 35,
    // and the two clock sinks take 36 and 37.
    EXPECT_EQ(Row->MethodParameters().size(), I == 38 ? 1u : 0u);
  }
  // The named types are types of their own, not their C++ carriers.
  EXPECT_NE(GKXRegisteredBindings->Items(4)->PropertyType(),
            GKXRegisteredBindings->Items(8)->PropertyType());
  // Compares the type info itself, not its name. Five types of four rows come before Real, so its
  // first row is 20; seven come before TDateTime, which gives 28.
  EXPECT_EQ(GKXRegisteredBindings->Items(20)->PropertyType(), rtl::RealType());
  EXPECT_EQ(GKXRegisteredBindings->Items(28)->PropertyType(), rtl::DateTimeType());
  // The clock source's handler takes the sender, an object.
  const rtl::TRttiParameter& Sender = GKXRegisteredBindings->Items(38)->MethodParameters()[0];
  EXPECT_EQ(Sender.Name, "ASender");
  EXPECT_EQ(Sender.ParamType->Kind, rtl::TTypeKind::tkClass);
}

TEST(BindingRegistryTest, FindsClassesByExactName) {
  const TKXBasicPinBindingClass Single = KXGetBindingClassByName("TKXSingleSourcePinBinding");
  ASSERT_TRUE(Single);
  EXPECT_EQ(Single.ClassInfo(), TKXSingleSourcePinBinding::StaticClass());
  EXPECT_EQ(Single, TKXBasicPinBindingClass::Of<TKXSingleSourcePinBinding>());
  // Near misses, each of which must give an empty reference: wrong case, a trailing space, a class
  // that has no row, the base class, which exists but is not registered itself, and the empty
  // name.
  for (const char* Name : {"tkxsinglesourcepinbinding", "TKXSingleSourcePinBinding ",
                           "TKXFutureSourcePinBinding", "TKXBasicPinBinding", ""})
    EXPECT_FALSE(KXGetBindingClassByName(Name)) << Name;
  // A name that two rows carry gives the class once, the same either way.
  EXPECT_EQ(KXGetBindingClassByName("TKXStringSinkPinBinding").ClassInfo(),
            TKXStringSinkPinBinding::StaticClass());
  EXPECT_EQ(TKXBasicPinBindingClass().ClassName(), "");
}

// Every row's class constructs a binding of itself through its reference, which makes its pin
// at once for a component that exists.
TEST(BindingRegistryTest, ClassReferencesConstructBindings) {
  // Owns the form for the whole test and, through it, the panel created with the form as owner.
  // Being declared ahead of the bindings, it is freed after them, so none of them outlives its
  // component.
  rtl::TOwned<bindingtest::TTestForm> Form(rtl::Create<bindingtest::TTestForm>(nullptr));
  Form->SetName("Form1");
  auto* Panel = rtl::Create<bindingtest::TTestPanel>(Form.get());
  Panel->SetName("Panel1");
  std::vector<std::string> PinClasses;
  // Built in row order, because the loop below pairs by position. "String" stands twice, for the
  // string and TCaption rows, and pin names differ from binding names: Boolean gives "TKXBool",
  // Single gives "TKXFloat". Nine kinds by four pins make 36, and the clock pins bring it to 39.
  for (const char* Kind :
       {"Bool", "String", "String", "Integer", "Int64", "Real", "Float", "DateTime", "StringList"})
    for (const char* Pin : {"SourcePin", "SinkPin", "MultiSinkPin", "StatePin"})
      PinClasses.push_back(std::string("TKX") + Kind + Pin);
  for (const char* Pin : {"TKXClockSinkPin", "TKXClockMultiSinkPin", "TKXClockSourcePin"})
    PinClasses.push_back(Pin);
  ASSERT_EQ(PinClasses.size(), size_t(GKXRegisteredBindings->Count()));
  int I = 0;
  for (const TKXRegisteredBinding* Row : *GKXRegisteredBindings) {
    SCOPED_TRACE(Row->BindingClass().ClassName());
    // B owns the binding, so it is gone before the next row puts one on the same panel and
    // property.
    rtl::TOwned<TKXBasicPinBinding> B(
        Row->BindingClass().Create(nullptr, Form.get(), Panel, "Panel1", "Prop", ""));
    ASSERT_TRUE(B);
    EXPECT_EQ(B->ClassType(), Row->BindingClass().ClassInfo());
    EXPECT_EQ(B->GetComponent(), Panel);
    EXPECT_EQ(B->Root(), Form.get());
    EXPECT_EQ(B->PropertyName(), "Prop");
    ASSERT_NE(B->Pin(), nullptr);
    EXPECT_EQ(B->Pin()->GetOwnerComponent(), Panel);
    EXPECT_EQ(B->Pin()->ClassName(), PinClasses[size_t(I++)]);
  }
}

} // namespace
