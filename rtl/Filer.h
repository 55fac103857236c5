// Form streams: the value kinds of the binary form, and TReader and TWriter, which read and write
// them and, on top of that, whole component trees.
//
// A binary form begins with the signature "TPF0". An object record is an optional flags byte
// (0xF0 + flags, then the child position when ffChildPos is set), the class name and the object
// name as short strings (one length byte, then UTF-8), the properties (name as a short string,
// then one value) until an empty name, then the child object records until a zero byte. Every
// value starts with one byte of TValueType; numbers are little-endian.
//
// 8-bit text (names, vaIdent, vaString, vaLString) is UTF-8 by default. Forms of older tools
// hold it in a single-byte Windows code page instead: SetCodePage on the reader or writer says
// which. vaUTF8String is UTF-8 and vaWString UTF-16 whatever the code page.
//
// Reading is defensive: a malformed, truncated or hostile stream raises EReadError whose message
// says what was expected and at which byte offset of the stream. Lengths are checked against the
// bytes that remain before anything is allocated for them, and objects, lists and collections
// nest at most MaxStreamNesting levels deep.
//
// Readers and writers are used by one thread at a time and do not own their stream.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Component.h"
#include "Persistent.h"
#include "Streams.h"
#include "Unicode.h"

namespace rtl {

// Bytes that are not text in the encoding they were read in: malformed UTF-8 (a form of an
// older tool read without its code page, for instance).
RTL_DECLARE_EXCEPTION(EEncodingError, EReadError);

class TCollection;
class TRttiProperty;
struct TTypeInfo;

// The kind of a value in the binary form: the byte that precedes its payload.
enum TValueType : uint8_t {
  vaNull = 0,        // no payload: the end of a list; the identifier "Null"
  vaList = 1,        // no payload: the start of a list, whose items follow until vaNull
  vaInt8 = 2,        // 1 byte, signed
  vaInt16 = 3,       // 2 bytes, signed
  vaInt32 = 4,       // 4 bytes, signed
  vaExtended = 5,    // 10 bytes: the 80-bit extended float (64-bit mantissa, explicit integer bit)
  vaString = 6,      // 1-byte length, then the bytes (UTF-8)
  vaIdent = 7,       // 1-byte length, then UTF-8
  vaFalse = 8,       // no payload
  vaTrue = 9,        // no payload
  vaBinary = 10,     // 4-byte length, then the bytes
  vaSet = 11,        // member names as short strings, then an empty one
  vaLString = 12,    // 4-byte length, then the bytes (UTF-8)
  vaNil = 13,        // no payload
  vaCollection = 14, // items until vaNull: [an integer], vaList, properties, vaNull
  vaSingle = 15,     // 4 bytes, IEEE single
  vaCurrency = 16,   // 8 bytes, signed, in units of 1/10000
  vaDate = 17,       // 8 bytes, IEEE double: days since 1899-12-30
  vaWString = 18,    // 4-byte count of UTF-16 units, then UTF-16LE
  vaInt64 = 19,      // 8 bytes, signed
  vaUTF8String = 20, // 4-byte length, then UTF-8
  vaDouble = 21,     // 8 bytes, IEEE double
};
inline constexpr TValueType vaLastValueType = vaDouble;

// True for the four kinds that ReadString accepts: vaString, vaLString, vaWString, vaUTF8String.
bool IsStringValueType(TValueType AValue);
// True for vaInt8, vaInt16, vaInt32 and vaInt64.
bool IsIntegerValueType(TValueType AValue);
// The name of a kind ("vaList"), or "value kind 0xNN" for a byte that is none.
String ValueTypeName(TValueType AValue);

// The kind WriteString chooses for a text (which must be well-formed UTF-8):
//   pure 7-bit, at most 255 bytes                                  vaString
//   pure 7-bit, longer                                             vaLString
//   bytes above 0x7F, UTF-8 at least twice as long as its UTF-16   vaWString
//   bytes above 0x7F otherwise                                     vaUTF8String
// With a single-byte code page, as older tools stored it: vaString (at most 255 bytes in the
// code page) or vaLString when every character has a byte in the code page, else vaWString.
TValueType StringValueTypeOf(std::string_view AText, TCodePage ACodePage = cpUTF8);
// The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds AValue: the kind WriteInteger
// chooses.
TValueType IntegerValueTypeOf(int64_t AValue);

// The 80-bit extended float of the stream, converted by arithmetic so that it does not depend
// on the layout of long double. ExtendedToBytes writes NaN as the default quiet NaN with the
// value's sign. BytesToExtended answers false for encodings that no arithmetic produces
// (unnormals, pseudo-denormals, pseudo-infinities, NaNs other than the default quiet NaN), which
// the stream therefore rejects. Exact where long double has at least 64 mantissa bits (x86,
// and the 128-bit long double of other platforms); rounded where long double is a double.
void ExtendedToBytes(long double AValue, uint8_t ABytes[10]);
bool BytesToExtended(const uint8_t ABytes[10], long double& AValue);

// A binary form as a file on disk begins with a 16-bit resource header: the type (the byte FF,
// then 10 for RCDATA in 16 bits: FF 0A 00), the name (zero-terminated 8-bit text in the filer's
// code page, or FF and a 16-bit number), 16 bits of memory flags, and the 32-bit size of the
// form that follows.
inline constexpr uint16_t DefaultResourceFlags = 0x1030; // moveable, pure, discardable
struct TFormResourceHeader {
  String Name;                           // "#N" for a numbered resource
  uint16_t Flags = DefaultResourceFlags; // what form resources carry
  uint32_t Size = 0;                     // the bytes of the form that follows
};

// The flags of an object record.
enum TFilerFlag : uint8_t {
  ffInherited, // the object exists already (created by an ancestor form); it is found by name
  ffChildPos,  // the record carries the object's position among its parent's children
  ffInline,    // the object is an inline root of its own (a frame)
};
using TFilerFlags = TSet<TFilerFlag>;

// How deeply objects, lists and collections may nest in a stream (the text form too).
inline constexpr int MaxStreamNesting = 64;
// The fewest bytes a component record takes (a class name of one character with its length
// byte, an empty name, the ends of its property and child lists) and a collection item takes
// (vaList, vaNull). A reader creates no more components and items than the stream's length
// holds records of these sizes, so that any well-formed form loads while a stream, however it
// nests or breaks off, cannot make it create more than its bytes pay for. TReader::SetLimits
// sets tighter limits.
inline constexpr int MinStreamComponentBytes = 5;
inline constexpr int MinStreamCollectionItemBytes = 2;
// The limits of a reader nobody set limits on: none but the stream's length.
inline constexpr int DefaultMaxStreamComponents = INT32_MAX;
inline constexpr int DefaultMaxStreamCollectionItems = INT32_MAX;

// Converts between integer values of a property type and identifiers (colour names): a
// registered type is written as an identifier when AIntToIdent knows the value, and an
// identifier is accepted for it when AIdentToInt knows the name.
using TIdentToInt = bool (*)(std::string_view AIdent, int64_t& AValue);
using TIntToIdent = bool (*)(int64_t AValue, String& AIdent);
void RegisterIntegerConsts(const TTypeInfo* AIntegerType, TIdentToInt AIdentToInt,
                           TIntToIdent AIntToIdent);

class TReader : public TFiler {
  RTL_CLASS(TReader, TFiler)
public:
  // Reads from AStream, starting at its position. Offsets in messages are positions of AStream.
  explicit TReader(TStream* AStream);
  ~TReader() override;

