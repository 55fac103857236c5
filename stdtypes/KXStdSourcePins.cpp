#include "KXStdSourcePins.h"

#include "rtl/Rtti.h"

namespace kx {

void TKXStdSourcePin::BeforeDisconnectFrom(TKXBasicPin* APin) {
  if (FOnDisconnect.Assigned())
    FOnDisconnect(APin);
  TKXClockSourcePin::BeforeDisconnectFrom(APin);
}

// --- real ---------------------------------------------------------------------------------

void TKXRealSourcePin::AddStreamTypes() {
  // Float before Real: the later type is preferred.
  const TKXSubmit Submit = TKXSubmit::Bind<&TKXRealSourcePin::Notification>(this);
  AddType(IKXFloatStream::IID, Submit);
  AddType(IKXRealStream::IID, Submit);
}

TKXNotifyResult TKXRealSourcePin::Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                               IKXNotifyOperation* AOperation,
                                               TKXNotifyState AState) {
  // The double interface first, whatever type was agreed, so a receiver taking both gets the
  // full precision. Only a new link carries the value held: no lock on an ordinary delivery.
  const double Current = AState.Contains(nsNewLink) ? FValue.Get() : 0.0;
  return detail::DeliverReal(AHandler, ADataTypeID, AOperation, AState, Current,
                             [&](IKXDataStream* AStream, TKXNotifyResult& AResult) {
                               return OfferToOwner(AStream, ADataTypeID, AOperation, AState,
                                                   AResult);
                             });
}

// --- string list --------------------------------------------------------------------------

void TKXStringListSourcePin::AddStreamTypes() {
  AddType(IKXStringListStream::IID, TKXSubmit::Bind<&TKXStringListSourcePin::Notification>(this));
}

void TKXStringListSourcePin::Send(rtl::TStrings* AValue) {
  Notify(KXNewOperation<TKXSuppliedStringListOperation>(AValue).Get());
}

TKXNotifyResult TKXStringListSourcePin::Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                                     IKXNotifyOperation* AOperation,
                                                     TKXNotifyState AState) {
  IKXStringListStream* Stream = KXStreamOf<IKXStringListStream>(AHandler);
  if (!Stream)
    return {};
  TKXNotifyResult Result;
  if (OfferToOwner(Stream, ADataTypeID, AOperation, AState, Result))
    return Result;
  // No value of its own: a new link passes on the plain operation, which list sinks ignore.
  Stream->DispatchData(ADataTypeID, AOperation, AState);
  return Result;
}

RTL_IMPLEMENT_CLASS(TKXStdSourcePin)
RTL_IMPLEMENT_CLASS(TKXBoolSourcePin)
RTL_IMPLEMENT_CLASS(TKXIntegerSourcePin)
RTL_IMPLEMENT_CLASS(TKXInt64SourcePin)
RTL_IMPLEMENT_CLASS(TKXFloatSourcePin)
RTL_IMPLEMENT_CLASS(TKXDateTimeSourcePin)
RTL_IMPLEMENT_CLASS(TKXStringSourcePin)
RTL_IMPLEMENT_CLASS(TKXRealSourcePin)
RTL_IMPLEMENT_CLASS(TKXStringListSourcePin)

} // namespace kx
