/*
 * Converts component forms between the binary stream layout and an editable text, in both
 * directions. TTextWriter pulls values from a TReader and appends lines to one string; TTextParser
 * works from one current token and pushes values into a TWriter as it recognises them. Neither
 * builds a tree, so both follow the order of the binary records. A plain literal stands for the
 * kind the writer would choose by itself and a cast such as Int32(5) keeps another kind, so a
 * round trip needs the same code page both ways. The functions at the end connect these classes to
 * streams, byte spans, form files and components.
 */
#include "FormText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "ComponentStreaming.h"
#include "Filer.h"
#include "SysUtils.h"
#include "Unicode.h"

namespace rtl {

namespace {

// Counts the units made by StringUnits, so a doubled quote or an escape such as #10 is one of the
// 64. A literal of exactly 64 stays on the property's line; 65 give two pieces, of 64 and 1.
constexpr size_t StringUnitsPerLine = 64; // characters of a long string per line
constexpr size_t BinaryBytesPerLine = 32;

// Takes bytes from 0x80 up, so a multi-byte UTF-8 character passes without being decoded here. The
// parameter is unsigned because a plain char may be negative for those bytes, and the comparison
// with 0x80 would then fail.
bool IsIdentStart(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
}
bool IsIdentChar(unsigned char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsHighSurrogate(char32_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char32_t C) { return C >= 0xDC00 && C <= 0xDFFF; }
// Expects a high half and a low half, which the callers have checked. 0xD83D and 0xDE00 give
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
char32_t PairSurrogates(char32_t AHigh, char32_t ALow) {
  return 0x10000 + ((AHigh - 0xD800) << 10) + (ALow - 0xDC00);
}
bool IsHexDigit(char C) { return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }
// Expects a character that IsHexDigit accepts. Lower-case letters lie above upper-case ones in
// ASCII, so the test against 'a' is enough to tell them apart.
int HexValue(char C) { return IsDigit(C) ? C - '0' : (C >= 'a' ? C - 'a' + 10 : C - 'A' + 10); }

// One part of an identifier as the text form writes it: a letter, underscore or non-ASCII
// character, then those or digits.
bool IsTextIdentPart(std::string_view S) {
  if (S.empty() || !IsIdentStart(static_cast<unsigned char>(S[0])))
    return false;
  for (char C : S)
    if (!IsIdentChar(static_cast<unsigned char>(C)))
      return false;
  return true;
}

// With dots allowed, checks the parts between them one at a time. An empty part fails, so
// Font.Size passes while .Size and Font..Size do not. This matches Next, where a dot belongs to a
// name when another part starts right after it.
bool IsTextIdent(std::string_view S, bool AAllowDots) {
  if (!AAllowDots)
    return IsTextIdentPart(S);
  size_t Start = 0;
  for (;;) {
    const size_t Dot = S.find('.', Start);
    if (!IsTextIdentPart(S.substr(Start, Dot == std::string_view::npos ? S.npos : Dot - Start)))
      return false;
    if (Dot == std::string_view::npos)
      return true;
    Start = Dot + 1;
  }
}

// Words that open or close an object record, which a property therefore cannot be named.
bool IsObjectKeyword(std::string_view S) {
  // The parser's property loop in ConvertObject stops at these four words, so a property with such
  // a name would be taken for a child record or for the end.
  return SameText(S, "object") || SameText(S, "inherited") || SameText(S, "inline") ||
         SameText(S, "end");
}

// Identifiers the writer stores as vaFalse, vaTrue, vaNil and vaNull.
bool IsSpecialIdent(std::string_view S) {
  // A vaIdent holding one of these words cannot be written bare, because WriteIdent would store it
  // as the kind without payload. The text form uses Ident('True') for it instead.
  return SameText(S, "False") || SameText(S, "True") || SameText(S, "nil") || SameText(S, "Null");
}

// Connects the word before a parenthesis with the value kind it forces. Both directions share the
// table, so a kind added to it must be one that ConvertCast can write.
struct TCast {
  const char* Name;
  TValueType Kind;
};
constexpr TCast Casts[] = {
    {"Int8", vaInt8},       {"Int16", vaInt16},           {"Int32", vaInt32},
    {"Int64", vaInt64},     {"String", vaString},         {"LString", vaLString},
    {"WString", vaWString}, {"UTF8String", vaUTF8String}, {"Ident", vaIdent}};

// The "?" is no cast the parser knows. Callers pass integer and string kinds, which the table
// covers.
const char* CastName(TValueType AKind) {
  for (const TCast& C : Casts)
    if (C.Kind == AKind)
      return C.Name;
  return "?";
}

// Compares letter case exactly, unlike the keywords, which go through SameText. The result points
// into the static table and stays valid while tokens move on; null means that the word is no cast.
const TCast* FindCast(std::string_view AName) {
  for (const TCast& C : Casts)
    if (AName == C.Name)
      return &C;
  return nullptr;
}

// A name for a message: control characters shown as \xNN, long names shortened.
String Quoted(std::string_view S) {
  String R = "'";
  for (char C : S.substr(0, 64)) {
    const unsigned char B = static_cast<unsigned char>(C);
    if (B < 0x20 || B == 0x7F) {
      static const char Hex[] = "0123456789ABCDEF";
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
    } else {
      R += C;
    }
  }
  if (S.size() > 64)
    R += "...";
  return R + "'";
}

// Code points written as #nnn rather than as themselves: controls, and characters that do not
// show (format characters, line and paragraph separators, the byte-order mark).
bool NeedsEscape(char32_t C) {
  // Line breaks have to be among these, because ScanString raises an error at a raw CR or LF
  // inside quotes.
  return C < 0x20 || C == 0x7F || (C >= 0x80 && C <= 0x9F) || C == 0xAD ||
         (C >= 0x200B && C <= 0x200F) || (C >= 0x2028 && C <= 0x202E) ||
         (C >= 0x2060 && C <= 0x206F) || C == 0xFEFF;
}

// The shortest text that reads back as exactly AValue, always with a '.' or an 'E' so that it
// reads as a float: 0.5, 100000.0, 1E20, -1.5E-7, +INF, -NAN.
template <class F>
String FormatFloat(F AValue) {
  // Infinity and NaN carry an explicit sign, since the parser takes INF or NAN without one for an
  // identifier. The caller's suffix follows directly, as in +INFs for a single.
  if (std::isnan(AValue))
    return std::signbit(AValue) ? "-NAN" : "+NAN";
  if (std::isinf(AValue))
    return AValue < 0 ? "-INF" : "+INF";
  char Buf[128];
  // Without a precision argument, to_chars gives the fewest digits that restore the value in type
  // F. The code below takes them apart: 1234.5 arrives as 1.2345e+03 and becomes Digits 12345 and
  // Exp 3.
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, AValue, std::chars_format::scientific);
  std::string_view S(Buf, static_cast<size_t>(R.ptr - Buf));
  String Result;
  if (!S.empty() && S[0] == '-') {
    Result += '-';
    S.remove_prefix(1);
  }
  const size_t E = S.find('e');
  String Digits;
  for (char C : S.substr(0, E))
    if (C != '.')
      Digits += C;
  int Exp = 0;
  std::string_view ExpText = S.substr(E + 1);
  // from_chars accepts a minus sign but no plus, so the plus of e+03 has to go first.
  if (!ExpText.empty() && ExpText[0] == '+')
    ExpText.remove_prefix(1);
  std::from_chars(ExpText.data(), ExpText.data() + ExpText.size(), Exp);
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
  const int N = static_cast<int>(Digits.size());
  // Plain notation covers exponents from -5 to 14, the rest uses E. With Digits 12345, Exp 3 puts
  // the point after four digits (1234.5), Exp 6 pads to 1234500.0 and Exp -2 gives 0.012345.
  if (Exp >= -5 && Exp < 15) {
    if (Exp >= 0) {
      if (N <= Exp + 1) {
        Result += Digits;
        Result.append(size_t(Exp + 1 - N), '0');
        Result += ".0";
      } else {
        Result.append(Digits, 0, size_t(Exp + 1));
        Result += '.';
        Result.append(Digits, size_t(Exp + 1), String::npos);
      }
    } else {
      Result += "0.";
      Result.append(size_t(-Exp - 1), '0');
      Result += Digits;
    }
  } else {
    Result += Digits[0];
    if (N > 1) {
      Result += '.';
      Result.append(Digits, 1, String::npos);
    }
    Result += 'E';
    Result += std::to_string(Exp);
  }
  return Result;
}

// A currency value in units of 1/10000 as an exact decimal with the suffix c: 12.5c.
String FormatCurrency(int64_t AValue) {
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has no
  // signed counterpart: it prints as -922337203685477.5808c.
  const uint64_t Magnitude = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : uint64_t(AValue);
  String R = AValue < 0 ? "-" : "";
  R += std::to_string(Magnitude / 10000);
  if (const uint64_t Fraction = Magnitude % 10000) {
    char Buf[8];
    // The leading zeros matter: 10500 units are 1 whole and a fraction of 500, padded to 0500 and
    // trimmed to 05, which gives 1.05c. The trimming loop ends because the fraction is not zero
    // here.
    std::snprintf(Buf, sizeof Buf, "%04u", static_cast<unsigned>(Fraction));
    String F = Buf;
    while (F.back() == '0')
      F.pop_back();
    R += '.';
    R += F;
  }
  return R + "c";
}

// Writes the bare number when WriteInteger would choose AKind for it anyway, else a cast that
// keeps the kind. 5 stored as vaInt8 gives 5, and stored as vaInt32 gives Int32(5).
String FormatInteger(int64_t AValue, TValueType AKind) {
  if (IntegerValueTypeOf(AValue) == AKind)
    return std::to_string(AValue);
  return String(CastName(AKind)) + "(" + std::to_string(AValue) + ")";
}

// The pieces of a string literal: each is one character, either as itself (a quote doubled)
// or as #nnn.
std::vector<String> StringUnits(std::string_view AText) {
  std::vector<String> Units;
  size_t I = 0;
  while (I < AText.size()) {
    const size_t Start = I;
    char32_t C = 0;
    DecodeUTF8(AText, I, C); // the reader has checked the text
    // Steps over a byte when decoding consumed nothing, so that the loop ends for whatever text is
    // passed.
    if (I == Start)
      ++I;
    if (NeedsEscape(C))
      Units.push_back("#" + std::to_string(static_cast<uint32_t>(C)));
    else if (C == '\'')
      Units.push_back("''");
    else
      Units.push_back(String(AText.substr(Start, I - Start)));
  }
  return Units;
}

// Units [AFirst, ALast) as one literal: quoted runs and #nnn escapes side by side.
String UnitsLiteral(const std::vector<String>& AUnits, size_t AFirst, size_t ALast) {
  String R;
  bool InQuote = false;
  for (size_t I = AFirst; I < ALast; ++I) {
    // A # from the text is a unit of one byte and belongs inside quotes; a code such as #10 is
    // longer and stands outside them. The units a, #10 and b become 'a'#10'b'.
    const bool Escape = AUnits[I].size() > 1 && AUnits[I][0] == '#'; // a plain # is one byte
    if (Escape && InQuote) {
      R += '\'';
      InQuote = false;
    } else if (!Escape && !InQuote) {
      R += '\'';
      InQuote = true;
    }
    R += AUnits[I];
  }
  if (InQuote)
    R += '\'';
  // An empty text still needs a token to be read back, hence the pair of quotes.
  return R.empty() ? String("''") : R;
}

// --- Binary to text ---------------------------------------------------------------------------

class TTextWriter {
public:
  explicit TTextWriter(TReader& AReader) : R(AReader) {}

