// The typed sink pins: the receiving ends of the standard data kinds. A pin takes a kind by
// implementing its interface and adds no stream types of its own. A value of its kind is stored
// and handed to the owner's change callback (AOnConnect tells a value sent because the link is
// new); any other operation goes to the owner's dispatch callback.
//
// DispatchData runs on the sender's thread. A pin that keeps a value stores it as an atomic
// (numbers, booleans) or under a small lock of its own (strings), never held during the callback,
// so Value() on another thread, or two sources of a multi-sink delivering at once, never see half
// a value; Value() returns a copy. Lifetime: owned by whoever made the pin, as every pin.
#pragma once

#include "KXClockPins.h"
#include "detail/KXGuardedValue.h"
#include "pins/KXMultiSinkPin.h"

namespace kx {

// The dispatch callback shared by the single- and multi-source typed pins.
template <class TBase>
class TKXStdSinkPinT : public TBase {
public:
  explicit TKXStdSinkPinT(rtl::TComponent* AOwner, TKXPinDispatchEvent AOnPinDispatchEvent = {},
                          rtl::TObject* ACustomData = nullptr)
      : TBase(AOwner, ACustomData), FOnPinDispatchEvent(AOnPinDispatchEvent) {}
  TKXStdSinkPinT(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                 TKXPinDispatchEvent AOnPinDispatchEvent = {}, rtl::TObject* ACustomData = nullptr)
      : TBase(AOwner, AOwnerLock, ACustomData), FOnPinDispatchEvent(AOnPinDispatchEvent) {}

  // Offers an operation the pin does not take to the owner. False (and AResult untouched)
  // without a callback; else whether the callback handled it, with its result in AResult.
  bool TryCustomDispatch(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                         TKXNotifyState AState, TKXNotifyResult& AResult) {
    return KXOfferToCallback(FOnPinDispatchEvent, AResult, ADataTypeID, AOperation, AState);
  }

protected:
  TKXPinDispatchEvent FOnPinDispatchEvent;
};

using TKXStdSinkPinBase = TKXStdSinkPinT<TKXSinkPin>;
class TKXStdSinkPin : public TKXStdSinkPinBase {
  RTL_CLASS(TKXStdSinkPin, TKXStdSinkPinBase)
public:
  using TKXStdSinkPinBase::TKXStdSinkPinT;
};

using TKXStdMultiSinkPinBase = TKXStdSinkPinT<TKXMultiSinkPin>;
class TKXStdMultiSinkPin : public TKXStdMultiSinkPinBase {
  RTL_CLASS(TKXStdMultiSinkPin, TKXStdMultiSinkPinBase)
public:
  using TKXStdMultiSinkPinBase::TKXStdSinkPinT;
};

// How a kind's value arrives: the operation classes taken, in order, and the value they carry.
template <class T, class TOperation>
struct TKXPlainValue {
  static bool Take(IKXNotifyOperation* AOperation, T& AValue) {
    if (auto* Op = KXOperationAs<TOperation>(AOperation)) {
      AValue = Op->Value;
      return true;
    }
    return false;
  }
  // The value the operation carries, or null when it carries none of this kind.
  static const T* Carried(IKXNotifyOperation* AOperation) {
    auto* Op = KXOperationAs<TOperation>(AOperation);
    return Op ? &Op->Value : nullptr;
  }
};

// Doubles, and singles widened exactly.
struct TKXRealValue {
  static bool Take(IKXNotifyOperation* AOperation, double& AValue) {
    if (auto* Op = KXOperationAs<TKXSuppliedRealOperation>(AOperation)) {
      AValue = Op->Value;
      return true;
    }
    if (auto* Op = KXOperationAs<TKXSuppliedSingleOperation>(AOperation)) {
      AValue = double(Op->Value);
      return true;
    }
    return false;
  }
};

// A typed sink over TBase (a single- or multi-source input) implementing the interfaces IStreams.
template <class TBase, class T, class TTake, class... IStreams>
class TKXTypedSinkPin : public TKXStdSinkPinT<TBase>, public IStreams... {
  using TStd = TKXStdSinkPinT<TBase>;

public:
  using TChange = TKXChangeEvent<std::conditional_t<std::is_same_v<T, String>, const String&, T>>;

