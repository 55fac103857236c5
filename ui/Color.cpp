/*
 * Converts colours between 32-bit numbers and text, and blends two of them. One table of names
 * serves both directions: ColorToString searches it by value and TryStringToColor by name, with
 * hexadecimal text for colours that have no name. AlphaColorType hands the same two conversions to
 * the run-time type information through IdentToColor and ColorToIdent, so a change in the accepted
 * text also affects properties registered with that type.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rtl/Exception.h"
#include "rtl/SysUtils.h"

namespace ui {

namespace {

// One row of the table below. Both searches walk the rows from the top and stop at the first
// match, so the order of rows matters wherever a colour appears twice.
struct TColorName {
  const char* Name;
  TAlphaColor Color;
};

// The web colour names. Where two names share a colour, the first one is what ColorToString gives.
constexpr TColorName ColorNames[] = {
    {"claNull", 0x00000000},
    {"claAliceBlue", 0xFFF0F8FF},
    {"claAntiqueWhite", 0xFFFAEBD7},
    {"claAqua", 0xFF00FFFF},
    {"claAquamarine", 0xFF7FFFD4},
    {"claAzure", 0xFFF0FFFF},
    {"claBeige", 0xFFF5F5DC},
    {"claBisque", 0xFFFFE4C4},
    {"claBlack", 0xFF000000},
    {"claBlanchedAlmond", 0xFFFFEBCD},
    {"claBlue", 0xFF0000FF},
    {"claBlueViolet", 0xFF8A2BE2},
    {"claBrown", 0xFFA52A2A},
    {"claBurlyWood", 0xFFDEB887},
    {"claCadetBlue", 0xFF5F9EA0},
    {"claChartreuse", 0xFF7FFF00},
    {"claChocolate", 0xFFD2691E},
    {"claCoral", 0xFFFF7F50},
    {"claCornflowerBlue", 0xFF6495ED},
    {"claCornsilk", 0xFFFFF8DC},
    {"claCrimson", 0xFFDC143C},
    {"claCyan", 0xFF00FFFF},
    {"claDarkBlue", 0xFF00008B},
    {"claDarkCyan", 0xFF008B8B},
    {"claDarkGoldenrod", 0xFFB8860B},
    {"claDarkGray", 0xFFA9A9A9},
    {"claDarkGreen", 0xFF006400},
    {"claDarkGrey", 0xFFA9A9A9},
    {"claDarkKhaki", 0xFFBDB76B},
    {"claDarkMagenta", 0xFF8B008B},
    {"claDarkOliveGreen", 0xFF556B2F},
    {"claDarkOrange", 0xFFFF8C00},
    {"claDarkOrchid", 0xFF9932CC},
    {"claDarkRed", 0xFF8B0000},
    {"claDarkSalmon", 0xFFE9967A},
    {"claDarkSeaGreen", 0xFF8FBC8F},
    {"claDarkSlateBlue", 0xFF483D8B},
    {"claDarkSlateGray", 0xFF2F4F4F},
    {"claDarkSlateGrey", 0xFF2F4F4F},
    {"claDarkTurquoise", 0xFF00CED1},
    {"claDarkViolet", 0xFF9400D3},
    {"claDeepPink", 0xFFFF1493},
    {"claDeepSkyBlue", 0xFF00BFFF},
    {"claDimGray", 0xFF696969},
    {"claDimGrey", 0xFF696969},
    {"claDodgerBlue", 0xFF1E90FF},
    {"claFirebrick", 0xFFB22222},
    {"claFloralWhite", 0xFFFFFAF0},
    {"claForestGreen", 0xFF228B22},
    {"claFuchsia", 0xFFFF00FF},
    {"claGainsboro", 0xFFDCDCDC},
    {"claGhostWhite", 0xFFF8F8FF},
    {"claGold", 0xFFFFD700},
    {"claGoldenrod", 0xFFDAA520},
    {"claGray", 0xFF808080},
    {"claGreen", 0xFF008000},
    {"claGreenYellow", 0xFFADFF2F},
    {"claGrey", 0xFF808080},
    {"claHoneydew", 0xFFF0FFF0},
    {"claHotPink", 0xFFFF69B4},
    {"claIndianRed", 0xFFCD5C5C},
    {"claIndigo", 0xFF4B0082},
    {"claIvory", 0xFFFFFFF0},
    {"claKhaki", 0xFFF0E68C},
    {"claLavender", 0xFFE6E6FA},
    {"claLavenderBlush", 0xFFFFF0F5},
    {"claLawnGreen", 0xFF7CFC00},
    {"claLemonChiffon", 0xFFFFFACD},
    {"claLightBlue", 0xFFADD8E6},
    {"claLightCoral", 0xFFF08080},
    {"claLightCyan", 0xFFE0FFFF},
    {"claLightGoldenrodYellow", 0xFFFAFAD2},
    {"claLightGray", 0xFFD3D3D3},
    {"claLightGreen", 0xFF90EE90},
    {"claLightGrey", 0xFFD3D3D3},
    {"claLightPink", 0xFFFFB6C1},
    {"claLightSalmon", 0xFFFFA07A},
    {"claLightSeaGreen", 0xFF20B2AA},
    {"claLightSkyBlue", 0xFF87CEFA},
    {"claLightSlateGray", 0xFF778899},
    {"claLightSlateGrey", 0xFF778899},
    {"claLightSteelBlue", 0xFFB0C4DE},
    {"claLightYellow", 0xFFFFFFE0},
    {"claLime", 0xFF00FF00},
    {"claLimeGreen", 0xFF32CD32},
    {"claLinen", 0xFFFAF0E6},
    {"claMagenta", 0xFFFF00FF},
    {"claMaroon", 0xFF800000},
    {"claMediumAquamarine", 0xFF66CDAA},
    {"claMediumBlue", 0xFF0000CD},
    {"claMediumOrchid", 0xFFBA55D3},
    {"claMediumPurple", 0xFF9370DB},
    {"claMediumSeaGreen", 0xFF3CB371},
    {"claMediumSlateBlue", 0xFF7B68EE},
    {"claMediumSpringGreen", 0xFF00FA9A},
    {"claMediumTurquoise", 0xFF48D1CC},
    {"claMediumVioletRed", 0xFFC71585},
    {"claMidnightBlue", 0xFF191970},
    {"claMintCream", 0xFFF5FFFA},
    {"claMistyRose", 0xFFFFE4E1},
    {"claMoccasin", 0xFFFFE4B5},
    {"claNavajoWhite", 0xFFFFDEAD},
    {"claNavy", 0xFF000080},
    {"claOldLace", 0xFFFDF5E6},
    {"claOlive", 0xFF808000},
    {"claOliveDrab", 0xFF6B8E23},
    {"claOrange", 0xFFFFA500},
    {"claOrangeRed", 0xFFFF4500},
    {"claOrchid", 0xFFDA70D6},
    {"claPaleGoldenrod", 0xFFEEE8AA},
    {"claPaleGreen", 0xFF98FB98},
    {"claPaleTurquoise", 0xFFAFEEEE},
    {"claPaleVioletRed", 0xFFDB7093},
    {"claPapayaWhip", 0xFFFFEFD5},
    {"claPeachPuff", 0xFFFFDAB9},
    {"claPeru", 0xFFCD853F},
    {"claPink", 0xFFFFC0CB},
    {"claPlum", 0xFFDDA0DD},
    {"claPowderBlue", 0xFFB0E0E6},
    {"claPurple", 0xFF800080},
    {"claRed", 0xFFFF0000},
    {"claRosyBrown", 0xFFBC8F8F},
    {"claRoyalBlue", 0xFF4169E1},
    {"claSaddleBrown", 0xFF8B4513},
    {"claSalmon", 0xFFFA8072},
    {"claSandyBrown", 0xFFF4A460},
    {"claSeaGreen", 0xFF2E8B57},
    {"claSeashell", 0xFFFFF5EE},
    {"claSienna", 0xFFA0522D},
    {"claSilver", 0xFFC0C0C0},
    {"claSkyBlue", 0xFF87CEEB},
    {"claSlateBlue", 0xFF6A5ACD},
    {"claSlateGray", 0xFF708090},
    {"claSlateGrey", 0xFF708090},
    {"claSnow", 0xFFFFFAFA},
    {"claSpringGreen", 0xFF00FF7F},
    {"claSteelBlue", 0xFF4682B4},
    {"claTan", 0xFFD2B48C},
    {"claTeal", 0xFF008080},
    {"claThistle", 0xFFD8BFD8},
    {"claTomato", 0xFFFF6347},
    {"claTurquoise", 0xFF40E0D0},
    {"claViolet", 0xFFEE82EE},
    {"claWheat", 0xFFF5DEB3},
    {"claWhite", 0xFFFFFFFF},
    {"claWhiteSmoke", 0xFFF5F5F5},
    {"claYellow", 0xFFFFFF00},
    {"claYellowGreen", 0xFF9ACD32},
};

// The named constants of AlphaColorType().
bool IdentToColor(std::string_view AIdent, int64_t& AValue) {
  // This accepts whatever TryStringToColor does, so hexadecimal and decimal text pass as well as
  // names. AValue is written only on success.
  TAlphaColor C = claNull;
  if (!TryStringToColor(AIdent, C))
    return false;
  // The colour widens as a positive number: claWhite becomes 4294967295, not -1.
  AValue = C;
  return true;
}

bool ColorToIdent(int64_t AValue, rtl::String& AIdent) {
  // The range is checked before the cast, which would drop the higher bits: 0x1FF0000FF would
  // otherwise come out as claBlue. Each value within the range gets a text, since ColorToString
  // falls back to hexadecimal.
  if (AValue < 0 || AValue > int64_t(0xFFFFFFFFu))
    return false;
  AIdent = ColorToString(static_cast<TAlphaColor>(AValue));
  return true;
}

// Gives 0 to 15 for a hexadecimal digit of either case, so 'b' and 'B' are both 11, and -1 for
// other characters. Callers must test for -1 before shifting the result into a colour.
int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

} // namespace

// For a shared colour the earlier row wins: 0xFF00FFFF gives "claAqua", not "claCyan". An unnamed
// colour such as 0x80FF0000 gives "x80FF0000"; the padding to eight digits matters, because
// TryStringToColor takes the x form only at exactly nine characters.
rtl::String ColorToString(TAlphaColor AColor) {
  for (const TColorName& N : ColorNames)
    if (N.Color == AColor)
      return N.Name;
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "x%08X", static_cast<unsigned>(AColor));
  return Buf;
}

// Tries the x form, then a decimal number, then the names. AColor is written only on success, so a
// caller's default survives a failure. Text such as "xFF" is too short for the first form and
// falls through to the names, where it finds no match.
bool TryStringToColor(std::string_view AText, TAlphaColor& AColor) {
  if (AText.size() == 9 && (AText[0] == 'x' || AText[0] == 'X')) {
    TAlphaColor C = 0;
    for (char Ch : AText.substr(1)) {
      const int D = HexDigit(Ch);
      // Giving up here without trying the names loses nothing, as no name in the table starts with
      // "x".
      if (D < 0)
        return false;
      // Each digit moves the earlier ones up four bits, so the first two end as the top byte:
      // "x80FF0000" has 0x80 after two digits and 0x80FF0000 after eight.
      C = (C << 4) | static_cast<TAlphaColor>(D);
    }
    AColor = C;
    return true;
  }
  if (!AText.empty() && AText[0] >= '0' && AText[0] <= '9') {
    // A decimal number is the whole 32-bit value including alpha: "4278190335" is 0xFF0000FF,
    // claBlue, but "255" is 0x000000FF, the same blue with alpha 0. Values above 4294967295 are
    // refused rather than cut down.
    int64_t V;
    if (!rtl::TryStrToInt64(AText, V) || V < 0 || V > int64_t(0xFFFFFFFFu))
      return false;
    AColor = static_cast<TAlphaColor>(V);
    return true;
  }
  for (const TColorName& N : ColorNames)
    if (rtl::SameText(N.Name, AText)) {
      AColor = N.Color;
      return true;
    }
  return false;
}

TAlphaColor StringToColor(std::string_view AText) {
  TAlphaColor C = claNull;
  // The throwing form of TryStringToColor, for callers that have no fallback colour; the message
  // quotes the rejected text.
  if (!TryStringToColor(AText, C))
    throw rtl::EConvertError("'" + rtl::String(AText) + "' is not a colour");
  return C;
}

const rtl::TTypeInfo* AlphaColorType() {
  // The static is built at the first call and kept, so all callers get the same type pointer.
  static const rtl::TTypeInfo* I =
      rtl::MakeIntegerType("TAlphaColor", true, sizeof(TAlphaColor), &IdentToColor, &ColorToIdent);
  return I;
}

rtl::TValue ColorValue(TAlphaColor AColor) {
  // Tagging the number with AlphaColorType keeps it a colour to code that reads the value's type,
  // rather than a bare integer.
  return rtl::TValue::FromOrdinal(AlphaColorType(), AColor);
}

// Blends the four bytes separately, alpha like the others. Halfway from 0xFF000000 to 0xFFFFFFFF,
// each colour byte is 127.5 and rounds to 128 while alpha stays 255, giving 0xFF808080.
TAlphaColor InterpolateColor(TAlphaColor AFrom, TAlphaColor ATo, double AT) {
  // An AT outside 0 to 1 gives the nearer end colour; without the limit a byte could leave 0 to
  // 255 and wrap under the mask below.
  AT = std::clamp(AT, 0.0, 1.0);
  TAlphaColor R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // The bytes are held as double so that B - A can be negative when a channel falls; unsigned
    // subtraction would wrap.
    const double A = (AFrom >> Shift) & 0xFF;
    const double B = (ATo >> Shift) & 0xFF;
    const auto C = static_cast<TAlphaColor>(std::lround(A + (B - A) * AT));
    R |= (C & 0xFF) << Shift;
  }
  return R;
}

} // namespace ui