  // Expects the reader at the signature and stops after the root's record. Whether more data may
  // follow is left to the callers.
  String Convert() {
    R.ReadSignature();
    ConvertObject(0);
    Out += '\n';
    return Out.substr(1); // every line was begun with a line break
  }

private:
  void Line(int ALevel) {
    Out += '\n';
    Out.append(size_t(ALevel) * 2, ' ');
  }

  // Mirrors the record layout, with children handled by recursion. The text puts the object name
  // before the class name, the reverse of the binary order, so both are read before the line is
  // written.
  void ConvertObject(int ALevel) {
    // Applies the reader's nesting limit here as well, which bounds the recursion for a stream of
    // deeply nested records.
    TReader::TNestingScope Scope(R);
    const uint64_t At = R.Position();
    TFilerFlags Flags;
    int32_t ChildPos = 0;
    TValueType ChildPosKind = vaNull;
    R.ReadPrefix(Flags, ChildPos, &ChildPosKind);
    // The text has one keyword per object, so it could not show both flags.
    if (Flags.Contains(ffInherited) && Flags.Contains(ffInline))
      R.ReadErrorAt("Object flags with both inherited and inline have no text form", At);
    const uint64_t ClassAt = R.Position();
    const String Class = R.ReadStr();
    // A class name may be dotted but an object name may not, as the parser expects. A name with
    // other characters would not come back as a single token, so it is refused rather than
    // written.
    if (!IsTextIdent(Class, true))
      R.ReadErrorAt("Class name " + Quoted(Class) + " is not an identifier", ClassAt);
    const uint64_t NameAt = R.Position();
    const String Name = R.ReadStr();
    if (!Name.empty() && !IsTextIdent(Name, false))
      R.ReadErrorAt("Object name " + Quoted(Name) + " is not an identifier", NameAt);

    Line(ALevel);
    Out += Flags.Contains(ffInline)      ? "inline "
           : Flags.Contains(ffInherited) ? "inherited "
                                         : "object ";
    if (!Name.empty()) {
      Out += Name;
      Out += ": ";
    }
    Out += Class;
    if (Flags.Contains(ffChildPos))
      Out += " [" + FormatInteger(ChildPos, ChildPosKind) + "]";
    // EndOfList looks at the zero byte without consuming it and ReadListEnd then takes it. Leaving
    // it unread would make the child loop below end at once, as it tests for the same byte.
    while (!R.EndOfList())
      ConvertProperty(ALevel + 1);
    R.ReadListEnd();
    while (!R.EndOfList())
      ConvertObject(ALevel + 1);
    R.ReadListEnd();
    Line(ALevel);
    Out += "end";
  }

  // AInItem: inside a collection item, whose properties end only at "end".
  void ConvertProperty(int ALevel, bool AInItem = false) {
    const uint64_t At = R.Position();
    const String Name = R.ReadStr();
    // Inside an item the parser stops at the word end alone, so a property named Object or Inline
    // can be written there, while in an object record it would start a child.
    if (!IsTextIdent(Name, true) || (AInItem ? SameText(Name, "end") : IsObjectKeyword(Name)))
      R.ReadErrorAt("Property name " + Quoted(Name) +
                        " is not an identifier that the text form can hold",
                    At);
    Line(ALevel);
    Out += Name;
    Out += " =";
    ConvertValue(ALevel, false);
  }

