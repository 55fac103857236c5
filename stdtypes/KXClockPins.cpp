#include "KXClockPins.h"

#include "rtl/Rtti.h"

namespace kx {

TKXNotifyResult KXClockNotify(IKXStream* AHandler, PDataTypeID ADataTypeID,
                              IKXNotifyOperation* AOperation, TKXNotifyState AState) {
  if (IKXClockStream* Clock = KXStreamOf<IKXClockStream>(AHandler))
    Clock->DispatchData(ADataTypeID, AOperation, AState);
  return {};
}

TKXClockSourcePin::TKXClockSourcePin(rtl::TComponent* AOwner,
                                     TKXClockPinNotificationEvent APinNotificationEvent)
    : TKXSourcePin(AOwner, -1), FPinNotificationEvent(APinNotificationEvent) {
  AddType(IKXClockStream::IID, TKXSubmit::Bind<&TKXClockSourcePin::ClockNotification>(this));
}

TKXClockSourcePin::TKXClockSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                                     const rtl::TIntf<IKXLock>& AInputOwnerLock,
                                     TKXClockPinNotificationEvent APinNotificationEvent)
    : TKXSourcePin(AOwner, AOwnerLock, AInputOwnerLock, -1),
      FPinNotificationEvent(APinNotificationEvent) {
  AddType(IKXClockStream::IID, TKXSubmit::Bind<&TKXClockSourcePin::ClockNotification>(this));
}

void TKXClockSourcePin::Clock() { Notify(KXNewOperation<TKXClockOperation>().Get()); }

TKXNotifyResult TKXClockSourcePin::ClockNotification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                                     IKXNotifyOperation* AOperation,
                                                     TKXNotifyState AState) {
  return KXClockNotify(AHandler, ADataTypeID, AOperation, AState);
}

TKXNotifyResult TKXClockSourcePin::DispatchData(PDataTypeID ADataTypeID,
                                                IKXNotifyOperation* AOperation,
                                                TKXNotifyState AState) {
  if (FPinNotificationEvent.Assigned())
    return FPinNotificationEvent(this, ADataTypeID, AOperation, AState);
  return {};
}

void TKXClockSourcePin::RegisterMembers(rtl::TClassBuilder<TKXClockSourcePin>& C) {
  C.Interface<IKXClockStream>();
}

void TKXClockSinkPin::RegisterMembers(rtl::TClassBuilder<TKXClockSinkPin>& C) {
  C.Interface<IKXClockStream>();
}

RTL_IMPLEMENT_CLASS(TKXClockSourcePin)
void TKXClockMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXClockMultiSinkPin>& C) {
  C.Interface<IKXClockStream>();
}

RTL_IMPLEMENT_CLASS(TKXClockSinkPin)
RTL_IMPLEMENT_CLASS(TKXClockMultiSinkPin)

} // namespace kx
