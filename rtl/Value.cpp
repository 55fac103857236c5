#include "Value.h"

#include <cmath>
#include <limits>

#include "SysUtils.h"

namespace rtl {

// Conversion table (source across, target down):
//
//   target        | empty | Boolean | integer/enum | float    | string | object | method
//   Boolean       | False | =       | != 0         | -        | -      | -      | -
//   integer       | 0     | 0/1     | range-check  | -        | const  | -      | -
//   enumeration   | 0     | 0/1     | range-check  | -        | name   | -      | -
//   float         | 0     | -       | widened      | rounded  | -      | -      | -
//   string        | ""    | text    | text         | text     | =      | text   | text
//   class         | nil   | -       | -            | -        | -      | is-a   | -
//   method        | nil   | -       | -            | -        | -      | -      | same signature
//   set           | []    | -       | -            | -        | -      | -      | -
//
// "-" raises EConvertError. Date-times are floats under their own type. "const": an integer
// type with named constants (TTypeInfo::IdentToInt) reads the string as one of its identifiers;
// other integer types refuse strings. Such a type also gives a value's identifier as its text.

TValue::TValue(TObject* AValue)
    : FType(AValue ? AValue->ClassType()->TypeInfo() : TObject::StaticClass()->TypeInfo()),
      FData(AValue) {}

TValue TValue::FromDateTime(TDateTime AValue) {
  return TValue(DateTimeType(), TData(static_cast<long double>(AValue)));
}

TValue TValue::FromOrdinal(const TTypeInfo* AType, int64_t AValue) {
  if (AType == BooleanType())
    return TValue(AValue != 0);
  return TValue(AType, TData(AValue));
}

TValue TValue::FromFloat(const TTypeInfo* AType, long double AValue) {
  return TValue(AType, TData(AValue));
}

TValue TValue::FromString(const TTypeInfo* AType, String AValue) {
  return TValue(AType, TData(std::move(AValue)));
}

TValue TValue::FromSet(const TTypeInfo* AType, uint64_t ABits) {
  return TValue(AType, TData(ABits));
}

TValue TValue::FromMethod(const TTypeInfo* AType, const TMethod& AValue) {
  return TValue(AType, TData(AValue));
}

TValue TValue::FromObject(const TTypeInfo* AType, TObject* AValue) {
  return TValue(AType, TData(AValue));
}

void TValue::ThrowConvert(const char* ATarget) const {
  throw EConvertError("Cannot convert " + (FType ? FType->Name : String("an empty value")) +
                      " to " + ATarget);
}

namespace {
bool IsOrdinalKind(TTypeKind K) {
  return K == TTypeKind::tkInteger || K == TTypeKind::tkInt64 || K == TTypeKind::tkEnumeration;
}
} // namespace

bool TValue::AsBoolean() const {
  if (IsEmpty())
    return false;
  if (auto B = std::get_if<bool>(&FData))
    return *B;
  if (IsOrdinalKind(Kind()))
    return std::holds_alternative<uint64_t>(FData) ? std::get<uint64_t>(FData) != 0
                                                   : std::get<int64_t>(FData) != 0;
  ThrowConvert("Boolean");
}

int64_t TValue::AsOrdinal() const {
  if (IsEmpty())
    return 0;
  if (auto B = std::get_if<bool>(&FData))
    return *B ? 1 : 0;
  if (IsOrdinalKind(Kind())) {
    if (auto U = std::get_if<uint64_t>(&FData)) {
      if (*U > uint64_t(std::numeric_limits<int64_t>::max()))
        ThrowConvert("Int64");
      return static_cast<int64_t>(*U);
    }
    return std::get<int64_t>(FData);
  }
  ThrowConvert("an ordinal");
}

int64_t TValue::AsInt64() const { return AsOrdinal(); }

uint64_t TValue::AsUInt64() const {
  if (auto U = std::get_if<uint64_t>(&FData); U && Kind() != TTypeKind::tkSet)
    return *U;
  const int64_t V = AsOrdinal();
  if (V < 0)
    ThrowConvert("UInt64");
  return static_cast<uint64_t>(V);
}

int32_t TValue::AsInteger() const {
  const int64_t V = AsOrdinal();
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    ThrowConvert("Integer");
  return static_cast<int32_t>(V);
}

long double TValue::AsExtended() const {
  if (IsEmpty())
    return 0;
  if (auto F = std::get_if<long double>(&FData))
    return *F;
  if (Kind() == TTypeKind::tkInteger || Kind() == TTypeKind::tkInt64) {
    if (auto U = std::get_if<uint64_t>(&FData))
      return static_cast<long double>(*U);
    return static_cast<long double>(std::get<int64_t>(FData));
  }
  ThrowConvert("Extended");
}

String TValue::AsString() const {
  switch (Kind()) {
  case TTypeKind::tkUnknown:
    return String();
  case TTypeKind::tkString:
    return std::get<String>(FData);
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64: {
    const auto* U = std::get_if<uint64_t>(&FData);
    const int64_t V = U ? static_cast<int64_t>(*U) : std::get<int64_t>(FData);
    String Ident;
    if (FType->IntToIdent && FType->IntToIdent(V, Ident))
      return Ident;
    return U ? UIntToStr(*U) : IntToStr(V);
  }
  case TTypeKind::tkEnumeration:
    if (auto B = std::get_if<bool>(&FData))
      return *B ? "True" : "False";
    return FType->EnumName(std::get<int64_t>(FData));
  case TTypeKind::tkFloat:
    if (FType == DateTimeType())
      return DateTimeToStr(static_cast<double>(std::get<long double>(FData)));
    return FloatToStr(std::get<long double>(FData));
  case TTypeKind::tkSet: {
    String R = "[";
    const uint64_t Bits = std::get<uint64_t>(FData);
    for (int I = 0; I < 64; ++I)
      if (Bits & (uint64_t(1) << I)) {
        if (R.size() > 1)
          R += ',';
        R += FType->CompType ? FType->CompType->EnumName(I) : IntToStr(I);
      }
    return R + "]";
  }
  case TTypeKind::tkClass: {
    TObject* O = std::get<TObject*>(FData);
    return O ? "(" + O->ClassName() + ")" : "(nil)";
  }
  case TTypeKind::tkMethod:
    return std::get<TMethod>(FData).Assigned() ? "(method)" : "(nil)";
  }
  return String();
}

String TValue::ToString() const { return IsEmpty() ? "(empty)" : AsString(); }

TObject* TValue::AsObject() const {
  if (IsEmpty())
    return nullptr;
  if (auto O = std::get_if<TObject*>(&FData))
    return *O;
  ThrowConvert("an object");
}

TMethod TValue::AsMethod() const {
  if (IsEmpty())
    return TMethod{};
  if (auto M = std::get_if<TMethod>(&FData))
    return *M;
  ThrowConvert("a method");
}

uint64_t TValue::AsSetBits() const {
  if (IsEmpty())
    return 0;
  if (Kind() == TTypeKind::tkSet)
    return std::get<uint64_t>(FData);
  ThrowConvert("a set");
}

TValue TValue::Cast(const TTypeInfo* AType) const {
  if (AType == FType)
    return *this;
  const String& Target = AType->Name;
  switch (AType->Kind) {
  case TTypeKind::tkUnknown:
    break;
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64: {
    if (Kind() == TTypeKind::tkString && AType->IdentToInt) {
      const String& Text = std::get<String>(FData);
      int64_t V = 0;
      if (!AType->IdentToInt(Text, V))
        throw EConvertError("Cannot convert '" + Text + "' to " + Target);
      return TValue(V).Cast(AType); // range-checked as any integer
    }
    if (AType->Unsigned && AType->Size == 8)
      return TValue(AType, TData(AsUInt64()));
    const int64_t V = AsOrdinal();
    if (AType->Size < 8) {
      const int Bits = AType->Size * 8;
      const int64_t Min = AType->Unsigned ? 0 : -(int64_t(1) << (Bits - 1));
      const int64_t Max =
          AType->Unsigned ? (int64_t(1) << Bits) - 1 : (int64_t(1) << (Bits - 1)) - 1;
      if (V < Min || V > Max)
        ThrowConvert(Target.c_str());
    }
    return TValue(AType, TData(V));
  }
  case TTypeKind::tkEnumeration: {
    if (AType == BooleanType())
      return TValue(AsBoolean());
    int64_t V;
    if (Kind() == TTypeKind::tkString) {
      V = AType->EnumOrdinal(std::get<String>(FData));
      if (V < 0)
        ThrowConvert(Target.c_str());
    } else if (Kind() == TTypeKind::tkEnumeration && FType != BooleanType()) {
      ThrowConvert(Target.c_str()); // another enumeration
    } else {
      V = AsOrdinal();
    }
    if (V < 0 || static_cast<uint64_t>(V) >= AType->EnumNames.size())
      ThrowConvert(Target.c_str());
    return TValue(AType, TData(V));
  }
  case TTypeKind::tkFloat: {
    long double V = AsExtended();
    if (AType->FloatType == TFloatType::ftSingle)
      V = static_cast<float>(V);
    else if (AType->FloatType == TFloatType::ftDouble)
      V = static_cast<double>(V);
    return TValue(AType, TData(V));
  }
  case TTypeKind::tkString:
    return TValue(AType, TData(AsString()));
  case TTypeKind::tkSet:
    if (IsEmpty())
      return TValue(AType, TData(uint64_t(0)));
    if (Kind() == TTypeKind::tkSet && FType->CompType == AType->CompType)
      return TValue(AType, TData(std::get<uint64_t>(FData)));
    break;
  case TTypeKind::tkClass: {
    TObject* O = AsObject();
    if (O && !O->InheritsFrom(AType->ClassType))
      ThrowConvert(Target.c_str());
    return TValue(AType, TData(O));
  }
  case TTypeKind::tkMethod: {
    const TMethod M = AsMethod();
    if (FType && FType->Signature && AType->Signature && *FType->Signature != *AType->Signature)
      ThrowConvert(Target.c_str());
    return TValue(AType, TData(M));
  }
  }
  ThrowConvert(Target.c_str());
}

bool TValue::operator==(const TValue& AOther) const {
  return FType == AOther.FType && FData == AOther.FData;
}

} // namespace rtl
