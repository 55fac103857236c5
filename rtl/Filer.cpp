// Value level of TReader and TWriter. The component level is in ComponentStreaming.cpp.
#include "Filer.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "Rtti.h"
#include "SysUtils.h"
#include "Unicode.h"

namespace rtl {

// Turns single values of a form stream into C++ values and back; a value is a kind byte followed
// by its payload, with numbers low byte first. The reader takes the kind, compares it with what
// the caller asked for and checks a stated length against what remains before it allocates. The
// writer picks a kind for strings and integers from the value, or keeps the kind its caller names.
// Both sides share the kind tests and float conversions here. The code page governs the 8-bit
// texts, so reader and writer must have the same one set before any text passes.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "single and double values of the stream are IEEE 754");

bool IsStringValueType(TValueType AValue) {
  return AValue == vaString || AValue == vaLString || AValue == vaWString || AValue == vaUTF8String;
}

bool IsIntegerValueType(TValueType AValue) {
  return AValue == vaInt8 || AValue == vaInt16 || AValue == vaInt32 || AValue == vaInt64;
}

String ValueTypeName(TValueType AValue) {
  // Indexed by the number of the kind, so the order must follow TValueType, and a new kind needs
  // its name here before vaLastValueType is raised.
  static const char* const Names[] = {
      "vaNull",    "vaList",  "vaInt8",       "vaInt16",  "vaInt32",    "vaExtended",
      "vaString",  "vaIdent", "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",
      "vaLString", "vaNil",   "vaCollection", "vaSingle", "vaCurrency", "vaDate",
      "vaWString", "vaInt64", "vaUTF8String", "vaDouble"};
  if (AValue <= vaLastValueType)
    return Names[AValue];
  // The error paths pass bytes that are no kind at all; the byte 2A gives "value kind 0x2A".
  static const char Hex[] = "0123456789ABCDEF";
  return String("value kind 0x") + Hex[AValue >> 4] + Hex[AValue & 15];
}

TValueType StringValueTypeOf(std::string_view AText, TCodePage ACodePage) {
  // ASCII text is taken to have the same bytes in each code page, so its size can be tested
  // without converting: 255 bytes still fit the one-byte length of vaString, 256 need vaLString.
  if (IsASCII(AText))
    return AText.size() <= 255 ? vaString : vaLString;
  if (ACodePage != cpUTF8) {
    String Bytes;
    // One character without a byte in the code page is enough to send the whole text to vaWString,
    // whose payload does not depend on the code page.
    if (!UTF8ToCodePage(AText, ACodePage, Bytes))
      return vaWString;
    return Bytes.size() <= 255 ? vaString : vaLString;
  }
  // Compares the payload sizes, and a tie goes to the wide kind. Three characters of 3 bytes each
  // take 9 bytes against 6 in UTF-16, so vaWString; "aé" takes 3 against 4, so vaUTF8String.
  return AText.size() >= 2 * UTF16Length(AText) ? vaWString : vaUTF8String;
}

// Tests the narrowest range first, so the first match is the smallest kind: -128 and 127 give
// vaInt8, 128 gives vaInt16, 32768 gives vaInt32.
TValueType IntegerValueTypeOf(int64_t AValue) {
  if (AValue >= INT8_MIN && AValue <= INT8_MAX)
    return vaInt8;
  if (AValue >= INT16_MIN && AValue <= INT16_MAX)
    return vaInt16;
  if (AValue >= INT32_MIN && AValue <= INT32_MAX)
    return vaInt32;
  return vaInt64;
}

// --- Extended floats ---------------------------------------------------------------------------

namespace {
// This format stores the leading 1 of the mantissa instead of implying it. It must be set in
// normal numbers and clear in subnormals, which is how BytesToExtended finds malformed input.
constexpr uint64_t ExtIntegerBit = uint64_t(1) << 63;
// The integer bit and the highest fraction bit: the one NaN mantissa that is written and accepted.
constexpr uint64_t ExtQuietNaN = uint64_t(3) << 62;
constexpr int ExtBias = 16383;
constexpr int ExtMaxExp = 0x7FFF;
// |value| = mantissa * 2^(exponent - ExtBias - 63) for normal numbers; subnormals use the
// exponent 1 with the integer bit clear.
constexpr int ExtSubnormalShift = ExtBias - 1 + 63;
const long double Two64 = std::ldexp(1.0L, 64);
const long double Two63 = std::ldexp(1.0L, 63);

// Shifts instead of copying memory, so the bytes do not depend on the byte order of the machine:
// 0x1234 in two bytes is 34 12. ACount is at most 8.
void PutLE(uint8_t* ABytes, uint64_t AValue, int ACount) {
  for (int I = 0; I < ACount; ++I)
    ABytes[I] = static_cast<uint8_t>(AValue >> (8 * I));
}
// Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by 32
// or more.
uint64_t GetLE(const uint8_t* ABytes, int ACount) {
  uint64_t V = 0;
  for (int I = 0; I < ACount; ++I)
    V |= uint64_t(ABytes[I]) << (8 * I);
  return V;
}
} // namespace

// Builds a 64-bit mantissa, then 15 bits of exponent with the sign on top. For 1.0, frexp gives
// 0.5 with E = 1, so the exponent is 16383 and the mantissa 0.5 * 2^64 = 2^63; stored, that is
// seven zero bytes, then 80 FF 3F.
void ExtendedToBytes(long double AValue, uint8_t ABytes[10]) {
  uint64_t Mantissa = 0;
  int Exponent = 0;
  // Tested first, as a NaN compares unequal to 0 and would reach frexp. Its payload is dropped;
  // its sign survives through signbit below.
  if (std::isnan(AValue)) {
    Mantissa = ExtQuietNaN;
    Exponent = ExtMaxExp;
  } else if (std::isinf(AValue)) {
    Mantissa = ExtIntegerBit;
    Exponent = ExtMaxExp;
  } else if (AValue != 0) {
    int E;
    const long double Fraction = std::frexp(std::fabs(AValue), &E); // [0.5, 1) * 2^E
    // frexp answers a fraction in [0.5, 1), while the format counts from [1, 2), hence the 1 taken
    // off E.
    Exponent = E - 1 + ExtBias;
    if (Exponent >= 1) {
      // rint rounds where long double has more than 64 mantissa bits; on x86 it is exact.
      long double Scaled = std::rint(std::ldexp(Fraction, 64));
      // Rounding can reach 2^64, which does not fit uint64_t. Half of it with the exponent one
      // higher is the same value.
      if (Scaled >= Two64) {
        Scaled = Two63;
        ++Exponent;
      }
      Mantissa = static_cast<uint64_t>(Scaled);
    } else {
      // Scales by the fixed power 2^16445 instead of normalizing, so the smallest subnormal,
      // 2^-16445, becomes the mantissa 1.
      const long double Scaled = std::rint(std::ldexp(std::fabs(AValue), ExtSubnormalShift));
      Mantissa = static_cast<uint64_t>(Scaled);
      // Rounding up into the smallest normal number sets the integer bit: exponent 1.
      Exponent = (Mantissa & ExtIntegerBit) ? 1 : 0;
    }
    // Tested after the rounding above, which can itself raise the exponent to this limit.
    if (Exponent >= ExtMaxExp) { // only where long double has a wider range
      Mantissa = ExtIntegerBit;
      Exponent = ExtMaxExp;
    }
  }
  // signbit, unlike a comparison with 0, also sees the sign of -0.0 and of a NaN.
  const uint16_t SignExp = static_cast<uint16_t>(Exponent | (std::signbit(AValue) ? 0x8000 : 0));
  PutLE(ABytes, Mantissa, 8);
  PutLE(ABytes + 8, SignExp, 2);
}

// Accepts just the encodings ExtendedToBytes can produce and answers false for others, leaving
// AValue untouched. The caller adds the offset to the error.
bool BytesToExtended(const uint8_t ABytes[10], long double& AValue) {
  const uint64_t Mantissa = GetLE(ABytes, 8);
  const uint16_t SignExp = static_cast<uint16_t>(GetLE(ABytes + 8, 2));
  const bool Negative = (SignExp & 0x8000) != 0;
  const int Exponent = SignExp & 0x7FFF;
  long double V;
  if (Exponent == ExtMaxExp) {
    if (Mantissa == ExtIntegerBit)
      V = std::numeric_limits<long double>::infinity();
    else if (Mantissa == ExtQuietNaN)
      V = std::numeric_limits<long double>::quiet_NaN();
    else
      return false;
  } else if (Exponent == 0) {
    if (Mantissa & ExtIntegerBit)
      return false; // pseudo-denormal
    // Zero comes this way too: mantissa 0 gives 0, and copysign below restores a negative zero.
    V = std::ldexp(static_cast<long double>(Mantissa), -ExtSubnormalShift);
  } else {
    if (!(Mantissa & ExtIntegerBit))
      return false; // unnormal
    V = std::ldexp(static_cast<long double>(Mantissa), Exponent - ExtBias - 63);
  }
  AValue = std::copysign(V, Negative ? -1.0L : 1.0L);
  return true;
}

namespace {
// Reduces a NaN to the quiet one of its sign, the only kind IsCanonicalSingle lets through, so
// that what the writer stores can be read back.
uint32_t SingleBits(float AValue) {
  if (std::isnan(AValue))
    return std::signbit(AValue) ? 0xFFC00000u : 0x7FC00000u;
  return std::bit_cast<uint32_t>(AValue);
}
uint64_t DoubleBits(double AValue) {
  if (std::isnan(AValue))
    return std::signbit(AValue) ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
  return std::bit_cast<uint64_t>(AValue);
}
// Without the sign bit, values up to 0x7F800000 are the finite numbers and infinity, and those
// above it are NaNs. Of these just 0x7FC00000 passes; 0x7F800001 is refused.
bool IsCanonicalSingle(uint32_t ABits) {
  const uint32_t Magnitude = ABits & 0x7FFFFFFFu;
  return Magnitude <= 0x7F800000u || Magnitude == 0x7FC00000u;
}
// The same test in 64 bits, matching what DoubleBits writes.
bool IsCanonicalDouble(uint64_t ABits) {
  const uint64_t Magnitude = ABits & 0x7FFFFFFFFFFFFFFFull;
  return Magnitude <= 0x7FF0000000000000ull || Magnitude == 0x7FF8000000000000ull;
}
} // namespace

// --- Integer constants ------------------------------------------------------------------------

namespace {
struct TIntegerConsts {
  TIdentToInt IdentToInt;
  TIntToIdent IntToIdent;
};
// Guard covers ByType for both registration and lookup, so the two may run on different threads.
struct TIntegerConstsRegistry {
  std::mutex Guard;
  std::unordered_map<const TTypeInfo*, TIntegerConsts> ByType;
};
// Built on the first call, so a registration made while another unit's static objects start up
// finds the map ready whatever the order of units.
TIntegerConstsRegistry& IntegerConsts() {
  static TIntegerConstsRegistry R;
  return R;
}
} // namespace

void RegisterIntegerConsts(const TTypeInfo* AIntegerType, TIdentToInt AIdentToInt,
                           TIntToIdent AIntToIdent) {
  TIntegerConstsRegistry& R = IntegerConsts();
  std::lock_guard Lock(R.Guard);
  // A second registration for the same type replaces the first.
  R.ByType[AIntegerType] = {AIdentToInt, AIntToIdent};
}

namespace detail {
// Used by ComponentStreaming.cpp.
bool FindIntegerConsts(const TTypeInfo* AType, TIdentToInt& AIdentToInt, TIntToIdent& AIntToIdent) {
  TIntegerConstsRegistry& R = IntegerConsts();
  std::lock_guard Lock(R.Guard);
  // When the type is not registered, both output arguments keep the values the caller gave them.
  auto It = R.ByType.find(AType);
  if (It == R.ByType.end())
    return false;
  AIdentToInt = It->second.IdentToInt;
  AIntToIdent = It->second.IntToIdent;
  return true;
}
} // namespace detail

// --- TReader ----------------------------------------------------------------------------------

TReader::TReader(TStream* AStream) : FStream(AStream) {}
TReader::~TReader() = default;

void TReader::SetCodePage(TCodePage ACodePage) {
  assert(IsKnownCodePage(ACodePage) && "SetCodePage takes a code page of IsKnownCodePage");
  // In a build without asserts an unknown code page falls back to UTF-8.
  FCodePage = IsKnownCodePage(ACodePage) ? ACodePage : cpUTF8;
}

TReader::TNestingScope::TNestingScope(TReader& AReader) : FReader(AReader) {
  // Tested before the count goes up. A constructor that throws gets no destructor call, so a
  // refused level must not have been counted. The limit keeps nested input from using up the
  // stack, as SkipValue calls itself for each level.
  if (FReader.FNesting >= MaxStreamNesting)
    FReader.ReadError("Objects, lists and collections nest deeper than " +
                      std::to_string(MaxStreamNesting) + " levels");
  ++FReader.FNesting;
}

// Takes the offset as an argument because a fault is often found after the stream has moved past
// it; callers note Position() before they read.
void TReader::ReadErrorAt(std::string_view AMessage, uint64_t AOffset) const {
  throw EReadError(String(AMessage) + " at byte offset " + std::to_string(AOffset));
}

void TReader::ReadError(std::string_view AMessage) const { ReadErrorAt(AMessage, Position()); }

// Does not return, so the readers that end in this call need no value after it.
void TReader::UnexpectedValue(const char* AExpected, TValueType AFound, uint64_t AOffset) const {
  ReadErrorAt(String("Expected ") + AExpected + " but found " + ValueTypeName(AFound), AOffset);
}

// Called before a buffer is sized from a length in the stream: a damaged length of 4 billion fails
// here with both counts in the message, not in the allocation.
void TReader::CheckAvailable(uint64_t ACount, const char* AWhat) {
  const uint64_t Left = FStream->Remaining();
  if (ACount > Left)
    ReadError(String("Expected ") + std::to_string(ACount) + " byte(s) of " + AWhat + " but only " +
              std::to_string(Left) + " remain");
}

uint8_t TReader::PeekByte(const char* AWhat) {
  uint8_t B;
  if (FStream->Read(&B, 1) != 1)
    ReadError(String("Unexpected end of stream: expected ") + AWhat);
  // Peeking is a read and a step back, so the stream must be able to seek.
  FStream->Seek(-1, TSeekOrigin::soCurrent);
  return B;
}

uint8_t TReader::ReadByte(const char* AWhat) {
  uint8_t B;
  if (FStream->Read(&B, 1) != 1)
    ReadError(String("Unexpected end of stream: expected ") + AWhat);
  return B;
}

void TReader::ReadBytes(void* ABuffer, size_t ACount, const char* AWhat) {
  CheckAvailable(ACount, AWhat);
  // Still needed after CheckAvailable, since a stream may deliver fewer bytes than it reported as
  // remaining.
  if (FStream->Read(ABuffer, ACount) != ACount)
    ReadError(String("Unexpected end of stream: expected ") + AWhat);
}

uint16_t TReader::ReadU16(const char* AWhat) {
  uint8_t B[2];
  ReadBytes(B, 2, AWhat);
  return static_cast<uint16_t>(GetLE(B, 2));
}
uint32_t TReader::ReadU32(const char* AWhat) {
  uint8_t B[4];
  ReadBytes(B, 4, AWhat);
  return static_cast<uint32_t>(GetLE(B, 4));
}
uint64_t TReader::ReadU64(const char* AWhat) {
  uint8_t B[8];
  ReadBytes(B, 8, AWhat);
  return GetLE(B, 8);
}

String TReader::ReadUTF8(size_t ALength, const char* AWhat) {
  // Comes before S is allocated; ReadBytes checks again, but by then the memory would be taken.
  CheckAvailable(ALength, AWhat);
  const uint64_t Start = Position();
  String S(ALength, '\0');
  ReadBytes(S.data(), ALength, AWhat);
  size_t Bad = 0;
  // Bad is the index within the text, so text starting at offset 100 with a fault in its third
  // byte reports 102.
  if (!IsValidUTF8(S, &Bad))
    throw EEncodingError(String("Invalid UTF-8 in ") + AWhat + " at byte offset " +
                         std::to_string(Start + Bad));
  return S;
}

// For texts whose bytes follow the code page. ALength counts stored bytes; the UTF-8 result can be
// longer.
String TReader::ReadText8(size_t ALength, const char* AWhat) {
  if (FCodePage == cpUTF8)
    return ReadUTF8(ALength, AWhat);
  CheckAvailable(ALength, AWhat);
  const uint64_t Start = Position();
  String S(ALength, '\0');
  ReadBytes(S.data(), ALength, AWhat);
  String Text;
  size_t Bad = 0;
  if (!CodePageToUTF8(S, FCodePage, Text, &Bad))
    throw EEncodingError(String("A byte sequence that is no character of code page ") +
                         std::to_string(FCodePage) + " in " + AWhat + " at byte offset " +
                         std::to_string(Start + Bad));
  return Text;
}

String TReader::ReadWideText(uint32_t AUnits) {
  // Widened to 64 bits before doubling: 0x80000000 units would wrap to 0 in 32 bits and pass the
  // check.
  CheckAvailable(uint64_t(AUnits) * 2, "UTF-16 text");
  const uint64_t Start = Position();
  std::u16string W(AUnits, u'\0');
  // Units go through ReadU16 one by one, which keeps the result independent of the machine's byte
  // order.
  for (uint32_t I = 0; I < AUnits; ++I)
    W[I] = static_cast<char16_t>(ReadU16("UTF-16 text"));
  String S;
  size_t Bad = 0;
  // Bad counts UTF-16 units, and each takes two bytes in the stream.
  if (!UTF16ToUTF8(W, S, &Bad))
    ReadErrorAt("Invalid UTF-16 (an unpaired surrogate) in a wide string", Start + 2 * Bad);
  return S;
}

// Looks at the kind without consuming it, so the caller can choose a reader that then takes the
// kind byte itself.
TValueType TReader::NextValue() {
  const uint8_t B = PeekByte("a value");
  if (B > vaLastValueType)
    ReadError("Unknown " + ValueTypeName(TValueType(B)));
  return TValueType(B);
}

TValueType TReader::ReadValue() {
  const uint8_t B = ReadByte("a value");
  // The byte has been consumed by now, so its offset is one back from the position.
  if (B > vaLastValueType)
    ReadErrorAt("Unknown " + ValueTypeName(TValueType(B)), Position() - 1);
  return TValueType(B);
}

void TReader::CheckValue(TValueType AValue) {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V != AValue)
    UnexpectedValue(ValueTypeName(AValue).c_str(), V, At);
}