  // Writes one value. AOwnLine: the value begins a line of its own at ALevel (a list item);
  // otherwise it follows "Name =" on a line at ALevel.
  void ConvertValue(int ALevel, bool AOwnLine) {
    const uint64_t At = R.Position();
    // NextValue leaves the kind byte in place because the Read methods below consume it
    // themselves. Lists and collections, which are read piece by piece, take it with ReadValue
    // first.
    const TValueType Kind = R.NextValue();
    const char* Sep = AOwnLine ? "" : " ";
    switch (Kind) {
    case vaList: {
      R.ReadValue();
      // Lives until the case ends, so lists side by side do not add up while a list within a list
      // does.
      TReader::TNestingScope Scope(R);
      Out += Sep;
      Out += '(';
      while (!R.EndOfList()) {
        Line(ALevel + 1);
        ConvertValue(ALevel + 1, true);
      }
      R.ReadListEnd();
      Out += ')';
      break;
    }
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      Out += Sep + FormatInteger(R.ReadInt64(), Kind);
      break;
    case vaExtended:
      Out += Sep + FormatFloat(R.ReadFloat());
      break;
    case vaSingle:
      // The suffix keeps the kind: s, f, d and c mark single, double, date and currency, and a
      // float without one is extended. FormatFloat works at the precision of its argument's type,
      // so 0.1 held as a single prints as 0.1s and not with the digits of its double value.
      Out += Sep + FormatFloat(R.ReadSingle()) + "s";
      break;
    case vaDouble:
      Out += Sep + FormatFloat(R.ReadDouble()) + "f";
      break;
    case vaDate:
      Out += Sep + FormatFloat(R.ReadDate()) + "d";
      break;
    case vaCurrency:
      Out += Sep + FormatCurrency(R.ReadCurrency());
      break;
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: {
      const String S = R.ReadString();
      const std::vector<String> Units = StringUnits(S);
      // WriteString would store the bare literal in the kind StringValueTypeOf names, so a
      // different stored kind needs a cast: the 7-bit text abc held as vaWString becomes
      // WString('abc'). The test uses the reader's code page, so the text has to be converted back
      // with the same one.
      if (StringValueTypeOf(S, R.CodePage()) != Kind) {
        Out += Sep;
        Out += CastName(Kind);
        Out += "(" + UnitsLiteral(Units, 0, Units.size()) + ")";
      } else if (Units.size() <= StringUnitsPerLine) {
        Out += Sep + UnitsLiteral(Units, 0, Units.size());
      } else {
        // A long string goes on lines of its own, one piece per line joined with +.
        const int Level = AOwnLine ? ALevel : ALevel + 1;
        if (!AOwnLine)
          Line(Level);
        // Cuts between units, so an escape or a doubled quote stays whole. With 130 units the
        // pieces hold 64, 64 and 2, the first two followed by +.
        for (size_t I = 0; I < Units.size(); I += StringUnitsPerLine) {
          if (I > 0) {
            Out += " +";
            Line(Level);
          }
          Out += UnitsLiteral(Units, I, std::min(Units.size(), I + StringUnitsPerLine));
        }
      }
      break;
    }
    case vaIdent: {
      const String S = R.ReadIdent();
      // What would not come back as a vaIdent goes into a cast: an empty name, one with other
      // characters, and words such as True or nil, which WriteIdent would store as kinds of their
      // own.
      if (IsTextIdent(S, true) && !IsSpecialIdent(S)) {
        Out += Sep + S;
      } else {
        const std::vector<String> Units = StringUnits(S);
        Out += Sep + String("Ident(") + UnitsLiteral(Units, 0, Units.size()) + ")";
      }
      break;
    }
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      Out += Sep + R.ReadIdent();
      break;
    case vaBinary: {
      const TBytes Data = R.ReadBinary();
      static const char Hex[] = "0123456789ABCDEF";
      Out += Sep;
      Out += '{';
      for (size_t I = 0; I < Data.size(); ++I) {
        // Also true at 0, so the digits begin on a fresh line, while empty data gives {} on the
        // same line. 40 bytes make one line of 32 and one of 8.
        if (I % BinaryBytesPerLine == 0)
          Line(ALevel + 1);
        Out += Hex[Data[I] >> 4];
        Out += Hex[Data[I] & 15];
      }
      Out += '}';
      break;
    }
    case vaSet: {
      const std::vector<String> Names = R.ReadSet();
      Out += Sep;
      Out += '[';
      for (size_t I = 0; I < Names.size(); ++I) {
        // A dotted member is refused too, since the parser takes single identifiers between the
        // brackets. The error gives the start of the set, as ReadSet has already gone past the
        // member.
        if (!IsTextIdent(Names[I], false))
          R.ReadErrorAt("Set member " + Quoted(Names[I]) + " is not an identifier", At);
        if (I > 0)
          Out += ", ";
        Out += Names[I];
      }
      Out += ']';
      break;
    }
    case vaCollection: {
      R.ReadValue();
      TReader::TNestingScope Scope(R);
      Out += Sep;
      Out += '<';
      while (!R.EndOfList()) {
        Line(ALevel + 1);
        Out += "item";
        const TValueType OrderKind = R.NextValue();
        // The optional integer of an item comes before its vaList. With another kind, vaInt64
        // included, nothing is read here, and ReadListBegin raises the error unless it finds
        // vaList.
        if (OrderKind == vaInt8 || OrderKind == vaInt16 || OrderKind == vaInt32)
          Out += " [" + FormatInteger(R.ReadInteger(), OrderKind) + "]";
        R.ReadListBegin();
        while (!R.EndOfList())
          ConvertProperty(ALevel + 2, true);
        R.ReadListEnd();
        Line(ALevel + 1);
        Out += "end";
      }
      R.ReadListEnd();
      Out += '>';
      break;
    }
    }
  }

  TReader& R;
  String Out;
};

// --- Text to binary ---------------------------------------------------------------------------

// Text as the parser reads it: UTF-8, converted from a code page when it came in one, with what
// it takes to name offsets of the original in messages.
class TSourceText {
public:
  // AText is read as UTF-8 unless ACodePage is another code page and AText is not well-formed
  // UTF-8 (nor begins with a UTF-8 byte-order mark). Bytes that are no character of the code
  // page raise EEncodingError. AText must outlive this.
  TSourceText(std::string_view AText, TCodePage ACodePage) : FText(AText) {
    // In these cases the view stays on the caller's text and FMarks stays empty, so SourceOffset
    // returns offsets unchanged. A text that is valid UTF-8 is not converted even when a code page
    // was given.
    if (ACodePage == cpUTF8 || AText.substr(0, 3) == "\xEF\xBB\xBF" || IsValidUTF8(AText))
      return;
    FConverted.reserve(AText.size() + AText.size() / 4);
    for (size_t I = 0; I < AText.size();) {
      const size_t Source = I;
      const size_t Start = FConverted.size();
      if (!DecodeCodePageChar(AText, I, ACodePage, FConverted))
        throw EEncodingError(WithLine("A byte sequence that is no character of code page " +
                                          std::to_string(ACodePage) + " at byte offset " +
                                          std::to_string(Source),
                                      AText, Source));
      // A mark wherever a character's length changes the distance between the two offsets.
      if (FConverted.size() - Start != I - Source)
        FMarks.push_back({Start, Source, FConverted.size(), I});
    }
    // From here on the view refers to this object's own string. A copy would keep a view into the
    // object it was copied from, which is why copying is deleted.
    FText = FConverted;
  }
  TSourceText(const TSourceText&) = delete;
  TSourceText& operator=(const TSourceText&) = delete;

  std::string_view Text() const { return FText; }

  // The offset in the original of the byte at AOffset of Text().
  size_t SourceOffset(size_t AOffset) const {
    // Finds the last mark that starts at or before AOffset. Take a, an accented letter and b,
    // where the letter grows from one byte to two: its mark is {1, 1, 3, 2}. Offset 3, the b,
    // gives 2 + (3 - 3) = 2; offset 2 lies inside the letter and gives 1; offset 0 precedes the
    // mark and stays 0.
    auto It = std::upper_bound(FMarks.begin(), FMarks.end(), AOffset,
                               [](size_t AValue, const TMark& M) { return AValue < M.Start; });
    if (It == FMarks.begin())
      return AOffset;
    --It;
    if (AOffset < It->Stop) // inside the character: its first byte in the original
      return It->Source;
    return It->SourceStop + (AOffset - It->Stop);
  }

private:
  static String WithLine(const String& AMessage, std::string_view AText, size_t AOffset) {
    const size_t Line =
        1 + static_cast<size_t>(std::count(AText.begin(), AText.begin() + AOffset, '\n'));
    return AMessage + " (line " + std::to_string(Line) + ")";
  }

