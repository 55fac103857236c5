// The typed source pins: the sending ends of the standard data kinds. Each keeps its value,
// sends it in a supplied operation, and offers its kind after the Clock type (so its own kind is
// preferred and a clock receiver still gets a pulse per value).
//
// SetValue sends only a change; Send always sends. Threads: the value is an atomic (numbers,
// booleans) or guarded by a small lock of the pin's own (strings), taken once per send and never
// during a delivery, so a link made on another thread while the owner sends carries a whole
// value; Value() returns a copy. Two threads sending at once each deliver their own value, in no
// promised order. Lifetime: owned by whoever made the pin, as every pin.
#pragma once

#include <typeinfo>

#include "KXClockPins.h"
#include "detail/KXGuardedValue.h"

namespace kx {

class TKXStdSourcePin : public TKXClockSourcePin {
  RTL_CLASS(TKXStdSourcePin, TKXClockSourcePin)
public:
  explicit TKXStdSourcePin(rtl::TComponent* AOwner, TKXPinEvent AOnDisconnect = {},
                           TKXClockPinNotificationEvent APinNotificationEvent = {})
      : TKXClockSourcePin(AOwner, APinNotificationEvent), FOnDisconnect(AOnDisconnect) {}
  TKXStdSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                  const rtl::TIntf<IKXLock>& AInputOwnerLock, TKXPinEvent AOnDisconnect = {},
                  TKXClockPinNotificationEvent APinNotificationEvent = {})
      : TKXClockSourcePin(AOwner, AOwnerLock, AInputOwnerLock, APinNotificationEvent),
        FOnDisconnect(AOnDisconnect) {}

  // Tells the owner of each peer before its link goes.
  void BeforeDisconnectFrom(TKXBasicPin* APin) override;

protected:
  TKXPinEvent FOnDisconnect;
};

namespace detail {
// A real value's delivery to AHandler: to its double interface when it has one (full precision),
// else to its single interface (rounded to nearest); the operation as it came, or on a new link
// one carrying ACurrent. AOffer(stream, result) gives the owner the delivery first and answers
// whether it took it. Empty when the handler takes neither kind.
template <class TOffer>
TKXNotifyResult DeliverReal(IKXStream* AHandler, PDataTypeID ADataTypeID,
                            IKXNotifyOperation* AOperation, TKXNotifyState AState, double ACurrent,
                            TOffer&& AOffer) {
  IKXDataStream* Stream = KXStreamOf<IKXRealStream>(AHandler);
  const bool AsSingle = !Stream;
  if (AsSingle)
    Stream = KXStreamOf<IKXFloatStream>(AHandler);
  if (!Stream)
    return {};
  TKXNotifyResult Result;
  if (AOffer(Stream, Result))
    return Result;
  if (!AsSingle) {
    if (AState.Contains(nsNewLink))
      Stream->DispatchData(ADataTypeID, KXNewOperation<TKXSuppliedRealOperation>(ACurrent).Get(),
                           AState);
    else
      Stream->DispatchData(ADataTypeID, AOperation, AState);
  } else if (AState.Contains(nsNewLink)) {
    Stream->DispatchData(ADataTypeID,
                         KXNewOperation<TKXSuppliedSingleOperation>(float(ACurrent)).Get(), AState);
  } else if (auto* Real = KXOperationAs<TKXSuppliedRealOperation>(AOperation)) {
    Stream->DispatchData(
        ADataTypeID, KXNewOperation<TKXSuppliedSingleOperation>(float(Real->Value)).Get(), AState);
  } else {
    Stream->DispatchData(ADataTypeID, AOperation, AState);
  }
  return Result;
}
} // namespace detail

// A source pin whose owner may take over deliveries through a notification event of type
// TEvent. The four constructors of the typed pins: owner (and locks), with or without the event.
// Subclasses list their stream types in AddStreamTypes, which runs once construction is done.
template <class TEvent>
class TKXEventSourcePin : public TKXStdSourcePin {
public:
  explicit TKXEventSourcePin(rtl::TComponent* AOwner, TKXPinEvent AOnDisconnect = {})
      : TKXStdSourcePin(AOwner, AOnDisconnect) {}
  TKXEventSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                    const rtl::TIntf<IKXLock>& AInputOwnerLock, TKXPinEvent AOnDisconnect = {})
      : TKXStdSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOnDisconnect) {}
  TKXEventSourcePin(rtl::TComponent* AOwner, TEvent APinNotificationEvent,
                    TKXPinEvent AOnDisconnect)
      : TKXStdSourcePin(AOwner, AOnDisconnect), FPinNotificationEvent(APinNotificationEvent) {}
  TKXEventSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                    const rtl::TIntf<IKXLock>& AInputOwnerLock, TEvent APinNotificationEvent,
                    TKXPinEvent AOnDisconnect)
      : TKXStdSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOnDisconnect),
        FPinNotificationEvent(APinNotificationEvent) {}

  // The types are in place before observers hear of the pin.
  void AfterConstruction() override {
    AddStreamTypes();
    TKXStdSourcePin::AfterConstruction();
  }

protected:
  virtual void AddStreamTypes() = 0;

  // Offers one delivery to the owner: true when the owner took it (its result in AResult).
  template <class I>
  bool OfferToOwner(I* AStream, PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                    TKXNotifyState AState, TKXNotifyResult& AResult) {
    return KXOfferToCallback(FPinNotificationEvent, AResult, AStream, ADataTypeID, AOperation,
                             AState);
  }

  TEvent FPinNotificationEvent;
};

