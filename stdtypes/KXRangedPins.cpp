/*
 * Keeps a real value and its range together and sends them to receivers of real, single or ranged
 * real streams; also lists the streams of the ranged integer sinks. A setter or submitter changes
 * the held range first and notifies afterwards from copies, outside the locked update.
 * Notification then fits each delivery to its receiver, and answers a new link from the held
 * range.
 */
#include "KXRangedPins.h"

#include "rtl/Rtti.h"

namespace kx {

void TKXRealRangedSourcePin::AddStreamTypes() {
  const TKXSubmit Submit = TKXSubmit::Bind<&TKXRealRangedSourcePin::Notification>(this);
  AddType(IKXFloatStream::IID, Submit);
  AddType(IKXRealStream::IID, Submit);
  AddType(IKXRealRangedStream::IID, Submit);
}

bool TKXRealRangedSourcePin::SetIfDiffers(double TRange::*AField, double AValue, TRange& ASent) {
  // Comparing, storing and copying happen in one update, so the range sent is the one this change
  // produced. With 5, 0, 10 held, SetMax(20) yields 5, 0, 20; SetMax(10) returns false and leaves
  // ASent alone.
  return FRange.Update([&](TRange& ARange) {
    if (!detail::Differs(AValue, ARange.*AField))
      return false;
    ARange.*AField = AValue;
    ASent = ARange;
    return true;
  });
}

void TKXRealRangedSourcePin::SetValue(double AValue) {
  TRange Sent;
  if (SetIfDiffers(&TRange::Value, AValue, Sent))
    Notify(
        KXNewOperation<TKXSuppliedRealValueRangeOperation>(Sent.Value, Sent.Min, Sent.Max).Get());
}

void TKXRealRangedSourcePin::SetMin(double AValue) {
  TRange Sent;
  if (SetIfDiffers(&TRange::Min, AValue, Sent))
    Notify(KXNewOperation<TKXSuppliedRealRangeOperation>(Sent.Min, Sent.Max).Get());
}

void TKXRealRangedSourcePin::SetMax(double AValue) {
  TRange Sent;
  if (SetIfDiffers(&TRange::Max, AValue, Sent))
    Notify(KXNewOperation<TKXSuppliedRealRangeOperation>(Sent.Min, Sent.Max).Get());
}

void TKXRealRangedSourcePin::SubmitValueRange(double AValue, double AMin, double AMax) {
  FRange.Set({AValue, AMin, AMax});
  Notify(KXNewOperation<TKXSuppliedRealValueRangeOperation>(AValue, AMin, AMax).Get());
}

void TKXRealRangedSourcePin::SubmitRange(double AMin, double AMax) {
  FRange.Update([&](TRange& ARange) {
    ARange.Min = AMin;
    ARange.Max = AMax;
  });
  Notify(KXNewOperation<TKXSuppliedRealRangeOperation>(AMin, AMax).Get());
}

TKXNotifyResult TKXRealRangedSourcePin::Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                                     IKXNotifyOperation* AOperation,
                                                     TKXNotifyState AState) {
  // The receiver's interfaces in this order, whatever type was agreed.
  enum { Real, Float, Ranged } Kind;
  IKXDataStream* Stream;
  // Real is tried before Float so that a receiver with both gets the double unrounded.
  if ((Stream = KXStreamOf<IKXRealStream>(AHandler)))
    Kind = Real;
  else if ((Stream = KXStreamOf<IKXFloatStream>(AHandler)))
    Kind = Float;
  else if ((Stream = KXStreamOf<IKXRealRangedStream>(AHandler)))
    Kind = Ranged;
  else
    return {};
  TKXNotifyResult Result;
  // The owner is asked before any conversion, so it sees the operation as it was sent, even on a
  // new link.
  if (OfferToOwner(Stream, ADataTypeID, AOperation, AState, Result))
    return Result;
  rtl::TIntf<IKXNotifyOperation> Send(AOperation);
  if (AState.Contains(nsNewLink)) {
    // One copy serves all cases, so value and limits belong together.
    const TRange Held = FRange.Get();
    switch (Kind) {
    case Real:
      Send = KXNewOperation<TKXSuppliedRealOperation>(Held.Value);
      break;
    case Float:
      Send = KXNewOperation<TKXSuppliedSingleOperation>(float(Held.Value));
      break;
    case Ranged:
      Send = KXNewOperation<TKXSuppliedRealValueRangeOperation>(Held.Value, Held.Min, Held.Max);
      break;
    }
  } else if (Kind == Float) {
    // A value with a range is also a real operation, so 2.5 within 0 to 10 goes out as the single
    // 2.5. A range alone or a pulse is not, and passes unchanged.
    if (auto* R = KXOperationAs<TKXSuppliedRealOperation>(AOperation))
      Send = KXNewOperation<TKXSuppliedSingleOperation>(float(R->Value));
  }
  Stream->DispatchData(ADataTypeID, Send.Get(), AState);
  return Result;
}

void TKXIntAndRangedSinkPin::RegisterMembers(rtl::TClassBuilder<TKXIntAndRangedSinkPin>& C) {
  // Both streams lead to the same DispatchData, which goes by the operation's class.
  C.Interface<IKXIntRangedStream>();
  C.Interface<IKXIntegerStream>();
}
void TKXInt64AndRangedSinkPin::RegisterMembers(rtl::TClassBuilder<TKXInt64AndRangedSinkPin>& C) {
  C.Interface<IKXInt64RangedStream>();
  C.Interface<IKXInt64Stream>();
}

RTL_IMPLEMENT_CLASS(TKXRealRangedSourcePin)
RTL_IMPLEMENT_CLASS(TKXIntAndRangedSinkPin)
RTL_IMPLEMENT_CLASS(TKXInt64AndRangedSinkPin)

} // namespace kx
