/*
 * Builds type descriptions that are told apart by address. Each Make function takes a blank object
 * from one shared store, fills in what its kind needs and returns it as const. None looks for an
 * earlier object of the same name, so a second call yields a different type; callers must keep the
 * first result, as the function-local statics at the end do.
 */
#include "TypeInfo.h"

#include <deque>
#include <mutex>

#include "SysUtils.h"

namespace rtl {

namespace {
// Type information objects live for the whole process; their addresses identify types.
TTypeInfo* NewType() {
  static std::mutex Guard;
  // A deque, because emplace_back leaves existing elements in place; a vector could move them and
  // break pointers already handed out.
  static std::deque<TTypeInfo> Store;
  // Covers only the growth of the store; the builder fills the object afterwards, before any other
  // thread can have its address.
  std::lock_guard Lock(Guard);
  return &Store.emplace_back();
}
} // namespace

int TTypeInfo::EnumOrdinal(std::string_view AName) const {
  for (size_t I = 0; I < EnumNames.size(); ++I)
    if (EnumNames[I] == AName)
      return static_cast<int>(I);
  return -1;
}

String TTypeInfo::EnumName(int64_t AOrdinal) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. For Boolean, 1
  // gives "True" and 2 gives "2".
  if (AOrdinal >= 0 && static_cast<uint64_t>(AOrdinal) < EnumNames.size())
    return EnumNames[static_cast<size_t>(AOrdinal)];
  return IntToStr(AOrdinal);
}

const TTypeInfo* MakeSimpleType(TTypeKind AKind, const char* AName, TFloatType AFloat,
                                bool AUnsigned, uint8_t ASize) {
  TTypeInfo* T = NewType();
  T->Kind = AKind;
  T->Name = AName;
  T->FloatType = AFloat;
  T->Unsigned = AUnsigned;
  T->Size = ASize;
  return T;
}

const TTypeInfo* MakeIntegerType(const char* AName, bool AUnsigned, uint8_t ASize,
                                 TIdentToInt AIdentToInt, TIntToIdent AIntToIdent) {
  TTypeInfo* T = NewType();
  T->Kind = ASize == 8 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
  T->Name = AName;
  T->Unsigned = AUnsigned;
  T->Size = ASize;
  T->IdentToInt = AIdentToInt;
  T->IntToIdent = AIntToIdent;
  return T;
}

const TTypeInfo* MakeEnumType(const char* AName, std::vector<String> ANames) {
  TTypeInfo* T = NewType();
  T->Kind = TTypeKind::tkEnumeration;
  T->Name = AName;
  T->EnumNames = std::move(ANames);
  return T;
}

const TTypeInfo* MakeSetType(const char* AName, const TTypeInfo* AComp) {
  TTypeInfo* T = NewType();
  T->Kind = TTypeKind::tkSet;
  T->Name = AName;
  T->CompType = AComp;
  return T;
}

const TTypeInfo* MakeMethodType(const char* AName, const std::type_info& ASignature) {
  TTypeInfo* T = NewType();
  T->Kind = TTypeKind::tkMethod;
  T->Name = AName;
  // The address can be kept because a typeid result lives until the program ends.
  T->Signature = &ASignature;
  return T;
}

const TTypeInfo* MakeClassType(TClass AClass) {
  TTypeInfo* T = NewType();
  T->Kind = TTypeKind::tkClass;
  T->Name = AClass->ClassName();
  T->ClassType = AClass;
  return T;
}

const TTypeInfo* BooleanType() {
  static const TTypeInfo* I = MakeEnumType("Boolean", {"False", "True"});
  return I;
}
const TTypeInfo* RealType() {
  static const TTypeInfo* I = MakeSimpleType(TTypeKind::tkFloat, "Real", TFloatType::ftDouble);
  return I;
}
const TTypeInfo* CaptionType() {
  static const TTypeInfo* I = MakeSimpleType(TTypeKind::tkString, "TCaption");
  return I;
}
const TTypeInfo* DateTimeType() {
  static const TTypeInfo* I = MakeSimpleType(TTypeKind::tkFloat, "TDateTime", TFloatType::ftDouble);
  return I;
}
const TTypeInfo* MethodType() {
  // Signature stays null here, unlike in the types from MakeMethodType.
  static const TTypeInfo* I = MakeSimpleType(TTypeKind::tkMethod, "TMethod");
  return I;
}

} // namespace rtl
