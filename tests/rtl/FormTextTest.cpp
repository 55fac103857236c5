// The text form: conversion to and from the binary form in both directions, its notation for
// every value kind, and the messages for malformed text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "rtl/Filer.h"
#include "rtl/FormText.h"

namespace {

// Finds the file beside this source through __FILE__, so the source tree must be present when the
// test runs. Binary mode keeps the line ends as stored. A file that cannot be opened gives an
// empty string, which the caller has to check for.
std::string FormFile(const char* AName) {
  const auto Path = std::filesystem::path(__FILE__).parent_path() / "forms" / AName;
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The result equals AText only if AText is already in the writer's own layout; other spellings
// come back in canonical form.
std::string RoundTrip(const std::string& AText) {
  return rtl::ObjectBinaryToText(rtl::ObjectTextToBinary(AText));
}

// Returns the message rather than asserting, so a table can hold accepted and refused texts side
// by side. Exceptions other than EReadError pass through.
std::string TextError(const std::string& AText) {
  try {
    rtl::ObjectTextToBinary(AText);
  } catch (const rtl::EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

// An object whose one property has the given value text.
std::string Form(const std::string& AValue) {
  // The space after '=' is left out when the value starts on the next line, because the writer
  // leaves no trailing blank there. A value on the same line starts at byte 19: 13 bytes for the
  // first line with its line end, then 6 for "  P = ".
  return "object A: TB\n  P =" + (AValue.empty() || AValue[0] == '\n' ? AValue : " " + AValue) +
         "\nend\n";
}

TEST(FormTextTest, TheSampleFormSurvivesTextToBinaryToText) {
  const std::string Text = FormFile("SampleForm.txt");
  // Without this check a missing sample would show up as a parse error on empty text.
  ASSERT_FALSE(Text.empty());
  const rtl::TBytes Binary = rtl::ObjectTextToBinary(Text);
  EXPECT_EQ(rtl::ObjectBinaryToText(Binary), Text);
  // And the bytes survive binary -> text -> binary.
  EXPECT_EQ(rtl::ObjectTextToBinary(rtl::ObjectBinaryToText(Binary)), Binary);
}

TEST(FormTextTest, TheBinaryFormHasTheDocumentedLayout) {
  // Names are a length byte and their characters. After "Tag" come kind 2 (vaInt8) and the value
  // 5, and a zero ends the properties. Button1 follows as a child; of the last three zeros, the
  // first two end its properties and its children, and the third ends the children of Form1.
  const rtl::TBytes B = rtl::ObjectTextToBinary(
      "object Form1: TForm1\n  Tag = 5\n  object Button1: TButton\n  end\nend\n");
  const rtl::TBytes Expected = {'T', 'P', 'F', '0', 6,   'T', 'F', 'o', 'r', 'm', '1',
                                5,   'F', 'o', 'r', 'm', '1', 3,   'T', 'a', 'g', 2,
                                5,   0,   7,   'T', 'B', 'u', 't', 't', 'o', 'n', 7,
                                'B', 'u', 't', 't', 'o', 'n', '1', 0,   0,   0};
  EXPECT_EQ(B, Expected);
}

TEST(FormTextTest, EveryValueKindHasANotationThatRoundTrips) {
  // Each entry is in the exact form the writer chooses, since the text is compared unchanged. The
  // plain integers step through the stored widths: -128 fits 8 bits, 381 needs 16, -40000 needs 32
  // and 4000000000 needs 64. Ident('True') needs its cast because a bare True reads as the
  // Boolean. The literal with "Gr" is cut before its 'e', which would otherwise be taken as
  // another digit of the \x9F escape.
  const char* const Values[] = {
      "0",
      "-128",
      "381",
      "-40000",
      "4000000000",
      "-9223372036854775808",
      "0.5",
      "15.0",
      "-0.0",
      "1E20",
      "1.5E-7",
      "0.21794871985912322998",
      "+INF",
      "-NAN",
      "1.5s",
      "2.25f",
      "45000.25d",
      "12.5c",
      "-0.0001c",
      "0c",
      "+INFs",
      "-NANd",
      "'text'",
      "''",
      "'It''s'",
      "'line'#13#10'next'",
      "#0",
      ("'Gr\xC3\xB6\xC3\x9F"
       "e'"),
      "'\xE6\x97\xA5\xE6\x9C\xAC'",
      "'\xF0\x9F\x98\x80'",
      "'soft'#173'hyphen'",
      "Sinks",
      "Form1.NumberBox1.ValueOutputPin",
      "False",
      "True",
      "nil",
      "Null",
      "[]",
      "[fsBold]",
      "[fsBold, fsItalic]",
      "()",
      "(\n    a\n    'b'\n    (\n      1\n      2))",
      "<>",
      "<\n    item\n      X = 1\n    end\n    item [3]\n    end>",
      "{}",
      "{\n    00FF10}",
      // Values stored in a kind other than the writer's own choice show it.
      "Int16(5)",
      "Int32(-1)",
      "Int64(7)",
      "String('\xC3\xA9')",
      "LString('short')",
      "WString('ab')",
      "UTF8String('\xC3\xA9')",
      "Ident('two words')",
      "Ident('True')",
      "Ident('')",
  };
  for (const char* V : Values) {
    const std::string Text = Form(V);
    EXPECT_EQ(RoundTrip(Text), Text) << V;
  }
}

TEST(FormTextTest, CastsKeepTheStoredKind) {
  // The same number under different casts or suffixes must land in different kinds. Ident('nil')
  // against nil shows that quoting keeps an identifier apart from the keyword spelled the same
  // way.
  const struct {
    const char* Value;
    rtl::TValueType Kind;
  } Cases[] = {
      {"5", rtl::vaInt8},
      {"Int16(5)", rtl::vaInt16},
      {"Int64(5)", rtl::vaInt64},
      {"'ab'", rtl::vaString},
      {"LString('ab')", rtl::vaLString},
      {"WString('ab')", rtl::vaWString},
      {"Ident('ab')", rtl::vaIdent},
      {"Ident('nil')", rtl::vaIdent},
      {"nil", rtl::vaNil},
      {"1.5s", rtl::vaSingle},
      {"1.5f", rtl::vaDouble},
      {"1.5d", rtl::vaDate},
      {"1.5c", rtl::vaCurrency},
      {"1.5", rtl::vaExtended},
      {"{}", rtl::vaBinary},
  };
  for (const auto& C : Cases) {
    const rtl::TBytes B = rtl::ObjectTextToBinary(Form(C.Value));
    // TPF0, class "TB", name "A", property name "P", then the value.
    ASSERT_GT(B.size(), 11u);
    // The kind byte is at 4 (TPF0) + 3 (length and "TB") + 2 (length and "A") + 2 (length and "P")
    // = 11. The size check before it keeps the index in range.
    EXPECT_EQ(B[11], C.Kind) << C.Value;
  }
}

TEST(FormTextTest, LongStringsAreSplitOverLines) {
  const std::string Long(150, 'x');
  // 150 characters become lines of 64, 64 and 22, joined with '+', and the first starts on a new
  // line under the property.
  const std::string Text = Form("\n    '" + Long.substr(0, 64) + "' +\n    '" +
                                Long.substr(64, 64) + "' +\n    '" + Long.substr(128) + "'");
  EXPECT_EQ(RoundTrip(Text), Text);
  // The same string written on one line reads the same.
  EXPECT_EQ(rtl::ObjectTextToBinary(Form("'" + Long + "'")), rtl::ObjectTextToBinary(Text));
}

TEST(FormTextTest, LongStringsSplitBetweenCharactersNotInsideThem) {
  // 63 units, then a character of two UTF-16 units across the 64-unit line break, as another
  // writer lays it out, and the same string in our writer's layout.
  const std::string Emoji = "\xF0\x9F\x98\x80";
  // In UTF-16 units this is 63 + 2 + 70 = 135, so a break after 64 units would fall between the
  // two halves of the emoji.
  const std::string Value = std::string(63, 'x') + Emoji + std::string(70, 'y');
  // The emoji is the pair 55357, 56832. The first line holds 63 x and the high half, the second
  // the low half and 63 y, and the third the remaining 7 y, so the parser has to join the pair
  // across the '+'.
  const std::string Theirs = Form("\n    '" + std::string(63, 'x') + "'#55357 +\n    #56832'" +
                                  std::string(63, 'y') + "' +\n    '" + std::string(7, 'y') + "'");
  const rtl::TBytes Binary = rtl::ObjectTextToBinary(Form("'" + Value + "'"));
  EXPECT_EQ(rtl::ObjectTextToBinary(Theirs), Binary);
  const std::string Ours = rtl::ObjectBinaryToText(Binary);
  // The closing quote and '+' must come directly after the whole emoji, so that line carries 65
  // units instead of splitting the pair.
  EXPECT_NE(Ours.find(Emoji + "' +\n"), std::string::npos) << Ours;
  EXPECT_EQ(rtl::ObjectTextToBinary(Ours), Binary);
  EXPECT_EQ(RoundTrip(Ours), Ours);
}

TEST(FormTextTest, TheParserAcceptsOtherSpellingsOfTheSameValues) {
  // The left side goes in and the right side must come out. 1e3 returns as 1000.0, since without
  // the decimal point it would read back as an integer. In #$41#66 the first code is hexadecimal
  // and the second decimal, giving 65 and 66, "AB".
  const struct {
    const char* Written;
    const char* Canonical;
  } Cases[] = {
      {"$FF", "255"},
      {"-$10", "-16"},
      {"+5", "5"},
      {"1e3", "1000.0"},
      {"TRUE", "True"},
      {"'a' + 'b'", "'ab'"},
      {"#$41#66", "'AB'"},
      {"#55357#56832", "'\xF0\x9F\x98\x80'"},
      // A pair split over the pieces of a string joined with +, as writers that split long
      // strings by UTF-16 units leave it.
      {"#55357 + #56832", "'\xF0\x9F\x98\x80'"},
      {"'a'#55357 +\n    #56832'b'", "'a\xF0\x9F\x98\x80"
                                     "b'"},
      {"#55357 + #56832#55357 + #56832", "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80'"},
      {"(a, b)", "(\n    a\n    b)"},
      {"[ a ,b ]", "[a, b]"},
      {"{ 0a 0B }", "{\n    0A0B}"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RoundTrip(Form(C.Written)), Form(C.Canonical)) << C.Written;
  // Keywords in any letter case, a byte-order mark and CR LF line ends.
  EXPECT_EQ(RoundTrip("\xEF\xBB\xBFOBJECT A: TB\r\n  P = 1\r\nEnd\r\n"), Form("1"));
}

TEST(FormTextTest, InheritedInlineAndChildPositionsRoundTrip) {
  // Covers the parts of an object's heading: the three opening words, a child position in
  // brackets, and a class without an object name, which is written with no colon.
  const std::string Text = "inherited Form2: TForm2\n"
                           "  object A: TA [2]\n"
                           "  end\n"
                           "  inline Frame1: TFrame1\n"
                           "  end\n"
                           "  object TNoName\n"
                           "  end\n"
                           "end\n";
  EXPECT_EQ(RoundTrip(Text), Text);
}

TEST(FormTextTest, MalformedTextSaysWhatWasExpectedAndWhere) {
  // Offsets count bytes from 0 and lines from 1. An error may point inside a value: in Int8(300)
  // the number starts at 19 + 5 = 24, and the odd digit count of {0A1} is noticed at the closing
  // brace, 23. An unpaired high half is reported where it stands, even when a '+' and another
  // piece follow, while a low half that comes first is refused as a character code. The
  // String(...) row is accepted, as its message says.
  const struct {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"", "Expected object, inherited or inline but found the end of the text at byte offset 0 "
           "(line 1)"},
      {"object A: TB\n  P = 1\n", "Expected a property name but found the end of the text at "
                                  "byte offset 21 (line 3)"},
      {"object A: TB\n  P 1\nend\n", "Expected '=' but found '1' at byte offset 17 (line 2)"},
      {"object A: TB\n  P = 'abc\nend\n",
       "Unterminated string (a quoted string ends on its line) at byte offset 19 (line 2)"},
      {"object A: TB\n  P = (1 2\nend\n",
       "Expected a value or ')' but found the end of the text at byte offset 28 (line 4)"},
      {"object A: TB\n  P = 12abc\nend\n", "Invalid number '12abc' at byte offset 19 (line 2)"},
      {"object A: TB\n  P = 99999999999999999999\nend\n",
       "Integer '99999999999999999999' out of range at byte offset 19 (line 2)"},
      {"object A: TB\n  P = 1.5E99999\nend\n",
       "Number '1.5E99999' out of the range of vaExtended at byte offset 19 (line 2)"},
      {"object A: TB\n  P = {0A1}\nend\n",
       "Binary data has an odd number of hexadecimal digits at byte offset 23 (line 2)"},
      {"object A: TB\n  P = {0G}\nend\n",
       "Expected a hexadecimal digit or '}' in binary data at byte offset 21 (line 2)"},
      {"object A: TB\n  P = #56832\nend\n",
       "Character code #56832 is not a Unicode character at byte offset 19 (line 2)"},
      {"object A: TB\n  P = 'a' + #56832\nend\n",
       "Character code #56832 is not a Unicode character at byte offset 25 (line 2)"},
      {"object A: TB\n  P = #55357\nend\n",
       "Unpaired surrogate in a character code at byte offset 19 (line 2)"},
      {"object A: TB\n  P = #55357'a'\nend\n",
       "Unpaired surrogate in a character code at byte offset 19 (line 2)"},
      {"object A: TB\n  P = #55357 + 'a'\nend\n",
       "Unpaired surrogate in a character code at byte offset 19 (line 2)"},
      {"object A: TB\n  P = #55357 + #55357\nend\n",
       "Unpaired surrogate in a character code at byte offset 19 (line 2)"},
      {"object A: TB\n  P = String('"
       "\xC3\xA9"
       "')\nend\n",
       "(no error)"},
      {"object A: TB\n  P = Int8(300)\nend\n",
       "The integer 300 does not fit vaInt8 at byte offset 24 (line 2)"},
      {"object A: TB\n  P = 'a\xC3'\nend\n", "Invalid UTF-8 at byte offset 21 (line 2)"},
      {"object A: TB\nend\nrest", "Expected the end of the text after the form but found "
                                  "'rest' at byte offset 17 (line 3)"},
      {"object A.B: TC\nend\n",
       "An object name is one identifier, without dots at byte offset 7 (line 1)"},
      {"object A: TB\n  P = 1.5x\nend\n", "Invalid number '1.5x' at byte offset 19 (line 2)"},
      {"object A: TB\n  P = (a null)\nend\n",
       "Null cannot be an item of a list: it ends the list in the binary form at byte offset 22 "
       "(line 2)"},
      {"object A: TB\n  P = 1.23456c\nend\n",
       "A currency value has at most four decimals and no exponent: '1.23456c' at byte offset 19 "
       "(line 2)"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TextError(C.Text), C.Message) << C.Text;
}

TEST(FormTextTest, NestingIsBoundedInText) {
  // One object and 64 open parentheses make 65 levels. The parenthesis that exceeds the limit is
  // the 64th, at 19 + 63 = 82, and the error is raised there, before any closing parenthesis is
  // read.
  std::string Deep = "object A: TB\n  P = ";
  Deep += std::string(rtl::MaxStreamNesting, '(');
  Deep += std::string(rtl::MaxStreamNesting, ')');
  Deep += "\nend\n";
  // The object itself is one level.
  EXPECT_EQ(TextError(Deep), "Objects, lists and collections nest deeper than 64 levels at "
                             "byte offset 82 (line 2)");
  std::string Fits = "object A: TB\n  P = ";
  // One parenthesis fewer gives 63 lists and the object, exactly the 64 levels allowed.
  Fits += std::string(rtl::MaxStreamNesting - 1, '(');
  Fits += std::string(rtl::MaxStreamNesting - 1, ')');
  Fits += "\nend\n";
  EXPECT_EQ(TextError(Fits), "(no error)");
}

TEST(FormTextTest, BinaryThatTheTextFormCannotHoldIsRefused) {
  // Takes the bytes by value so that a braced list can be passed directly as the argument.
  auto Error = [](rtl::TBytes ABinary) {
    try {
      rtl::ObjectBinaryToText(ABinary);
    } catch (const rtl::EReadError& E) {
      return E.Message();
    }
    // The return type is deduced, so both returns must have the same type; a bare literal would be
    // a const char* and would not compile beside the message.
    return std::string("(no error)");
  };
  // A property named "end" would close the object in text.
  EXPECT_EQ(
      Error({'T', 'P', 'F', '0', 1, 'C', 1, 'N', 3, 'e', 'n', 'd', 2, 1, 0, 0}),
      "Property name 'end' is not an identifier that the text form can hold at byte offset 8");
  // Offset 4 is the length byte of the class name, directly after TPF0: errors about a name point
  // at its start, not at the offending character.
  EXPECT_EQ(Error({'T', 'P', 'F', '0', 3, 'a', ' ', 'b', 0, 0, 0}),
            "Class name 'a b' is not an identifier at byte offset 4");
  // The class takes bytes 4 and 5, the empty name byte 6, and the two list ends bytes 7 and 8, so
  // the stray 9 is at offset 9.
  EXPECT_EQ(Error({'T', 'P', 'F', '0', 1, 'C', 0, 0, 0, 9}),
            "Expected the end of the data after the form at byte offset 9");
  // 0xF5 is a flags byte in front of the class name. Its low half, 5, sets two bits at once, 1 and
  // 4, and the text has room for only one opening word.
  EXPECT_EQ(Error({'T', 'P', 'F', '0', 0xF5, 1, 'C', 0, 0, 0}),
            "Object flags with both inherited and inline have no text form at byte offset 4");
}

} // namespace