  TStream* Stream() const { return FStream; }
  uint64_t Position() const { return FStream->Position(); }
  // The code page of 8-bit text; cpUTF8 (the default) or a single-byte code page.
  TCodePage CodePage() const { return FCodePage; }
  void SetCodePage(TCodePage ACodePage);

  // --- Values -----------------------------------------------------------------------------
  // The kind of the next value, without consuming it.
  TValueType NextValue();
  // Consumes the kind of the next value.
  TValueType ReadValue();
  // Consumes the next kind and raises EReadError when it is not AValue.
  void CheckValue(TValueType AValue);
  // True when the next byte ends a list, a property list or a child list (vaNull).
  bool EndOfList();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  void ReadSignature();
  // True when a resource header begins at the position (its first byte is FF).
  bool NextIsResourceHeader();
  // Reads a resource header of a form (type RCDATA) and checks that Size bytes follow it.
  TFormResourceHeader ReadResourceHeader();

  // vaIdent, or "False", "True", "nil", "Null" for vaFalse, vaTrue, vaNil, vaNull.
  String ReadIdent();
  // Any of the four string kinds, as UTF-8.
  String ReadString();
  // A short string without a kind byte (names in object and property records).
  String ReadStr();
  bool ReadBoolean();
  // vaInt8, vaInt16 or vaInt32.
  int32_t ReadInteger();
  // Any integer kind.
  int64_t ReadInt64();
  // vaExtended or an integer kind.
  long double ReadFloat();
  // vaSingle, vaDouble, vaDate, vaCurrency: their own kind or an integer kind.
  float ReadSingle();
  double ReadDouble();
  TDateTime ReadDate();
  // In units of 1/10000 (an integer kind counts whole units).
  int64_t ReadCurrency();
  // Any float kind or integer kind, as the nearest long double.
  long double ReadAnyFloat();
  TBytes ReadBinary();
  // vaSet: the member names, in stream order.
  std::vector<String> ReadSet();
  // Consumes one value of any kind, nested values included.
  void SkipValue();
  // The flags of an object record and its child position (0 without ffChildPos); the kind the
  // position was stored in goes to AChildPosKind when given.
  void ReadPrefix(TFilerFlags& AFlags, int32_t& AChildPos, TValueType* AChildPosKind = nullptr);

