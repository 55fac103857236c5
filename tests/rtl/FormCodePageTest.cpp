// Forms of older tools: 8-bit text in a single- or double-byte Windows code page, in the text form
// and in the strings and names of the binary form, read and written back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "rtl/Filer.h"
#include "rtl/FormText.h"
#include "rtl/Unicode.h"

namespace {

// The bytes of a literal, zero bytes included.
template <size_t N>
rtl::TBytes Bytes(const char (&S)[N]) {
  return rtl::TBytes(S, S + N - 1);
}

template <class F>
std::string ErrorOf(F&& AConvert) {
  try {
    AConvert();
  } catch (const rtl::EEncodingError& E) {
    return "encoding: " + E.Message();
  } catch (const rtl::EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

constexpr rtl::TCodePage SingleByteCodePages[] = {874,  1250, 1251, 1252, 1253,
                                                  1254, 1255, 1256, 1257, 1258};

TEST(FormCodePageTest, EveryByteOfACodePageConvertsToItsCharacterAndBack) {
  for (const rtl::TCodePage CP : SingleByteCodePages) {
    for (int B = 0; B < 256; ++B) {
      const std::string Byte(1, static_cast<char>(B));
      const std::string UTF8 = rtl::SingleByteToUTF8(Byte, CP);
      std::string Back;
      EXPECT_TRUE(rtl::UTF8ToSingleByte(UTF8, CP, Back)) << CP << " byte " << B;
      EXPECT_EQ(Back, Byte) << CP << " byte " << B;
    }
  }
  const struct {
    rtl::TCodePage CodePage;
    char Byte;
    const char* UTF8;
  } Known[] = {
      {1252, '\x80', "\xE2\x82\xAC"}, {1252, '\xA9', "\xC2\xA9"},    {1252, '\x81', "\xC2\x81"},
      {1251, '\xC0', "\xD0\x90"},     {874, '\xA1', "\xE0\xB8\x81"}, {1250, '\x8A', "\xC5\xA0"},
      {1253, '\xC1', "\xCE\x91"},     {1254, '\xD0', "\xC4\x9E"},    {1255, '\xE0', "\xD7\x90"},
      {1256, '\xC7', "\xD8\xA7"},     {1257, '\xC0', "\xC4\x84"},    {1258, '\xDE', "\xCC\x83"},
  };
  for (const auto& K : Known)
    EXPECT_EQ(rtl::SingleByteToUTF8(std::string(1, K.Byte), K.CodePage), K.UTF8) << K.CodePage;

  std::string Out;
  size_t Bad = 0;
  EXPECT_FALSE(rtl::UTF8ToSingleByte("ab\xE6\x97\xA5", 1252, Out, &Bad)); // a CJK character
  EXPECT_EQ(Bad, 2u);
  EXPECT_FALSE(rtl::IsKnownCodePage(437));
  EXPECT_TRUE(rtl::IsKnownCodePage(rtl::cpUTF8));
}

TEST(FormCodePageTest, TheWriterStoresTextInTheCodePageWhereItFits) {
  std::string Long(200, 'x'); // 260 bytes in the code page
  for (int I = 0; I < 60; ++I)
    Long += "\xC2\xA9";
  const struct {
    std::string Text;
    rtl::TValueType Kind;
  } Cases[] = {
      {"abc", rtl::vaString},
      {"Copyright \xC2\xA9", rtl::vaString},
      {Long.substr(0, 200 + 2 * 55), rtl::vaString}, // 255 bytes in the code page
      {Long, rtl::vaLString},
      {"\xE6\x97\xA5", rtl::vaWString}, // not in 1252
  };
  for (const auto& C : Cases)
    EXPECT_EQ(rtl::StringValueTypeOf(C.Text, 1252), C.Kind) << C.Text;
  // UTF-8 keeps its own choice.
  EXPECT_EQ(rtl::StringValueTypeOf("Copyright \xC2\xA9"), rtl::vaUTF8String);
}

TEST(FormCodePageTest, EightBitStringsAndNamesOfABinaryFormRoundTripInTheirCodePage) {
  // Property names and strings in 1252 (vaString, vaLString), beside strings that are UTF-8 or
  // UTF-16 whatever the code page, and an undefined byte of 1252 (0x81).
  const rtl::TBytes Binary = Bytes("TPF0\x06TForm1\x05"
                                   "Form1"
                                   "\x07"
                                   "Caption\x06\x0E"
                                   "Copyright \xA9 07"
                                   "\x05Gr\xF6\xDF"
                                   "e\x0C\x02\x00\x00\x00\xE9\x81"
                                   "\x04Wide\x12\x01\x00\x00\x00\xE9\x00"
                                   "\x04UTF8\x14\x02\x00\x00\x00\xC3\xA9"
                                   "\x00\x00");
  const std::string Text = rtl::ObjectBinaryToText(Binary, 1252);
  EXPECT_EQ(Text, "object Form1: TForm1\n"
                  "  Caption = 'Copyright \xC2\xA9 07'\n"
                  "  Gr\xC3\xB6\xC3\x9F"
                  "e = LString('\xC3\xA9'#129)\n"
                  "  Wide = WString('\xC3\xA9')\n"
                  "  UTF8 = UTF8String('\xC3\xA9')\n"
                  "end\n");
  EXPECT_EQ(rtl::ObjectTextToBinary(Text, 1252), Binary);
  // Without the code page the first 8-bit byte is an encoding error.
  EXPECT_EQ(ErrorOf([&] { rtl::ObjectBinaryToText(Binary); }),
            "encoding: Invalid UTF-8 in a string at byte offset 37");
}

TEST(FormCodePageTest, EightBitTextReadsInItsCodePage) {
  const std::string Legacy = "object Form1: TForm1\n  Caption = 'Copyright \xA9 2007'\nend\n";
  const rtl::TBytes Binary = rtl::ObjectTextToBinary(Legacy, 1252);
  EXPECT_EQ(Binary, Bytes("TPF0\x06TForm1\x05"
                          "Form1\x07"
                          "Caption\x06\x10"
                          "Copyright \xA9 2007\x00\x00"));
  EXPECT_EQ(ErrorOf([&] { rtl::ObjectTextToBinary(Legacy); }),
            "encoding: Invalid UTF-8 at byte offset 44 (line 2)");
  // The UTF-8 that the text writer writes reads the same with the code page named.
  EXPECT_EQ(rtl::ObjectTextToBinary(rtl::ObjectBinaryToText(Binary, 1252), 1252), Binary);

  const struct {
    const char* Text;
    const char* Message;
  } Errors[] = {
      // Offsets are those of the 8-bit text, not of its UTF-8.
      {"object A: TB\n  P = ('\xE9\xE9' 12x)\nend\n",
       "Invalid number '12x' at byte offset 25 (line 2)"},
      {"object A: TB\n  \xE6\x97\xA5 = 1\nend\n",
       "The character U+65E5 of a name or identifier has no byte in code page 1252 at byte "
       "offset 15 (line 2)"},
      {"object A: TB\n  P = String('\xE6\x97\xA5')\nend\n",
       "The character U+65E5 of a string has no byte in code page 1252 at byte offset 19 "
       "(line 2)"},
  };
  for (const auto& E : Errors)
    EXPECT_EQ(ErrorOf([&] { rtl::ObjectTextToBinary(E.Text, 1252); }), E.Message) << E.Text;
  // A character the code page lacks goes into a UTF-16 string.
  const rtl::TBytes Wide =
      rtl::ObjectTextToBinary("object A: TB\n  P = '\xE6\x97\xA5'\nend\n", 1252);
  ASSERT_GT(Wide.size(), 11u);
  EXPECT_EQ(Wide[11], rtl::vaWString);
}

// Double-byte code pages: a text form of an older tool on a Chinese, Japanese or Korean system
// shows its text as the characters it holds, and binary -> text -> binary keeps every byte.
TEST(FormCodePageTest, DoubleByteTextReadsAsItsCharactersAndKeepsItsBytes) {
  const struct {
    rtl::TCodePage CodePage;
    const char* Bytes; // two characters in the code page
    const char* UTF8;
  } Pages[] = {
      {932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"}, // 日本, a trail byte 0x7B
      {936, "\xB2\xE2\xCA\xD4", "\xE6\xB5\x8B\xE8\xAF\x95"}, // 测试
      {949, "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"}, // 한국
      {950, "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"}, // 中文
  };
  for (const auto& P : Pages) {
    SCOPED_TRACE(P.CodePage);
    EXPECT_TRUE(rtl::IsKnownCodePage(P.CodePage));
    std::string UTF8, Back;
    ASSERT_TRUE(rtl::CodePageToUTF8(std::string("a") + P.Bytes + "z", P.CodePage, UTF8));
    EXPECT_EQ(UTF8, std::string("a") + P.UTF8 + "z");
    ASSERT_TRUE(rtl::UTF8ToCodePage(UTF8, P.CodePage, Back));
    EXPECT_EQ(Back, std::string("a") + P.Bytes + "z");

    // The text form in the code page, as its tool wrote it: the string is stored in the code
    // page, and the text written from it is UTF-8.
    const std::string Legacy =
        std::string("object Form1: TForm1\n  Caption = '") + P.Bytes + "!'\nend\n";
    const rtl::TBytes Binary = rtl::ObjectTextToBinary(Legacy, P.CodePage);
    rtl::TBytes Expected = Bytes("TPF0\x06TForm1\x05"
                                 "Form1\x07"
                                 "Caption\x06\x05");
    Expected.insert(Expected.end(), P.Bytes, P.Bytes + 4);
    Expected.insert(Expected.end(), {'!', 0, 0});
    EXPECT_EQ(Binary, Expected);
    const std::string Text = rtl::ObjectBinaryToText(Binary, P.CodePage);
    EXPECT_EQ(Text, std::string("object Form1: TForm1\n  Caption = '") + P.UTF8 + "!'\nend\n");
    EXPECT_EQ(rtl::ObjectTextToBinary(Text, P.CodePage), Binary);
    // A character the code page lacks goes into a UTF-16 string.
    EXPECT_EQ(rtl::StringValueTypeOf("\xF0\x9F\x98\x80", P.CodePage), rtl::vaWString);
  }

  // Bytes that are no character are refused where they are, never changed.
  const struct {
    std::string Text;
    const char* Message;
  } Errors[] = {
      // A lead byte that ends the text.
      {"object A: TB\n  P = 1\nend\n\xB2", "encoding: A byte sequence that is no character "
                                           "of code page 936 at byte offset 25 (line 4)"},
      // A lead byte before a quote, inside a string.
      {"object A: TB\n  P = '\xB2'\nend\n", "encoding: A byte sequence that is no character "
                                            "of code page 936 at byte offset 20 (line 2)"},
  };
  for (const auto& E : Errors)
    EXPECT_EQ(ErrorOf([&] { rtl::ObjectTextToBinary(E.Text, 936); }), E.Message) << E.Text;
  // A string of a binary form that ends inside a character.
  const rtl::TBytes Broken = Bytes("TPF0\x06TForm1\x05"
                                   "Form1\x07"
                                   "Caption\x06\x01\xB2\x00\x00");
  EXPECT_EQ(ErrorOf([&] { rtl::ObjectBinaryToText(Broken, 936); }),
            "encoding: A byte sequence that is no character of code page 936 in a string at byte "
            "offset 27");
  // Messages name the offsets of the original text past its double-byte characters.
  EXPECT_EQ(
      ErrorOf([&] { rtl::ObjectTextToBinary("object A: TB\n  P = ('\xB2\xE2' 12x)\nend\n", 936); }),
      "Invalid number '12x' at byte offset 25 (line 2)");
}

} // namespace
