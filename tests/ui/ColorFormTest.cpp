// Colour properties in stored forms and in value conversions: identifiers as the framework
// writes them, integers, and what run-time type information reads and writes.
#include <string>

#include "UiTest.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace {

using namespace ui;
using uitest::GetPath;
using uitest::SetPath;

// A form in the writer's layout: every colour an identifier, named where the colour has a name.
const std::string StoredForm = R"(object Form1: TForm
  Left = 0
  Top = 0
  ClientWidth = 640
  ClientHeight = 480
  object Rectangle1: TRectangle
    Position.Point = '(0,0)'
    Size.Width = 50.0
    Size.Height = 50.0
    Fill.Kind = bkSolid
    Fill.Color = claWhite
    Fill.Gradient.Points = <
      item
        Color = claBlack
      end
      item
        Color = claWhite
        Offset = 1.0
      end>
    Fill.Gradient.StartPosition.Point = '(0,0)'
    Fill.Gradient.StopPosition.Point = '(0,1)'
    Stroke.Kind = bkSolid
    Stroke.Color = xFF3560C5
    Stroke.Gradient.Points = <
      item
        Color = claBlack
      end
      item
        Color = claWhite
        Offset = 1.0
      end>
    Stroke.Gradient.StartPosition.Point = '(0,0)'
    Stroke.Gradient.StopPosition.Point = '(0,1)'
    object ColorAnimation1: TColorKeyAnimation
      PropertyName = 'Fill.Color'
      Keys = <
        item
          Value = claTomato
        end
        item
          Key = 0.5
          Value = x80FF0000
        end
        item
          Key = 1.0
          Value = claNull
        end>
    end
  end
  object Circle1: TCircle
    Position.Point = '(0,0)'
    Size.Width = 50.0
    Size.Height = 50.0
    Fill.Kind = bkGradient
    Fill.Color = xFF5E62BF
    Fill.Gradient.Points = <
      item
        Color = xFF5E62BF
      end
      item
        Color = claYellow
        Offset = 1.0
      end>
    Fill.Gradient.StartPosition.Point = '(0,0)'
    Fill.Gradient.StopPosition.Point = '(0,1)'
    Stroke.Kind = bkSolid
    Stroke.Color = claBlack
    Stroke.Gradient.Points = <
      item
        Color = claBlack
      end
      item
        Color = claWhite
        Offset = 1.0
      end>
    Stroke.Gradient.StartPosition.Point = '(0,0)'
    Stroke.Gradient.StopPosition.Point = '(0,1)'
  end
end
)";

// A form with one rectangle whose fill colour is AColor, as text.
std::string RectangleForm(const std::string& AColor) {
  // The colour is pasted in unquoted, so a case can pass an identifier, a number or, with its own
  // quotes, a string.
  return "object Form1: TForm\n"
         "  object Rectangle1: TRectangle\n"
         "    Fill.Color = " +
         AColor + "\n  end\nend\n";
}

// The returned owner frees the root and with it the components loaded under it.
rtl::TOwned<rtl::TComponent> Load(const std::string& AText) {
  return rtl::TOwned<rtl::TComponent>(rtl::ReadComponentFromText(AText));
}

// Returns null when the name is missing or the component is of another class. The failure is
// recorded without ending the test, so callers check the pointer before they use it.
template <class T>
T* Find(rtl::TComponent* ARoot, const char* AName) {
  // Looking in the root is enough even for nested objects: ColorAnimation1 sits inside Rectangle1
  // and is still found here.
  auto* C = rtl::ObjectCast<T>(ARoot->FindComponent(AName));
  EXPECT_NE(C, nullptr) << AName;
  return C;
}

// Returns the message of a failed load. The text for a successful load matches no expected
// message, so a value wrongly accepted shows up in the comparison. Exceptions of another type are
// passed on and fail the test.
std::string ReadError(const std::string& AText) {
  try {
    Load(AText);
  } catch (const rtl::EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

TEST(ColourForms, IdentifiersLoadIntoColoursAndAreWrittenBackAsIdentifiers) {
  rtl::TOwned<rtl::TComponent> Root = Load(StoredForm);
  auto* Rect = Find<TRectangle>(Root.get(), "Rectangle1");
  auto* Circle = Find<TCircle>(Root.get(), "Circle1");
  auto* Anim = Find<TColorKeyAnimation>(Root.get(), "ColorAnimation1");
  ASSERT_TRUE(Rect && Circle && Anim);
  EXPECT_EQ(Rect->Fill()->Color(), claWhite);
  EXPECT_EQ(Rect->Stroke()->Color(), 0xFF3560C5u);
  TGradientPoints* Points = Circle->Fill()->Gradient()->Points();
  ASSERT_EQ(Points->Count(), 2);
  EXPECT_EQ(Points->Points(0)->Color(), 0xFF5E62BFu);
  EXPECT_EQ(Points->Points(1)->Color(), claYellow);
  ASSERT_EQ(Anim->Keys()->Count(), 3);
  // The middle key is a half-transparent red that has no name, and the last is the colour with
  // value 0, which must not be taken for a missing value.
  const TAlphaColor Keys[] = {claTomato, 0x80FF0000, claNull};
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(static_cast<TColorKey*>(Anim->Keys()->Items(I))->Value(), Keys[I]) << I;

  // Compares the whole text, so StoredForm has to follow the writer exactly: property order,
  // indentation and 1.0 for a whole number. Values at their default are left out, which is why the
  // first key has no Key line and the first gradient point no Offset.
  EXPECT_EQ(rtl::WriteComponentToText(Root.get()), StoredForm);
  // Writing the components as binary and converting the text to binary must give the same bytes.
  EXPECT_EQ(rtl::WriteComponentToBinary(Root.get()), rtl::ObjectTextToBinary(StoredForm));
}

TEST(ColourForms, OtherSpellingsAndIntegersLoadAndAreWrittenInTheWritersForm) {
  // Each case gives the stored spelling, the colour it loads as and the spelling written back.
  // Numbers are the 32 bits of the colour: 4281688261 is 0xFF3560C5. A small number has no alpha,
  // so 255 becomes x000000FF and not claBlue, and 16711680 becomes x00FF0000 and not claRed.
  const struct {
    const char* Stored;
    TAlphaColor Color;
    const char* Written;
  } Cases[] = {
      {"CLATOMATO", claTomato, "claTomato"}, // identifiers ignore ASCII case
      {"xff3560c5", 0xFF3560C5, "xFF3560C5"},
      {"xFF00FFFF", 0xFF00FFFF, "claAqua"}, // a named colour is written by its name
      {"4281688261", 0xFF3560C5, "xFF3560C5"},
      {"4294967295", claWhite, "claWhite"},
      {"255", 0x000000FF, "x000000FF"},
      {"0", claNull, "claNull"},
      {"Int64(16711680)", 0x00FF0000, "x00FF0000"},
      {"'claWhite'", claWhite, "claWhite"}, // as forms stored colours when they were text
      {"'xFF3560C5'", 0xFF3560C5, "xFF3560C5"},
  };
  for (const auto& C : Cases) {
    rtl::TOwned<rtl::TComponent> Root = Load(RectangleForm(C.Stored));
    auto* Rect = Find<TRectangle>(Root.get(), "Rectangle1");
    ASSERT_NE(Rect, nullptr) << C.Stored;
    EXPECT_EQ(Rect->Fill()->Color(), C.Color) << C.Stored;
    const std::string Written = rtl::WriteComponentToText(Root.get());
    // The leading spaces and the line end pin the complete line. A colour loaded from a quoted
    // string must therefore come back without quotes.
    EXPECT_NE(Written.find("    Fill.Color = " + std::string(C.Written) + "\n"), std::string::npos)
        << C.Stored << " gave\n"
        << Written;
  }
}

TEST(ColourForms, WhatIsNoColourIsRefusedNamingTheValueAndTheProperty) {
  // The cases are an unknown name, seven hex digits in place of eight, a negative number,
  // 4294967296 as the first number beyond 32 bits, a fraction, and an unknown name in quotes. The
  // last case puts the value in a collection item, so the path in the message must carry the
  // index, Keys[0].
  const struct {
    std::string Text;
    // The offset is the place of the value in the binary form, not in the text. For RectangleForm
    // it is 4 bytes of signature, 6 each for TForm and Form1 with their length bytes, 1 to end the
    // form's properties, then 11 each for TRectangle, Rectangle1 and Fill.Color: 50. In the
    // collection case the first 17 bytes are the same, then come 19 and 16 for class and name, 5
    // for Keys, 1 each to open the collection and the item, and 6 for Value: 65.
    const char* Message;
  } Cases[] = {
      {RectangleForm("claNope"),
       "Invalid value claNope for Rectangle1.Fill.Color (TAlphaColor) at byte offset 50"},
      {RectangleForm("xFF3560C"),
       "Invalid value xFF3560C for Rectangle1.Fill.Color (TAlphaColor) at byte offset 50"},
      {RectangleForm("-1"), "Error reading Rectangle1.Fill.Color: Cannot convert Int64 to "
                            "TAlphaColor at byte offset 50"},
      {RectangleForm("4294967296"), "Error reading Rectangle1.Fill.Color: Cannot convert Int64 "
                                    "to TAlphaColor at byte offset 50"},
      {RectangleForm("1.5"), "Expected an integer or an identifier for Rectangle1.Fill.Color "
                             "(TAlphaColor) but found vaExtended at byte offset 50"},
      {RectangleForm("'claNope'"),
       "Invalid value claNope for Rectangle1.Fill.Color (TAlphaColor) at byte offset 50"},
      {"object Form1: TForm\n"
       "  object ColorAnimation1: TColorKeyAnimation\n"
       "    Keys = <\n"
       "      item\n"
       "        Value = claNope\n"
       "      end>\n"
       "  end\n"
       "end\n",
       "Invalid value claNope for ColorAnimation1.Keys[0].Value (TAlphaColor) at byte offset 65"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ReadError(C.Text), C.Message) << C.Text;
}

// Values written into a colour property through run-time type information, and what it reads.
class ColourValues : public uitest::TFormTest {};

TEST_F(ColourValues, ConvertFromIdentifiersIntegersAndOtherColours) {
  auto* Rect = Make<TRectangle>("Rectangle1");
  // Lime differs from the black that the fill is reset to, so the case that copies Stroke.Color
  // cannot pass by accident.
  Rect->Stroke()->SetColor(claLime);
  // The same colour can arrive as text, as a signed or unsigned integer, or as a typed colour
  // value. The decimal text 4294901760 is 0xFFFF0000. The Int64 case holds a positive number above
  // the Integer range, not a negative one.
  const struct {
    const char* What;
    rtl::TValue Value;
    TAlphaColor Color;
  } Cases[] = {
      {"identifier", rtl::TValue("claTomato"), claTomato},
      {"identifier in another case", rtl::TValue("CLAtomato"), claTomato},
      {"hexadecimal identifier", rtl::TValue("xFF3560C5"), 0xFF3560C5},
      {"decimal text", rtl::TValue("4294901760"), 0xFFFF0000},
      {"Integer", rtl::TValue(int32_t(255)), 0x000000FF},
      {"Int64", rtl::TValue(int64_t(0xFF0000FF)), claBlue},
      {"Cardinal", rtl::TValue::From<uint32_t>(0xFFFFFFFF), claWhite},
      {"colour value", ColorValue(0x80402060), 0x80402060},
      {"another colour property", GetPath(Rect, "Stroke.Color"), claLime},
  };
  for (const auto& C : Cases) {
    // No case expects black, so a write that has no effect is noticed and does not pass on the
    // colour of the case before.
    Rect->Fill()->SetColor(claBlack);
    SetPath(Rect, "Fill.Color", C.Value);
    EXPECT_EQ(Rect->Fill()->Color(), C.Color) << C.What;
  }

  Rect->Fill()->SetColor(claYellow);
  // An unknown name, empty text, a leading space, a negative number, the first number beyond 32
  // bits, and a fraction. Each must throw before the property is touched.
  for (const rtl::TValue& Bad :
       {rtl::TValue("claNope"), rtl::TValue(""), rtl::TValue(" claWhite"), rtl::TValue(int64_t(-1)),
        rtl::TValue(int64_t(0x100000000)), rtl::TValue(1.5)}) {
    EXPECT_THROW(SetPath(Rect, "Fill.Color", Bad), rtl::EConvertError) << Bad.ToString();
    EXPECT_EQ(Rect->Fill()->Color(), claYellow) << "unchanged by " << Bad.ToString();
  }
  // The loop above has already shown that claNope throws, so only the wording is checked here.
  try {
    SetPath(Rect, "Fill.Color", "claNope");
  } catch (const rtl::EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot convert 'claNope' to TAlphaColor");
  }
}

TEST_F(ColourValues, ReadAsAColourWithItsIdentifierAsText) {
  auto* Rect = Make<TRectangle>("Rectangle1");
  auto* Label = Make<TLabel>("Label1");
  // Covers named colours, one without a name that reads as hexadecimal, and the zero value, which
  // still has the name claNull.
  for (TAlphaColor C : {claWhite, claTomato, 0xFF3560C5u, claNull}) {
    Rect->Fill()->SetColor(C);
    const rtl::TValue V = GetPath(Rect, "Fill.Color");
    EXPECT_EQ(V.TypeInfo(), AlphaColorType());
    EXPECT_EQ(V, ColorValue(C));
    // The number is widened without a sign: claWhite reads as 4294967295, not -1.
    EXPECT_EQ(V.AsInt64(), int64_t(C));
    EXPECT_EQ(V.AsType<TAlphaColor>(), C);
    EXPECT_EQ(V.AsString(), ColorToString(C));
    SetPath(Label, "Text", V); // a string property takes the identifier
    EXPECT_EQ(Label->Text(), ColorToString(C));
  }
}

} // namespace
