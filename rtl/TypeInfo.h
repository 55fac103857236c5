// Type information of property, parameter and result types: a kind and a type name, plus what
// the kind needs (float size, enumeration names, class, method signature).
//
// TypeInfoOf<T>() gives the information of a C++ type. Types that share a C++ type but have a
// name of their own in the framework (Real, TDateTime, TCaption) have their own objects
// (RealType() and friends) that a registration names explicitly.
#pragma once

#include <string_view>
#include <typeinfo>
#include <vector>

#include "Closure.h"
#include "Object.h"
#include "Types.h"

namespace rtl {

enum class TTypeKind : uint8_t {
  tkUnknown,
  tkInteger, // 32-bit and smaller integers
  tkInt64,
  tkFloat,
  tkEnumeration, // Boolean is an enumeration of False and True
  tkSet,
  tkString,
  tkClass,
  tkMethod,
};

enum class TFloatType : uint8_t { ftSingle, ftDouble, ftExtended };

// Named constants of an integer type: IdentToInt reads an identifier of the type into its value
// and IntToIdent gives the identifier of a value; each answers false where it has none. Value
// conversions read strings through IdentToInt and give a value's text through IntToIdent; form
// streams store a value as its identifier and accept identifiers for it, integers too.
using TIdentToInt = bool (*)(std::string_view AIdent, int64_t& AValue);
using TIntToIdent = bool (*)(int64_t AValue, String& AIdent);

struct TTypeInfo;

// Named types that share their C++ type with another.
const TTypeInfo* BooleanType();  // bool, an enumeration of False and True
const TTypeInfo* RealType();     // double under the name "Real"
const TTypeInfo* CaptionType();  // String under the name "TCaption"
const TTypeInfo* DateTimeType(); // double under the name "TDateTime"
const TTypeInfo* MethodType();   // an untyped TMethod

struct TTypeInfo {
  TTypeKind Kind = TTypeKind::tkUnknown;
  String Name;
  TFloatType FloatType = TFloatType::ftDouble; // tkFloat
  bool Unsigned = false;                       // tkInteger, tkInt64
  uint8_t Size = 0;                            // tkInteger, tkInt64: bytes
  std::vector<String> EnumNames;               // tkEnumeration: names by ordinal
  const TTypeInfo* CompType = nullptr;         // tkSet: the enumeration of the members
  TClass ClassType = nullptr;                  // tkClass
  const std::type_info* Signature = nullptr;   // tkMethod: the function type of the closure
  TIdentToInt IdentToInt = nullptr;            // tkInteger, tkInt64: named constants, or none
  TIntToIdent IntToIdent = nullptr;