// vaNull is 0, and so is the length byte of an empty name. One test therefore ends both a list of
// values and a list of properties. The byte stays in the stream for ReadListEnd.
bool TReader::EndOfList() { return PeekByte("a value or the end of a list") == vaNull; }

void TReader::ReadSignature() {
  const uint64_t At = Position();
  char Sig[4] = {};
  if (FStream->Remaining() < 4 || FStream->Read(Sig, 4) != 4 || std::memcmp(Sig, "TPF0", 4) != 0)
    ReadErrorAt("Expected the form stream signature TPF0", At);
}

// Tells a form wrapped in a resource header from a bare one, which begins with the T of TPF0. An
// empty stream answers false and raises nothing; the error comes from whatever is read next.
bool TReader::NextIsResourceHeader() {
  uint8_t B;
  if (FStream->Read(&B, 1) != 1)
    return false;
  FStream->Seek(-1, TSeekOrigin::soCurrent);
  return B == 0xFF;
}

// Takes type, name, flags and size in that order and leaves the stream at the first byte of the
// form.
TFormResourceHeader TReader::ReadResourceHeader() {
  TFormResourceHeader H;
  const uint64_t At = Position();
  // The type: FF, then its number; forms are RCDATA (10).
  if (ReadByte("a resource header") != 0xFF)
    ReadErrorAt("Expected a resource header (the byte FF)", At);
  const uint16_t Type = ReadU16("the type of a resource");
  if (Type != 10)
    ReadErrorAt("The resource is of type " + std::to_string(Type) +
                    ", not of the type of forms (10: a header that begins FF 0A 00)",
                At);
  const uint64_t NameAt = Position();
  // FF marks a number in place of a text: FF 05 00 becomes the name "#5", which
  // WriteResourceHeader turns back into the same bytes.
  if (PeekByte("the name of a resource") == 0xFF) {
    ReadByte("the name of a resource");
    H.Name = "#" + std::to_string(ReadU16("the number of a resource"));
  } else {
    String Name;
    // The name has no length, just a closing zero byte. A name without one runs to the end of the
    // stream, where ReadByte raises.
    for (;;) {
      const uint8_t B = ReadByte("the end of a resource name (a zero byte)");
      if (B == 0)
        break;
      Name += static_cast<char>(B);
    }
    if (Name.empty())
      ReadErrorAt("A resource has an empty name", NameAt);
    // Resource tools take such a name for the number, and so would the writer.
    if (Name.size() > 1 && Name[0] == '#' &&
        Name.find_first_not_of("0123456789", 1) == String::npos)
      ReadErrorAt("The resource name '" + Name + "' would be taken for a number", NameAt);
    if (FCodePage != cpUTF8) {
      size_t Bad = 0;
      if (!CodePageToUTF8(Name, FCodePage, H.Name, &Bad))
        throw EEncodingError(
            "A byte sequence that is no character of code page " + std::to_string(FCodePage) +
            " in the name of a resource at byte offset " + std::to_string(NameAt + Bad));
    } else {
      size_t Bad = 0;
      if (!IsValidUTF8(Name, &Bad))
        throw EEncodingError("Invalid UTF-8 in the name of a resource at byte offset " +
                             std::to_string(NameAt + Bad));
      H.Name = std::move(Name);
    }
  }
  H.Flags = ReadU16("the memory flags of a resource");
  const uint64_t SizeAt = Position();
  H.Size = ReadU32("the size of a resource");
  const uint64_t Left = FStream->Remaining();
  // Only a size that is too large is an error; bytes after the form are allowed.
  if (H.Size > Left)
    ReadErrorAt("The resource header gives the form " + std::to_string(H.Size) +
                    " bytes but only " + std::to_string(Left) + " follow it",
                SizeAt);
  return H;
}