  // --- Methods of the root -----------------------------------------------------------------
  // The method of that name of ARoot's class, bound to ARoot; unassigned when there is none.
  virtual TMethod FindMethodInstance(TComponent* ARoot, std::string_view AMethodName);
  void* FindMethod(TComponent* ARoot, std::string_view AMethodName) {
    return FindMethodInstance(ARoot, AMethodName).Code;
  }

  // --- Components (ComponentStreaming.cpp) ------------------------------------------------
  // The most components and collection items one ReadRootComponent may create; more raise
  // EReadError. The stream's length limits them too (MinStreamComponentBytes).
  void SetLimits(int AMaxComponents, int AMaxCollectionItems) {
    FMaxComponents = AMaxComponents;
    FMaxCollectionItems = AMaxCollectionItems;
  }
  // Reads a signature and an object record with everything inside it. With ARoot, the record
  // is read into ARoot (whose class, or an ancestor, must have the record's class name);
  // without, the root is created from its registered class. Components of nested records are
  // created by registered class name, owned by the root, and given the enclosing component as
  // parent. Every component read is csLoading until the whole tree has been read; then each gets
  // Loaded, in reading order. On an error every component this call created is freed again
  // (the root too when it was created here), csLoading is taken off the others, and the error
  // passes on.
  TComponent* ReadRootComponent(TComponent* ARoot = nullptr);
  // Reads one property record into AInstance: a published property (a dotted name walks through
  // published sub-objects), else a property AInstance declares in DefineProperties.
  void ReadProperty(TPersistent* AInstance);
  // Reads a vaCollection value into ACollection, replacing its items.
  void ReadCollection(TCollection* ACollection);

  void DefineProperty(const String& AName, TReaderProc AReadData, TWriterProc AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, TStreamProc AReadData, TStreamProc AWriteData,
                            bool AHasData) override;

  // Raises EReadError with AMessage and " at byte offset N".
  [[noreturn]] void ReadError(std::string_view AMessage) const;
  [[noreturn]] void ReadErrorAt(std::string_view AMessage, uint64_t AOffset) const;

  // Counts one level of nesting for as long as it lives; raises EReadError past
  // MaxStreamNesting levels.
  class TNestingScope {
  public:
    explicit TNestingScope(TReader& AReader);
    ~TNestingScope() { --FReader.FNesting; }
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;

  private:
    TReader& FReader;
  };

private:
  struct TFixup {
    TComponent* Component; // whose record held the reference
    String Path;           // from Component to the property, "Font.Link" or "Items[2].Link"
    String Name;           // the component referred to
    uint64_t Offset;
  };

  uint8_t PeekByte(const char* AWhat);
  uint8_t ReadByte(const char* AWhat);
  void ReadBytes(void* ABuffer, size_t ACount, const char* AWhat);
  // Raises EReadError unless ACount bytes remain.
  void CheckAvailable(uint64_t ACount, const char* AWhat);
  uint16_t ReadU16(const char* AWhat);
  uint32_t ReadU32(const char* AWhat);
  uint64_t ReadU64(const char* AWhat);
  String ReadUTF8(size_t ALength, const char* AWhat);
  // ALength bytes of 8-bit text in the code page, as UTF-8.
  String ReadText8(size_t ALength, const char* AWhat);
  String ReadWideText(uint32_t AUnits);
  int64_t ReadIntegerPayload(TValueType AKind);
  long double ReadExtendedPayload();
  float ReadSinglePayload(const char* AWhat);
  double ReadDoublePayload(const char* AWhat);
  [[noreturn]] void UnexpectedValue(const char* AExpected, TValueType AFound,
                                    uint64_t AOffset) const;

  // ComponentStreaming.cpp
  void ReadComponent(TComponent* AParent);
  void ReadData(TComponent* AInstance);
  void ReadPropValue(TPersistent* AInstance, const TRttiProperty* AProperty, const String& APath);
  void ReadCollectionAt(TCollection* ACollection, const String& APath);
  TComponent* FindReferencedComponent(std::string_view AName) const;
  void ReadComponentReference(TPersistent* AInstance, const TRttiProperty* AProperty,
                              const String& APath);
  void ResolveFixups();
  void CleanUpAfterError(TComponent* ARoot, bool ARootCreated);
  // AMax, or fewer when the stream is too short to hold more records of AMinBytes each.
  int LimitByLength(int AMax, int AMinBytes) const;
  String InstancePath(const String& AProperty) const;

  TStream* FStream;
  TCodePage FCodePage = cpUTF8;
  int FNesting = 0;
  // The property DefineProperty is asked for, and whether a reader took it.
  String FPropName;
  bool FPropHandled = false;
  // While a component tree is read: the component whose record is being read, the path from it
  // to the object whose properties are read (for messages and fixups), components created,
  // components to get Loaded (the first FLoadedInSet of them also in FLoadedSet, which
  // inherited records consult), and references to components not yet read. Names are looked
  // up in the root's own index (TComponent::FindComponent), which renames keep up to date.
  TComponent* FCurrent = nullptr;
  String FCurrentPath;
  std::vector<TComponent*> FCreated;
  std::vector<TComponent*> FLoaded;
  std::unordered_set<TComponent*> FLoadedSet;
  size_t FLoadedInSet = 0;
  std::vector<TFixup> FFixups;
  int FMaxComponents = DefaultMaxStreamComponents;
  int FMaxCollectionItems = DefaultMaxStreamCollectionItems;
  int FCollectionItems = 0;
};

class TWriter : public TFiler {
  RTL_CLASS(TWriter, TFiler)
public:
  // Writes to AStream at its position.
  explicit TWriter(TStream* AStream);
  ~TWriter() override;

  TStream* Stream() const { return FStream; }
  uint64_t Position() const { return FStream->Position(); }
  // The code page of 8-bit text; cpUTF8 (the default) or a single-byte code page, in which
  // a character that has no byte raises EWriteError.
  TCodePage CodePage() const { return FCodePage; }
  void SetCodePage(TCodePage ACodePage);

