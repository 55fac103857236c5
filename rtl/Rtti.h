// Run-time type information: the properties and methods of a class, read, written and invoked
// through TValue, and the registry of classes by name.
//
// A class lists its members in one static function, a few lines per class:
//
//   void TNumberBox::RegisterMembers(rtl::TClassBuilder<TNumberBox>& C) {
//     C.Published("Value", &TNumberBox::GetValue, &TNumberBox::SetValue);
//     C.Published("Font", &TNumberBox::GetFont);
//     C.Published("Text", &TLabel::GetText, &TLabel::SetText).Type(rtl::CaptionType());
//     C.Method<&TFloatAnimation::Start>("Start");
//     C.Interface<IMyInterface>();
//   }
//   RTL_IMPLEMENT_CLASS(TNumberBox)
//
// RegisterMembers must be public (it is found by a compile-time test). A getter or setter of the
// wrong type does not compile.
#pragma once

#include <span>
#include <tuple>
#include <type_traits>

#include "Closure.h"
#include "Interface.h"
#include "Object.h"
#include "TypeInfo.h"
#include "Value.h"

namespace rtl {

class TRttiMember {
public:
  TRttiMember(String AName, TMemberVisibility AVisibility, TClass AParent)
      : FName(std::move(AName)), FVisibility(AVisibility), FParent(AParent) {}
  virtual ~TRttiMember() = default;
  const String& Name() const { return FName; }
  TMemberVisibility Visibility() const { return FVisibility; }
  bool IsPublicOrPublished() const {
    return FVisibility == TMemberVisibility::mvPublic ||
           FVisibility == TMemberVisibility::mvPublished;
  }
  // The declaring class.
  TClass Parent() const { return FParent; }

protected:
  // Raises EPropertyError when AInstance is not of the declaring class.
  void CheckInstance(TObject* AInstance) const;

private:
  String FName;
  TMemberVisibility FVisibility;
  TClass FParent;
};

class TRttiProperty : public TRttiMember {
public:
  TRttiProperty(String AName, TMemberVisibility AVisibility, TClass AParent, const TTypeInfo* AType)
      : TRttiMember(std::move(AName), AVisibility, AParent), FType(AType) {}

  const TTypeInfo* PropertyType() const { return FType; }
  virtual bool IsReadable() const = 0;
  virtual bool IsWritable() const = 0;
  // Raises EPropertyError for a property without a getter; errors of the getter pass through.
  TValue GetValue(TObject* AInstance) const;
  // Converts AValue to the property's type (EConvertError when it cannot) and calls the setter;
  // EPropertyError for a read-only property; errors of the setter pass through.
  void SetValue(TObject* AInstance, const TValue& AValue) const;

  // The value a stored form leaves out (form writers skip properties equal to it).
  bool HasDefault() const { return FHasDefault; }
  const TValue& Default() const { return FDefault; }

  // False for a published property that form writers leave out altogether (a component's Name,
  // which the object record already carries; values a sub-object stores through its own defined
  // properties).
  bool IsStored() const { return FStored; }

  // Registration only: names the property's type where the C++ type is shared (Real, TCaption).
  TRttiProperty& Type(const TTypeInfo* AType);
  TRttiProperty& DefaultValue(TValue AValue);
  TRttiProperty& Stored(bool AStored) {
    FStored = AStored;
    return *this;
  }

protected:
  virtual TValue DoGet(TObject* AInstance) const = 0;
  virtual void DoSet(TObject* AInstance, const TValue& AValue) const = 0;

private:
  const TTypeInfo* FType;
  bool FHasDefault = false;
  bool FStored = true;
  TValue FDefault;
};

struct TRttiParameter {
  String Name;
  const TTypeInfo* ParamType;
};

class TRttiMethod : public TRttiMember {
public:
  TRttiMethod(String AName, TMemberVisibility AVisibility, TClass AParent,
              const TTypeInfo* AReturnType, std::vector<TRttiParameter> AParameters,
              const std::type_info& ASignature, void* ACode)
      : TRttiMember(std::move(AName), AVisibility, AParent), FReturnType(AReturnType),
        FParameters(std::move(AParameters)), FSignature(&ASignature), FCode(ACode) {}

