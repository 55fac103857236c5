// Method pointers: an object and a function to call on it, two words, copyable and comparable.
//
// TMethod is the untyped form that event properties are read and written as; TClosure<R(A...)>
// is the typed form that code calls. A closure is built from an object and a member function
// through a static thunk, so calling one costs an indirect call and nothing is allocated.
#pragma once

#include <type_traits>
#include <utility>

namespace rtl {

class TObject;

struct TMethod {
  void* Code = nullptr; // the thunk of a TClosure, or nullptr
  void* Data = nullptr; // the object the thunk is called with
  bool operator==(const TMethod&) const = default;
  bool Assigned() const { return Code != nullptr; }
};

namespace detail {
template <auto MF>
struct TMemberTraits;
template <class C, class R, class... A, R (C::*MF)(A...)>
struct TMemberTraits<MF> {
  using TClass = C;
  using TSignature = R(A...);
};
template <class C, class R, class... A, R (C::*MF)(A...) const>
struct TMemberTraits<MF> {
  using TClass = C;
  using TSignature = R(A...);
};
template <class C, class R, class... A, R (C::*MF)(A...) noexcept>
struct TMemberTraits<MF> {
  using TClass = C;
  using TSignature = R(A...);
};
template <class C, class R, class... A, R (C::*MF)(A...) const noexcept>
struct TMemberTraits<MF> {
  using TClass = C;
  using TSignature = R(A...);
};

template <class C>
constexpr void* ClosureData(C* AObject) {
  // Framework objects are passed as TObject* so that Data compares with an object pointer.
  if constexpr (std::is_base_of_v<TObject, C>)
    return static_cast<void*>(static_cast<TObject*>(AObject));
  else
    return static_cast<void*>(AObject);
}
template <class C>
constexpr C* ClosureObject(void* AData) {
  if constexpr (std::is_base_of_v<TObject, C>)
    return static_cast<C*>(static_cast<TObject*>(AData));
  else
    return static_cast<C*>(AData);
}
} // namespace detail

template <class Sig>
class TClosure;

template <class R, class... A>
class TClosure<R(A...)> {
public:
  using TSignature = R(A...);
  using TCode = R (*)(void* AData, A... AArgs);

  constexpr TClosure() = default;
  constexpr TClosure(std::nullptr_t) {}
  constexpr TClosure(TCode ACode, void* AData) : FCode(ACode), FData(AData) {}

  // A closure calling AObject->*MF.
  template <auto MF, class C>
  static TClosure Bind(C* AObject) {
    using TTraits = detail::TMemberTraits<MF>;
    static_assert(std::is_same_v<typename TTraits::TSignature, TSignature>,
                  "the member function does not have the signature of this closure");
    static_assert(std::is_base_of_v<typename TTraits::TClass, C>,
                  "the object is not of the class of the member function");
    return TClosure(&Thunk<MF>, detail::ClosureData<typename TTraits::TClass>(AObject));
  }

  // The thunk that calls MF on the object in Data: the Code of closures made by Bind<MF>.
  template <auto MF>
  static R Thunk(void* AData, A... AArgs) {
    using C = typename detail::TMemberTraits<MF>::TClass;
    return (detail::ClosureObject<C>(AData)->*MF)(std::forward<A>(AArgs)...);
  }

  // Reinterprets an untyped method pointer. The caller vouches that Code is a thunk of this
  // signature (run-time type information checks signatures before it gets here).
  static TClosure FromMethod(const TMethod& AMethod) {
    return TClosure(reinterpret_cast<TCode>(AMethod.Code), AMethod.Data);
  }
  TMethod Method() const { return TMethod{reinterpret_cast<void*>(FCode), FData}; }

  bool Assigned() const { return FCode != nullptr; }
  explicit operator bool() const { return Assigned(); }
  void* Data() const { return FData; }
  TCode Code() const { return FCode; }

  // Calling an unassigned closure is a programming error; callers test Assigned first.
  R operator()(A... AArgs) const { return FCode(FData, std::forward<A>(AArgs)...); }

  bool operator==(const TClosure&) const = default;

private:
  TCode FCode = nullptr;
  void* FData = nullptr;
};

// Deduces the closure type from the member function: MakeClosure<&TForm1::Button1Click>(Form).
template <auto MF, class C>
auto MakeClosure(C* AObject) {
  using TSig = typename detail::TMemberTraits<MF>::TSignature;
  return TClosure<TSig>::template Bind<MF>(AObject);
}

// The event type of the framework: a handler taking the object that raised the event.
using TNotifyEvent = TClosure<void(TObject* ASender)>;

} // namespace rtl
