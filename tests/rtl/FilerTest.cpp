// Values of the binary form stream: the kinds the writer chooses, their bytes, what the reader
// accepts, and how it refuses bad data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SampleComponents.h"
#include "rtl/Filer.h"
#include "rtl/Streams.h"

namespace {

using rtl::TBytes;

// Hands AWrite a writer over a fresh memory stream. An exception from AWrite passes through to the
// caller, which the EXPECT_THROW cases depend on.
template <class F>
TBytes Written(F&& AWrite) {
  rtl::TMemoryStream S;
  rtl::TWriter W(&S);
  AWrite(W);
  return S.TakeBytes();
}

TBytes Bytes(std::initializer_list<int> AValues) {
  TBytes B;
  for (int V : AValues)
    B.push_back(static_cast<uint8_t>(V));
  return B;
}

TBytes Concat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Runs ARead over AData and turns a refusal into its message. ARead is a plain function pointer,
// so the lambdas passed here cannot capture. Exceptions other than EReadError are not caught and
// fail the calling test.
std::string ReadErrorOf(const TBytes& AData, void (*ARead)(rtl::TReader&)) {
  rtl::TPointerStream S(AData);
  rtl::TReader R(&S);
  try {
    ARead(R);
  } catch (const rtl::EReadError& E) {
    return E.Message();
  }
  return "(no error)";
}

// The numbers are part of the stream format, so renumbering the enum would break existing streams.
// A kind outside the enum still gets a printable name, in hexadecimal.
TEST(FilerTest, ValueKindsHaveTheirStreamCodes) {
  EXPECT_EQ(rtl::vaNull, 0);
  EXPECT_EQ(rtl::vaList, 1);
  EXPECT_EQ(rtl::vaExtended, 5);
  EXPECT_EQ(rtl::vaString, 6);
  EXPECT_EQ(rtl::vaIdent, 7);
  EXPECT_EQ(rtl::vaFalse, 8);
  EXPECT_EQ(rtl::vaTrue, 9);
  EXPECT_EQ(rtl::vaLString, 12);
  EXPECT_EQ(rtl::vaNil, 13);
  EXPECT_EQ(rtl::vaCollection, 14);
  EXPECT_EQ(rtl::vaWString, 18);
  EXPECT_EQ(rtl::vaInt64, 19);
  EXPECT_EQ(rtl::vaUTF8String, 20);
  EXPECT_EQ(rtl::vaDouble, 21);
  EXPECT_EQ(rtl::ValueTypeName(rtl::vaUTF8String), "vaUTF8String");
  EXPECT_EQ(rtl::ValueTypeName(rtl::TValueType(0x2A)), "value kind 0x2A");
}

TEST(FilerTest, OnlyTheFourStringKindsAreStringKinds) {
  for (int K = 0; K <= 255; ++K) {
    const bool Expected = K == 6 || K == 12 || K == 18 || K == 20;
    EXPECT_EQ(rtl::IsStringValueType(rtl::TValueType(K)), Expected) << K;
  }
}

// WriteIdent stores these four words as a lone kind byte, so their spelling is lost: TRUE is
// written as 9 and reads back as True. Other names get kind 7, a length byte and their characters;
// dots count, which makes Form1.Edit1.TextStatePin 6 + 6 + 12 = 24 long.
TEST(FilerTest, SpecialIdentifiersBecomeTheirOwnKindsInAnyLetterCase) {
  const struct {
    const char* Ident;
    TBytes Bytes;
    const char* ReadBack;
  } Cases[] = {
      {"False", Bytes({8}), "False"},
      {"TRUE", Bytes({9}), "True"},
      {"Nil", Bytes({13}), "nil"},
      {"null", Bytes({0}), "Null"},
      {"Sinks", Bytes({7, 5, 'S', 'i', 'n', 'k', 's'}), "Sinks"},
      {"Form1.Edit1.TextStatePin",
       Concat(Bytes({7, 24}), TBytes{'F', 'o', 'r', 'm', '1', '.', 'E', 'd', 'i', 't', '1', '.',
                                     'T', 'e', 'x', 't', 'S', 't', 'a', 't', 'e', 'P', 'i', 'n'}),
       "Form1.Edit1.TextStatePin"},
  };
  for (const auto& C : Cases) {
    const TBytes B = Written([&](rtl::TWriter& W) { W.WriteIdent(C.Ident); });
    EXPECT_EQ(B, C.Bytes) << C.Ident;
    rtl::TPointerStream S(B);
    rtl::TReader R(&S);
    EXPECT_EQ(R.ReadIdent(), C.ReadBack);
  }
}

// ASCII text goes into vaString up to 255 bytes, the most its length byte can count, and into
// vaLString at 256. For other text the cases compare sizes: UTF-8 is chosen where it is shorter
// than UTF-16, and a tie goes to vaWString. So 7 bytes beat 5 units (10 bytes), while one two-byte
// character ties with one unit of 2 bytes and becomes wide.
TEST(FilerTest, WriteStringChoosesTheKindByTheTextsEncodings) {
  const std::string Ascii255(255, 'a');
  const std::string Ascii256(256, 'a');
  const struct {
    std::string Text;
    rtl::TValueType Kind;
  } Cases[] = {
      {"", rtl::vaString},
      {"ValueOutputPin", rtl::vaString},
      {Ascii255, rtl::vaString},
      {Ascii256, rtl::vaLString},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       rtl::vaUTF8String},                          // 7 bytes, 5 units
      {"\xC3\xA9", rtl::vaWString},                 // 2 bytes, 1 unit
      {"\xE6\x97\xA5\xE6\x9C\xAC", rtl::vaWString}, // 6 bytes, 2 units
      {"\xF0\x9F\x98\x80", rtl::vaWString},         // 4 bytes, a surrogate pair
      {"ab\xC3\xA9", rtl::vaUTF8String},            // 4 bytes, 3 units
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(rtl::StringValueTypeOf(C.Text), C.Kind) << C.Text;
    const TBytes B = Written([&](rtl::TWriter& W) { W.WriteString(C.Text); });
    ASSERT_FALSE(B.empty());
    EXPECT_EQ(B[0], C.Kind) << C.Text;
    rtl::TPointerStream S(B);
    rtl::TReader R(&S);
    EXPECT_TRUE(rtl::IsStringValueType(R.NextValue()));
    EXPECT_EQ(R.ReadString(), C.Text);
    EXPECT_EQ(S.Remaining(), 0u);
  }
}

