// TObject: the root of the framework's classes, with class information and the construction and
// destruction hooks that C++ constructors and destructors cannot run themselves.
//
// A class takes part by writing RTL_CLASS(Self, Parent) in its body and RTL_IMPLEMENT_CLASS(Self)
// (or RTL_IMPLEMENT_CLASS_NAMED) in one source file. Objects are made with rtl::Create<T>(...),
// which runs AfterConstruction once the most derived constructor has finished, and are destroyed
// with Free(), which runs BeforeDestruction while every virtual function still dispatches to the
// most derived class.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Exception.h"
#include "Guid.h"
#include "Types.h"

namespace rtl {

class TObject;
class TClassInfo;
class TRttiProperty;
class TRttiMethod;
struct TTypeInfo;
template <class C>
class TClassBuilder;

// A class reference: the class information of a class.
using TClass = const TClassInfo*;

// Visibility of a member in run-time type information.
enum class TMemberVisibility : uint8_t { mvPrivate, mvProtected, mvPublic, mvPublished };

struct IInterface;

// Converts an object of the class to one of its interfaces, and such an interface pointer to its
// IInterface view (to count references on it).
using TInterfaceGetter = void* (*)(TObject* AInstance);
using TInterfaceUnknown = IInterface* (*)(void* AInterface);
struct TInterfaceEntry {
  TGUID IID;
  TInterfaceGetter Get;
  TInterfaceUnknown Unknown;
};

// The class information of one class: name, parent, how to make an instance, and the members and
// interfaces that its registration function declared. Instances are static and never change once
// their registration has run, so lookups may be cached.
class TClassInfo {
public:
  // Makes an instance; AArg is the creation argument of the class family (the owner of a
  // component, the collection of a collection item, unused for plain objects).
  using TConstructFn = TObject* (*)(TObject* AArg);
  using TRegisterFn = void (*)(TClassInfo& AInfo);

  TClassInfo(const char* AName, TClass AParent, TConstructFn AConstruct, TRegisterFn ARegister);
  ~TClassInfo();
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const String& ClassName() const { return FName; }
  TClass ClassParent() const { return FParent; }
  bool InheritsFrom(TClass AClass) const;
  // True when this class or an ancestor has the given name; ASCII case is ignored when asked.
  bool InheritsFromName(std::string_view AName, bool AIgnoreCase = false) const;
  bool IsAbstract() const { return FConstruct == nullptr; }

  // Creates an instance through the class's constructor for its family and runs
  // AfterConstruction. Raises EAbstractError for a class that cannot be instantiated.
  TObject* CreateInstance(TObject* AArg = nullptr) const;

  // The tkClass type information that names this class.
  const TTypeInfo* TypeInfo() const;

  // Members declared by this class alone, in registration order.
  const std::vector<const TRttiProperty*>& DeclaredProperties() const;
  const std::vector<const TRttiMethod*>& DeclaredMethods() const;
  // All members, own declarations before inherited ones.
  const std::vector<const TRttiProperty*>& GetProperties() const;
  const std::vector<const TRttiMethod*>& GetMethods() const;
  // Published properties, ancestors' before own, in registration order.
  const std::vector<const TRttiProperty*>& GetPublishedProperties() const;
  // First member with exactly this name in GetProperties / GetMethods order, or nullptr.
  const TRttiProperty* FindProperty(std::string_view AName) const;
  const TRttiMethod* FindMethod(std::string_view AName) const;
  // First public or published property with exactly this name, in GetProperties order, or
  // nullptr: what code outside the class may reach by name. Private and protected properties of
  // the same name are passed over, also when they come first.
  const TRttiProperty* FindPublicProperty(std::string_view AName) const;

  // Interface of an instance of this class by identifier, searching this class then ancestors;
  // no reference is added. AUnknown, when given, receives its IInterface view.
  void* GetInterface(TObject* AInstance, const TGUID& AIID, IInterface** AUnknown = nullptr) const;
  bool ImplementsInterface(const TGUID& AIID) const;

  // Used by registration functions (see TClassBuilder).
  void AddProperty(std::unique_ptr<TRttiProperty> AProperty);
  void AddMethod(std::unique_ptr<TRttiMethod> AMethod);
  void AddInterface(const TGUID& AIID, TInterfaceGetter AGet, TInterfaceUnknown AUnknown);

private:
  struct TMembers;
  const TMembers& Members() const;