  // A character whose length differs in the two texts: where it begins and ends in the
  // converted text and in the original.
  struct TMark {
    size_t Start;
    size_t Source;
    size_t Stop;
    size_t SourceStop;
  };
  std::string_view FText;
  String FConverted;
  std::vector<TMark> FMarks;
};

// Each grammar method starts with its first token already in FTok and leaves FTok on the token
// after what it read. Output goes to W as soon as a piece is recognised, so an error can leave
// part of the form written. FBase is added to the offsets in messages. The source and the writer
// are held by reference and must outlive the parser.
class TTextParser {
public:
  TTextParser(const TSourceText& ASource, uint64_t ABaseOffset, TWriter& AWriter)
      : FSource(ASource), FText(ASource.Text()), FBase(ABaseOffset), W(AWriter) {
    // Starts past a byte-order mark and loads the first token, on which ParseObject depends.
    // Offsets still count the three bytes of the mark, because FPos moves and FText is not cut.
    if (FText.substr(0, 3) == "\xEF\xBB\xBF")
      FPos = 3;
    Next();
  }

  // Converts one object; answers the offset in the source just after its final "end".
  size_t ParseObject() {
    W.WriteSignature();
    ConvertObject();
    return FSource.SourceOffset(FLastEnd);
  }

  // Raises EReadError unless only white space follows.
  void ExpectEnd() {
    // To be called after ParseObject, which leaves the token behind the final end in FTok.
    if (FTok.Kind != TTok::End)
      Expected("the end of the text after the form");
  }

private:
  enum class TTok : uint8_t { End, Ident, String, Number, Char };
  struct TToken {
    TTok Kind = TTok::End;
    size_t Start = 0;
    size_t Stop = 0;
    String Str; // the value of a string
    char Ch = 0;
    // A string may begin with the low half of a surrogate pair and end with the high half of
    // one; the pieces of a string joined with + pair them (a long string split over lines may
    // split a pair). Str holds neither. Zero when there is none.
    char32_t LeadLow = 0;
    size_t LeadLowAt = 0;
    char32_t TrailHigh = 0;
    size_t TrailHighAt = 0;
  };
  // A number token, interpreted.
  struct TNumber {
    TValueType Kind; // an integer kind for integers, else the float kind
    int64_t Int = 0;
    long double Extended = 0;
    double Dbl = 0;
    float Sgl = 0;
  };

  // --- Errors -----------------------------------------------------------------------------
  [[noreturn]] void ErrorAt(const String& AMessage, size_t AOffset) const {
    throw EReadError(WithPlace(AMessage, AOffset));
  }
  // AMessage with the byte offset (in the source) and the line of AOffset.
  String WithPlace(const String& AMessage, size_t AOffset) const {
    size_t Line = 1;
    // Lines are counted from the start when an error is raised, so scanning needs no line counter.
    for (size_t I = 0; I < AOffset && I < FText.size(); ++I)
      if (FText[I] == '\n')
        ++Line;
    return AMessage + " at byte offset " + std::to_string(FBase + FSource.SourceOffset(AOffset)) +
           " (line " + std::to_string(Line) + ")";
  }
  String Describe() const {
    switch (FTok.Kind) {
    case TTok::End:
      return "the end of the text";
    case TTok::String:
      return "a string";
    case TTok::Char:
      if (static_cast<unsigned char>(FTok.Ch) < 0x20 || FTok.Ch == 0x7F)
        return "a control character";
      return String("'") + FTok.Ch + "'";
    default:
      return Quoted(TokenText());
    }
  }
  [[noreturn]] void Expected(const String& AWhat) const {
    ErrorAt("Expected " + AWhat + " but found " + Describe(), FTok.Start);
  }
  std::string_view TokenText() const { return FText.substr(FTok.Start, FTok.Stop - FTok.Start); }
  bool IsChar(char C) const { return FTok.Kind == TTok::Char && FTok.Ch == C; }
  bool IsWord(std::string_view AWord) const {
    return FTok.Kind == TTok::Ident && SameText(TokenText(), AWord);
  }
  bool IsObjectStart() const { return IsWord("object") || IsWord("inherited") || IsWord("inline"); }
  void ExpectChar(char C) {
    if (!IsChar(C))
      Expected(String("'") + C + "'");
    Next();
  }
  // Runs AWrite; a writer's refusal (a name too long for a short string, an integer too big
  // for its cast) becomes an EReadError at AOffset.
  template <class F>
  void Write(size_t AOffset, F&& AWrite) {
    try {
      AWrite();
    } catch (const EWriteError& E) {
      // The offset is passed in because FTok may have moved past the refused text by the time the
      // writer sees it.
      ErrorAt(E.Message(), AOffset);
    }
  }

  // Counts one level for as long as it lives. The limit and the constructs counted (objects,
  // lists, collections) are those TTextWriter applies through the reader, so text nested too deep
  // to be converted back is refused here, and the parser's recursion stays bounded.
  class TNesting {
  public:
    explicit TNesting(TTextParser& AParser) : P(AParser) {
      // Tests before counting: when the constructor throws, the destructor does not run, and a
      // level counted earlier would stay counted.
      if (P.FNesting >= MaxStreamNesting)
        P.ErrorAt("Objects, lists and collections nest deeper than " +
                      std::to_string(MaxStreamNesting) + " levels",
                  P.FTok.Start);
      ++P.FNesting;
    }
    ~TNesting() { --P.FNesting; }

  private:
    TTextParser& P;
  };

  // --- Tokens -----------------------------------------------------------------------------
  // Steps over one UTF-8 character at FPos (which is above 0x7F) or raises EReadError.
  void SkipUTF8(size_t& APos) const {
    char32_t C;
    if (!DecodeUTF8(FText, APos, C))
      throw EEncodingError(WithPlace("Invalid UTF-8", APos));
  }

  // Reads the token at FPos into FTok, with spaces, tabs and line breaks as mere separators. FTok
  // is replaced as a whole, so callers take what they need from it, such as Str, before the call.
  // The text of a number is delimited here and checked later by Number.
  void Next() {
    const size_t N = FText.size();
    while (FPos < N && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' ||
                        FText[FPos] == '\n'))
      ++FPos;
    FTok = TToken();
    FTok.Start = FPos;
    if (FPos >= N) {
      FTok.Kind = TTok::End;
      FTok.Stop = FPos;
      return;
    }
    const char C = FText[FPos];
    // Lets the tests below look ahead without checking for the end, where they see a zero byte
    // that matches none of them.
    const auto At = [&](size_t I) { return I < N ? FText[I] : '\0'; };
    if (IsIdentStart(static_cast<unsigned char>(C))) {
      FTok.Kind = TTok::Ident;
      for (;;) {
        while (FPos < N && IsIdentChar(static_cast<unsigned char>(FText[FPos]))) {
          if (static_cast<unsigned char>(FText[FPos]) >= 0x80)
            SkipUTF8(FPos);
          else
            ++FPos;
        }
        // A dot joins parts of a dotted name only when a part follows at once.
        if (At(FPos) == '.' && IsIdentStart(static_cast<unsigned char>(At(FPos + 1))))
          ++FPos;
        else
          break;
      }
    } else if (C == '\'' || C == '#') {
      FTok.Kind = TTok::String;
      ScanString();
    } else if (IsDigit(C) || C == '$' ||
               ((C == '-' || C == '+') && (IsDigit(At(FPos + 1)) || At(FPos + 1) == '$' ||
                                           (At(FPos + 1) >= 'A' && At(FPos + 1) <= 'Z')))) {
      // A sign belongs to a number when a digit, $ or a capital letter follows, as in -5, -$1F and
      // +INF. A + before a quote, a # or a line break stays a token of its own, the one that joins
      // string pieces.
      FTok.Kind = TTok::Number;
      ++FPos;
      while (FPos < N) {
        const char D = FText[FPos];
        const char Prev = FText[FPos - 1];
        // Takes letters and digits greedily, which covers hex digits, exponents, suffixes and INF.
        // Something like 12xyz therefore becomes one token, which Number rejects as a whole.
        if ((IsIdentChar(static_cast<unsigned char>(D)) && static_cast<unsigned char>(D) < 0x80) ||
            (D == '$' && FPos == FTok.Start + 1 && (C == '-' || C == '+')))
          ++FPos;
        else if (D == '.' && IsDigit(At(FPos + 1)))
          ++FPos;
        else if ((D == '+' || D == '-') && (Prev == 'e' || Prev == 'E') && IsDigit(At(FPos + 1)) &&
                 TokenStartsDecimal())
          ++FPos;
        else
          break;
      }
    } else {
      FTok.Kind = TTok::Char;
      FTok.Ch = C;
      if (static_cast<unsigned char>(C) >= 0x80)
        SkipUTF8(FPos);
      else
        ++FPos;
    }
    FTok.Stop = FPos;
  }