  bool IsBoolean() const { return this == BooleanType(); }
  bool IsDateTime() const { return this == DateTimeType(); }
  // Ordinal of an enumeration name (exact match), or -1.
  int EnumOrdinal(std::string_view AName) const;
  // Name of an enumeration ordinal, or the ordinal in decimal when out of range.
  String EnumName(int64_t AOrdinal) const;
};

// Information of a C++ type; specialised through TTypeTraits for enumerations, sets and named
// closure types (RTL_DECLARE_ENUM_TYPE, RTL_DECLARE_METHOD_TYPE).
template <class T>
struct TTypeTraits;

template <class T>
const TTypeInfo* TypeInfoOf() {
  return TTypeTraits<std::remove_cv_t<T>>::Info();
}

// Builders used by the specialisations.
const TTypeInfo* MakeSimpleType(TTypeKind AKind, const char* AName, TFloatType AFloat = {},
                                bool AUnsigned = false, uint8_t ASize = 0);
// An integer type of ASize bytes (8 gives tkInt64) with the given named constants.
const TTypeInfo* MakeIntegerType(const char* AName, bool AUnsigned, uint8_t ASize,
                                 TIdentToInt AIdentToInt, TIntToIdent AIntToIdent);
const TTypeInfo* MakeEnumType(const char* AName, std::vector<String> ANames);
const TTypeInfo* MakeSetType(const char* AName, const TTypeInfo* AComp);
const TTypeInfo* MakeMethodType(const char* AName, const std::type_info& ASignature);
const TTypeInfo* MakeClassType(TClass AClass);

#define RTL_SIMPLE_TYPE(CppType, Kind, NameText, ...)                                              \
  template <>                                                                                      \
  struct TTypeTraits<CppType> {                                                                    \
    static const TTypeInfo* Info() {                                                               \
      static const TTypeInfo* I = MakeSimpleType(TTypeKind::Kind, NameText, __VA_ARGS__);          \
      return I;                                                                                    \
    }                                                                                              \
  }
RTL_SIMPLE_TYPE(int8_t, tkInteger, "ShortInt", TFloatType{}, false, 1);
RTL_SIMPLE_TYPE(uint8_t, tkInteger, "Byte", TFloatType{}, true, 1);
RTL_SIMPLE_TYPE(int16_t, tkInteger, "SmallInt", TFloatType{}, false, 2);
RTL_SIMPLE_TYPE(uint16_t, tkInteger, "Word", TFloatType{}, true, 2);
RTL_SIMPLE_TYPE(int32_t, tkInteger, "Integer", TFloatType{}, false, 4);
RTL_SIMPLE_TYPE(uint32_t, tkInteger, "Cardinal", TFloatType{}, true, 4);
RTL_SIMPLE_TYPE(int64_t, tkInt64, "Int64", TFloatType{}, false, 8);
RTL_SIMPLE_TYPE(uint64_t, tkInt64, "UInt64", TFloatType{}, true, 8);
RTL_SIMPLE_TYPE(float, tkFloat, "Single", TFloatType::ftSingle);
RTL_SIMPLE_TYPE(double, tkFloat, "Double", TFloatType::ftDouble);
RTL_SIMPLE_TYPE(long double, tkFloat, "Extended", TFloatType::ftExtended);
RTL_SIMPLE_TYPE(String, tkString, "string", TFloatType{});
#undef RTL_SIMPLE_TYPE

template <>
struct TTypeTraits<TMethod> {
  static const TTypeInfo* Info() { return MethodType(); }
};

template <>
struct TTypeTraits<bool> {
  static const TTypeInfo* Info() { return BooleanType(); }
};

// Object references: the class information of the class pointed to.
template <class C>
struct TTypeTraits<C*> {
  static_assert(std::is_base_of_v<TObject, C>, "object properties hold framework objects");
  static const TTypeInfo* Info() { return C::StaticClass()->TypeInfo(); }
};

template <>
struct TTypeTraits<TNotifyEvent> {
  static const TTypeInfo* Info() {
    static const TTypeInfo* I = MakeMethodType("TNotifyEvent", typeid(TNotifyEvent::TSignature));
    return I;
  }
};

} // namespace rtl

// At global scope, after the enumeration: RTL_DECLARE_ENUM_TYPE(ns::TBrushKind, "TBrushKind",
// "bkNone", "bkSolid", ...). Names are listed by ordinal, starting at 0.
#define RTL_DECLARE_ENUM_TYPE(CppType, NameText, ...)                                              \
  template <>                                                                                      \
  struct rtl::TTypeTraits<CppType> {                                                               \
    static const ::rtl::TTypeInfo* Info() {                                                        \
      static const ::rtl::TTypeInfo* I = ::rtl::MakeEnumType(NameText, {__VA_ARGS__});             \
      return I;                                                                                    \
    }                                                                                              \
  }

// At global scope: RTL_DECLARE_SET_TYPE(ns::TFontStyles, "TFontStyles") for an rtl::TSet<E>
// whose enumeration was declared with RTL_DECLARE_ENUM_TYPE.
#define RTL_DECLARE_SET_TYPE(CppType, NameText)                                                    \
  template <>                                                                                      \
  struct rtl::TTypeTraits<CppType> {                                                               \
    static const ::rtl::TTypeInfo* Info() {                                                        \
      static const ::rtl::TTypeInfo* I = ::rtl::MakeSetType(                                       \
          NameText, ::rtl::TypeInfoOf<typename ::rtl::detail::TSetMember<CppType>::type>());       \
      return I;                                                                                    \
    }                                                                                              \
  }

// At global scope: RTL_DECLARE_METHOD_TYPE(ns::TMyEvent, "TMyEvent") for an rtl::TClosure type.
#define RTL_DECLARE_METHOD_TYPE(CppType, NameText)                                                 \
  template <>                                                                                      \
  struct rtl::TTypeTraits<CppType> {                                                               \
    static const ::rtl::TTypeInfo* Info() {                                                        \
      static const ::rtl::TTypeInfo* I =                                                           \
          ::rtl::MakeMethodType(NameText, typeid(typename CppType::TSignature));                   \
      return I;                                                                                    \
    }                                                                                              \
  }

namespace rtl::detail {
template <class S>
struct TSetMember;
template <class E>
struct TSetMember<TSet<E>> {
  using type = E;
};
} // namespace rtl::detail