// A name without a kind byte, for places where the format allows nothing else, such as property
// names and set members. The length byte limits it to 255 stored bytes; 0 gives an empty string.
String TReader::ReadStr() {
  const size_t Len = ReadByte("the length of a name");
  return ReadText8(Len, "a name");
}

// The four words with a kind of their own have no payload, so their spelling comes from here and
// not from the stream.
String TReader::ReadIdent() {
  const uint64_t At = Position();
  switch (const TValueType V = ReadValue()) {
  case vaIdent: {
    const size_t Len = ReadByte("the length of an identifier");
    return ReadText8(Len, "an identifier");
  }
  case vaFalse:
    return "False";
  case vaTrue:
    return "True";
  case vaNil:
    return "nil";
  case vaNull:
    return "Null";
  default:
    UnexpectedValue("an identifier (vaIdent, vaFalse, vaTrue, vaNil or vaNull)", V, At);
  }
}

String TReader::ReadString() {
  const uint64_t At = Position();
  switch (const TValueType V = ReadValue()) {
  case vaString: {
    const size_t Len = ReadByte("the length of a string");
    return ReadText8(Len, "a string");
  }
  case vaLString:
    return ReadText8(ReadU32("the length of a string"), "a string");
  // This kind and vaWString carry their own encoding and ignore the code page; the two above go
  // through ReadText8.
  case vaUTF8String:
    return ReadUTF8(ReadU32("the length of a string"), "a string");
  case vaWString:
    return ReadWideText(ReadU32("the length of a wide string"));
  default:
    UnexpectedValue("a string (vaString, vaLString, vaWString or vaUTF8String)", V, At);
  }
}