  // A sign after E continues the token in a decimal number but not in hex: 1E+5 is one token,
  // while in $1E+5 the E is a digit and the token ends before the +.
  bool TokenStartsDecimal() const {
    size_t I = FTok.Start;
    if (FText[I] == '+' || FText[I] == '-')
      ++I;
    return I < FText.size() && IsDigit(FText[I]);
  }

  // A string token: quoted runs and #nnn escapes side by side.
  void ScanString() {
    // Runs and codes join as long as they touch: 'a'#10'b' is one token, while white space ends
    // it. Strings on separate lines of a list are therefore separate items unless + joins them.
    const size_t N = FText.size();
    for (;;) {
      if (FPos < N && FText[FPos] == '\'') {
        const size_t Open = FPos++;
        for (;;) {
          if (FPos >= N || FText[FPos] == '\n' || FText[FPos] == '\r')
            ErrorAt("Unterminated string (a quoted string ends on its line)", Open);
          const char D = FText[FPos];
          if (D == '\'') {
            // Two quotes in a row stand for one and a single quote closes the run, so 'it''s'
            // gives it's.
            if (FPos + 1 < N && FText[FPos + 1] == '\'') {
              FTok.Str += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          if (static_cast<unsigned char>(D) >= 0x80) {
            const size_t From = FPos;
            SkipUTF8(FPos);
            FTok.Str.append(FText.substr(From, FPos - From));
          } else {
            FTok.Str += D;
            ++FPos;
          }
        }
      } else if (FPos < N && FText[FPos] == '#') {
        const size_t Hash = FPos;
        char32_t CP = ScanCharCode();
        if (IsHighSurrogate(CP)) {
          // A surrogate pair written as two codes (#55357#56832) stands for one character.
          if (FPos >= N || FText[FPos] != '#') {
            // A quote that touches the high half continues the same piece, so no low half can
            // follow and the error is certain. Otherwise the half is kept for StringValue to pair.
            if (FPos < N && FText[FPos] == '\'')
              ErrorAt("Unpaired surrogate in a character code", Hash);
            FTok.TrailHigh = CP; // the token ends here: the low half may follow a +
            FTok.TrailHighAt = Hash;
            return;
          }
          const char32_t Low = ScanCharCode();
          if (!IsLowSurrogate(Low))
            ErrorAt("Unpaired surrogate in a character code", Hash);
          CP = PairSurrogates(CP, Low);
        } else if (IsLowSurrogate(CP) && Hash == FTok.Start) {
          // Accepted at the very start of the token; a low half further on fails the scalar test
          // below. StringValue decides whether the piece before the + supplies the high half.
          FTok.LeadLow = CP; // the high half may end the piece before a +
          FTok.LeadLowAt = Hash;
          continue;
        } else if (!IsUnicodeScalar(CP)) {
          ErrorAt("Character code #" + std::to_string(CP) + " is not a Unicode character", Hash);
        }
        // CP is a whole character here: a pair has been combined, and a lone half has left this
        // pass or raised an error.
        AppendUTF8(FTok.Str, CP);
      } else {
        return;
      }
    }
  }

  // #nnn or #$hhh at FPos; returns the code.
  char32_t ScanCharCode() {
    // Stops at the first character that is no digit of the base, so #13#10 gives 13 and leaves
    // FPos on the second #. Surrogate codes pass, because ScanString deals with halves.
    const size_t Hash = FPos++;
    const size_t N = FText.size();
    const bool Hex = FPos < N && FText[FPos] == '$';
    if (Hex)
      ++FPos;
    const size_t Start = FPos;
    while (FPos < N && (Hex ? IsHexDigit(FText[FPos]) : IsDigit(FText[FPos])))
      ++FPos;
    uint32_t V = 0;
    const auto R = std::from_chars(FText.data() + Start, FText.data() + FPos, V, Hex ? 16 : 10);
    if (Start == FPos || R.ec != std::errc() || V > 0x10FFFF)
      ErrorAt("Invalid character code after #", Hash);
    return V;
  }

  // Interprets the current number token.
  TNumber Number() const {
    // Works on the token's text and does not advance, so callers can still report FTok.Start. Hex
    // comes first because letters such as D and F are digits there but suffixes of a decimal
    // number.
    const std::string_view T = TokenText();
    const auto Invalid = [&]() { ErrorAt("Invalid number " + Quoted(T), FTok.Start); };
    TNumber Num{};
    size_t I = 0;
    bool Negative = false;
    if (T[0] == '+' || T[0] == '-') {
      Negative = T[0] == '-';
      I = 1;
    }
    std::string_view Body = T.substr(I);
    if (!Body.empty() && Body[0] == '$') {
      uint64_t U = 0;
      const std::string_view Digits = Body.substr(1);
      const auto R = std::from_chars(Digits.data(), Digits.data() + Digits.size(), U, 16);
      if (Digits.empty() || R.ptr != Digits.data() + Digits.size() || R.ec != std::errc())
        Invalid();
      // The digits give a pattern of 64 bits, so $FFFFFFFFFFFFFFFF is -1 and gets vaInt8, the
      // smallest kind that holds it. A longer value makes from_chars fail.
      const int64_t V = static_cast<int64_t>(U);
      Num.Int = Negative ? static_cast<int64_t>(0 - U) : V;
      Num.Kind = IntegerValueTypeOf(Num.Int);
      return Num;
    }
    // Suffix: the kind of float. INF and NAN are checked first, since F is also a suffix.
    TValueType Kind = vaNull;
    const auto SuffixKind = [](char ASuffix) {
      switch (ASuffix) {
      case 's':
      case 'S':
        return vaSingle;
      case 'f':
      case 'F':
        return vaDouble;
      case 'd':
      case 'D':
        return vaDate;
      case 'c':
      case 'C':
        return vaCurrency;
      default:
        return vaNull;
      }
    };
    const auto IsSpecial = [](std::string_view AWord) { return AWord == "INF" || AWord == "NAN"; };
    // The last letter of a bare INF must not be taken for the suffix f. INFf is not the bare word,
    // so its last f is removed as the kind and INF is recognised below.
    if (!IsSpecial(Body) && !Body.empty()) {
      Kind = SuffixKind(Body.back());
      if (Kind != vaNull)
        Body.remove_suffix(1);
    }
    if (IsSpecial(Body)) {
      if (I == 0 || Kind == vaCurrency)
        Invalid();
      Num.Kind = Kind == vaNull ? vaExtended : Kind;
      const long double V = Body == "INF" ? std::numeric_limits<long double>::infinity()
                                          : std::numeric_limits<long double>::quiet_NaN();
      Num.Extended = Negative ? -V : V;
      Num.Dbl = static_cast<double>(Num.Extended);
      Num.Sgl = static_cast<float>(Num.Extended);
      return Num;
    }
    // Decimal: digits [. digits] [E [sign] digits]
    size_t J = 0;
    while (J < Body.size() && IsDigit(Body[J]))
      ++J;
    // A digit has to come before a point or an exponent, so -E5, which the tokeniser passes as a
    // number, is invalid.
    if (J == 0)
      Invalid();
    const size_t IntEnd = J;
    size_t FracStart = 0, FracEnd = 0;
    if (J < Body.size() && Body[J] == '.') {
      FracStart = ++J;
      while (J < Body.size() && IsDigit(Body[J]))
        ++J;
      FracEnd = J;
      if (FracEnd == FracStart)
        Invalid();
    }
    bool HasExp = false;
    if (J < Body.size() && (Body[J] == 'e' || Body[J] == 'E')) {
      HasExp = true;
      ++J;
      if (J < Body.size() && (Body[J] == '+' || Body[J] == '-'))
        ++J;
      const size_t ExpStart = J;
      while (J < Body.size() && IsDigit(Body[J]))
        ++J;
      if (J == ExpStart)
        Invalid();
    }
    if (J != Body.size())
      Invalid();
    if (Kind == vaNull && FracStart == 0 && !HasExp) {
      // An integer.
      uint64_t U = 0;
      const auto R = std::from_chars(Body.data(), Body.data() + IntEnd, U);
      // The negative side reaches one further: -9223372036854775808 passes, while the same digits
      // without the sign do not. Negating in unsigned arithmetic keeps that case free of overflow.
      if (R.ec != std::errc() || U > uint64_t(INT64_MAX) + (Negative ? 1 : 0))
        ErrorAt("Integer " + Quoted(T) + " out of range", FTok.Start);
      Num.Int = Negative ? static_cast<int64_t>(0 - U) : static_cast<int64_t>(U);
      Num.Kind = IntegerValueTypeOf(Num.Int);
      return Num;
    }
    Num.Kind = Kind == vaNull ? vaExtended : Kind;
    if (Num.Kind == vaCurrency) {
      // Exact: whole units and at most four decimals.
      if (HasExp || (FracStart && FracEnd - FracStart > 4))
        ErrorAt("A currency value has at most four decimals and no exponent: " + Quoted(T),
                FTok.Start);
      uint64_t Whole = 0;
      const auto R = std::from_chars(Body.data(), Body.data() + IntEnd, Whole);
      String Frac(FracStart ? Body.substr(FracStart, FracEnd - FracStart) : std::string_view());
      // Filling up to four digits turns the fraction into ten-thousandths: in 12.5c the 5 becomes
      // 5000, and the total is 12 * 10000 + 5000 = 125000. Without a fraction this gives 0000.
      Frac.resize(4, '0');
      const uint64_t Units = uint64_t(std::stoul(Frac));
      const uint64_t Limit = uint64_t(INT64_MAX) + (Negative ? 1 : 0);
      // Tests before multiplying, so the total below cannot wrap around. The largest value is
      // 922337203685477.5807; the negative side allows one ten-thousandth more.
      if (R.ec != std::errc() || Whole > (Limit - Units) / 10000)
        ErrorAt("Currency value " + Quoted(T) + " out of range", FTok.Start);
      const uint64_t Total = Whole * 10000 + Units;
      Num.Int = Negative ? static_cast<int64_t>(0 - Total) : static_cast<int64_t>(Total);
      return Num;
    }
    const char* First = Body.data();
    const char* Stop = Body.data() + Body.size();
    // Starts out as success, because the extended branch does not call from_chars and sets R.ec
    // itself when it overflows.
    std::from_chars_result R{Stop, std::errc()};
    switch (Num.Kind) {
    // Parses straight into the target type. Going through a wider one would round twice and could
    // miss the single whose shortest digits FormatFloat wrote.
    case vaSingle:
      R = std::from_chars(First, Stop, Num.Sgl);
      Num.Sgl = Negative ? -Num.Sgl : Num.Sgl;
      break;
    case vaDouble:
    case vaDate:
      R = std::from_chars(First, Stop, Num.Dbl);
      Num.Dbl = Negative ? -Num.Dbl : Num.Dbl;
      break;
    default: {
      // from_chars refuses the subnormal range of long double (the C library reports ERANGE
      // there); strtold in the C locale rounds it correctly. The body is plain decimal, checked
      // above, so strtold sees nothing it would read differently.
      static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
      const String Text(Body);
      char* End = nullptr;
      // strtold_l does not clear errno, so an ERANGE from an earlier call would be taken for this
      // number's. Underflow may set ERANGE too; the test for infinity lets it pass with the
      // rounded result.
      errno = 0;
      Num.Extended = strtold_l(Text.c_str(), &End, CLocale);
      if (End != Text.c_str() + Text.size())
        Invalid();
      if (errno == ERANGE && std::isinf(Num.Extended))
        R.ec = std::errc::result_out_of_range;
      Num.Extended = Negative ? -Num.Extended : Num.Extended;
      break;
    }
    }
    if (R.ptr != Stop || (R.ec != std::errc() && R.ec != std::errc::result_out_of_range))
      Invalid();
    if (R.ec == std::errc::result_out_of_range)
      ErrorAt("Number " + Quoted(T) + " out of the range of " + ValueTypeName(Num.Kind),
              FTok.Start);
    return Num;
  }

  // --- Grammar ----------------------------------------------------------------------------
  void ConvertObject() {
    // The header is collected before anything is written, since the binary record has flags,
    // position and class name ahead of the object name, while the text begins with the object name
    // and ends with the position.
    TNesting Nesting(*this);
    TFilerFlags Flags;
    if (IsWord("inherited"))
      Flags += ffInherited;
    else if (IsWord("inline"))
      Flags += ffInline;
    else if (!IsWord("object"))
      Expected("object, inherited or inline");
    Next();
    if (FTok.Kind != TTok::Ident)
      Expected("an object name or class name");
    String Name(TokenText());
    size_t NameAt = FTok.Start;
    String Class;
    size_t ClassAt = FTok.Start;
    Next();
    if (IsChar(':')) {
      Next();
      if (FTok.Kind != TTok::Ident)
        Expected("a class name");
      Class = TokenText();
      ClassAt = FTok.Start;
      Next();
      // The first word may turn out to be a class name, which can have dots, so this check waits
      // until the colon shows that it is an object name.
      if (Name.find('.') != String::npos)
        ErrorAt("An object name is one identifier, without dots", NameAt);
    } else {
      // Without a colon the word was the class: object TPanel gives the class TPanel and an empty
      // object name.
      Class = std::move(Name);
      Name.clear();
      NameAt = ClassAt;
    }
    int32_t ChildPos = 0;
    TValueType ChildPosKind = vaNull;
    if (IsChar('[')) {
      Next();
      int64_t V = 0;
      ReadSmallInteger(V, ChildPosKind);
      ChildPos = static_cast<int32_t>(V);
      Flags += ffChildPos;
      ExpectChar(']');
    }
    Write(ClassAt, [&] { W.WriteObjectClass(Flags, ChildPos, ChildPosKind, Class); });
    Write(NameAt, [&] { W.WriteStr(Name); });
    // Properties end at the first child or at end, so a property after a child is an error. At the
    // end of the text no word matches and ConvertProperty raises the error, which keeps the loop
    // from running on.
    while (!IsObjectStart() && !IsWord("end"))
      ConvertProperty();
    W.WriteListEnd();
    while (!IsWord("end")) {
      if (!IsObjectStart())
        Expected("object, inherited, inline or end");
      ConvertObject();
    }
    // Noted before Next moves on. Children set it too and the enclosing object overwrites it, so
    // the root's end is what remains for ParseObject.
    FLastEnd = FTok.Stop;
    Next();
    W.WriteListEnd();
  }

  // An integer of at most 32 bits: a literal or Int8(..), Int16(..), Int32(..).
  void ReadSmallInteger(int64_t& AValue, TValueType& AKind) {
    const size_t At = FTok.Start;
    if (FTok.Kind == TTok::Ident && FTok.Stop < FText.size() && FText[FTok.Stop] == '(') {
      const TCast* Cast = FindCast(TokenText());
      if (!Cast || (Cast->Kind != vaInt8 && Cast->Kind != vaInt16 && Cast->Kind != vaInt32))
        Expected("an integer");
      Next();
      Next();
      if (FTok.Kind != TTok::Number)
        Expected("an integer");
      const TNumber Num = Number();
      // The kinds for 8, 16, 32 and 64 bits have rising numbers (2, 3, 4, 19), so comparing kinds
      // compares widths. Int8(300) fails, as 300 needs vaInt16, while Int32(5) passes.
      if (!IsIntegerValueType(Num.Kind) || IntegerValueTypeOf(Num.Int) > Cast->Kind)
        ErrorAt("The integer does not fit " + String(Cast->Name), FTok.Start);
      AValue = Num.Int;
      AKind = Cast->Kind;
      Next();
      ExpectChar(')');
      return;
    }
    if (FTok.Kind != TTok::Number)
      Expected("an integer");
    const TNumber Num = Number();
    if (Num.Kind != vaInt8 && Num.Kind != vaInt16 && Num.Kind != vaInt32)
      ErrorAt("Expected a 32-bit integer", At);
    AValue = Num.Int;
    AKind = Num.Kind;
    Next();
  }

  void ConvertProperty() {
    if (FTok.Kind != TTok::Ident)
      Expected("a property name");
    const size_t At = FTok.Start;
    const String Name(TokenText());
    Write(At, [&] { W.WriteStr(Name); });
    Next();
    ExpectChar('=');
    ConvertValue();
  }

  // A string token and the ones joined to it with +, whose surrogate halves at the joints
  // pair up.
  String StringValue() {
    if (FTok.Kind != TTok::String)
      Expected("a string");
    // No piece stands before the first one, so a low half at its start has no partner.
    if (FTok.LeadLow)
      NotACharacter(FTok.LeadLow, FTok.LeadLowAt);
    // The text and the trailing half are taken out of FTok before Next replaces the token.
    String S = std::move(FTok.Str);
    char32_t High = FTok.TrailHigh;
    size_t HighAt = FTok.TrailHighAt;
    Next();
    while (IsChar('+')) {
      Next();
      if (FTok.Kind != TTok::String)
        Expected("a string after +");
      // A half left by the previous piece must be met by the start of this one. #55357 + #56832
      // becomes the single character 128512, while an empty piece between the two is an error.
      if (High && !FTok.LeadLow)
        ErrorAt("Unpaired surrogate in a character code", HighAt);
      if (FTok.LeadLow) {
        if (!High)
          NotACharacter(FTok.LeadLow, FTok.LeadLowAt);
        AppendUTF8(S, PairSurrogates(High, FTok.LeadLow));
      }
      S += FTok.Str;
      // This piece's own trailing half waits for the next round, or for the check after the loop
      // when no + follows.
      High = FTok.TrailHigh;
      HighAt = FTok.TrailHighAt;
      Next();
    }
    if (High)
      ErrorAt("Unpaired surrogate in a character code", HighAt);
    return S;
  }

  [[noreturn]] void NotACharacter(char32_t ACode, size_t AOffset) const {
    ErrorAt("Character code #" + std::to_string(ACode) + " is not a Unicode character", AOffset);
  }

  void ConvertValue() {
    const size_t At = FTok.Start;
    switch (FTok.Kind) {
    case TTok::End:
      Expected("a value");
    case TTok::Number: {
      const TNumber Num = Number();
      switch (Num.Kind) {
      case vaSingle:
        W.WriteSingle(Num.Sgl);
        break;
      case vaDouble:
        W.WriteDouble(Num.Dbl);
        break;
      case vaDate:
        W.WriteDate(Num.Dbl);
        break;
      case vaCurrency:
        W.WriteCurrency(Num.Int);
        break;
      case vaExtended:
        W.WriteFloat(Num.Extended);
        break;
      default:
        // Integers end up here. WriteInteger picks the smallest kind again, the same one that
        // Number has put into Num.Kind.
        W.WriteInteger(Num.Int);
        break;
      }
      Next();
      break;
    }
    case TTok::String: {
      const String S = StringValue();
      Write(At, [&] { W.WriteString(S); });
      break;
    }
    case TTok::Ident: {
      // A cast needs its parenthesis right behind the word. With white space between them the word
      // is an identifier and the parenthesis starts a list, which keeps two neighbouring items of
      // a list apart.
      if (FTok.Stop < FText.size() && FText[FTok.Stop] == '(')
        if (const TCast* Cast = FindCast(TokenText())) {
          ConvertCast(*Cast);
          break;
        }
      const String Ident(TokenText());
      Write(At, [&] { W.WriteIdent(Ident); });
      Next();
      break;
    }
    case TTok::Char:
      switch (FTok.Ch) {
      case '(': {
        // Items may be separated by white space alone, as TTextWriter writes them, or by a comma,
        // which may also stand before the closing parenthesis.
        TNesting Nesting(*this);
        W.WriteListBegin();
        Next();
        while (!IsChar(')')) {
          if (FTok.Kind == TTok::End)
            Expected("a value or ')'");
          // The cast Ident('Null') does pass, because it is stored as vaIdent, whose kind byte
          // does not end the list.
          if (IsWord("Null"))
            ErrorAt("Null cannot be an item of a list: it ends the list in the binary form",
                    FTok.Start);
          ConvertValue();
          if (IsChar(','))
            Next();
        }
        Next();
        W.WriteListEnd();
        break;
      }
      case '[': {
        Next();
        // The names go to a single WriteSet call after the closing bracket, so a name the writer
        // refuses is reported at the opening one.
        std::vector<String> Names;
        while (!IsChar(']')) {
          if (FTok.Kind != TTok::Ident || TokenText().find('.') != std::string_view::npos)
            Expected("a set member");
          Names.emplace_back(TokenText());
          Next();
          if (IsChar(','))
            Next();
          else if (!IsChar(']'))
            Expected("',' or ']'");
        }
        Next();
        Write(At, [&] { W.WriteSet(Names); });
        break;
      }
      case '{':
        ConvertBinary();
        break;
      case '<': {
        TNesting Nesting(*this);
        W.WriteValue(vaCollection);
        Next();
        while (!IsChar('>')) {
          if (!IsWord("item"))
            Expected("item or '>'");
          Next();
          if (IsChar('[')) {
            Next();
            int64_t Order = 0;
            TValueType Kind = vaNull;
            const size_t OrderAt = FTok.Start;
            ReadSmallInteger(Order, Kind);
            // Keeps the kind as written: item [Int16(1)] stores a vaInt16 although 1 fits vaInt8.
            Write(OrderAt, [&] { W.WriteIntegerOfKind(Kind, Order); });
            ExpectChar(']');
          }
          W.WriteListBegin();
          // Object and inline do not stop this loop, so they can be property names in an item,
          // which TTextWriter relies on. At the end of the text ConvertProperty raises the error.
          while (!IsWord("end"))
            ConvertProperty();
          Next();
          W.WriteListEnd();
        }
        Next();
        W.WriteListEnd();
        break;
      }
      default:
        Expected("a value");
      }
      break;
    }
  }

  // Callers have found the word in the table with a parenthesis touching it, so the first two
  // tokens are skipped without a check.
  void ConvertCast(const TCast& ACast) {
    const size_t At = FTok.Start;
    Next(); // the name
    Next(); // '('
    if (IsIntegerValueType(ACast.Kind)) {
      if (FTok.Kind != TTok::Number)
        Expected("an integer");
      const TNumber Num = Number();
      if (!IsIntegerValueType(Num.Kind))
        Expected("an integer");
      Write(FTok.Start, [&] { W.WriteIntegerOfKind(ACast.Kind, Num.Int); });
      Next();
    } else {
      // The argument may be several pieces joined with +. StringValue moves past them, so a
      // refusal by the writer is reported at the name of the cast.
      const String S = StringValue();
      Write(At, [&] {
        if (ACast.Kind == vaIdent) {
          // Kind and text are written separately, since WriteIdent would turn Ident('True') into
          // vaTrue.
          W.WriteValue(vaIdent);
          W.WriteStr(S);
        } else {
          W.WriteStringOfKind(ACast.Kind, S);
        }
      });
    }
    ExpectChar(')');
  }

  void ConvertBinary() {
    const size_t Open = FTok.Start;
    // Scans characters from behind the brace instead of tokens, because digits such as 0A1E would
    // otherwise be read as numbers and identifiers.
    size_t P = FTok.Stop;
    const size_t N = FText.size();
    TBytes Data;
    int High = -1;
    for (;;) {
      if (P >= N)
        ErrorAt("Unterminated binary data (expected '}')", Open);
      const char C = FText[P];
      if (C == '}')
        break;
      if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
        ++P;
        continue;
      }
      if (!IsHexDigit(C))
        ErrorAt("Expected a hexadecimal digit or '}' in binary data", P);
      // The first digit of a byte waits here for the second, also across white space and lines; -1
      // means that none is waiting, as 0 is a digit. 4 and then F give 4 * 16 + 15 = 79.
      if (High < 0) {
        High = HexValue(C);
      } else {
        Data.push_back(static_cast<uint8_t>(High * 16 + HexValue(C)));
        High = -1;
      }
      ++P;
    }
    if (High >= 0)
      ErrorAt("Binary data has an odd number of hexadecimal digits", P);
    Write(Open, [&] { W.WriteBinary(Data); });
    // Puts the tokeniser behind the closing brace; without this Next would go on with the hex
    // digits.
    FPos = P + 1;
    Next();
  }

  const TSourceText& FSource;
  std::string_view FText;
  uint64_t FBase;
  TWriter& W;
  size_t FPos = 0;
  TToken FTok;
  size_t FLastEnd = 0;
  int FNesting = 0;
};

String ReadRemaining(TStream* AInput) {
  String Text;
  char Buffer[65536];
  size_t N;
  while ((N = AInput->Read(Buffer, sizeof Buffer)) > 0)
    Text.append(Buffer, N);
  return Text;
}

} // namespace

// Converts the whole form before writing, so an error in it leaves AOutput without a partial text.
// Data behind the form is not an error here.
void ObjectBinaryToText(TStream* AInput, TStream* AOutput, TCodePage ACodePage) {
  TReader Reader(AInput);
  Reader.SetCodePage(ACodePage);
  const String Text = TTextWriter(Reader).Convert();
  AOutput->Write(Text.data(), Text.size());
}

// Reads the input to its end, then sets the position back to just after the form's final end, so
// that a caller can read on from there. End counts bytes of the original even when the text was
// converted from a code page. Start makes offsets in messages positions of the stream.
void ObjectTextToBinary(TStream* AInput, TStream* AOutput, TCodePage ACodePage) {
  const uint64_t Start = AInput->Position();
  const String Text = ReadRemaining(AInput);
  const TSourceText Source(Text, ACodePage);
  TWriter Writer(AOutput);
  Writer.SetCodePage(ACodePage);
  TTextParser Parser(Source, Start, Writer);
  const size_t End = Parser.ParseObject();
  AInput->SetPosition(Start + End);
}

// The form has to fill the span: unlike the stream version, this one raises an error when bytes
// are left over.
String ObjectBinaryToText(std::span<const uint8_t> ABinary, TCodePage ACodePage) {
  TPointerStream Input(ABinary);
  TReader Reader(&Input);
  Reader.SetCodePage(ACodePage);
  String Text = TTextWriter(Reader).Convert();
  if (Input.Remaining() != 0)
    Reader.ReadError("Expected the end of the data after the form");
  return Text;
}

// Refuses anything but white space after the form, which the stream version leaves to its caller.
// Offsets in messages count from the start of AText, hence the base of 0.
TBytes ObjectTextToBinary(std::string_view AText, TCodePage ACodePage) {
  const TSourceText Source(AText, ACodePage);
  TMemoryStream Output;
  TWriter Writer(&Output);
  Writer.SetCodePage(ACodePage);
  TTextParser Parser(Source, 0, Writer);
  Parser.ParseObject();
  Parser.ExpectEnd();
  return Output.TakeBytes();
}

bool IsBinaryForm(std::span<const uint8_t> AData) {
  return AData.size() >= 4 && std::memcmp(AData.data(), "TPF0", 4) == 0;
}

bool HasResourceHeader(std::span<const uint8_t> AData) {
  return !AData.empty() && AData[0] == 0xFF;
}

// Accepts a form with or without a resource header. With one, the stated size must equal the bytes
// left, and the form must fill them. AHeader may be null; it is assigned on success alone, and
// receives an empty optional when the data had no header.
String BinaryFormFileToText(std::span<const uint8_t> AFile,
                            std::optional<TFormResourceHeader>* AHeader, TCodePage ACodePage) {
  TPointerStream Input(AFile);
  TReader Reader(&Input);
  Reader.SetCodePage(ACodePage);
  std::optional<TFormResourceHeader> Header;
  if (Reader.NextIsResourceHeader()) {
    Header = Reader.ReadResourceHeader();
    // A file holds one resource: bytes past it would be lost.
    if (Input.Remaining() != Header->Size)
      Reader.ReadError("The resource header gives the form " + std::to_string(Header->Size) +
                       " bytes but " + std::to_string(Input.Remaining()) +
                       " follow it (a form file holds one form)");
  }
  String Text = TTextWriter(Reader).Convert();
  if (Input.Remaining() != 0)
    Reader.ReadError(Header ? "Expected the end of the form's resource after the form"
                            : "Expected the end of the data after the form");
  if (AHeader)
    *AHeader = std::move(Header);
  return Text;
}

// Converts the form first, because the header in front of it holds its size. AHeader supplies name
// and flags while its Size is replaced; a null AHeader gives the bare form.
TBytes TextToBinaryFormFile(std::string_view AText, const TFormResourceHeader* AHeader,
                            TCodePage ACodePage) {
  TBytes Form = ObjectTextToBinary(AText, ACodePage);
  if (!AHeader)
    return Form;
  // The header's size field has 32 bits, so the narrowing below needs this limit.
  if (Form.size() > UINT32_MAX)
    throw EWriteError("A form of more than 4 GiB does not fit a resource");
  TFormResourceHeader Header = *AHeader;
  Header.Size = static_cast<uint32_t>(Form.size());
  TMemoryStream Output;
  TWriter Writer(&Output);
  Writer.SetCodePage(ACodePage);
  Writer.WriteResourceHeader(Header);
  Output.Write(Form.data(), Form.size());
  return Output.TakeBytes();
}

// Goes through the binary form, so an error in the text is raised before ReadComponentFromBinary
// is given ARoot.
TComponent* ReadComponentFromText(std::string_view AText, TComponent* ARoot) {
  const TBytes Binary = ObjectTextToBinary(AText);
  return ReadComponentFromBinary(Binary, ARoot);
}

String WriteComponentToText(TComponent* ARoot) {
  return ObjectBinaryToText(WriteComponentToBinary(ARoot));
}

} // namespace rtl