// vaString has a one-byte length, the other three kinds a four-byte one, low byte first. Its unit
// differs: vaWString counts UTF-16 units, so 1 stands for the two bytes E9 00, while vaUTF8String
// counts bytes, so three characters give 4.
TEST(FilerTest, StringPayloadsHaveTheirLengthPrefixes) {
  EXPECT_EQ(Written([](rtl::TWriter& W) { W.WriteString("ab"); }), Bytes({6, 2, 'a', 'b'}));
  EXPECT_EQ(Written([](rtl::TWriter& W) { W.WriteStringOfKind(rtl::vaLString, "ab"); }),
            Bytes({12, 2, 0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(Written([](rtl::TWriter& W) { W.WriteString("\xC3\xA9"); }),
            Bytes({18, 1, 0, 0, 0, 0xE9, 0}));
  EXPECT_EQ(Written([](rtl::TWriter& W) { W.WriteString("ab\xC3\xA9"); }),
            Bytes({20, 4, 0, 0, 0, 'a', 'b', 0xC3, 0xA9}));
  // A kind that the caller asks for is not swapped for a larger one: 256 characters exceed the
  // one-byte length, so the write fails. Identifiers have the same limit.
  EXPECT_THROW(
      Written([](rtl::TWriter& W) { W.WriteStringOfKind(rtl::vaString, std::string(256, 'x')); }),
      rtl::EWriteError);
  EXPECT_THROW(Written([](rtl::TWriter& W) { W.WriteString("\xC3"); }), rtl::EWriteError);
  EXPECT_THROW(Written([](rtl::TWriter& W) { W.WriteIdent(std::string(256, 'x')); }),
               rtl::EWriteError);
}

// Kinds 2, 3, 4 and 19 hold 1, 2, 4 and 8 bytes, low byte first, in two's complement. 128 is one
// past the signed byte range and moves to kind 3; 381 is 0x017D, stored as 7D 01; 4000000000 is
// over 2147483647 and so needs eight bytes.
TEST(FilerTest, IntegersTakeTheSmallestKind) {
  const struct {
    int64_t Value;
    TBytes Bytes;
  } Cases[] = {
      {0, Bytes({2, 0})},
      {-128, Bytes({2, 0x80})},
      {127, Bytes({2, 0x7F})},
      {128, Bytes({3, 0x80, 0})},
      {381, Bytes({3, 0x7D, 0x01})},
      {-32769, Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF})},
      {int64_t(4000000000), Bytes({19, 0x00, 0x28, 0x6B, 0xEE, 0, 0, 0, 0})},
      {INT64_MIN, Bytes({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
  };
  for (const auto& C : Cases) {
    const TBytes B = Written([&](rtl::TWriter& W) { W.WriteInteger(C.Value); });
    EXPECT_EQ(B, C.Bytes) << C.Value;
    rtl::TPointerStream S(B);
    rtl::TReader R(&S);
    EXPECT_EQ(R.ReadInt64(), C.Value);
  }
  // WriteIntegerOfKind keeps the kind it is given: 200 is above 127 and throws, while 5 still
  // takes four bytes as vaInt32.
  EXPECT_THROW(Written([](rtl::TWriter& W) { W.WriteIntegerOfKind(rtl::vaInt8, 200); }),
               rtl::EWriteError);
  EXPECT_EQ(Written([](rtl::TWriter& W) { W.WriteIntegerOfKind(rtl::vaInt32, 5); }),
            Bytes({4, 5, 0, 0, 0}));
}

// Bytes 0 to 7 hold the mantissa, low byte first, with its integer bit stored as the top bit;
// bytes 8 and 9 hold the sign and an exponent biased by 16383. 15 is 1.875 x 2^3, so the
// mantissa's top byte is F0 and the exponent is 16383 + 3 = 0x4002, stored as 02 40.
TEST(FilerTest, ExtendedFloatsAreTheTenByteFormatConvertedByArithmetic) {
  const struct {
    long double Value;
    TBytes Bytes;
  } Cases[] = {
      {1.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {-2.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
      {0.5L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F})},
      {15.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0xF0, 0x02, 0x40})},
      {0.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {-0.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {std::numeric_limits<long double>::infinity(),
       Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
  };
  for (const auto& C : Cases) {
    uint8_t B[10];
    rtl::ExtendedToBytes(C.Value, B);
    EXPECT_EQ(TBytes(B, B + 10), C.Bytes) << static_cast<double>(C.Value);
    // Starts at 1 so that the zero cases fail if BytesToExtended leaves it unset.
    long double Back = 1;
    ASSERT_TRUE(rtl::BytesToExtended(B, Back));
    EXPECT_EQ(Back, C.Value);
    // -0.0 compares equal to 0.0, so the sign needs its own check.
    EXPECT_EQ(std::signbit(Back), std::signbit(C.Value));
  }
  // Values whose bits fill the whole mantissa, and the extremes of the format.
  for (long double V :
       {0.1L, 1.0L / 3, 0.2179487198591232L, std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::min(), std::numeric_limits<long double>::denorm_min(),
        -1e-4940L}) {
    uint8_t B[10];
    rtl::ExtendedToBytes(V, B);
    long double Back = 0;
    ASSERT_TRUE(rtl::BytesToExtended(B, Back));
    EXPECT_EQ(Back, V);
  }
  uint8_t Nan[10];
  rtl::ExtendedToBytes(-std::numeric_limits<long double>::quiet_NaN(), Nan);
  EXPECT_EQ(TBytes(Nan, Nan + 10), Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}));
  long double Back = 0;
  ASSERT_TRUE(rtl::BytesToExtended(Nan, Back));
  EXPECT_TRUE(std::isnan(Back));
  EXPECT_TRUE(std::signbit(Back));

  // Encodings no arithmetic produces are refused.
  const TBytes Refused[] = {
      Bytes({0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}), // unnormal: integer bit clear
      Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x00}), // pseudo-denormal
      Bytes({0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x7F}), // pseudo-infinity
      Bytes({1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}), // NaN with a payload
  };
  for (const TBytes& B : Refused) {
    long double V;
    EXPECT_FALSE(rtl::BytesToExtended(B.data(), V));
  }
}

// A list stores kinds and payloads but no names, so the reads must follow the order of the writes.
// The floating-point values are sums of a few powers of two and fit each width exactly, which
// allows plain equality. 1 << 40 is beyond 32 bits and brings in the 64-bit kind.
TEST(FilerTest, EveryValueKindReadsBackWhatWasWritten) {
  const std::vector<std::string> Members = {"fsBold", "fsUnderline"};
  const TBytes Data = {1, 2, 3, 0xFF};
  const TBytes B = Written([&](rtl::TWriter& W) {
    W.WriteListBegin();
    W.WriteBoolean(true);
    W.WriteBoolean(false);
    W.WriteIdent("nil");
    W.WriteFloat(0.5L);
    W.WriteSingle(1.5f);
    W.WriteDouble(2.25);
    W.WriteCurrency(125000);
    W.WriteDate(45000.25);
    W.WriteBinary(Data);
    W.WriteSet(Members);
    W.WriteInteger(int64_t(1) << 40);
    W.WriteListEnd();
  });
  rtl::TPointerStream S(B);
  rtl::TReader R(&S);
  EXPECT_EQ(R.NextValue(), rtl::vaList);
  R.ReadListBegin();
  EXPECT_FALSE(R.EndOfList());
  EXPECT_TRUE(R.ReadBoolean());
  EXPECT_FALSE(R.ReadBoolean());
  EXPECT_EQ(R.ReadIdent(), "nil");
  EXPECT_EQ(R.ReadFloat(), 0.5L);
  EXPECT_EQ(R.ReadSingle(), 1.5f);
  EXPECT_EQ(R.ReadDouble(), 2.25);
  EXPECT_EQ(R.ReadCurrency(), 125000);
  EXPECT_EQ(R.ReadDate(), 45000.25);
  EXPECT_EQ(R.ReadBinary(), Data);
  EXPECT_EQ(R.ReadSet(), Members);
  EXPECT_EQ(R.ReadInt64(), int64_t(1) << 40);
  EXPECT_TRUE(R.EndOfList());
  R.ReadListEnd();
  EXPECT_EQ(S.Remaining(), 0u);

  // SkipValue steps over the same list in one go.
  rtl::TPointerStream S2(B);
  rtl::TReader R2(&S2);
  // SkipValue has to work out the payload size of each kind itself; a wrong size would put it out
  // of step before the list ends.
  R2.SkipValue();
  EXPECT_EQ(S2.Remaining(), 0u);
}

TEST(FilerTest, CheckValueConsumesTheExpectedKindOrSaysWhatItFound) {
  const TBytes B = Bytes({1, 7, 1, 'A', 0});
  rtl::TPointerStream S(B);
  rtl::TReader R(&S);
  // Consumes byte 0, so that the next check meets the identifier at offset 1. The offset reported
  // is that of the kind byte found, not the one after it.
  R.CheckValue(rtl::vaList);
  try {
    R.CheckValue(rtl::vaList);
    FAIL() << "CheckValue accepted an identifier as a list";
  } catch (const rtl::EReadError& E) {
    EXPECT_EQ(E.Message(), "Expected vaList but found vaIdent at byte offset 1");
  }
}

// Bad streams: what was expected, and where.
TEST(FilerTest, BadDataIsRefusedWithWhatWasExpectedAndTheOffset) {
  // The offsets name the place of the fault. A wrong kind is reported at its own byte; a length
  // that is too large at the first payload byte, so 2 after a one-byte length and 5 after a
  // four-byte one; invalid text at the offending unit, as in 6, 3, 'a', C3, where the text starts
  // at 2 and C3 is at 3.
  const struct {
    const char* Name;
    TBytes Data;
    void (*Read)(rtl::TReader&);
    // Sizes are reported in bytes and can exceed a signed 32-bit integer: 0x7FFFFFFF UTF-16 units
    // make 4294967294 bytes, which must not come out negative.
    const char* Message;
  } Cases[] = {
      {"unknown kind", Bytes({0x2A}), [](rtl::TReader& R) { R.ReadValue(); },
       "Unknown value kind 0x2A at byte offset 0"},
      {"empty", TBytes{}, [](rtl::TReader& R) { R.ReadString(); },
       "Unexpected end of stream: expected a value at byte offset 0"},
      {"short string past the end", Bytes({6, 5, 'a', 'b'}),
       [](rtl::TReader& R) { R.ReadString(); },
       "Expected 5 byte(s) of a string but only 2 remain at byte offset 2"},
      {"absurd length", Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
       [](rtl::TReader& R) { R.ReadString(); },
       "Expected 4294967295 byte(s) of a string but only 1 remain at byte offset 5"},
      {"absurd wide length", Bytes({18, 0xFF, 0xFF, 0xFF, 0x7F}),
       [](rtl::TReader& R) { R.ReadString(); },
       "Expected 4294967294 byte(s) of UTF-16 text but only 0 remain at byte offset 5"},
      {"absurd binary length", Bytes({10, 0, 0, 0, 0x80}), [](rtl::TReader& R) { R.ReadBinary(); },
       "Expected 2147483648 byte(s) of binary data but only 0 remain at byte offset 5"},
      {"truncated integer", Bytes({4, 1, 2}), [](rtl::TReader& R) { R.ReadInteger(); },
       "Expected 4 byte(s) of a 32-bit integer but only 2 remain at byte offset 1"},
      {"invalid UTF-8", Bytes({6, 3, 'a', 0xC3, 'b'}), [](rtl::TReader& R) { R.ReadString(); },
       "Invalid UTF-8 in a string at byte offset 3"},
      {"overlong UTF-8", Bytes({20, 2, 0, 0, 0, 0xC0, 0x80}),
       [](rtl::TReader& R) { R.ReadString(); }, "Invalid UTF-8 in a string at byte offset 5"},
      {"unpaired surrogate", Bytes({18, 2, 0, 0, 0, 'a', 0, 0x00, 0xD8}),
       [](rtl::TReader& R) { R.ReadString(); },
       "Invalid UTF-16 (an unpaired surrogate) in a wide string at byte offset 7"},
      {"wrong signature", Bytes({'T', 'P', 'F', '1'}), [](rtl::TReader& R) { R.ReadSignature(); },
       "Expected the form stream signature TPF0 at byte offset 0"},
      {"identifier expected", Bytes({6, 1, 'a'}), [](rtl::TReader& R) { R.ReadIdent(); },
       "Expected an identifier (vaIdent, vaFalse, vaTrue, vaNil or vaNull) but found vaString at "
       "byte offset 0"},
      {"string expected", Bytes({7, 1, 'a'}), [](rtl::TReader& R) { R.ReadString(); },
       "Expected a string (vaString, vaLString, vaWString or vaUTF8String) but found vaIdent at "
       "byte offset 0"},
      {"unnormal extended", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}),
       [](rtl::TReader& R) { R.ReadFloat(); },
       "Invalid extended float encoding (unnormal, pseudo-denormal or a NaN payload) at byte "
       "offset 1"},
      {"object flags", Bytes({0xF8}),
       [](rtl::TReader& R) {
         // 0xF8 has the right high half, but its low half is 8, and the three flags cover just 1 +
         // 2 + 4 = 7.
         rtl::TFilerFlags F;
         int32_t P;
         R.ReadPrefix(F, P);
       },
       "Invalid object flags 0xF8 (expected 0xF0 plus inherited 1, child position 2, inline 4) "
       "at byte offset 0"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ReadErrorOf(C.Data, C.Read), C.Message) << C.Name;
}

