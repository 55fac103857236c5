// Clock pins: a pulse carries no data. A clock source sends one when Clock is called; a clock
// sink calls its owner once per pulse. Every supplied value operation is a pulse too, so a clock
// sink connected to a data source pulses once per value sent. The new-link delivery is not a
// pulse.
#pragma once

#include "KXStdOperations.h"
#include "pins/KXMultiSinkPin.h"
#include "pins/KXSinkPin.h"
#include "pins/KXSourcePin.h"

namespace kx {

// The submit routine of the Clock type: hands the operation unchanged to the handler's clock
// interface; always the empty result.
TKXNotifyResult KXClockNotify(IKXStream* AHandler, PDataTypeID ADataTypeID,
                              IKXNotifyOperation* AOperation, TKXNotifyState AState);

class TKXClockSourcePin : public TKXSourcePin, public IKXClockStream {
  RTL_CLASS(TKXClockSourcePin, TKXSourcePin)
public:
  explicit TKXClockSourcePin(rtl::TComponent* AOwner,
                             TKXClockPinNotificationEvent APinNotificationEvent = {});
  TKXClockSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                    const rtl::TIntf<IKXLock>& AInputOwnerLock,
                    TKXClockPinNotificationEvent APinNotificationEvent = {});
  KX_PIN_STREAM_FORWARDS

  // Sends one pulse.
  void Clock();
  // The submit routine of the Clock type.
  virtual TKXNotifyResult ClockNotification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                            IKXNotifyOperation* AOperation, TKXNotifyState AState);
  // What a receiver sends back: handed to the notification event.
  TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) final;

  static void RegisterMembers(rtl::TClassBuilder<TKXClockSourcePin>& C);

protected:
  TKXClockPinNotificationEvent FPinNotificationEvent;
};

// The clock sink over a single-source or a multi-source input.
template <class TBase>
class TKXClockSinkPinT : public TBase, public IKXClockStream {
public:
  explicit TKXClockSinkPinT(rtl::TComponent* AOwner, TKXClockEvent AOnClock = {},
                            TKXClockPinNotificationEvent AOnPinNotificationEvent = {},
                            rtl::TObject* ACustomData = nullptr)
      : TBase(AOwner, ACustomData) {
    Init(AOnClock, AOnPinNotificationEvent);
  }
  TKXClockSinkPinT(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                   TKXClockEvent AOnClock,
                   TKXClockPinNotificationEvent AOnPinNotificationEvent = {},
                   rtl::TObject* ACustomData = nullptr)
      : TBase(AOwner, AOwnerLock, ACustomData) {
    Init(AOnClock, AOnPinNotificationEvent);
  }
  KX_PIN_STREAM_FORWARDS

  // The submit routine used when the pin sends an operation back to its source.
  virtual TKXNotifyResult ClockNotification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                            IKXNotifyOperation* AOperation, TKXNotifyState AState) {
    return KXClockNotify(AHandler, ADataTypeID, AOperation, AState);
  }
  // The notification event sees every delivery; the clock event every pulse, after it.
  TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState AState) final {
    if (FOnPinNotificationEvent.Assigned())
      FOnPinNotificationEvent(this, ADataTypeID, AOperation, AState);
    if (FOnClock.Assigned() && KXOperationAs<TKXClockOperation>(AOperation))
      FOnClock(this);
    return {};
  }

protected:
  TKXClockPinNotificationEvent FOnPinNotificationEvent;
  TKXClockEvent FOnClock;

private:
  void Init(TKXClockEvent AOnClock, TKXClockPinNotificationEvent AOnPinNotificationEvent) {
    FOnClock = AOnClock;
    FOnPinNotificationEvent = AOnPinNotificationEvent;
    this->AddType(IKXClockStream::IID, TKXSubmit::Bind<&TKXClockSinkPinT::ClockNotification>(this));
  }
};

using TKXClockSinkPinBase = TKXClockSinkPinT<TKXSinkPin>;
class TKXClockSinkPin : public TKXClockSinkPinBase {
  RTL_CLASS(TKXClockSinkPin, TKXClockSinkPinBase)
public:
  using TKXClockSinkPinBase::TKXClockSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXClockSinkPin>& C);
};

using TKXClockMultiSinkPinBase = TKXClockSinkPinT<TKXMultiSinkPin>;
class TKXClockMultiSinkPin : public TKXClockMultiSinkPinBase {
  RTL_CLASS(TKXClockMultiSinkPin, TKXClockMultiSinkPinBase)
public:
  using TKXClockMultiSinkPinBase::TKXClockSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXClockMultiSinkPin>& C);
};

} // namespace kx
