// TValue: one value of any property type together with its type information, or empty.
//
// Conversions (the As... functions and AsType<T>) follow one table, shown in Value.cpp: every
// integer kind widens to larger integers and to floats, floats convert among themselves and to
// date-times, every value has a string form, and empty converts to the zero of any type. A
// conversion that loses the value (a float to an integer, a string to a number, an integer out
// of range) raises EConvertError; only an integer type with named constants reads a string, as
// one of its identifiers.
#pragma once

#include <variant>

#include "Closure.h"
#include "TypeInfo.h"
#include "Types.h"

namespace rtl {

class TValue {
public:
  TValue() = default; // empty

  TValue(bool AValue) : FType(BooleanType()), FData(AValue) {}
  TValue(int32_t AValue) : FType(TypeInfoOf<int32_t>()), FData(int64_t(AValue)) {}
  TValue(int64_t AValue) : FType(TypeInfoOf<int64_t>()), FData(AValue) {}
  TValue(float AValue) : FType(TypeInfoOf<float>()), FData(static_cast<long double>(AValue)) {}
  TValue(double AValue) : FType(TypeInfoOf<double>()), FData(static_cast<long double>(AValue)) {}
  TValue(long double AValue) : FType(TypeInfoOf<long double>()), FData(AValue) {}
  TValue(String AValue) : FType(TypeInfoOf<String>()), FData(std::move(AValue)) {}
  TValue(const char* AValue) : TValue(String(AValue)) {}
  TValue(TObject* AValue);
  TValue(const TMethod& AValue) : FType(MethodType()), FData(AValue) {}

  static TValue FromDateTime(TDateTime AValue);
  // An ordinal of an enumeration or integer type.
  static TValue FromOrdinal(const TTypeInfo* AType, int64_t AValue);
  // A float of a named float type (Real, TDateTime, ...).
  static TValue FromFloat(const TTypeInfo* AType, long double AValue);
  // A string of a named string type (TCaption).
  static TValue FromString(const TTypeInfo* AType, String AValue);
  static TValue FromSet(const TTypeInfo* AType, uint64_t ABits);
  static TValue FromMethod(const TTypeInfo* AType, const TMethod& AValue);
  static TValue FromObject(const TTypeInfo* AType, TObject* AValue);
  template <class T>
  static TValue From(const T& AValue);

  bool IsEmpty() const { return FType == nullptr; }
  // nullptr when empty.
  const TTypeInfo* TypeInfo() const { return FType; }
  TTypeKind Kind() const { return FType ? FType->Kind : TTypeKind::tkUnknown; }

  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  int64_t AsOrdinal() const; // integers, Boolean and enumerations
  long double AsExtended() const;
  double AsDouble() const { return static_cast<double>(AsExtended()); }
  float AsSingle() const { return static_cast<float>(AsExtended()); }
  TDateTime AsDateTime() const { return AsDouble(); }
  // The string form of any value: decimal integers, floats in the general format, True/False,
  // enumeration names, "[a,b]" for sets, "(TClassName)" for objects, "" when empty.
  String AsString() const;
  TObject* AsObject() const;
  TMethod AsMethod() const;
  uint64_t AsSetBits() const;

  // The value converted to the type AType, or EConvertError.
  TValue Cast(const TTypeInfo* AType) const;
  // The value as a C++ type, by the same rules.
  template <class T>
  T AsType() const;

  // Like AsString but "(empty)" for the empty value, for messages and debugging.
  String ToString() const;

  // Same type and same value (strings exactly, floats by ==).
  bool operator==(const TValue& AOther) const;

private:
  using TData =
      std::variant<std::monostate, bool, int64_t, uint64_t, long double, String, TObject*, TMethod>;
  TValue(const TTypeInfo* AType, TData AData) : FType(AType), FData(std::move(AData)) {}
  [[noreturn]] void ThrowConvert(const char* ATarget) const;

  const TTypeInfo* FType = nullptr;
  TData FData;
};

template <class T>
TValue TValue::From(const T& AValue) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, int32_t> ||
                std::is_same_v<U, int64_t> || std::is_same_v<U, float> ||
                std::is_same_v<U, double> || std::is_same_v<U, long double> ||
                std::is_same_v<U, String> || std::is_same_v<U, TMethod>)
    return TValue(AValue);
  else if constexpr (std::is_enum_v<U>)
    return FromOrdinal(TypeInfoOf<U>(), static_cast<int64_t>(AValue));
  else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) == 8)
    return TValue(TypeInfoOf<U>(), TData(uint64_t(AValue)));
  else if constexpr (std::is_integral_v<U>)
    return FromOrdinal(TypeInfoOf<U>(), static_cast<int64_t>(AValue));
  else if constexpr (std::is_pointer_v<U>)
    return FromObject(TypeInfoOf<U>(), AValue);
  else if constexpr (requires { typename U::TSignature; })
    return FromMethod(TypeInfoOf<U>(), AValue.Method());
  else if constexpr (requires { AValue.Bits(); })
    return FromSet(TypeInfoOf<U>(), AValue.Bits());
  else
    static_assert(sizeof(U) == 0, "no TValue form for this type");
}

template <class T>
T TValue::AsType() const {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return AsBoolean();
  else if constexpr (std::is_same_v<U, String>)
    return AsString();
  else if constexpr (std::is_same_v<U, TMethod>)
    return AsMethod();
  else if constexpr (std::is_floating_point_v<U>)
    return static_cast<U>(Cast(TypeInfoOf<U>()).AsExtended());
  else if constexpr (std::is_enum_v<U>)
    return static_cast<U>(Cast(TypeInfoOf<U>()).AsOrdinal());
  else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) == 8)
    return Cast(TypeInfoOf<U>()).AsUInt64();
  else if constexpr (std::is_integral_v<U>)
    return static_cast<U>(Cast(TypeInfoOf<U>()).AsOrdinal());
  else if constexpr (std::is_pointer_v<U>)
    return static_cast<U>(Cast(TypeInfoOf<U>()).AsObject());
  else if constexpr (requires { typename U::TSignature; })
    return U::FromMethod(Cast(TypeInfoOf<U>()).AsMethod());
  else if constexpr (requires { U::FromBits(uint64_t{}); })
    return U::FromBits(Cast(TypeInfoOf<U>()).AsSetBits());
  else
    static_assert(sizeof(U) == 0, "no TValue conversion to this type");
}

} // namespace rtl
