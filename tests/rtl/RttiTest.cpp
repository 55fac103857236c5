// Properties, methods and events reached by name through run-time type information.
#include <gtest/gtest.h>

#include "rtl/Component.h"
#include "rtl/Rtti.h"

namespace {

// Reaches members by name: property reads and writes with conversion, method calls, events bound
// to another object's method, and the class registry. Small classes list their members in
// RegisterMembers; the tests go from an instance to its class reference, from there to a property
// or method, and then act on the instance. Plain accessors beside that path confirm what changed.
// The order of registration matters, because the listing test compares whole sequences of names.
class TFont : public rtl::TPersistent {
  RTL_CLASS(TFont, rtl::TPersistent)
public:
  float GetSize() const { return FSize; }
  void SetSize(float AValue) {
    // Checked before the store, so a refused size leaves the old one in place. Zero is refused
    // too.
    if (AValue <= 0)
      throw rtl::Exception("Font size must be positive");
    FSize = AValue;
  }
  static void RegisterMembers(rtl::TClassBuilder<TFont>& C) {
    C.Published("Size", &TFont::GetSize, &TFont::SetSize);
  }

private:
  float FSize = 9;
};

class TControl : public rtl::TComponent {
  RTL_CLASS(TControl, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  // The control owns its font. The published Font property has no setter, so the pointer cannot be
  // replaced by name.
  ~TControl() override { rtl::FreeObject(FFont); }

  float Value() const { return FValue; }
  void SetValue(float AValue) { FValue = AValue; }
  const rtl::String& Text() const { return FText; }
  void SetText(const rtl::String& AValue) { FText = AValue; }
  TFont* Font() const { return FFont; }
  rtl::TNotifyEvent OnClick;
  double Angle = 0;

  void Start() { ++FStarted; }
  // Adds to the value instead of setting it, so a call that wrongly got through would show in
  // Value.
  void Shift(int32_t ABy) { FValue += float(ABy); }
  int32_t Started() const { return FStarted; }
  rtl::String Describe() { return FText + "!"; }
  void Click() {
    if (OnClick.Assigned())
      OnClick(this);
  }

  static void RegisterMembers(rtl::TClassBuilder<TControl>& C) {
    C.Published("Value", &TControl::Value, &TControl::SetValue);
    // Type replaces the type that would follow from the C++ string, so the property reports
    // TCaption.
    C.Published("Text", &TControl::Text, &TControl::SetText).Type(rtl::CaptionType());
    // Without a setter the property is read-only, and a write by name raises EPropertyError.
    C.Published("Font", &TControl::Font);
    C.Published("OnClick", &TControl::OnClick, &TControl::OnClick);
    // Public, not Published: Angle shows up in GetProperties but not in GetPublishedProperties.
    C.Public("Angle", &TControl::Angle, &TControl::Angle).Type(rtl::RealType());
    C.Method<&TControl::Start>("Start");
    // C++ keeps no parameter names in a member pointer, so the name is passed beside it; the
    // parameter type comes from the signature.
    C.Method<&TControl::Shift>("Shift", {"ABy"});
    C.Method<&TControl::Describe>("Describe");
    C.Method<&TControl::Started>("Value"); // a method that a property of that name hides
  }

protected:
  int32_t FStarted = 0;

private:
  float FValue = 0;
  rtl::String FText;
  // Created by the member initialiser, so the constructors inherited from TComponent, which have
  // no body here, produce the font as well.
  TFont* FFont = rtl::Create<TFont>();
};

class TButton : public TControl {
  RTL_CLASS(TButton, TControl)
public:
  using TControl::TControl;
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TButton>& C) {
    C.Published("Default", &TButton::Default, &TButton::SetDefault);
  }

private:
  bool FDefault = false;
};

class TForm : public rtl::TComponent {
  RTL_CLASS(TForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  void ButtonClick(rtl::TObject* ASender) { Clicked = ASender; }
  // Takes a number instead of a sender, so its signature differs from TNotifyEvent and the event
  // must refuse it.
  void Unrelated(int32_t) {}
  // Remembers the sender for comparison and does not own it.
  rtl::TObject* Clicked = nullptr;
  static void RegisterMembers(rtl::TClassBuilder<TForm>& C) {
    C.Method<&TForm::ButtonClick>("ButtonClick", {"Sender"});
    C.Method<&TForm::Unrelated>("Unrelated");
  }
};

// Hides the published Text of its ancestor behind a protected property of the same name.
class TSecretButton : public TButton {
  RTL_CLASS(TSecretButton, TButton)
public:
  using TButton::TButton;
  static void RegisterMembers(rtl::TClassBuilder<TSecretButton>& C) {
    // Backed by a field of this class. The ancestor's Text still exists and stays reachable by a
    // lookup that skips protected members.
    C.Property(rtl::TMemberVisibility::mvProtected, "Text", &TSecretButton::FSecret,
               &TSecretButton::FSecret);
  }

private:
  rtl::String FSecret;
};

RTL_IMPLEMENT_CLASS(TFont)
RTL_IMPLEMENT_CLASS(TSecretButton)
RTL_IMPLEMENT_CLASS(TControl)
RTL_IMPLEMENT_CLASS(TButton)
RTL_IMPLEMENT_CLASS(TForm)

std::vector<std::string> Names(const std::vector<const rtl::TRttiProperty*>& AProps) {
  // Keeps order and duplicates, so a comparison of the result checks the sequence as well as the
  // set of names.
  std::vector<std::string> R;
  for (auto* P : AProps)
    R.push_back(P->Name());
  return R;
}

TEST(RttiTest, PropertiesListOwnBeforeInheritedAndPublishedAncestorsFirst) {
  rtl::TClass C = TButton::StaticClass();
  // Goes from the class upwards: Default from TButton, then the members of TControl in order of
  // registration, then those of the component base.
  EXPECT_EQ(Names(C->GetProperties()),
            (std::vector<std::string>{"Default", "Value", "Text", "Font", "OnClick", "Angle",
                                      "Name", "Tag", "Owner", "ComponentCount"}));
  // Goes the other way, from the base down to TButton, and leaves out Angle, Owner and
  // ComponentCount, which are not published.
  EXPECT_EQ(
      Names(C->GetPublishedProperties()),
      (std::vector<std::string>{"Name", "Tag", "Value", "Text", "Font", "OnClick", "Default"}));
  const rtl::TRttiProperty* Text = C->FindProperty("Text");
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->PropertyType()->Name, "TCaption");
  EXPECT_EQ(C->FindProperty("Value")->PropertyType()->Name, "Single");
  EXPECT_EQ(C->FindProperty("Angle")->PropertyType()->Name, "Real");
  EXPECT_EQ(C->FindProperty("Angle")->Visibility(), rtl::TMemberVisibility::mvPublic);
  EXPECT_EQ(C->FindProperty("Font")->PropertyType()->Kind, rtl::TTypeKind::tkClass);
  EXPECT_EQ(C->FindProperty("OnClick")->PropertyType()->Name, "TNotifyEvent");
  EXPECT_EQ(C->FindProperty("text"), nullptr); // names are exact
  // Parent is the class that registered the property, not the one the search started from.
  EXPECT_EQ(C->FindProperty("Text")->Parent(), TControl::StaticClass());
}

TEST(RttiTest, ReadAndWriteByName) {
  rtl::TOwned<TButton> B(rtl::Create<TButton>(nullptr));
  rtl::TClass C = B->ClassType();
  // The long double is converted to the property's float. 45 is exact in both, so the plain
  // equality checks below hold.
  C->FindProperty("Value")->SetValue(B.get(), rtl::TValue(45.0L));
  EXPECT_EQ(B->Value(), 45.0f);
  rtl::TValue V = C->FindProperty("Value")->GetValue(B.get());
  EXPECT_EQ(V.TypeInfo()->Name, "Single");
  EXPECT_EQ(V.AsExtended(), 45.0L);

  C->FindProperty("Text")->SetValue(B.get(), rtl::TValue("Angle ="));
  EXPECT_EQ(B->Text(), "Angle =");
  EXPECT_EQ(C->FindProperty("Text")->GetValue(B.get()).TypeInfo(), rtl::CaptionType());
  C->FindProperty("Default")->SetValue(B.get(), rtl::TValue(true));
  EXPECT_TRUE(B->Default());
  // An integer is accepted for a floating-point property and widened to 90.0.
  C->FindProperty("Angle")->SetValue(B.get(), rtl::TValue(int32_t(90)));
  EXPECT_EQ(B->Angle, 90.0);

  // A sub-object reached through its property, then its own property.
  rtl::TObject* Font = C->FindProperty("Font")->GetValue(B.get()).AsObject();
  ASSERT_EQ(Font, B->Font());
  Font->ClassType()->FindProperty("Size")->SetValue(Font, rtl::TValue(16.0));
  EXPECT_EQ(B->Font()->GetSize(), 16.0f);
}

TEST(RttiTest, FailedWritesRaiseAndChangeNothing) {
  rtl::TOwned<TButton> B(rtl::Create<TButton>(nullptr));
  rtl::TClass C = B->ClassType();
  // A known start value: the check at the end still expects 3 after the failed writes.
  B->SetValue(3);
  // Value cannot be converted, read-only property, setter that refuses, wrong instance class.
  EXPECT_THROW(C->FindProperty("Value")->SetValue(B.get(), rtl::TValue("abc")), rtl::EConvertError);
  // The missing setter is reported as a property error, not as a failed conversion of the empty
  // value.
  EXPECT_THROW(C->FindProperty("Font")->SetValue(B.get(), rtl::TValue()), rtl::EPropertyError);
  rtl::TObject* Font = B->Font();
  EXPECT_THROW(Font->ClassType()->FindProperty("Size")->SetValue(Font, rtl::TValue(-1.0)),
               rtl::Exception);
  rtl::TOwned<TForm> F(rtl::Create<TForm>(nullptr));
  // F is a TForm, which has no such field. The instance's class must be checked before the setter
  // runs, or the call would write into an object of another layout.
  EXPECT_THROW(C->FindProperty("Value")->SetValue(F.get(), rtl::TValue(1.0)), rtl::EPropertyError);
  EXPECT_EQ(B->Value(), 3.0f);
  EXPECT_EQ(B->Font()->GetSize(), 9.0f);
}

TEST(RttiTest, MethodsAreInvokedWithTheirArguments) {
  rtl::TOwned<TButton> B(rtl::Create<TButton>(nullptr));
  rtl::TClass C = B->ClassType();
  const rtl::TRttiMethod* Start = C->FindMethod("Start");
  ASSERT_NE(Start, nullptr);
  // A method without a result gives back an empty value.
  EXPECT_TRUE(Start->Invoke(B.get(), {}).IsEmpty());
  Start->Invoke(B.get(), {});
  EXPECT_EQ(B->Started(), 2);

  const rtl::TRttiMethod* Shift = C->FindMethod("Shift");
  // Asserted first, because the next lines index the first parameter.
  ASSERT_EQ(Shift->GetParameters().size(), 1u);
  EXPECT_EQ(Shift->GetParameters()[0].Name, "ABy");
  EXPECT_EQ(Shift->GetParameters()[0].ParamType->Name, "Integer");
  rtl::TValue Args[] = {rtl::TValue(int32_t(5))};
  Shift->Invoke(B.get(), Args);
  EXPECT_EQ(B->Value(), 5.0f);

  B->SetText("go");
  EXPECT_EQ(C->FindMethod("Describe")->Invoke(B.get(), {}).AsString(), "go!");
  EXPECT_EQ(C->FindMethod("Describe")->ReturnType()->Name, "string");

  // Wrong number or kind of arguments.
  EXPECT_THROW(Shift->Invoke(B.get(), {}), rtl::EInvocationError);
  // Args holds one value, but Start takes none: too many arguments are refused just like too few.
  EXPECT_THROW(Start->Invoke(B.get(), Args), rtl::EInvocationError);
  rtl::TValue Bad[] = {rtl::TValue("five")};
  EXPECT_THROW(Shift->Invoke(B.get(), Bad), rtl::EInvocationError);
  // Still 5 from the one valid call, so the refused calls never reached Shift.
  EXPECT_EQ(B->Value(), 5.0f);
}

TEST(RttiTest, EventPropertiesTakeMethodsOfAnotherObject) {
  rtl::TOwned<TForm> Form(rtl::Create<TForm>(nullptr));
  // The form is passed as owner, so the button gets no owning pointer of its own.
  auto* B = rtl::Create<TButton>(Form.get());
  const rtl::TRttiMethod* Handler = Form->ClassType()->FindMethod("ButtonClick");
  const rtl::TRttiProperty* OnClick = B->ClassType()->FindProperty("OnClick");
  ASSERT_TRUE(Handler && OnClick);
  EXPECT_TRUE(Handler->Signature() == typeid(rtl::TNotifyEvent::TSignature));

  // What a form reader does: the method's code with the form as data.
  const rtl::TMethod M{Handler->CodeAddress(), static_cast<rtl::TObject*>(Form.get())};
  OnClick->SetValue(B, rtl::TValue::FromMethod(rtl::MethodType(), M));
  B->Click();
  EXPECT_EQ(Form->Clicked, B);
  EXPECT_EQ(OnClick->GetValue(B).AsMethod(), M);
  // Binding at compile time gives the same pair of code and data as the lookup by name, so the two
  // compare equal.
  EXPECT_EQ(rtl::TNotifyEvent::Bind<&TForm::ButtonClick>(Form.get()).Method(), M);

  // A method of another signature does not fit the event.
  const rtl::TRttiMethod* Unrelated = Form->ClassType()->FindMethod("Unrelated");
  // The value carries the signature of Unrelated in its type; that lets the event reject it, since
  // a bare code address says nothing about parameters.
  const rtl::TValue Wrong =
      rtl::TValue::FromMethod(rtl::MakeMethodType("TIntProc", Unrelated->Signature()),
                              rtl::TMethod{Unrelated->CodeAddress(), Form.get()});
  EXPECT_THROW(OnClick->SetValue(B, Wrong), rtl::EConvertError);
}

TEST(RttiTest, PropertyAndMethodOfOneNameStaySeparate) {
  rtl::TOwned<TButton> B(rtl::Create<TButton>(nullptr));
  B->SetValue(2.5f);
  B->Start();
  EXPECT_EQ(B->ClassType()->FindProperty("Value")->GetValue(B.get()).AsExtended(), 2.5L);
  // The method registered as "Value" is Started, so it returns 1 after one Start, while the
  // property of that name returns 2.5.
  EXPECT_EQ(B->ClassType()->FindMethod("Value")->Invoke(B.get(), {}).AsInteger(), 1);
}

TEST(RttiTest, PublicLookupPassesOverHiddenMembersOfTheSameName) {
  rtl::TClass C = TSecretButton::StaticClass();
  ASSERT_NE(C->FindProperty("Text"), nullptr);
  EXPECT_EQ(C->FindProperty("Text")->Parent(), C); // the first of any visibility
  ASSERT_NE(C->FindPublicProperty("Text"), nullptr);
  // The protected Text of TSecretButton is passed over, and the search goes on up to the published
  // one in TControl.
  EXPECT_EQ(C->FindPublicProperty("Text")->Parent(), TControl::StaticClass());
  EXPECT_EQ(C->FindPublicProperty("Angle")->Visibility(), rtl::TMemberVisibility::mvPublic);
  EXPECT_EQ(C->FindPublicProperty("text"), nullptr);
  // An empty name finds nothing.
  EXPECT_EQ(C->FindPublicProperty(""), nullptr);
}

TEST(RttiTest, ClassRegistryFindsClassesByExactName) {
  rtl::RegisterClasses({TButton::StaticClass(), TForm::StaticClass()});
  rtl::RegisterClass(TButton::StaticClass()); // again: harmless
  EXPECT_EQ(rtl::FindClass("TButton"), TButton::StaticClass());
  // GetClass answers null for a name it does not know, here because of the letter case, while
  // FindClass throws.
  EXPECT_EQ(rtl::GetClass("tbutton"), nullptr);
  EXPECT_THROW(rtl::FindClass("TNoSuchClass"), rtl::EClassNotFound);
  // TForm is taken out again, and the lookup that follows must no longer find it.
  rtl::UnRegisterClass(TForm::StaticClass());
  EXPECT_EQ(rtl::GetClass("TForm"), nullptr);
}

} // namespace
