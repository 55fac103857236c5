/*
 * Answers questions about a class's ancestors, members and interfaces, and creates and frees
 * instances. Members() is the hub: the first query builds the parent's tables, runs the class's
 * registration function, whose Add calls fill FBuilding, and merges both into FMembers. Later
 * member lookups read the finished tables without a lock. Ancestry tests follow the parent links
 * up to TObject, whose parent is nullptr.
 */
#include "Object.h"

#include <stdexcept>
#include <unordered_map>

#include "Rtti.h"
#include "SysUtils.h"

namespace rtl {

// The Owned lists keep this class's members alive; the other member lists and the indexes hold
// plain pointers, also to members that ancestors' tables own. Index keys are views of the members'
// own name strings, so a member must live, with its name unchanged, as long as the tables.
struct TClassInfo::TMembers {
  std::vector<std::unique_ptr<TRttiProperty>> OwnedProperties;
  std::vector<std::unique_ptr<TRttiMethod>> OwnedMethods;
  std::vector<TInterfaceEntry> Interfaces;
  // This class's interfaces, then its ancestors': what GetInterface walks.
  std::vector<TInterfaceEntry> AllInterfaces;

  std::vector<const TRttiProperty*> DeclaredProperties;
  std::vector<const TRttiMethod*> DeclaredMethods;
  std::vector<const TRttiProperty*> Properties;
  std::vector<const TRttiMethod*> Methods;
  std::vector<const TRttiProperty*> Published;
  // First match by exact name, in the order of Properties and Methods.
  std::unordered_map<std::string_view, const TRttiProperty*> PropertyIndex;
  std::unordered_map<std::string_view, const TRttiMethod*> MethodIndex;
  // First public or published property by exact name.
  std::unordered_map<std::string_view, const TRttiProperty*> PublicPropertyIndex;
};

TClassInfo::TClassInfo(const char* AName, TClass AParent, TConstructFn AConstruct,
                       TRegisterFn ARegister)
    : FName(AName), FParent(AParent), FConstruct(AConstruct), FRegister(ARegister) {}

TClassInfo::~TClassInfo() = default;

bool TClassInfo::InheritsFrom(TClass AClass) const {
  for (TClass C = this; C; C = C->FParent)
    if (C == AClass)
      return true;
  return false;
}

bool TClassInfo::InheritsFromName(std::string_view AName, bool AIgnoreCase) const {
  for (TClass C = this; C; C = C->FParent)
    if (AIgnoreCase ? SameText(C->FName, AName) : C->FName == AName)
      return true;
  return false;
}

TObject* TClassInfo::CreateInstance(TObject* AArg) const {
  // FConstruct is also null for a class that is not abstract but has no constructor accepting its
  // family's creation argument (see ConstructorOf).
  if (!FConstruct)
    throw EAbstractError("Cannot create an instance of the abstract class " + FName);
  return FConstruct(AArg);
}

const TTypeInfo* TClassInfo::TypeInfo() const {
  // Class information objects are function-local statics, so a static map keyed by them is
  // simpler than a second once-flag per class.
  static std::mutex Guard;
  static std::unordered_map<TClass, const TTypeInfo*> Types;
  std::lock_guard Lock(Guard);
  // The first request inserts a null entry, filled below under the same lock, so concurrent
  // callers get one descriptor per class and its address can be compared.
  const TTypeInfo*& T = Types[this];
  if (!T)
    T = MakeClassType(this);
  return T;
}

// Valid only while the registration function runs, since FBuilding is null at other times. Only
// this class's own names must differ; repeating an ancestor's name is allowed and hides that
// property in PropertyIndex.
void TClassInfo::AddProperty(std::unique_ptr<TRttiProperty> AProperty) {
  for (const auto& P : FBuilding->OwnedProperties)
    if (P->Name() == AProperty->Name())
      throw std::logic_error("duplicate property " + FName + "::" + AProperty->Name());
  FBuilding->OwnedProperties.push_back(std::move(AProperty));
}

void TClassInfo::AddMethod(std::unique_ptr<TRttiMethod> AMethod) {
  for (const auto& M : FBuilding->OwnedMethods)
    if (M->Name() == AMethod->Name())
      throw std::logic_error("duplicate method " + FName + "::" + AMethod->Name());
  FBuilding->OwnedMethods.push_back(std::move(AMethod));
}

void TClassInfo::AddInterface(const TGUID& AIID, TInterfaceGetter AGet,
                              TInterfaceUnknown AUnknown) {
  FBuilding->Interfaces.push_back({AIID, AGet, AUnknown});
}

const TClassInfo::TMembers& TClassInfo::Members() const {
  // Built once; every later call (an interface query per delivery) takes this path.
  if (const TMembers* Ready = FReady.load(std::memory_order_acquire))
    return *Ready;
  // Concurrent first callers wait here for one build. If registration throws, the flag stays unset
  // and the next call starts over with an empty FBuilding. The registration function must not look
  // up members of its own class, as that would enter this same call_once again.
  std::call_once(FOnce, [this] {
    const TMembers* Inherited = FParent ? &FParent->Members() : nullptr;
    auto* Self = const_cast<TClassInfo*>(this);
    Self->FBuilding = std::make_unique<TMembers>();
    if (FRegister)
      FRegister(*Self);
    std::unique_ptr<TMembers> M = std::move(Self->FBuilding);

    for (const auto& P : M->OwnedProperties)
      M->DeclaredProperties.push_back(P.get());
    for (const auto& X : M->OwnedMethods)
      M->DeclaredMethods.push_back(X.get());
    // Own members go first here, but last in Published. With a published Text declared here and
    // published Name and Text in the parent, Properties is own Text, Name, parent's Text, while
    // Published is Name, parent's Text, own Text.
    M->Properties = M->DeclaredProperties;
    M->Methods = M->DeclaredMethods;
    if (Inherited) {
      M->Properties.insert(M->Properties.end(), Inherited->Properties.begin(),
                           Inherited->Properties.end());
      M->Methods.insert(M->Methods.end(), Inherited->Methods.begin(), Inherited->Methods.end());
      M->Published = Inherited->Published;
    }
    for (const TRttiProperty* P : M->DeclaredProperties)
      if (P->Visibility() == TMemberVisibility::mvPublished)
        M->Published.push_back(P);
    for (const TRttiProperty* P : M->Properties) {
      // emplace keeps an existing key, so the nearest declaration wins. If this class declares a
      // private Text over a public one, PropertyIndex finds the private one and
      // PublicPropertyIndex the inherited one.
      M->PropertyIndex.emplace(P->Name(), P);
      if (P->IsPublicOrPublished())
        M->PublicPropertyIndex.emplace(P->Name(), P);
    }
    for (const TRttiMethod* X : M->Methods)
      M->MethodIndex.emplace(X->Name(), X);
    M->AllInterfaces = M->Interfaces;
    if (Inherited)
      M->AllInterfaces.insert(M->AllInterfaces.end(), Inherited->AllInterfaces.begin(),
                              Inherited->AllInterfaces.end());
    FMembers = std::move(M);
    // Stored last: the release pairs with the acquire load above, so a thread that sees the
    // pointer also sees the complete tables.
    FReady.store(FMembers.get(), std::memory_order_release);
  });
  return *FMembers;
}

const std::vector<const TRttiProperty*>& TClassInfo::DeclaredProperties() const {
  return Members().DeclaredProperties;
}
const std::vector<const TRttiMethod*>& TClassInfo::DeclaredMethods() const {
  return Members().DeclaredMethods;
}
const std::vector<const TRttiProperty*>& TClassInfo::GetProperties() const {
  return Members().Properties;
}
const std::vector<const TRttiMethod*>& TClassInfo::GetMethods() const { return Members().Methods; }
const std::vector<const TRttiProperty*>& TClassInfo::GetPublishedProperties() const {
  return Members().Published;
}

const TRttiProperty* TClassInfo::FindProperty(std::string_view AName) const {
  const auto& Index = Members().PropertyIndex;
  auto It = Index.find(AName);
  return It == Index.end() ? nullptr : It->second;
}

const TRttiProperty* TClassInfo::FindPublicProperty(std::string_view AName) const {
  const auto& Index = Members().PublicPropertyIndex;
  auto It = Index.find(AName);
  return It == Index.end() ? nullptr : It->second;
}

const TRttiMethod* TClassInfo::FindMethod(std::string_view AName) const {
  const auto& Index = Members().MethodIndex;
  auto It = Index.find(AName);
  return It == Index.end() ? nullptr : It->second;
}

// AInstance must be of this class, because the getters cast down without a check. The pointer from
// Get goes only to Unknown of the same entry, which casts it back to that very interface. AUnknown
// is left unchanged when nothing matches.
void* TClassInfo::GetInterface(TObject* AInstance, const TGUID& AIID, IInterface** AUnknown) const {
  for (const TInterfaceEntry& E : Members().AllInterfaces)
    if (E.IID == AIID) {
      void* P = E.Get(AInstance);
      if (AUnknown)
        *AUnknown = E.Unknown(P);
      return P;
    }
  return nullptr;
}

bool TClassInfo::ImplementsInterface(const TGUID& AIID) const {
  for (TClass C = this; C; C = C->FParent)
    for (const TInterfaceEntry& E : C->Members().Interfaces)
      if (E.IID == AIID)
        return true;
  return false;
}

TClass TObject::StaticClass() {
  static const TClassInfo Info("TObject", nullptr, &detail::ConstructForClass<TObject>, nullptr);
  return &Info;
}

void TObject::Free() {
  if (FFreeing)
    return; // a second Free from code run by BeforeDestruction
  FFreeing = true;
  BeforeDestruction();
  delete this;
}

} // namespace rtl
