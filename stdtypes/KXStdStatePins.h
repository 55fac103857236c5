// The typed state pins: one value of a standard kind shared with every other member of a state
// link. A pin is both ends at once: SetValue sends a change to all other members, and a value
// sent by another member is stored and reported to the owner's change callback. Because the
// value is stored before the owner hears of it, the owner setting that same value back finds no
// difference and sends nothing: a change travels once round the link and stops.
//
// Threads: any thread may set a value or deliver one; the value is an atomic (numbers, booleans)
// or guarded by a small lock of the pin's own (strings), never held while a callback or another
// pin runs. Lifetime: owned by whoever made
// the pin, as every pin.
#pragma once

#include <tuple>
#include <type_traits>

#include "KXStdOperations.h"
#include "KXStdSinkPins.h"
#include "KXStdSourcePins.h"
#include "pins/KXStatePin.h"

namespace kx {

class TKXStdStatePin : public TKXStatePin {
  RTL_CLASS(TKXStdStatePin, TKXStatePin)
public:
  explicit TKXStdStatePin(rtl::TComponent* AOwner, TKXPinEvent AOnDisconnect = {},
                          TKXPinDispatchEvent AOnPinDispatchEvent = {},
                          rtl::TObject* ACustomData = nullptr)
      : TKXStatePin(AOwner, ACustomData), FOnDisconnect(AOnDisconnect),
        FOnPinDispatchEvent(AOnPinDispatchEvent) {}
  TKXStdStatePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                 TKXPinEvent AOnDisconnect, TKXPinDispatchEvent AOnPinDispatchEvent = {},
                 rtl::TObject* ACustomData = nullptr)
      : TKXStatePin(AOwner, AOwnerLock, ACustomData), FOnDisconnect(AOnDisconnect),
        FOnPinDispatchEvent(AOnPinDispatchEvent) {}

  // Offers an operation the pin does not take to the owner. False (and AResult untouched)
  // without a callback; else whether the callback handled it, with its result in AResult.
  bool TryCustomDispatch(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                         TKXNotifyState AState, TKXNotifyResult& AResult);
  // Tells the owner of each other member before the pin and that member part.
  void BeforeDisconnectFrom(TKXBasicPin* APin) override;

protected:
  TKXPinEvent FOnDisconnect;
  TKXPinDispatchEvent FOnPinDispatchEvent;
};

// A typed state pin over the interfaces IStreams (the first one is its kind). TTake says which
// operations carry the kind's value; TOperation carries it when the pin sends; TEvent lets the
// owner take over a delivery (unassigned until SetPinNotificationEvent).
template <class T, class TTake, class TOperation, class TEvent, class... IStreams>
class TKXTypedStatePin : public TKXStdStatePin, public IStreams... {
public:
  using IStream = std::tuple_element_t<0, std::tuple<IStreams...>>;
  using TChange = TKXChangeEvent<std::conditional_t<std::is_same_v<T, String>, const String&, T>>;