  // nullptr for a procedure.
  const TTypeInfo* ReturnType() const { return FReturnType; }
  const std::vector<TRttiParameter>& GetParameters() const { return FParameters; }
  // The function type of the method, as closures of event types carry it.
  const std::type_info& Signature() const { return *FSignature; }
  // The thunk that calls this method as a closure of its signature: the Code of a TMethod whose
  // Data is an instance.
  void* CodeAddress() const { return FCode; }

  // Calls the method; raises EInvocationError when the number of arguments differs or an
  // argument does not convert to its parameter's type. The result is empty for a procedure.
  TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) const;

protected:
  virtual TValue DoInvoke(TObject* AInstance, std::span<const TValue> AArgs) const = 0;

private:
  const TTypeInfo* FReturnType;
  std::vector<TRttiParameter> FParameters;
  const std::type_info* FSignature;
  void* FCode;
};

namespace detail {

template <class C, class T, class TGetter, class TSetter>
class TRttiPropertyImpl final : public TRttiProperty {
public:
  TRttiPropertyImpl(String AName, TMemberVisibility AVisibility, TGetter AGet, TSetter ASet)
      : TRttiProperty(std::move(AName), AVisibility, C::StaticClass(), TypeInfoOf<T>()), FGet(AGet),
        FSet(ASet) {}
  bool IsReadable() const override { return FGet != nullptr; }
  bool IsWritable() const override { return FSet != nullptr; }

protected:
  TValue DoGet(TObject* AInstance) const override {
    C* Obj = static_cast<C*>(AInstance);
    if constexpr (std::is_member_object_pointer_v<TGetter>)
      return Wrap(Obj->*FGet);
    else
      return Wrap((Obj->*FGet)());
  }
  void DoSet(TObject* AInstance, const TValue& AValue) const override {
    C* Obj = static_cast<C*>(AInstance);
    T V = AValue.AsType<T>();
    if constexpr (std::is_member_object_pointer_v<TSetter>)
      Obj->*FSet = std::move(V);
    else
      (Obj->*FSet)(std::move(V));
  }

private:
  // Keeps a named type (Real, TCaption) on the values read.
  TValue Wrap(const T& AValue) const {
    TValue V = TValue::From<T>(AValue);
    return V.TypeInfo() == PropertyType() ? V : V.Cast(PropertyType());
  }
  TGetter FGet;
  TSetter FSet;
};

template <class T>
TValue ResultValue(T&& AValue) {
  return TValue::From<std::decay_t<T>>(AValue);
}

template <auto MF, class C, class Sig>
class TRttiMethodImplFor;

template <auto MF, class C, class R, class... A>
class TRttiMethodImplFor<MF, C, R(A...)> final : public TRttiMethod {
public:
  TRttiMethodImplFor(String AName, TMemberVisibility AVisibility, std::vector<String> AParamNames)
      : TRttiMethod(std::move(AName), AVisibility, C::StaticClass(), ReturnTypeInfo(),
                    MakeParameters(AParamNames), typeid(R(A...)),
                    reinterpret_cast<void*>(&TClosure<R(A...)>::template Thunk<MF>)) {}

protected:
  TValue DoInvoke(TObject* AInstance, std::span<const TValue> AArgs) const override {
    return Call(static_cast<C*>(AInstance), AArgs, std::index_sequence_for<A...>{});
  }

private:
  static const TTypeInfo* ReturnTypeInfo() {
    if constexpr (std::is_void_v<R>)
      return nullptr;
    else
      return TypeInfoOf<std::decay_t<R>>();
  }
  static std::vector<TRttiParameter> MakeParameters(const std::vector<String>& ANames) {
    std::vector<TRttiParameter> P;
    const TTypeInfo* Types[] = {TypeInfoOf<std::decay_t<A>>()..., nullptr};
    for (size_t I = 0; I < sizeof...(A); ++I) {
      // Appended rather than prefixed: g++ 12 warns wrongly of overlap on a prefix at -O3.
      String Name = "A";
      Name += std::to_string(I + 1);
      P.push_back({I < ANames.size() ? ANames[I] : Name, Types[I]});
    }
    return P;
  }
  template <size_t... I>
  static TValue Call(C* AObj, [[maybe_unused]] std::span<const TValue> AArgs,
                     std::index_sequence<I...>) {
    std::tuple<std::decay_t<A>...> Args{AArgs[I].template AsType<std::decay_t<A>>()...};
    if constexpr (std::is_void_v<R>) {
      (AObj->*MF)(std::get<I>(Args)...);
      return TValue();
    } else {
      return ResultValue((AObj->*MF)(std::get<I>(Args)...));
    }
  }
};

template <auto MF>
using TRttiMethodImpl = TRttiMethodImplFor<MF, typename TMemberTraits<MF>::TClass,
                                           typename TMemberTraits<MF>::TSignature>;

template <class T>
struct TGetterResult;
template <class C, class R>
struct TGetterResult<R (C::*)() const noexcept> {
  using type = std::decay_t<R>;
};
template <class C, class R>
struct TGetterResult<R (C::*)() const> {
  using type = std::decay_t<R>;
};
template <class C, class R>
struct TGetterResult<R C::*> {
  using type = R;
};

} // namespace detail

