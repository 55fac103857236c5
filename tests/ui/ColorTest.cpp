// Colours and their text form.
#include <gtest/gtest.h>

#include "rtl/Exception.h"
#include "ui/Color.h"

namespace {

using namespace ui;

// Checks the conversions between colours and text, and the blending of two colours, on plain
// values without a form. A colour is a 32-bit number with alpha in the top byte, followed by red,
// green and blue. Reading is tested in a form that reports failure and one that throws, and both
// must refuse the same texts.
TEST(ColorText, ReadsIdentifiersHexAndDecimal) {
  struct TCase {
    const char* Text;
    TAlphaColor Color;
  };
  const TCase Cases[] = {
      {"claWhite", 0xFFFFFFFF},   {"claBlack", 0xFF000000},
      {"claYellow", 0xFFFFFF00},  {"claTomato", 0xFFFF6347},
      {"claNull", 0x00000000},    {"CLAWHITE", 0xFFFFFFFF},
      {"xFF3560C5", 0xFF3560C5},  {"x80ff0000", 0x80FF0000},
      {"4294901760", 0xFFFF0000}, {"0", 0},
  };
  for (const TCase& C : Cases) {
    // No case expects 1, so a conversion that reports success without storing a result is caught,
    // even where the colour is 0.
    TAlphaColor Read = 1;
    EXPECT_TRUE(TryStringToColor(C.Text, Read)) << C.Text;
    EXPECT_EQ(Read, C.Color) << C.Text;
  }
}

TEST(ColorText, RefusesWhatIsNoColour) {
  // Includes seven and nine hex digits around the required eight, digits that are not hexadecimal,
  // the first number beyond 32 bits, and a leading space, which is not trimmed.
  for (const char* Text : {"", "cla", "claNope", "White", "x", "xFF3560C", "xFF3560C5A",
                           "xGG000000", "#FF000000", "4294967296", "-1", " claWhite"}) {
    TAlphaColor C = 0x12345678;
    EXPECT_FALSE(TryStringToColor(Text, C)) << Text;
    EXPECT_EQ(C, 0x12345678u) << "unchanged on failure: " << Text;
    EXPECT_THROW(StringToColor(Text), rtl::EConvertError) << Text;
  }
}

TEST(ColorText, WritesNamesWhereTheyExistAndRoundTrips) {
  EXPECT_EQ(ColorToString(0xFFFFFFFF), "claWhite");
  EXPECT_EQ(ColorToString(0xFFFF6347), "claTomato");
  EXPECT_EQ(ColorToString(0xFF00FFFF), "claAqua"); // the first of two names
  EXPECT_EQ(ColorToString(0xFF3560C5), "xFF3560C5");
  EXPECT_EQ(ColorToString(0x0000000A), "x0000000A");
  for (TAlphaColor C : {0xFF3560C5u, 0xFF5E62BFu, 0x00000000u, 0xFFFFFF00u, 0x7F010203u})
    EXPECT_EQ(StringToColor(ColorToString(C)), C);
}

TEST(ColorText, InterpolatesEachChannel) {
  EXPECT_EQ(InterpolateColor(0xFF000000, 0xFFFFFFFF, 0), 0xFF000000u);
  EXPECT_EQ(InterpolateColor(0xFF000000, 0xFFFFFFFF, 1), 0xFFFFFFFFu);
  // Half of 0xFF is 127.5 and becomes 0x80, so channels are rounded and not cut off. The others
  // are exact: 0x80 to 0x40, 0x40 to 0x20, 0xC0 to 0x60.
  EXPECT_EQ(InterpolateColor(0x00000000, 0xFF8040C0, 0.5), 0x80402060u);
  EXPECT_EQ(InterpolateColor(0xFF000000, 0xFFFFFFFF, 7), 0xFFFFFFFFu) << "clamped";
}

} // namespace
