/*
 * Checks the instance, access and arguments before handing over to the typed DoGet, DoSet and
 * DoInvoke, which cast without checking the instance. Separately, it keeps a mutex-guarded
 * registry that maps exact class names to class information.
 */
#include "Rtti.h"

#include <mutex>
#include <unordered_map>

namespace rtl {

void TRttiMember::CheckInstance(TObject* AInstance) const {
  if (!AInstance)
    throw EPropertyError("No instance for member " + FParent->ClassName() + "." + FName);
  if (!AInstance->InheritsFrom(FParent))
    throw EPropertyError("Member " + FParent->ClassName() + "." + FName +
                         " used on an instance of " + AInstance->ClassName());
}

TValue TRttiProperty::GetValue(TObject* AInstance) const {
  CheckInstance(AInstance);
  if (!IsReadable())
    throw EPropertyError("Property " + Name() + " is write-only");
  return DoGet(AInstance);
}

void TRttiProperty::SetValue(TObject* AInstance, const TValue& AValue) const {
  CheckInstance(AInstance);
  if (!IsWritable())
    throw EPropertyError("Property " + Name() + " is read-only");
  // The cast comes first so that DoSet receives a value of the declared type; if it fails, the
  // setter is not called.
  DoSet(AInstance, AValue.Cast(FType));
}

TRttiProperty& TRttiProperty::Type(const TTypeInfo* AType) {
  FType = AType;
  return *this;
}

TRttiProperty& TRttiProperty::DefaultValue(TValue AValue) {
  // The default is converted to the type set at this moment, so a registration that names a type
  // must call Type before DefaultValue.
  FDefault = AValue.Cast(FType);
  FHasDefault = true;
  return *this;
}

TValue TRttiMethod::Invoke(TObject* AInstance, std::span<const TValue> AArgs) const {
  CheckInstance(AInstance);
  // DoInvoke indexes the arguments by parameter position without a bounds check, so the count must
  // match exactly.
  if (AArgs.size() != FParameters.size())
    throw EInvocationError("Method " + Parent()->ClassName() + "." + Name() + " takes " +
                           std::to_string(FParameters.size()) + " argument(s), not " +
                           std::to_string(AArgs.size()));
  try {
    return DoInvoke(AInstance, AArgs);
  } catch (const EConvertError& E) {
    // Only argument conversion raises EConvertError before the call; say which method.
    throw EInvocationError("Invalid argument for " + Parent()->ClassName() + "." + Name() + ": " +
                           E.Message());
  }
}

namespace {
struct TClassRegistry {
  std::mutex Guard;
  std::unordered_map<String, TClass> ByName;
};
TClassRegistry& Registry() {
  static TClassRegistry R;
  return R;
}
} // namespace

void RegisterClass(TClass AClass) {
  TClassRegistry& R = Registry();
  std::lock_guard Lock(R.Guard);
  auto [It, Added] = R.ByName.emplace(AClass->ClassName(), AClass);
  // Registering the same class again is harmless; only a different class under a taken name
  // raises, and the first entry stays.
  if (!Added && It->second != AClass)
    throw EFilerError("A class named " + AClass->ClassName() + " already exists");
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass C : AClasses)
    RegisterClass(C);
}

void UnRegisterClass(TClass AClass) {
  TClassRegistry& R = Registry();
  std::lock_guard Lock(R.Guard);
  auto It = R.ByName.find(AClass->ClassName());
  // The entry is erased only if it is this very class, so a class that merely shares the name
  // cannot remove another's registration.
  if (It != R.ByName.end() && It->second == AClass)
    R.ByName.erase(It);
}

TClass GetClass(std::string_view AName) {
  TClassRegistry& R = Registry();
  std::lock_guard Lock(R.Guard);
  auto It = R.ByName.find(String(AName));
  return It == R.ByName.end() ? nullptr : It->second;
}

TClass FindClass(std::string_view AName) {
  if (TClass C = GetClass(AName))
    return C;
  throw EClassNotFound("Class " + String(AName) + " not found");
}

} // namespace rtl