// Registers the members of class C; given to C::RegisterMembers.
template <class C>
class TClassBuilder {
public:
  explicit TClassBuilder(TClassInfo& AInfo) : FInfo(AInfo) {}

  // A property read by a const getter (or a field) and written by a setter (or a field), or
  // read-only when ASet is nullptr.
  template <class TGetter, class TSetter = std::nullptr_t>
  TRttiProperty& Property(TMemberVisibility AVisibility, String AName, TGetter AGet,
                          TSetter ASet = nullptr) {
    using T = typename detail::TGetterResult<TGetter>::type;
    using TSetterPtr = std::conditional_t<std::is_null_pointer_v<TSetter>, void (C::*)(T), TSetter>;
    static_assert(std::is_invocable_v<TSetterPtr, C&, T> ||
                      std::is_member_object_pointer_v<TSetterPtr>,
                  "the setter does not take the getter's type");
    auto P = std::make_unique<detail::TRttiPropertyImpl<C, T, TGetter, TSetterPtr>>(
        std::move(AName), AVisibility, AGet, TSetterPtr(ASet));
    TRttiProperty& Ref = *P;
    FInfo.AddProperty(std::move(P));
    return Ref;
  }
  template <class TGetter, class TSetter = std::nullptr_t>
  TRttiProperty& Published(String AName, TGetter AGet, TSetter ASet = nullptr) {
    return Property(TMemberVisibility::mvPublished, std::move(AName), AGet, ASet);
  }
  template <class TGetter, class TSetter = std::nullptr_t>
  TRttiProperty& Public(String AName, TGetter AGet, TSetter ASet = nullptr) {
    return Property(TMemberVisibility::mvPublic, std::move(AName), AGet, ASet);
  }

  // A method; its thunk also serves as the code of event handlers bound to it.
  template <auto MF>
  TRttiMethod& Method(String AName, std::vector<String> AParamNames = {},
                      TMemberVisibility AVisibility = TMemberVisibility::mvPublished) {
    static_assert(std::is_base_of_v<typename detail::TMemberTraits<MF>::TClass, C>,
                  "the method is not a member of this class or its ancestors");
    auto M = std::make_unique<detail::TRttiMethodImpl<MF>>(std::move(AName), AVisibility,
                                                           std::move(AParamNames));
    TRttiMethod& Ref = *M;
    FInfo.AddMethod(std::move(M));
    return Ref;
  }