TEST(FilerTest, NestingIsBounded) {
  // One list byte too many, then as many vaNull bytes to close the lists, so depth is the sole
  // fault. The 65th list byte sits at offset 64 and is consumed before the refusal, hence offset
  // 65. The message spells out 64, so a change of the constant has to change this test too.
  TBytes Deep(rtl::MaxStreamNesting + 1, rtl::vaList);
  Deep.insert(Deep.end(), rtl::MaxStreamNesting + 1, rtl::vaNull);
  EXPECT_EQ(ReadErrorOf(Deep, [](rtl::TReader& R) { R.SkipValue(); }),
            "Objects, lists and collections nest deeper than 64 levels at byte offset 65");
  TBytes Fits(rtl::MaxStreamNesting, rtl::vaList);
  Fits.insert(Fits.end(), rtl::MaxStreamNesting, rtl::vaNull);
  EXPECT_EQ(ReadErrorOf(Fits, [](rtl::TReader& R) { R.SkipValue(); }), "(no error)");
}

TEST(FilerTest, MethodsOfTheRootAreFoundByNameAndNamedByCode) {
  sample::RegisterSampleClasses();
  rtl::TOwned<sample::TSampleForm> Form(rtl::Create<sample::TSampleForm>(nullptr));
  rtl::TMemoryStream S;
  rtl::TReader R(&S);
  const rtl::TMethod M = R.FindMethodInstance(Form.get(), "ButtonClick");
  ASSERT_TRUE(M.Assigned());
  // The instance pointer must be the address of the TObject part, so the cast goes through TObject
  // first; with several base classes a direct cast to void* could give another address.
  EXPECT_EQ(M.Data, static_cast<void*>(static_cast<rtl::TObject*>(Form.get())));
  rtl::TNotifyEvent::FromMethod(M)(nullptr);
  EXPECT_EQ(Form->Clicks, 1);
  EXPECT_FALSE(R.FindMethodInstance(Form.get(), "NoSuchMethod").Assigned());
  EXPECT_FALSE(R.FindMethodInstance(Form.get(), "buttonclick").Assigned()); // names are exact

  rtl::TWriter W(&S);
  W.SetRoot(Form.get());
  EXPECT_EQ(W.FindMethodName(M), "ButtonClick");
  rtl::TOwned<sample::TSampleForm> Other(rtl::Create<sample::TSampleForm>(nullptr));
  // The same code address bound to another instance gets no name: a name stands for a method of
  // the root, so both halves of the TMethod have to match.
  EXPECT_EQ(W.FindMethodName(rtl::TMethod{M.Code, Other.get()}), "");
  EXPECT_EQ(W.FindMethodName(rtl::TMethod{}), "");
}

} // namespace