// A typed source pin of one kind. TOperation carries the value; AReceiverResult: the submit
// routine returns what the receiver returned instead of the notification event's result.
template <class T, class IStream, class TOperation, class TEvent, bool AReceiverResult = false>
class TKXTypedSourcePin : public TKXEventSourcePin<TEvent> {
public:
  using TKXEventSourcePin<TEvent>::TKXEventSourcePin;

  T Value() const { return FValue.Get(); }
  // Sends AValue when it differs from the value held.
  void SetValue(const T& AValue) {
    if (FValue.SetIfDiffers(AValue))
      this->Notify(KXNewOperation<TOperation>(AValue).Get());
  }
  // Stores and sends AValue, changed or not.
  void Send(const T& AValue) {
    FValue.Set(AValue);
    this->Notify(KXNewOperation<TOperation>(AValue).Get());
  }
  // Stores AValue without sending it: what the next new link carries.
  void StoreValue(const T& AValue) { FValue.Set(AValue); }

  // The submit routine: the receiver's interface of this kind, the owner's chance to take the
  // delivery, then the current value on a new link or the operation as it came.
  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    IStream* Stream = KXStreamOf<IStream>(AHandler);
    if (!Stream)
      return {};
    TKXNotifyResult Result;
    if (this->OfferToOwner(Stream, ADataTypeID, AOperation, AState, Result))
      return Result;
    TKXNotifyResult Received;
    if (AState.Contains(nsNewLink))
      Received =
          Stream->DispatchData(ADataTypeID, KXNewOperation<TOperation>(FValue.Get()).Get(), AState);
    else
      Received = Stream->DispatchData(ADataTypeID, AOperation, AState);
    return AReceiverResult ? Received : Result;
  }

protected:
  void AddStreamTypes() override {
    this->AddType(IStream::IID, TKXSubmit::Bind<&TKXTypedSourcePin::Notification>(this), &PassOn);
  }
  // Notification of a send that no owner callback takes over and that is no new link's.
  static TKXNotifyResult PassOn(void* AStream, PDataTypeID ADataTypeID,
                                IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    const TKXNotifyResult Received =
        static_cast<IStream*>(AStream)->DispatchData(ADataTypeID, AOperation, AState);
    return AReceiverResult ? Received : TKXNotifyResult{};
  }
  // Only the library's own classes: a subclass may override Notification.
  template <class TExact>
  bool PassesOperationsOnAs() {
    return typeid(*this) == typeid(TExact) && !this->FPinNotificationEvent.Assigned();
  }

  detail::TKXGuardedValue<T> FValue; // written by the owner, read by new links on any thread
};

#define KX_TYPED_SOURCE_PIN(Name, ...)                                                             \
  using Name##Base = TKXTypedSourcePin<__VA_ARGS__>;                                               \
  class Name : public Name##Base {                                                                 \
    RTL_CLASS(Name, Name##Base)                                                                    \
  public:                                                                                          \
    using Name##Base::TKXTypedSourcePin;                                                           \
                                                                                                   \
  protected:                                                                                       \
    bool PassesOperationsOn() override { return this->template PassesOperationsOnAs<Name>(); }     \
  }

KX_TYPED_SOURCE_PIN(TKXBoolSourcePin, bool, IKXBoolStream, TKXSuppliedBoolOperation,
                    TKXBoolPinNotificationEvent);
KX_TYPED_SOURCE_PIN(TKXIntegerSourcePin, int32_t, IKXIntegerStream, TKXSuppliedIntegerOperation,
                    TKXIntegerPinNotificationEvent, true);
KX_TYPED_SOURCE_PIN(TKXInt64SourcePin, int64_t, IKXInt64Stream, TKXSuppliedInt64Operation,
                    TKXInt64PinNotificationEvent, true);
KX_TYPED_SOURCE_PIN(TKXFloatSourcePin, float, IKXFloatStream, TKXSuppliedSingleOperation,
                    TKXFloatPinNotificationEvent);
KX_TYPED_SOURCE_PIN(TKXDateTimeSourcePin, rtl::TDateTime, IKXDateTimeStream,
                    TKXSuppliedDateTimeOperation, TKXPinNotificationEvent);
KX_TYPED_SOURCE_PIN(TKXStringSourcePin, String, IKXStringStream, TKXSuppliedStringOperation,
                    TKXStringPinNotificationEvent);

#undef KX_TYPED_SOURCE_PIN

// Offers Float, then Real: a receiver that takes doubles gets full precision, one that takes
// only singles gets the nearest single.
using TKXRealSourcePinBase =
    TKXTypedSourcePin<double, IKXRealStream, TKXSuppliedRealOperation, TKXPinNotificationEvent>;
class TKXRealSourcePin : public TKXRealSourcePinBase {
  RTL_CLASS(TKXRealSourcePin, TKXRealSourcePinBase)
public:
  using TKXRealSourcePinBase::TKXTypedSourcePin;
  TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                               IKXNotifyOperation* AOperation, TKXNotifyState AState) override;

protected:
  void AddStreamTypes() override;
};

// Sends a list object by reference; holds no value of its own.
using TKXStringListSourcePinBase = TKXEventSourcePin<TKXStringListPinNotificationEvent>;
class TKXStringListSourcePin : public TKXStringListSourcePinBase {
  RTL_CLASS(TKXStringListSourcePin, TKXStringListSourcePinBase)
public:
  using TKXStringListSourcePinBase::TKXEventSourcePin;
  // Sends the list; it must stay alive until Send returns.
  void Send(rtl::TStrings* AValue);
  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState);

protected:
  void AddStreamTypes() override;
};

} // namespace kx
