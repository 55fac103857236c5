// Binary forms as files on disk: the resource header before the form, read, checked against the
// data, and written back byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rtl/Filer.h"
#include "rtl/FormText.h"

namespace {

const char* const FormText = "object Form1: TForm1\n  Caption = 'Hello'\nend\n";

// Goes through the text converter, so its length is known only at run time; the tests below
// therefore compute their sizes and offsets from Body.size().
rtl::TBytes Form() { return rtl::ObjectTextToBinary(FormText); }

// A header of the given name bytes (with their end: a zero byte, or FF and a number), flags and
// size, then ABody.
rtl::TBytes Headed(const std::string& AName, uint16_t AFlags, uint32_t ASize,
                   const rtl::TBytes& ABody) {
  // The length and flags are written as given, even when they contradict ABody, so that a case can
  // build a broken header. The 6 bytes after the name are two of flags and four of size.
  rtl::TBytes B;
  B.reserve(3 + AName.size() + 6 + ABody.size());
  for (uint8_t Byte : {0xFF, 0x0A, 0x00})
    B.push_back(Byte);
  // Copies by the string's length, not up to a zero byte, so the end of the name must be part of
  // AName: std::string("TFORM1", 7) takes in the literal's closing zero.
  for (char C : AName)
    B.push_back(static_cast<uint8_t>(C));
  // Low byte first: flags 0x1030 are stored as 30 10, and the size below follows the same order.
  B.push_back(static_cast<uint8_t>(AFlags));
  B.push_back(static_cast<uint8_t>(AFlags >> 8));
  for (int I = 0; I < 4; ++I)
    B.push_back(static_cast<uint8_t>(ASize >> (8 * I)));
  B.insert(B.end(), ABody.begin(), ABody.end());
  return B;
}

// Catches only EReadError, so an exception of another type escapes and fails the test. A file that
// is accepted yields "(no error)", which matches none of the expected messages.
std::string ReadError(const rtl::TBytes& AFile) {
  try {
    rtl::BinaryFormFileToText(AFile);
  } catch (const rtl::EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

TEST(FormResourceHeaderTest, AHeadedFormReadsAndIsWrittenBackByteForByte) {
  const rtl::TBytes Body = Form();
  const uint32_t Size = static_cast<uint32_t>(Body.size());
  // A number name is FF and two bytes, low byte first, so FF 07 00 reads as "#7". Both strings are
  // built with an explicit length because they hold a zero byte.
  const struct {
    std::string NameBytes;
    uint16_t Flags;
    const char* Name;
  } Cases[] = {
      {std::string("TFORM1", 7), 0x1030, "TFORM1"},
      {std::string("\xFF\x07\x00", 3), 0x1C30, "#7"},
  };
  for (const auto& C : Cases) {
    const rtl::TBytes File = Headed(C.NameBytes, C.Flags, Size, Body);
    std::optional<rtl::TFormResourceHeader> Header;
    EXPECT_EQ(rtl::BinaryFormFileToText(File, &Header), FormText);
    ASSERT_TRUE(Header.has_value()) << C.Name;
    EXPECT_EQ(Header->Name, C.Name);
    EXPECT_EQ(Header->Flags, C.Flags);
    EXPECT_EQ(Header->Size, Size);
    // Writes with the header that was just read; equality with File shows that name, flags and
    // size all survive in their original encoding.
    EXPECT_EQ(rtl::TextToBinaryFormFile(FormText, &*Header), File) << C.Name;
  }
  // A form without a header reads as before, and is written without one.
  std::optional<rtl::TFormResourceHeader> None = rtl::TFormResourceHeader{};
  // None starts out holding a header, so the check that follows shows that the reader clears it
  // instead of leaving it alone.
  EXPECT_EQ(rtl::BinaryFormFileToText(Body, &None), FormText);
  EXPECT_FALSE(None.has_value());
  EXPECT_EQ(rtl::TextToBinaryFormFile(FormText), Body);
}

TEST(FormResourceHeaderTest, AHeaderIsCheckedAgainstTheData) {
  const rtl::TBytes Body = Form();
  const uint32_t Size = static_cast<uint32_t>(Body.size());
  const std::string Name("TFORM1", 7);
  rtl::TBytes LongerBody = Body;
  // Paired with a header size of Size + 1, the extra byte passes the size check and is only found
  // once the form has ended, at 16 + Size.
  LongerBody.push_back(0);
  const rtl::TBytes Truncated(Body.begin(), Body.end() - 1);
  // With the seven name bytes of "TFORM1" the flags stand at 3 + 7 = 10, the size at 12 and the
  // form at 16. A wrong size is reported at 12 when too few bytes follow and at 16 when too many
  // do.
  const struct {
    rtl::TBytes File;
    std::string Message;
  } Cases[] = {
      {{0xFF, 0x0A, 0x00, 'T', 'F'},
       "Unexpected end of stream: expected the end of a resource name (a zero byte) at byte "
       "offset 5"},
      {{0xFF, 0x0E, 0x00, 'A', 0},
       "The resource is of type 14, not of the type of forms (10: a header that begins FF 0A 00) "
       "at byte offset 0"},
      {{0xFF, 0x0A, 0x00, 0, 0x30, 0x10}, "A resource has an empty name at byte offset 3"},
      {{0xFF, 0x0A, 0x00, 'A', 0, 0x30, 0x10, 0x01},
       "Expected 4 byte(s) of the size of a resource but only 1 remain at byte offset 7"},
      {Headed(Name, 0x1030, 0xFFFFFFFF, Body),
       "The resource header gives the form 4294967295 bytes but only " +
           std::to_string(Body.size()) + " follow it at byte offset 12"},
      {Headed(Name, 0x1030, Size - 1, Body),
       "The resource header gives the form " + std::to_string(Size - 1) + " bytes but " +
           std::to_string(Size) + " follow it (a form file holds one form) at byte offset 16"},
      {Headed(Name, 0x1030, Size + 1, LongerBody),
       "Expected the end of the form's resource after the form at byte offset " +
           std::to_string(16 + Size)},
      // An error inside the form names the offset in the file.
      {Headed(Name, 0x1030, Size - 1, Truncated),
       "Unexpected end of stream: expected a value or the end of a list at byte offset " +
           std::to_string(16 + Size - 1)},
      {Headed(std::string("#12", 4), 0x1030, Size, Body),
       "The resource name '#12' would be taken for a number at byte offset 3"},
      {Headed(std::string("T\xC0", 3), 0x1030, Size, Body),
       "Invalid UTF-8 in the name of a resource at byte offset 4"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ReadError(C.File), C.Message);
}

TEST(FormResourceHeaderTest, NamesAHeaderCannotHoldAreRefused) {
  // A zero byte would end the name early in the file, and a number has only two bytes after FF, so
  // 65535 is the largest that fits.
  const struct {
    std::string Name;
    const char* Message;
  } Cases[] = {
      {"", "A resource name cannot be empty"},
      {std::string("A\0B", 3), "A resource name cannot hold a zero byte"},
      {"#65536", "A resource number is at most 65535: #65536"},
  };
  for (const auto& C : Cases) {
    rtl::TFormResourceHeader Header;
    Header.Name = C.Name;
    try {
      rtl::TextToBinaryFormFile(FormText, &Header);
      // Records the failure without leaving the loop, so the remaining names are still tried.
      ADD_FAILURE() << "no error for " << C.Name;
    } catch (const rtl::EWriteError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

} // namespace