  String FName;
  TClass FParent;
  TConstructFn FConstruct;
  TRegisterFn FRegister;
  mutable std::once_flag FOnce;
  mutable std::unique_ptr<TMembers> FMembers;
  mutable std::atomic<const TMembers*> FReady{nullptr}; // FMembers, once built
  std::unique_ptr<TMembers> FBuilding; // members added by the registration function
};

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // Plain objects are made without arguments; families that need one (components, collection
  // items) redeclare this as the argument type their constructors take.
  using TCreateArg = void;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  const String& ClassName() const { return ClassType()->ClassName(); }
  TClass ClassParent() const { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }
  template <class T>
  bool Is() const {
    return InheritsFrom(T::StaticClass());
  }

  // Runs once the most derived constructor has finished (rtl::Create, TClassInfo::CreateInstance).
  virtual void AfterConstruction() {}
  // Runs before the destructors, while virtual calls still reach the most derived class.
  virtual void BeforeDestruction() {}

  // BeforeDestruction, then delete. The object must have been made with new.
  void Free();
  // True once Free has begun: code running from BeforeDestruction can tell.
  bool Freeing() const { return FFreeing; }

  // Interface of this object by identifier, from the class information, without adding a
  // reference; nullptr when the class does not implement it.
  void* GetInterface(const TGUID& AIID) { return ClassType()->GetInterface(this, AIID); }

private:
  bool FFreeing = false;
};

// Frees an object that may be nullptr.
inline void FreeObject(TObject* AObject) {
  if (AObject)
    AObject->Free();
}

template <class T>
void FreeAndNil(T*& AObject) {
  T* Obj = AObject;
  AObject = nullptr;
  FreeObject(Obj);
}

// Deleter for owning pointers: owners free their objects the framework's way.
struct TFreeDeleter {
  void operator()(TObject* AObject) const { FreeObject(AObject); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeDeleter>;

// new T(args...), then AfterConstruction. An exception from AfterConstruction deletes the object
// (without BeforeDestruction, since construction never completed) and passes on.
template <class T, class... A>
T* Create(A&&... AArgs) {
  static_assert(std::is_base_of_v<TObject, T>, "rtl::Create makes framework objects");
  T* Obj = new T(std::forward<A>(AArgs)...);
  try {
    Obj->AfterConstruction();
  } catch (...) {
    delete Obj;
    throw;
  }
  return Obj;
}

template <class T, class... A>
TOwned<T> MakeOwned(A&&... AArgs) {
  return TOwned<T>(Create<T>(std::forward<A>(AArgs)...));
}

// Checked down-cast through class information; nullptr when AObject is not a T.
template <class T>
T* ObjectCast(TObject* AObject) {
  return AObject && AObject->InheritsFrom(T::StaticClass()) ? static_cast<T*>(AObject) : nullptr;
}

namespace detail {
// The creation argument type of a class family: TObject* for plain objects; components declare
// TComponent*, collection items TCollection*.
template <class T>
TObject* ConstructForClass(TObject* AArg) {
  using TArg = typename T::TCreateArg;
  if constexpr (std::is_same_v<TArg, void>) {
    (void)AArg;
    return Create<T>();
  } else {
    TArg Typed = nullptr;
    if (AArg) {
      Typed = dynamic_cast<TArg>(AArg);
      if (!Typed)
        throw EConvertError("Invalid creation argument of class " + AArg->ClassName() + " for " +
                            T::StaticClass()->ClassName());
    }
    return Create<T>(Typed);
  }
}

template <class T>
constexpr TClassInfo::TConstructFn ConstructorOf() {
  if constexpr (std::is_abstract_v<T>)
    return nullptr;
  else if constexpr (std::is_same_v<typename T::TCreateArg, void>) {
    if constexpr (std::is_default_constructible_v<T>)
      return &ConstructForClass<T>;
    else
      return nullptr;
  } else if constexpr (std::is_constructible_v<T, typename T::TCreateArg>)
    return &ConstructForClass<T>;
  else
    return nullptr;
}

} // namespace detail

} // namespace rtl

// In a class body: declares the class information and the class reference of Self.
// The class information itself is defined with RTL_IMPLEMENT_CLASS (Rtti.h) in one source file.
#define RTL_CLASS(Self, Parent)                                                                    \
public:                                                                                            \
  using inherited = Parent;                                                                        \
  static ::rtl::TClass StaticClass();                                                              \
  ::rtl::TClass ClassType() const override { return Self::StaticClass(); }                         \
                                                                                                   \
private:
