// The typed source, sink, multi-sink and state bindings of the standard data kinds: boolean,
// string, 32- and 64-bit integer, real, single, date-time and string list. Within a kind they
// differ only in their pin class; across kinds only in the pin classes, in how a polled value
// is read and in how a received value is written.
//
// A poll sends only a change (the typed pins compare), except the string-list source binding,
// which sends its list on every poll. A state binding that receives a value writes it into its
// property; the next poll reads the same value and sends nothing back.
//
// Threads and lifetime as every binding (KXPinBinding.h).
#pragma once

#include <type_traits>

#include "KXPinBinding.h"
#include "stdtypes/KXStdTypes.h"

namespace kx {

// How a kind's values are read from and written into properties, and its pin classes.
namespace detail {
template <class T, class TSourceT, class TSinkT, class TMultiSinkT, class TStateT>
struct TKXBindingKind {
  using TValueType = T;
  using TSource = TSourceT;
  using TSink = TSinkT;
  using TMultiSink = TMultiSinkT;
  using TState = TStateT;
  // The argument type of the pins' change callbacks.
  using TArg = std::conditional_t<std::is_same_v<T, String>, const String&, T>;
};

struct TKXBooleanKind
    : TKXBindingKind<bool, TKXBoolSourcePin, TKXBoolSinkPin, TKXBoolMultiSinkPin, TKXBoolStatePin> {
  static bool Read(const rtl::TValue& V) { return V.AsBoolean(); }
  static rtl::TValue Write(bool A) { return rtl::TValue(A); }
};
struct TKXStringKind : TKXBindingKind<String, TKXStringSourcePin, TKXStringSinkPin,
                                      TKXStringMultiSinkPin, TKXStringStatePin> {
  static String Read(const rtl::TValue& V) { return V.AsString(); }
  static rtl::TValue Write(const String& A) { return rtl::TValue(A); }
};
struct TKXIntegerKind : TKXBindingKind<int32_t, TKXIntegerSourcePin, TKXIntegerSinkPin,
                                       TKXIntegerMultiSinkPin, TKXIntegerStatePin> {
  static int32_t Read(const rtl::TValue& V) { return V.AsInteger(); }
  static rtl::TValue Write(int32_t A) { return rtl::TValue(A); }
};
struct TKXInt64Kind : TKXBindingKind<int64_t, TKXInt64SourcePin, TKXInt64SinkPin,
                                     TKXInt64MultiSinkPin, TKXInt64StatePin> {
  static int64_t Read(const rtl::TValue& V) { return V.AsInt64(); }
  static rtl::TValue Write(int64_t A) { return rtl::TValue(A); }
};
// Floats travel as extended floats both ways; the property's own type rounds them.
struct TKXRealKind : TKXBindingKind<double, TKXRealSourcePin, TKXRealSinkPin, TKXRealMultiSinkPin,
                                    TKXRealStatePin> {
  static double Read(const rtl::TValue& V) { return static_cast<double>(V.AsExtended()); }
  static rtl::TValue Write(double A) { return rtl::TValue(static_cast<long double>(A)); }
};
struct TKXSingleKind : TKXBindingKind<float, TKXFloatSourcePin, TKXFloatSinkPin,
                                      TKXFloatMultiSinkPin, TKXFloatStatePin> {
  static float Read(const rtl::TValue& V) { return static_cast<float>(V.AsExtended()); }
  static rtl::TValue Write(float A) { return rtl::TValue(static_cast<long double>(A)); }
};
struct TKXDateTimeKind : TKXBindingKind<rtl::TDateTime, TKXDateTimeSourcePin, TKXDateTimeSinkPin,
                                        TKXDateTimeMultiSinkPin, TKXDateTimeStatePin> {
  static rtl::TDateTime Read(const rtl::TValue& V) { return V.AsDateTime(); }
  static rtl::TValue Write(rtl::TDateTime A) { return rtl::TValue(static_cast<long double>(A)); }
};
struct TKXStringListKind {
  using TArg = rtl::TStrings*;
  // Nothing when the property holds no list (or an object that is none).
  static rtl::TStrings* Read(const rtl::TValue& V) {
    return rtl::ObjectCast<rtl::TStrings>(V.AsObject());
  }
  static rtl::TValue Write(rtl::TStrings* A) { return rtl::TValue(static_cast<rtl::TObject*>(A)); }
};
} // namespace detail

template <class TKind>
class TKXTypedSourcePinBinding : public TKXSourcePinBinding {
public:
  using TKXSourcePinBinding::TKXSourcePinBinding;
  using TPinClass = typename TKind::TSource;
  void MakePin() override { FPin = rtl::Create<TPinClass>(FComponent); }
  void Update() override {
    if (FComponent)
      static_cast<TPinClass*>(GetPin())->SetValue(TKind::Read(ReadProperty()));
  }
};

template <class TKind, class TBase, class TPinClass>
class TKXTypedSinkPinBinding : public TBase {
public:
  using TBase::TBase;
  void MakePin() override {
    this->FPin = rtl::Create<TPinClass>(
        this->FComponent,
        TKXChangeEvent<typename TKind::TArg>::template Bind<&TKXTypedSinkPinBinding::DoChange>(
            this));
  }
  // Writes a received value, also one delivered because a connection was just made. A list
  // that is no list is not written: a setter taking lists need not expect none.
  void DoChange(TKXPin*, typename TKind::TArg AValue, bool) {
    if constexpr (std::is_pointer_v<typename TKind::TArg>)
      if (!AValue)
        return;
    this->WriteProperty(TKind::Write(AValue));
  }
};

template <class TKind>
class TKXTypedStatePinBinding : public TKXStatePinBinding {
public:
  using TKXStatePinBinding::TKXStatePinBinding;
  using TPinClass = typename TKind::TState;
  void MakePin() override {
    FPin = rtl::Create<TPinClass>(
        FComponent,
        TKXChangeEvent<typename TKind::TArg>::template Bind<&TKXTypedStatePinBinding::DoChange>(
            this));
  }
  void Update() override {
    if (FComponent)
      static_cast<TPinClass*>(GetPin())->SetValue(TKind::Read(ReadProperty()));
  }
  // The pin has stored the value before it reports it, so the next poll reads it back and
  // finds no change.
  void DoChange(TKXPin*, typename TKind::TArg AValue, bool) { WriteProperty(TKind::Write(AValue)); }
};

#define KX_BINDING_CLASS(Name, ...)                                                                \
  using Name##Base = __VA_ARGS__;                                                                  \
  class Name : public Name##Base {                                                                 \
    RTL_CLASS(Name, Name##Base)                                                                    \
  public:                                                                                          \
    using Name##Base::Name##Base;                                                                  \
  }

#define KX_BINDING_FAMILY(Kind, KindName)                                                          \
  KX_BINDING_CLASS(TKX##Kind##SourcePinBinding, TKXTypedSourcePinBinding<detail::KindName>);       \
  KX_BINDING_CLASS(                                                                                \
      TKX##Kind##SinkPinBinding,                                                                   \
      TKXTypedSinkPinBinding<detail::KindName, TKXSinkPinBinding, detail::KindName::TSink>);       \
  KX_BINDING_CLASS(TKX##Kind##MultiSinkPinBinding,                                                 \
                   TKXTypedSinkPinBinding<detail::KindName, TKXMultiSinkPinBinding,                \
                                          detail::KindName::TMultiSink>);                          \
  KX_BINDING_CLASS(TKX##Kind##StatePinBinding, TKXTypedStatePinBinding<detail::KindName>)

KX_BINDING_FAMILY(Boolean, TKXBooleanKind);
KX_BINDING_FAMILY(String, TKXStringKind);
KX_BINDING_FAMILY(Integer, TKXIntegerKind);
KX_BINDING_FAMILY(Int64, TKXInt64Kind);
KX_BINDING_FAMILY(Real, TKXRealKind);
KX_BINDING_FAMILY(Single, TKXSingleKind);
KX_BINDING_FAMILY(DateTime, TKXDateTimeKind);

#undef KX_BINDING_FAMILY

// String lists travel by reference: the pins hand on the component's own list object, valid
// for the call. A property that holds no list sends nothing.

// Sends the list on every poll, changed or not.
class TKXStringListSourcePinBinding : public TKXSourcePinBinding {
  RTL_CLASS(TKXStringListSourcePinBinding, TKXSourcePinBinding)
public:
  using TKXSourcePinBinding::TKXSourcePinBinding;
  void MakePin() override;
  void Update() override;
};

// Writes a received list into the property as an object reference (the property's setter
// decides whether it copies the lines).
KX_BINDING_CLASS(
    TKXStringListSinkPinBinding,
    TKXTypedSinkPinBinding<detail::TKXStringListKind, TKXSinkPinBinding, TKXStringListSinkPin>);
KX_BINDING_CLASS(TKXStringListMultiSinkPinBinding,
                 TKXTypedSinkPinBinding<detail::TKXStringListKind, TKXMultiSinkPinBinding,
                                        TKXStringListMultiSinkPin>);

// Sends the list only when its text differs from the text it last sent or received.
class TKXStringListStatePinBinding : public TKXStatePinBinding {
  RTL_CLASS(TKXStringListStatePinBinding, TKXStatePinBinding)
public:
  using TKXStatePinBinding::TKXStatePinBinding;
  void MakePin() override;
  void Update() override;
  void DoChange(TKXPin* Sender, rtl::TStrings* AValue, bool AOnConnect);

  const String& ValueText() const { return FValueText; }

private:
  String FValueText;
};

} // namespace kx