  explicit TKXTypedSinkPin(rtl::TComponent* AOwner, TChange AOnDataChange = {},
                           TKXPinDispatchEvent AOnPinDispatchEvent = {},
                           rtl::TObject* ACustomData = nullptr)
      : TStd(AOwner, AOnPinDispatchEvent, ACustomData), FOnDataChange(AOnDataChange) {}
  TKXTypedSinkPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                  TChange AOnDataChange, TKXPinDispatchEvent AOnPinDispatchEvent = {},
                  rtl::TObject* ACustomData = nullptr)
      : TStd(AOwner, AOwnerLock, AOnPinDispatchEvent, ACustomData), FOnDataChange(AOnDataChange) {}
  KX_PIN_STREAM_FORWARDS

  // The value that arrived last.
  T Value() const { return FValue.Get(); }

  // Every accepted value is stored and reported, also when it equals the previous one. The
  // callback gets the value this delivery carried, whatever another source stores meanwhile.
  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) override {
    TKXNotifyResult Result;
    auto Accept = [&](const T& AValue) {
      FValue.Set(AValue);
      if (FOnDataChange.Assigned())
        FOnDataChange(this, AValue, AState.Contains(nsNewLink));
    };
    if constexpr (requires { TTake::Carried(AOperation); }) {
      // The operation's own value, read in place: a string is copied once, into the pin.
      if (const T* Carried = TTake::Carried(AOperation)) {
        Accept(*Carried);
        return Result;
      }
    } else {
      T Taken{};
      if (TTake::Take(AOperation, Taken)) {
        Accept(Taken);
        return Result;
      }
    }
    this->TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
    return Result;
  }

protected:
  TChange FOnDataChange;
  detail::TKXGuardedValue<T> FValue; // written by deliveries, read by the owner, any thread
};

#define KX_TYPED_SINK_PIN(Name, Base, ...)                                                         \
  using Name##Base = TKXTypedSinkPin<Base, __VA_ARGS__>;                                           \
  class Name : public Name##Base {                                                                 \
    RTL_CLASS(Name, Name##Base)                                                                    \
  public:                                                                                          \
    using Name##Base::TKXTypedSinkPin;                                                             \
    static void RegisterMembers(rtl::TClassBuilder<Name>& C);                                      \
  }

KX_TYPED_SINK_PIN(TKXBoolSinkPin, TKXSinkPin, bool, TKXPlainValue<bool, TKXSuppliedBoolOperation>,
                  IKXBoolStream);
KX_TYPED_SINK_PIN(TKXIntegerSinkPin, TKXSinkPin, int32_t,
                  TKXPlainValue<int32_t, TKXSuppliedIntegerOperation>, IKXIntegerStream);
KX_TYPED_SINK_PIN(TKXInt64SinkPin, TKXSinkPin, int64_t,
                  TKXPlainValue<int64_t, TKXSuppliedInt64Operation>, IKXInt64Stream);
KX_TYPED_SINK_PIN(TKXFloatSinkPin, TKXSinkPin, float,
                  TKXPlainValue<float, TKXSuppliedSingleOperation>, IKXFloatStream);
KX_TYPED_SINK_PIN(TKXRealSinkPin, TKXSinkPin, double, TKXRealValue, IKXRealStream, IKXFloatStream);
KX_TYPED_SINK_PIN(TKXDateTimeSinkPin, TKXSinkPin, rtl::TDateTime,
                  TKXPlainValue<rtl::TDateTime, TKXSuppliedDateTimeOperation>, IKXDateTimeStream);
// Takes one source despite its name, as a date-time sink does.
KX_TYPED_SINK_PIN(TKXDateTimeMultiSinkPin, TKXSinkPin, rtl::TDateTime,
                  TKXPlainValue<rtl::TDateTime, TKXSuppliedDateTimeOperation>, IKXDateTimeStream);