  // Declares that C implements interface I (which has a static IID).
  template <class I>
  void Interface() {
    static_assert(std::is_base_of_v<I, C>, "the class does not derive from the interface");
    FInfo.AddInterface(
        I::IID, [](TObject* AObj) -> void* { return static_cast<I*>(static_cast<C*>(AObj)); },
        [](void* AIntf) -> IInterface* { return static_cast<I*>(AIntf); });
  }

private:
  TClassInfo& FInfo;
};

namespace detail {
template <class T>
concept HasOwnRegisterMembers = requires(TClassBuilder<T>& B) {
  T::RegisterMembers(B);
};

template <class T>
void RegisterVia(TClassInfo& AInfo) {
  TClassBuilder<T> B(AInfo);
  T::RegisterMembers(B);
}

template <class T>
constexpr TClassInfo::TRegisterFn RegisterFnOf() {
  if constexpr (HasOwnRegisterMembers<T>)
    return &RegisterVia<T>;
  else
    return nullptr;
}

// The class a member function pointer type belongs to (void for anything else).
template <class M>
struct TMemberClass {
  using Type = void;
};
template <class R, class C, class... A>
struct TMemberClass<R (C::*)(A...)> {
  using Type = C;
};
} // namespace detail

class TComponent;

// Components of AClass and of the classes derived from it hear the insert and remove
// notifications their owner passes on to its components (see TComponent). Every class that
// declares a Notification of its own is registered when its class information is first made
// (RTL_IMPLEMENT_CLASS); registering a class again does nothing. Thread-safe.
void RegisterNotificationClass(TClass AClass);

// The class registry: classes that streams and bindings create by name.
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
void UnRegisterClass(TClass AClass);
// nullptr when no class of that name is registered (exact name).
TClass GetClass(std::string_view AName);
// Raises EClassNotFound when no class of that name is registered.
TClass FindClass(std::string_view AName);

} // namespace rtl

// In one source file: defines the class information of Self under the given class name. Members
// come from `static void RegisterMembers(rtl::TClassBuilder<Self>&)` when Self declares one.
// A class that declares a Notification of its own is registered for the notifications owners
// pass on (RegisterNotificationClass), so an override is never left unheard. A class family that
// must know in the same way what each of its classes overrides declares
// `template <class S> static void ClassInfoMade(rtl::TClass)`: it is called once for each class
// of the family (S the class itself) when its class information is made.
#define RTL_IMPLEMENT_CLASS_NAMED(Self, NameText)                                                  \
  ::rtl::TClass Self::StaticClass() {                                                              \
    static const ::rtl::TClassInfo Info(NameText, Self::inherited::StaticClass(),                  \
                                        ::rtl::detail::ConstructorOf<Self>(),                      \
                                        ::rtl::detail::RegisterFnOf<Self>());                      \
    []<class S>() {                                                                                \
      if constexpr (requires { &S::Notification; } && !std::is_same_v<S, ::rtl::TComponent>)       \
        if constexpr (std::is_same_v<                                                              \
                          typename ::rtl::detail::TMemberClass<decltype(&S::Notification)>::Type,  \
                          S>) {                                                                    \
          [[maybe_unused]] static const bool Registered =                                          \
              (::rtl::RegisterNotificationClass(&Info), true);                                     \
        }                                                                                          \
      if constexpr (requires { S::template ClassInfoMade<S>(&Info); }) {                           \
        [[maybe_unused]] static const bool Told = (S::template ClassInfoMade<S>(&Info), true);     \
      }                                                                                            \
    }.template operator()<Self>();                                                                 \
    return &Info;                                                                                  \
  }

#define RTL_IMPLEMENT_CLASS(Self) RTL_IMPLEMENT_CLASS_NAMED(Self, #Self)