bool TReader::ReadBoolean() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V != vaFalse && V != vaTrue)
    UnexpectedValue("a Boolean (vaFalse or vaTrue)", V, At);
  return V == vaTrue;
}

// The kind byte must already be consumed and be an integer kind, as anything else falls to the
// 8-byte case. Each value is cast to the signed type of its width first, which extends the sign:
// the byte FF gives -1, not 255.
int64_t TReader::ReadIntegerPayload(TValueType AKind) {
  switch (AKind) {
  case vaInt8:
    return static_cast<int8_t>(ReadByte("an 8-bit integer"));
  case vaInt16:
    return static_cast<int16_t>(ReadU16("a 16-bit integer"));
  case vaInt32:
    return static_cast<int32_t>(ReadU32("a 32-bit integer"));
  default:
    return static_cast<int64_t>(ReadU64("a 64-bit integer"));
  }
}

int32_t TReader::ReadInteger() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  // vaInt64 is refused even when its value is small, so the narrowing cast below cannot lose
  // anything.
  if (V != vaInt8 && V != vaInt16 && V != vaInt32)
    UnexpectedValue("an integer (vaInt8, vaInt16 or vaInt32)", V, At);
  return static_cast<int32_t>(ReadIntegerPayload(V));
}

int64_t TReader::ReadInt64() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (!IsIntegerValueType(V))
    UnexpectedValue("an integer", V, At);
  return ReadIntegerPayload(V);
}

long double TReader::ReadExtendedPayload() {
  const uint64_t At = Position();
  uint8_t B[10];
  ReadBytes(B, 10, "an extended float");
  long double V;
  // The offset reported is that of the payload, one byte after the kind.
  if (!BytesToExtended(B, V))
    ReadErrorAt("Invalid extended float encoding (unnormal, pseudo-denormal or a NaN payload)", At);
  return V;
}

float TReader::ReadSinglePayload(const char* AWhat) {
  const uint64_t At = Position();
  const uint32_t Bits = ReadU32(AWhat);
  if (!IsCanonicalSingle(Bits))
    ReadErrorAt("Invalid single float encoding (a NaN payload)", At);
  return std::bit_cast<float>(Bits);
}

double TReader::ReadDoublePayload(const char* AWhat) {
  const uint64_t At = Position();
  const uint64_t Bits = ReadU64(AWhat);
  if (!IsCanonicalDouble(Bits))
    ReadErrorAt("Invalid double float encoding (a NaN payload)", At);
  return std::bit_cast<double>(Bits);
}

// Takes vaExtended or a whole number, but not vaSingle or vaDouble; ReadAnyFloat is the reader for
// any numeric kind.
long double TReader::ReadFloat() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V == vaExtended)
    return ReadExtendedPayload();
  if (IsIntegerValueType(V))
    return static_cast<long double>(ReadIntegerPayload(V));
  UnexpectedValue("a float (vaExtended) or an integer", V, At);
}

float TReader::ReadSingle() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V == vaSingle)
    return ReadSinglePayload("a single float");
  // A float has 24 bits of precision, so a larger integer may be rounded: 16777217 becomes
  // 16777216.
  if (IsIntegerValueType(V))
    return static_cast<float>(ReadIntegerPayload(V));
  UnexpectedValue("a single float (vaSingle) or an integer", V, At);
}

double TReader::ReadDouble() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V == vaDouble)
    return ReadDoublePayload("a double float");
  // Exact up to 2^53 in magnitude; beyond that the integer may be rounded.
  if (IsIntegerValueType(V))
    return static_cast<double>(ReadIntegerPayload(V));
  UnexpectedValue("a double float (vaDouble) or an integer", V, At);
}

TDateTime TReader::ReadDate() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V == vaDate)
    return ReadDoublePayload("a date");
  if (IsIntegerValueType(V))
    return static_cast<double>(ReadIntegerPayload(V));
  UnexpectedValue("a date (vaDate) or an integer", V, At);
}

// The result counts ten-thousandths. A vaCurrency payload already does, while a plain integer
// counts whole units and is scaled: 5 becomes 50000.
int64_t TReader::ReadCurrency() {
  const uint64_t At = Position();
  const TValueType V = ReadValue();
  if (V == vaCurrency)
    return static_cast<int64_t>(ReadU64("a currency value"));
  if (IsIntegerValueType(V)) {
    const int64_t Units = ReadIntegerPayload(V);
    // Keeps the multiplication from overflowing. The largest whole amount is 922337203685477 in
    // either direction.
    if (Units > INT64_MAX / 10000 || Units < INT64_MIN / 10000)
      ReadErrorAt("Integer out of the range of a currency value", At);
    return Units * 10000;
  }
  UnexpectedValue("a currency value (vaCurrency) or an integer", V, At);
}

long double TReader::ReadAnyFloat() {
  const uint64_t At = Position();
  // Only peeks, because each reader called below consumes the kind byte itself.
  switch (NextValue()) {
  case vaExtended:
  case vaInt8:
  case vaInt16:
  case vaInt32:
  case vaInt64:
    return ReadFloat();
  case vaSingle:
    return ReadSingle();
  case vaDouble:
    return ReadDouble();
  case vaDate:
    return ReadDate();
  case vaCurrency:
    // Brings ten-thousandths back to units: 12500 gives 1.25.
    return static_cast<long double>(ReadCurrency()) / 10000;
  default:
    UnexpectedValue("a number", NextValue(), At);
  }
}

TBytes TReader::ReadBinary() {
  CheckValue(vaBinary);
  const uint32_t Len = ReadU32("the length of binary data");
  CheckAvailable(Len, "binary data");
  TBytes Data(Len);
  ReadBytes(Data.data(), Len, "binary data");
  return Data;
}

// There is no count; names follow until an empty one. Order and duplicates are kept as stored.
std::vector<String> TReader::ReadSet() {
  CheckValue(vaSet);
  std::vector<String> Names;
  for (;;) {
    String Name = ReadStr();
    if (Name.empty())
      return Names;
    Names.push_back(std::move(Name));
  }
}

// Moves past one value by reading it with the typed readers and dropping the result, so a skipped
// value must be as well formed as one that is used.
void TReader::SkipValue() {
  const TValueType V = NextValue();
  if (IsStringValueType(V)) {
    ReadString();
    return;
  }
  switch (V) {
  case vaNull:
  case vaIdent:
  case vaFalse:
  case vaTrue:
  case vaNil:
    ReadIdent();
    break;
  case vaList: {
    ReadValue();
    // Opened inside the case block, so the level ends with this list and not with the whole call.
    TNestingScope Scope(*this);
    while (!EndOfList())
      SkipValue();
    ReadListEnd();
    break;
  }
  case vaInt8:
  case vaInt16:
  case vaInt32:
  case vaInt64:
    ReadInt64();
    break;
  case vaExtended:
    ReadFloat();
    break;
  case vaSingle:
    ReadSingle();
    break;
  case vaDouble:
    ReadDouble();
    break;
  case vaDate:
    ReadDate();
    break;
  case vaCurrency:
    ReadCurrency();
    break;
  case vaBinary:
    ReadBinary();
    break;
  case vaSet:
    ReadSet();
    break;
  // Holds items until a zero byte, each a list of name and value pairs. The bytes 0E 01 01 41 02
  // 05 00 00 are a collection with one item whose property A is the 8-bit integer 5; the first 00
  // ends the item, the second the collection.
  case vaCollection: {
    ReadValue();
    TNestingScope Scope(*this);
    while (!EndOfList()) {
      // An item may have an integer before its list. ReadInteger takes it, so a vaInt64 here
      // raises an error.
      if (IsIntegerValueType(NextValue()))
        ReadInteger();
      ReadListBegin();
      // The byte tested here is the length of the next property name, and 0 means there are no
      // more.
      while (!EndOfList()) {
        ReadStr();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    break;
  }
  default: // the string kinds, handled above
    break;
  }
}

// An object record opens with either a flag byte or the length of its class name. The bytes F2 02
// 05 mean child position 5 stored as vaInt8, with the class name next.
void TReader::ReadPrefix(TFilerFlags& AFlags, int32_t& AChildPos, TValueType* AChildPosKind) {
  AFlags = {};
  AChildPos = 0;
  const uint8_t B = PeekByte("an object record");
  // Below F0 the byte is the length of the class name. It stays in the stream, and the caller sees
  // empty flags and position 0.
  if ((B & 0xF0) != 0xF0)
    return;
  const uint64_t At = Position();
  ReadByte("object flags");
  const uint8_t Bits = B & 0x0F;
  // Empty flags are stored as no prefix at all, so F0 itself is invalid, as is the undefined bit
  // 8.
  if (Bits == 0 || (Bits & 0x08) != 0) {
    static const char Hex[] = "0123456789ABCDEF";
    ReadErrorAt(String("Invalid object flags 0x") + Hex[B >> 4] + Hex[B & 15] +
                    " (expected 0xF0 plus inherited 1, child position 2, inline 4)",
                At);
  }
  AFlags = TFilerFlags::FromBits(Bits);
  if (AFlags.Contains(ffChildPos)) {
    // Peeked before ReadInteger consumes it, so the caller can hand the same width to WritePrefix.
    // Without a child position the caller's variable is not touched.
    if (AChildPosKind)
      *AChildPosKind = NextValue();
    AChildPos = ReadInteger();
  }
}

TMethod TReader::FindMethodInstance(TComponent* ARoot, std::string_view AMethodName) {
  if (!ARoot)
    return {};
  // Looks in the class of the root, and a method that is not published is treated like one that
  // does not exist: the result is an empty TMethod, not an error.
  const TRttiMethod* M = ARoot->ClassType()->FindMethod(AMethodName);
  if (!M || M->Visibility() != TMemberVisibility::mvPublished)
    return {};
  // Converted to TObject first, because a void pointer keeps no type and the address may differ
  // between bases. FindMethodName compares Data with the same conversion, so the two must stay
  // alike.
  return TMethod{M->CodeAddress(), static_cast<void*>(static_cast<TObject*>(ARoot))};
}

// --- TWriter ----------------------------------------------------------------------------------

TWriter::TWriter(TStream* AStream) : FStream(AStream) {}
TWriter::~TWriter() = default;

void TWriter::SetCodePage(TCodePage ACodePage) {
  assert(IsKnownCodePage(ACodePage) && "SetCodePage takes a code page of IsKnownCodePage");
  FCodePage = IsKnownCodePage(ACodePage) ? ACodePage : cpUTF8;
}

// Answers the bytes as they will be stored. Callers need them before writing anything, since the
// length that goes first counts these bytes and not those of AText.
String TWriter::Text8(std::string_view AText, const char* AWhat) const {
  if (FCodePage == cpUTF8) {
    if (!IsValidUTF8(AText))
      throw EWriteError(String("A ") + AWhat + " that is not well-formed UTF-8 cannot be stored");
    return String(AText);
  }
  String Bytes;
  size_t Bad = 0;
  if (!UTF8ToCodePage(AText, FCodePage, Bytes, &Bad)) {
    size_t I = Bad;
    char32_t C = 0;
    // Decodes at the point of failure to tell two causes apart: malformed UTF-8, or a sound
    // character the code page lacks, which the message then names.
    if (!DecodeUTF8(AText, I, C))
      throw EWriteError(String("A ") + AWhat + " that is not well-formed UTF-8 cannot be stored");
    char Code[16];
    std::snprintf(Code, sizeof Code, "U+%04X", static_cast<unsigned>(C));
    throw EWriteError(String("The character ") + Code + " of a " + AWhat +
                      " has no byte in code page " + std::to_string(FCodePage));
  }
  return Bytes;
}

// The caller must have checked for at most 255 bytes; the length of 256 would be stored as 0.
void TWriter::WriteShortBytes(std::string_view ABytes) {
  const uint8_t Len = static_cast<uint8_t>(ABytes.size());
  WriteBytes(&Len, 1);
  WriteBytes(ABytes.data(), ABytes.size());
}

void TWriter::WriteU16(uint16_t AValue) {
  uint8_t B[2];
  PutLE(B, AValue, 2);
  WriteBytes(B, 2);
}
void TWriter::WriteU32(uint32_t AValue) {
  uint8_t B[4];
  PutLE(B, AValue, 4);
  WriteBytes(B, 4);
}
void TWriter::WriteU64(uint64_t AValue) {
  uint8_t B[8];
  PutLE(B, AValue, 8);
  WriteBytes(B, 8);
}

void TWriter::WriteValue(TValueType AValue) {
  const uint8_t B = AValue;
  WriteBytes(&B, 1);
}

void TWriter::WriteSignature() { WriteBytes("TPF0", 4); }

void TWriter::WriteResourceHeader(const TFormResourceHeader& AHeader) {
  // The name as stored: FF and a number for "#N", else the text and a zero byte. Checked
  // before anything is written.
  String Name;
  const std::string_view Given = AHeader.Name;
  // The same test by which ReadResourceHeader refuses a text name, so "#12" always means a number,
  // while "#" alone or "#1a" is stored as text.
  if (Given.size() > 1 && Given[0] == '#' &&
      Given.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    uint32_t Number = 0;
    const auto R = std::from_chars(Given.data() + 1, Given.data() + Given.size(), Number);
    // Both tests are needed: 70000 parses but exceeds 16 bits, and a number too long for uint32_t
    // is reported only through ec.
    if (R.ec != std::errc() || Number > 0xFFFF)
      throw EWriteError("A resource number is at most 65535: " + String(Given));
    // The marker, then low and high byte: #258 is stored as FF 02 01.
    Name = {'\xFF', static_cast<char>(Number & 0xFF), static_cast<char>(Number >> 8)};
  } else {
    Name = Text8(Given, "resource name");
    if (Name.empty())
      throw EWriteError("A resource name cannot be empty");
    if (Name.find('\0') != String::npos)
      throw EWriteError("A resource name cannot hold a zero byte");
    // Can happen only with a code page other than UTF-8, as FF occurs nowhere in well-formed
    // UTF-8.
    if (static_cast<uint8_t>(Name[0]) == 0xFF)
      throw EWriteError("A resource name cannot begin with the byte FF (it marks a number)");
    Name += '\0';
  }
  const uint8_t Type[] = {0xFF, 0x0A, 0x00};
  WriteBytes(Type, sizeof Type);
  WriteBytes(Name.data(), Name.size());
  WriteU16(AHeader.Flags);
  // The size stands before the form, so the caller must know the form's length when writing the
  // header.
  WriteU32(AHeader.Size);
}

void TWriter::WriteStr(std::string_view AValue) {
  const String Bytes = Text8(AValue, "name or identifier");
  // The limit is on the stored bytes, so the same name may fit in one code page and not in UTF-8.
  if (Bytes.size() > 255)
    throw EWriteError("A name or identifier longer than 255 bytes cannot be stored: " +
                      String(AValue.substr(0, 32)) + "...");
  WriteShortBytes(Bytes);
}

void TWriter::WriteIdent(std::string_view AIdent) {
  // A word matched here loses its own spelling: ReadIdent later gives it back in the form shown in
  // these comparisons.
  if (SameText(AIdent, "False"))
    WriteValue(vaFalse);
  else if (SameText(AIdent, "True"))
    WriteValue(vaTrue);
  else if (SameText(AIdent, "nil"))
    WriteValue(vaNil);
  else if (SameText(AIdent, "Null"))
    WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(AIdent);
  }
}

void TWriter::WriteString(std::string_view AValue) {
  // Checked ahead of StringValueTypeOf, which measures the text as UTF-8 and reports no error of
  // its own.
  if (!IsValidUTF8(AValue))
    throw EWriteError("A string that is not well-formed UTF-8 cannot be stored");
  WriteStringOfKind(StringValueTypeOf(AValue, FCodePage), AValue);
}

// Stores the text under a kind the caller has chosen, for instance to keep the kind a value had
// when read. Each check is made before the kind byte goes out, so a refused string leaves nothing
// in the stream.
void TWriter::WriteStringOfKind(TValueType AKind, std::string_view AValue) {
  if (!IsValidUTF8(AValue))
    throw EWriteError("A string that is not well-formed UTF-8 cannot be stored");
  // Measured in UTF-8 bytes, which also covers vaWString: a text never has more UTF-16 units than
  // UTF-8 bytes.
  if (AValue.size() > UINT32_MAX)
    throw EWriteError("A string longer than 4 GiB cannot be stored");
  switch (AKind) {
  case vaString: {
    const String Bytes = Text8(AValue, "string");
    if (Bytes.size() > 255)
      throw EWriteError("A string longer than 255 bytes does not fit vaString");
    WriteValue(vaString);
    WriteShortBytes(Bytes);
    break;
  }
  case vaLString: {
    const String Bytes = Text8(AValue, "string");
    WriteValue(vaLString);
    WriteU32(static_cast<uint32_t>(Bytes.size()));
    WriteBytes(Bytes.data(), Bytes.size());
    break;
  }
  case vaUTF8String:
    WriteValue(vaUTF8String);
    WriteU32(static_cast<uint32_t>(AValue.size()));
    WriteBytes(AValue.data(), AValue.size());
    break;
  case vaWString: {
    std::u16string W;
    UTF8ToUTF16(AValue, W);
    WriteValue(vaWString);
    WriteU32(static_cast<uint32_t>(W.size()));
    // Surrogate pairs go out as two units, and the length above counts units, as ReadWideText
    // expects.
    for (char16_t C : W)
      WriteU16(C);
    break;
  }
  default:
    throw EWriteError(ValueTypeName(AKind) + " is not a string kind");
  }
}

void TWriter::WriteBoolean(bool AValue) { WriteValue(AValue ? vaTrue : vaFalse); }

void TWriter::WriteInteger(int64_t AValue) {
  WriteIntegerOfKind(IntegerValueTypeOf(AValue), AValue);
}

void TWriter::WriteIntegerOfKind(TValueType AKind, int64_t AValue) {
  // Compares the smallest kind that holds the value with the one asked for, relying on the numbers
  // of vaInt8, vaInt16 and vaInt32 rising with width and vaInt64 lying above them. 300 needs
  // vaInt16, so it fits vaInt32 but not vaInt8.
  const bool Fits = AKind == vaInt64 ||
                    (AKind == vaInt32 && IntegerValueTypeOf(AValue) <= vaInt32) ||
                    (AKind == vaInt16 && IntegerValueTypeOf(AValue) <= vaInt16) ||
                    (AKind == vaInt8 && IntegerValueTypeOf(AValue) == vaInt8);
  // Reported first, since Fits is false for such a kind as well and its message would mislead.
  if (!IsIntegerValueType(AKind))
    throw EWriteError(ValueTypeName(AKind) + " is not an integer kind");
  if (!Fits)
    throw EWriteError("The integer " + IntToStr(AValue) + " does not fit " + ValueTypeName(AKind));
  WriteValue(AKind);
  switch (AKind) {
  case vaInt8: {
    const uint8_t B = static_cast<uint8_t>(AValue);
    WriteBytes(&B, 1);
    break;
  }
  case vaInt16:
    WriteU16(static_cast<uint16_t>(AValue));
    break;
  case vaInt32:
    WriteU32(static_cast<uint32_t>(AValue));
    break;
  default:
    WriteU64(static_cast<uint64_t>(AValue));
    break;
  }
}

// Whole numbers are stored as vaExtended too; there is no switch to an integer kind, though
// ReadFloat would accept one.
void TWriter::WriteFloat(long double AValue) {
  uint8_t B[10];
  ExtendedToBytes(AValue, B);
  WriteValue(vaExtended);
  WriteBytes(B, 10);
}

void TWriter::WriteSingle(float AValue) {
  WriteValue(vaSingle);
  WriteU32(SingleBits(AValue));
}

void TWriter::WriteDouble(double AValue) {
  WriteValue(vaDouble);
  WriteU64(DoubleBits(AValue));
}

void TWriter::WriteDate(TDateTime AValue) {
  WriteValue(vaDate);
  WriteU64(DoubleBits(AValue));
}

// AValue is already in ten-thousandths and is stored unscaled: 1.25 is passed as 12500.
void TWriter::WriteCurrency(int64_t AValue) {
  WriteValue(vaCurrency);
  WriteU64(static_cast<uint64_t>(AValue));
}

void TWriter::WriteBinary(std::span<const uint8_t> AData) {
  if (AData.size() > UINT32_MAX)
    throw EWriteError("Binary data longer than 4 GiB cannot be stored");
  WriteValue(vaBinary);
  WriteU32(static_cast<uint32_t>(AData.size()));
  WriteBytes(AData.data(), AData.size());
}

void TWriter::WriteSet(std::span<const String> ANames) {
  WriteValue(vaSet);
  for (const String& N : ANames) {
    // An empty name is the end mark of a set, so ReadSet would stop at it and take the remaining
    // names for the next data.
    if (N.empty())
      throw EWriteError("A set member cannot have an empty name");
    WriteStr(N);
  }
  // The end mark, a single zero length byte.
  WriteStr("");
}

void TWriter::WritePrefix(TFilerFlags AFlags, int32_t AChildPos, TValueType AChildPosKind) {
  // Without flags no byte is written, and AChildPos is ignored.
  if (AFlags.Empty())
    return;
  const uint8_t B = static_cast<uint8_t>(0xF0 | (AFlags.Bits() & 0x07));
  WriteBytes(&B, 1);
  if (AFlags.Contains(ffChildPos))
    WriteIntegerOfKind(AChildPosKind == vaNull ? IntegerValueTypeOf(AChildPos) : AChildPosKind,
                       AChildPos);
}

void TWriter::WriteObjectClass(TFilerFlags AFlags, int32_t AChildPos, TValueType AChildPosKind,
                               std::string_view AClassName) {
  // The name is converted and measured before the prefix goes out, so a name that cannot be stored
  // leaves no lone prefix behind.
  const String Bytes = Text8(AClassName, "class name");
  if (Bytes.size() > 255)
    throw EWriteError("A name or identifier longer than 255 bytes cannot be stored: " +
                      String(AClassName.substr(0, 32)) + "...");
  // Without a prefix the length byte opens the record, and ReadPrefix takes any byte from F0 (240)
  // up for flags. After a prefix that confusion cannot arise, so 255 bytes are allowed.
  if (AFlags.Empty() && Bytes.size() >= 0xF0)
    throw EWriteError("A class name of 240 bytes or more cannot be stored without object flags: " +
                      String(AClassName.substr(0, 32)) + "...");
  WritePrefix(AFlags, AChildPos, AChildPosKind);
  WriteShortBytes(Bytes);
}

// The reverse of TReader::FindMethodInstance. A method bound to any object but the root has no
// name the reader could resolve, so the answer is an empty string.
String TWriter::FindMethodName(const TMethod& AMethod) {
  TComponent* R = Root();
  if (!R || !AMethod.Assigned() || AMethod.Data != static_cast<void*>(static_cast<TObject*>(R)))
    return String();
  // Searches by code address; if several published methods share one, the first listed gives the
  // name.
  for (const TRttiMethod* M : R->ClassType()->GetMethods())
    if (M->CodeAddress() == AMethod.Code && M->Visibility() == TMemberVisibility::mvPublished)
      return M->Name();
  return String();
}

RTL_IMPLEMENT_CLASS(TReader)
RTL_IMPLEMENT_CLASS(TWriter)

} // namespace rtl