  explicit TKXTypedStatePin(rtl::TComponent* AOwner, TChange AOnDataChange = {},
                            TKXPinEvent AOnDisconnect = {},
                            TKXPinDispatchEvent AOnPinDispatchEvent = {},
                            rtl::TObject* ACustomData = nullptr)
      : TKXStdStatePin(AOwner, AOnDisconnect, AOnPinDispatchEvent, ACustomData),
        FOnDataChange(AOnDataChange) {}
  TKXTypedStatePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                   TChange AOnDataChange, TKXPinEvent AOnDisconnect = {},
                   TKXPinDispatchEvent AOnPinDispatchEvent = {},
                   rtl::TObject* ACustomData = nullptr)
      : TKXStdStatePin(AOwner, AOwnerLock, AOnDisconnect, AOnPinDispatchEvent, ACustomData),
        FOnDataChange(AOnDataChange) {}
  KX_PIN_STREAM_FORWARDS

  // The types are in place before observers hear of the pin.
  void AfterConstruction() override {
    AddStreamTypes();
    TKXStdStatePin::AfterConstruction();
  }

  T Value() const { return FValue.Get(); }
  // Sends AValue to the other members when it differs from the value held (IEEE rules for
  // floats: a NaN never sends; strings compare exactly).
  void SetValue(const T& AValue) {
    if (FValue.SetIfDiffers(AValue))
      this->Notify(KXNewOperation<TOperation>(AValue).Get());
  }
  // Stores AValue and sends it to the other members, changed or not.
  void Send(const T& AValue) {
    FValue.Set(AValue);
    this->Notify(KXNewOperation<TOperation>(AValue).Get());
  }
  void SetPinNotificationEvent(TEvent AEvent) { FPinNotificationEvent = AEvent; }

  // The submit routine by which the link delivers this pin's operations to another member.
  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    const T Current = Adopt(AOperation);
    IStream* Stream = KXStreamOf<IStream>(AHandler);
    if (!Stream)
      return {};
    TKXNotifyResult Result;
    if (OfferToOwner(Stream, ADataTypeID, AOperation, AState, Result))
      return Result;
    // A new link carries the value held, not the plain operation that asked for it.
    if (AState.Contains(nsNewLink))
      Stream->DispatchData(ADataTypeID, KXNewOperation<TOperation>(Current).Get(), AState);
    else
      Stream->DispatchData(ADataTypeID, AOperation, AState);
    return {};
  }

  // Delivery from another member: a value of the kind is stored, then reported.
  TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) override {
    TKXNotifyResult Result;
    T Taken{};
    if (TTake::Take(AOperation, Taken)) {
      FValue.Set(Taken);
      if (FOnDataChange.Assigned())
        FOnDataChange(this, Taken, AState.Contains(nsNewLink));
      return Result;
    }
    TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
    return Result;
  }

protected:
  virtual void AddStreamTypes() {
    AddType(IStream::IID, TKXSubmit::Bind<&TKXTypedStatePin::Notification>(this));
  }
  // A sending pin holds the value it passes on; answers the value held after.
  T Adopt(IKXNotifyOperation* AOperation) {
    return FValue.Update([AOperation](T& AValue) {
      TTake::Take(AOperation, AValue);
      return AValue;
    });
  }
  // True when the owner took the delivery (its result in AResult).
  template <class I>
  bool OfferToOwner(I* AStream, PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                    TKXNotifyState AState, TKXNotifyResult& AResult) {
    return KXOfferToCallback(FPinNotificationEvent, AResult, AStream, ADataTypeID, AOperation,
                             AState);
  }

  TEvent FPinNotificationEvent;
  TChange FOnDataChange;

private:
  detail::TKXGuardedValue<T> FValue;
};

#define KX_TYPED_STATE_PIN(Name, ...)                                                              \
  using Name##Base = TKXTypedStatePin<__VA_ARGS__>;                                                \
  class Name : public Name##Base {                                                                 \
    RTL_CLASS(Name, Name##Base)                                                                    \
  public:                                                                                          \
    using Name##Base::TKXTypedStatePin;                                                            \
    static void RegisterMembers(rtl::TClassBuilder<Name>& C);                                      \
  }

KX_TYPED_STATE_PIN(TKXBoolStatePin, bool, TKXPlainValue<bool, TKXSuppliedBoolOperation>,
                   TKXSuppliedBoolOperation, TKXBoolPinNotificationEvent, IKXBoolStream);
KX_TYPED_STATE_PIN(TKXIntegerStatePin, int32_t, TKXPlainValue<int32_t, TKXSuppliedIntegerOperation>,
                   TKXSuppliedIntegerOperation, TKXIntegerPinNotificationEvent, IKXIntegerStream);
KX_TYPED_STATE_PIN(TKXInt64StatePin, int64_t, TKXPlainValue<int64_t, TKXSuppliedInt64Operation>,
                   TKXSuppliedInt64Operation, TKXInt64PinNotificationEvent, IKXInt64Stream);
