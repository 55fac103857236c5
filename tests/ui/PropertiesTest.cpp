// What the controls publish through run-time type information: the members other layers bind by
// name, with their types, and the sub-objects reached by dotted paths.
#include "UiTest.h"

namespace {

using namespace ui;
using uitest::GetPath;
using uitest::SetPath;

// Checks what the controls expose by name, first on the class objects alone and then on live
// instances. The first tests look up properties, methods and registered classes by string without
// creating a control. The SubObjectPaths tests build controls on a shown form, write through
// SetPath, and compare against the typed accessors or GetPath, so both routes must reach the same
// state. A value that cannot be converted surfaces as EConvertError. Controls from Make belong to
// the fixture's form, so no test frees them.
struct TMemberCase {
  rtl::TClass Class;
  // Handed whole to FindProperty on the class, so each row holds a single member name rather than
  // a dotted path.
  const char* Path;
  const char* TypeName;
};

TEST(PublishedMembers, HaveTheTypesBindingsExpect) {
  const TMemberCase Cases[] = {
      {TNumberBox::StaticClass(), "Value", "Single"},
      {TNumberBox::StaticClass(), "Min", "Single"},
      {TNumberBox::StaticClass(), "Max", "Single"},
      {TNumberBox::StaticClass(), "HorzIncrement", "Single"},
      {TNumberBox::StaticClass(), "VertIncrement", "Single"},
      {TNumberBox::StaticClass(), "KeyboardType", "TVirtualKeyboardType"},
      {TNumberBox::StaticClass(), "TabOrder", "Integer"},
      {TEdit::StaticClass(), "Text", "string"},
      {TEdit::StaticClass(), "Password", "Boolean"},
      {TLabel::StaticClass(), "Text", "string"},
      {TButton::StaticClass(), "Text", "string"},
      {TButton::StaticClass(), "OnClick", "TNotifyEvent"},
      {TCircle::StaticClass(), "RotationAngle", "Single"},
      {TRectangle::StaticClass(), "Fill", "TBrush"},
      {TFloatAnimation::StaticClass(), "StopValue", "Single"},
      {TFloatAnimation::StaticClass(), "StartValue", "Single"},
      {TFloatAnimation::StaticClass(), "Duration", "Single"},
      {TFloatAnimation::StaticClass(), "PropertyName", "string"},
      {TColorKeyAnimation::StaticClass(), "Keys", "TOwnedCollection"},
      {TForm::StaticClass(), "ClientWidth", "Integer"},
      {TForm::StaticClass(), "Caption", "string"},
      {TBrush::StaticClass(), "Kind", "TBrushKind"},
      {TBrush::StaticClass(), "Color", "TAlphaColor"},
      {TGradientPoint::StaticClass(), "Color", "TAlphaColor"},
      {TColorKey::StaticClass(), "Value", "TAlphaColor"},
      {TPosition::StaticClass(), "Point", "string"},
  };
  for (const TMemberCase& C : Cases) {
    const rtl::TRttiProperty* P = C.Class->FindProperty(C.Path);
    // Asserted, not expected, because the next checks dereference P; a missing member ends the
    // test here and names its row.
    ASSERT_NE(P, nullptr) << C.Class->ClassName() << "." << C.Path;
    EXPECT_EQ(P->Visibility(), rtl::TMemberVisibility::mvPublished) << C.Path;
    EXPECT_EQ(P->PropertyType()->Name, C.TypeName) << C.Class->ClassName() << "." << C.Path;
  }
  for (rtl::TClass C : {TFloatAnimation::StaticClass(), TColorKeyAnimation::StaticClass()})
    for (const char* Name : {"Start", "Stop", "StopAtCurrent"}) {
      const rtl::TRttiMethod* M = C->FindMethod(Name);
      ASSERT_NE(M, nullptr) << C->ClassName() << "." << Name;
      // uitest::Invoke passes an empty argument list, so these methods must take no parameters;
      // the null return type marks them as returning nothing.
      EXPECT_TRUE(M->GetParameters().empty());
      EXPECT_EQ(M->ReturnType(), nullptr);
    }
}

TEST(PublishedMembers, FormsAreRootsByTheirAncestorsName) {
  EXPECT_TRUE(TForm::StaticClass()->InheritsFromName("TCustomForm"));
  // The negative case keeps a lookup that accepts every name from passing.
  EXPECT_FALSE(TButton::StaticClass()->InheritsFromName("TCustomForm"));
}

TEST(PublishedMembers, ControlClassesAreRegisteredByName) {
  for (const char* Name : {"TForm", "TNumberBox", "TEdit", "TLabel", "TButton", "TCircle",
                           "TRectangle", "TFloatAnimation", "TColorKeyAnimation"})
    EXPECT_NE(rtl::GetClass(Name), nullptr) << Name;
}

// SetUp gives each test its own 300 by 200 form, so nothing set here carries over to another test.
class SubObjectPaths : public uitest::TFormTest {};

TEST_F(SubObjectPaths, ReadAndWriteThroughDottedNames) {
  auto* Circle = Make<TCircle>("Circle1");
  SetPath(Circle, "Position.Point", "(56,64)");
  EXPECT_EQ(Circle->Position()->X(), 56);
  EXPECT_EQ(Circle->Position()->Y(), 64);
  SetPath(Circle, "Size.Width", 113.0);
  SetPath(Circle, "Fill.Kind", "bkGradient");
  SetPath(Circle, "Fill.Gradient.StartPosition.Point", "(0.543744325637817,-4.01863786692047E-9)");
  // The text has more digits than a Single keeps, hence the tolerant comparison; the Y value also
  // exercises a negative exponent.
  EXPECT_FLOAT_EQ(Circle->Fill()->Gradient()->StartPosition()->X(), 0.543744325637817f);
  EXPECT_FLOAT_EQ(Circle->Fill()->Gradient()->StartPosition()->Y(), -4.01863786692047E-9f);
  EXPECT_EQ(GetPath(Circle, "Position.Point").AsString(), "(56,64)");
  EXPECT_EQ(Circle->Fill()->Kind(), TBrushKind::bkGradient);
  EXPECT_EQ(GetPath(Circle, "Size.Width").AsSingle(), 113.0f);

  auto* Label = Make<TLabel>("Label1");
  SetPath(Label, "Font.Size", rtl::TValue(static_cast<long double>(16)));
  EXPECT_EQ(Label->Font()->Size(), 16.0f);
  SetPath(Form.get(), "Margins.Rect", "(20,20,20,20)");
  EXPECT_EQ(Form->Margins()->Left(), 20);
  EXPECT_EQ(Form->Margins()->Bottom(), 20);
  EXPECT_EQ(GetPath(Form.get(), "Margins.Rect").AsString(), "(20,20,20,20)");
}

TEST_F(SubObjectPaths, BadPointTextIsRefusedAndChangesNothing) {
  auto* Circle = Make<TCircle>();
  // A distinct starting point exposes partial writes: if "(56,)" stored X before failing on Y, the
  // text would read "(56,2)" instead of "(1,2)".
  Circle->Position()->SetPoint(1, 2);
  for (const char* Text : {"", "56,64", "(56)", "(56,64,1)", "(a,b)", "(56,)", "(1e999,0)"}) {
    EXPECT_THROW(SetPath(Circle, "Position.Point", Text), rtl::EConvertError) << Text;
    EXPECT_EQ(Circle->Position()->PointText(), "(1,2)") << Text;
  }
  EXPECT_THROW(SetPath(Form.get(), "Margins.Rect", "(1,2,3)"), rtl::EConvertError);
}

TEST_F(SubObjectPaths, GradientPointsAreACollectionOfColourItems) {
  auto* Rect = Make<TRectangle>();
  TGradientPoints* Points = Rect->Fill()->Gradient()->Points();
  // A gradient starts with default points, which would otherwise upset the count of 2 and the
  // index 1 used below.
  Points->Clear();
  auto* P = static_cast<TGradientPoint*>(Points->Add());
  SetPath(P, "Color", "claBlack");
  // P now refers to the second item, so the following writes land at index 1.
  P = static_cast<TGradientPoint*>(Points->Add());
  SetPath(P, "Color", "xFF5E62BF");
  SetPath(P, "Offset", rtl::TValue(static_cast<long double>(0.2179487198591232)));
  ASSERT_EQ(Points->Count(), 2);
  EXPECT_EQ(Points->Points(1)->Color(), 0xFF5E62BFu);
  EXPECT_FLOAT_EQ(Points->Points(1)->Offset(), 0.2179487198591232f);
  EXPECT_EQ(GetPath(P, "Color").AsString(), "xFF5E62BF");
  EXPECT_THROW(SetPath(P, "Color", "claNope"), rtl::EConvertError);
}

TEST_F(SubObjectPaths, FillColourOfAGradientIsItsFirstPoint) {
  auto* Rect = Make<TRectangle>();
  SetPath(Rect, "Fill.Color", "claTomato");
  EXPECT_EQ(Rect->Fill()->Color(), claTomato);
  // From here Fill.Color stands for point 0, so it reads claBlack although claTomato was set while
  // the brush was solid.
  Rect->Fill()->SetKind(TBrushKind::bkGradient); // default points: black to white
  EXPECT_EQ(GetPath(Rect, "Fill.Color").AsString(), "claBlack");
  SetPath(Rect, "Fill.Color", "claYellow");
  EXPECT_EQ(Rect->Fill()->Gradient()->Points()->Points(0)->Color(), claYellow);
  EXPECT_EQ(Rect->Fill()->Gradient()->Points()->Points(1)->Color(), claWhite) << "kept";
  // A colour read from one property writes into another; so does an integer.
  SetPath(Rect, "Stroke.Color", GetPath(Rect, "Fill.Color"));
  EXPECT_EQ(Rect->Stroke()->Color(), claYellow);
  // 0xFF0000FF exceeds a signed 32-bit integer, hence int64_t; it is alpha FF, red 00, green 00,
  // blue FF, which is claBlue.
  SetPath(Rect, "Stroke.Color", rtl::TValue(int64_t(0xFF0000FF)));
  EXPECT_EQ(Rect->Stroke()->Color(), claBlue);
}

} // namespace