KX_TYPED_SINK_PIN(TKXStringSinkPin, TKXSinkPin, String,
                  TKXPlainValue<String, TKXSuppliedStringOperation>, IKXStringStream);

// The same kinds from several sources: each delivery is taken on its own; Value is whatever
// arrived last from any source.
KX_TYPED_SINK_PIN(TKXBoolMultiSinkPin, TKXMultiSinkPin, bool,
                  TKXPlainValue<bool, TKXSuppliedBoolOperation>, IKXBoolStream);
KX_TYPED_SINK_PIN(TKXIntegerMultiSinkPin, TKXMultiSinkPin, int32_t,
                  TKXPlainValue<int32_t, TKXSuppliedIntegerOperation>, IKXIntegerStream);
KX_TYPED_SINK_PIN(TKXInt64MultiSinkPin, TKXMultiSinkPin, int64_t,
                  TKXPlainValue<int64_t, TKXSuppliedInt64Operation>, IKXInt64Stream);
KX_TYPED_SINK_PIN(TKXFloatMultiSinkPin, TKXMultiSinkPin, float,
                  TKXPlainValue<float, TKXSuppliedSingleOperation>, IKXFloatStream);
KX_TYPED_SINK_PIN(TKXRealMultiSinkPin, TKXMultiSinkPin, double, TKXRealValue, IKXRealStream,
                  IKXFloatStream);
KX_TYPED_SINK_PIN(TKXStringMultiSinkPin, TKXMultiSinkPin, String,
                  TKXPlainValue<String, TKXSuppliedStringOperation>, IKXStringStream);

// Keeps no value: the owner sees the sender's own list, valid only during the call.
template <class TBase>
class TKXStringListSinkPinT : public TKXStdSinkPinT<TBase>, public IKXStringListStream {
  using TStd = TKXStdSinkPinT<TBase>;

public:
  explicit TKXStringListSinkPinT(rtl::TComponent* AOwner,
                                 TKXStringListChangeEvent AOnDataChange = {},
                                 TKXPinDispatchEvent AOnPinDispatchEvent = {},
                                 rtl::TObject* ACustomData = nullptr)
      : TStd(AOwner, AOnPinDispatchEvent, ACustomData), FOnDataChange(AOnDataChange) {}
  TKXStringListSinkPinT(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                        TKXStringListChangeEvent AOnDataChange,
                        TKXPinDispatchEvent AOnPinDispatchEvent = {},
                        rtl::TObject* ACustomData = nullptr)
      : TStd(AOwner, AOwnerLock, AOnPinDispatchEvent, ACustomData), FOnDataChange(AOnDataChange) {}
  KX_PIN_STREAM_FORWARDS

  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) override {
    TKXNotifyResult Result;
    if (auto* Op = KXOperationAs<TKXSuppliedStringListOperation>(AOperation)) {
      if (FOnDataChange.Assigned())
        FOnDataChange(this, Op->Value, AState.Contains(nsNewLink));
      return Result;
    }
    this->TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
    return Result;
  }

protected:
  TKXStringListChangeEvent FOnDataChange;
};

using TKXStringListSinkPinBase = TKXStringListSinkPinT<TKXSinkPin>;
class TKXStringListSinkPin : public TKXStringListSinkPinBase {
  RTL_CLASS(TKXStringListSinkPin, TKXStringListSinkPinBase)
public:
  using TKXStringListSinkPinBase::TKXStringListSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXStringListSinkPin>& C);
};

using TKXStringListMultiSinkPinBase = TKXStringListSinkPinT<TKXMultiSinkPin>;
class TKXStringListMultiSinkPin : public TKXStringListMultiSinkPinBase {
  RTL_CLASS(TKXStringListMultiSinkPin, TKXStringListMultiSinkPinBase)
public:
  using TKXStringListMultiSinkPinBase::TKXStringListSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXStringListMultiSinkPin>& C);
};

} // namespace kx