KX_TYPED_STATE_PIN(TKXFloatStatePin, float, TKXPlainValue<float, TKXSuppliedSingleOperation>,
                   TKXSuppliedSingleOperation, TKXFloatPinNotificationEvent, IKXFloatStream);
KX_TYPED_STATE_PIN(TKXDateTimeStatePin, rtl::TDateTime,
                   TKXPlainValue<rtl::TDateTime, TKXSuppliedDateTimeOperation>,
                   TKXSuppliedDateTimeOperation, TKXPinNotificationEvent, IKXDateTimeStream);
KX_TYPED_STATE_PIN(TKXStringStatePin, String, TKXPlainValue<String, TKXSuppliedStringOperation>,
                   TKXSuppliedStringOperation, TKXStringPinNotificationEvent, IKXStringStream);

#undef KX_TYPED_STATE_PIN

// Offers Float, then Real, and takes both: a member that takes doubles gets full precision, one
// that takes only singles gets the nearest single.
using TKXRealStatePinBase =
    TKXTypedStatePin<double, TKXRealValue, TKXSuppliedRealOperation, TKXPinNotificationEvent,
                     IKXRealStream, IKXFloatStream>;
class TKXRealStatePin : public TKXRealStatePinBase {
  RTL_CLASS(TKXRealStatePin, TKXRealStatePinBase)
public:
  using TKXRealStatePinBase::TKXTypedStatePin;
  TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                               IKXNotifyOperation* AOperation, TKXNotifyState AState) override;
  static void RegisterMembers(rtl::TClassBuilder<TKXRealStatePin>& C);

protected:
  void AddStreamTypes() override;
};

// Shares a list without keeping one: a list sent or received lives only for the call. A member
// joining gets the list the owner fills in the data callback, if there is one.
class TKXStringListStatePin : public TKXStdStatePin, public IKXStringListStream {
  RTL_CLASS(TKXStringListStatePin, TKXStdStatePin)
public:
  explicit TKXStringListStatePin(rtl::TComponent* AOwner,
                                 TKXStringListChangeEvent AOnDataChange = {},
                                 TKXStringListGetDataEvent AOnGetDataEvent = {},
                                 TKXPinEvent AOnDisconnect = {},
                                 TKXPinDispatchEvent AOnPinDispatchEvent = {},
                                 rtl::TObject* ACustomData = nullptr)
      : TKXStdStatePin(AOwner, AOnDisconnect, AOnPinDispatchEvent, ACustomData),
        FOnDataChange(AOnDataChange), FOnGetDataEvent(AOnGetDataEvent) {}
  TKXStringListStatePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                        TKXStringListChangeEvent AOnDataChange,
                        TKXStringListGetDataEvent AOnGetDataEvent = {},
                        TKXPinEvent AOnDisconnect = {},
                        TKXPinDispatchEvent AOnPinDispatchEvent = {},
                        rtl::TObject* ACustomData = nullptr)
      : TKXStdStatePin(AOwner, AOwnerLock, AOnDisconnect, AOnPinDispatchEvent, ACustomData),
        FOnDataChange(AOnDataChange), FOnGetDataEvent(AOnGetDataEvent) {}
  KX_PIN_STREAM_FORWARDS

  void AfterConstruction() override;
  // Sends the list to the other members; it must stay alive until Send returns.
  void Send(rtl::TStrings* AValue);
  void SetPinNotificationEvent(TKXStringListPinNotificationEvent AEvent) {
    FPinNotificationEvent = AEvent;
  }
  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState);
  TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) override;

  static void RegisterMembers(rtl::TClassBuilder<TKXStringListStatePin>& C);

protected:
  TKXStringListPinNotificationEvent FPinNotificationEvent;
  TKXStringListChangeEvent FOnDataChange;
  TKXStringListGetDataEvent FOnGetDataEvent;
};

} // namespace kx