  // --- Values -----------------------------------------------------------------------------
  void WriteValue(TValueType AValue);
  void WriteSignature();
  // A resource header; EWriteError for a name that cannot be stored (empty, a zero byte, a
  // first byte FF, a number "#N" past 65535).
  void WriteResourceHeader(const TFormResourceHeader& AHeader);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // vaFalse, vaTrue, vaNil or vaNull for "False", "True", "nil" or "Null" in any letter case;
  // vaIdent otherwise (at most 255 bytes of UTF-8, else EWriteError).
  void WriteIdent(std::string_view AIdent);
  // In the kind StringValueTypeOf chooses for the code page. Malformed UTF-8 raises EWriteError.
  void WriteString(std::string_view AValue);
  // In the given string kind; EWriteError when the text does not fit it (vaString holds at most
  // 255 bytes; vaString and vaLString hold only characters of a single-byte code page).
  void WriteStringOfKind(TValueType AKind, std::string_view AValue);
  // A short string without a kind byte (at most 255 bytes).
  void WriteStr(std::string_view AValue);
  void WriteBoolean(bool AValue);
  // In the kind IntegerValueTypeOf chooses.
  void WriteInteger(int64_t AValue);
  // In the given integer kind; EWriteError when the value does not fit it.
  void WriteIntegerOfKind(TValueType AKind, int64_t AValue);
  void WriteFloat(long double AValue); // vaExtended
  void WriteSingle(float AValue);
  void WriteDouble(double AValue);
  void WriteDate(TDateTime AValue);
  void WriteCurrency(int64_t AValue); // in units of 1/10000
  void WriteBinary(std::span<const uint8_t> AData);
  // vaSet, the names, then the empty name.
  void WriteSet(std::span<const String> ANames);
  // The flags byte of an object record when AFlags is not empty, then the child position (in
  // AChildPosKind, or the smallest kind when that is vaNull) when ffChildPos is set.
  void WritePrefix(TFilerFlags AFlags, int32_t AChildPos, TValueType AChildPosKind = vaNull);
  // The start of an object record: the prefix, then the class name. Without a prefix, a class
  // name of 240 bytes or more is refused: its length byte would read back as object flags.
  void WriteObjectClass(TFilerFlags AFlags, int32_t AChildPos, TValueType AChildPosKind,
                        std::string_view AClassName);

  // The name of the method of Root's class whose code is AMethod's, when AMethod is bound to
  // Root; empty otherwise.
  virtual String FindMethodName(const TMethod& AMethod);

  // --- Components (ComponentStreaming.cpp) ------------------------------------------------
  // Writes the signature and ARoot's object record: the published properties that differ from
  // their defaults, the properties ARoot defines itself, and the records of the components
  // GetChildren lists, each the same way.
  void WriteRootComponent(TComponent* ARoot);
  // Writes one object record (Root must be set).
  void WriteComponent(TComponent* AComponent);
  // Writes the stored properties of AInstance, published ones first, then defined ones.
  void WriteProperties(TPersistent* AInstance);
  void WriteCollection(TCollection* ACollection);

  void DefineProperty(const String& AName, TReaderProc AReadData, TWriterProc AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, TStreamProc AReadData, TStreamProc AWriteData,
                            bool AHasData) override;

private:
  void WriteBytes(const void* ABuffer, size_t ACount) { FStream->Write(ABuffer, ACount); }
  // AText as 8-bit text in the code page; EWriteError naming AWhat when it cannot be.
  String Text8(std::string_view AText, const char* AWhat) const;
  // A length byte and the bytes.
  void WriteShortBytes(std::string_view ABytes);
  void WriteU16(uint16_t AValue);
  void WriteU32(uint32_t AValue);
  void WriteU64(uint64_t AValue);
  void WritePropName(std::string_view AName);
  void WriteProperty(TPersistent* AInstance, const TRttiProperty* AProperty);

  TStream* FStream;
  TCodePage FCodePage = cpUTF8;
  String FPropPath; // prefix of property names while a sub-object is written ("Font.")
  // Levels as the reader counts them (components, collections), so that whatever it reads can
  // be written; sub-objects, whose properties the stream holds as dotted names, apart.
  int FNesting = 0;
  int FSubObjectNesting = 0;
};

} // namespace rtl
