// Ranged pins: a real source that sends its value with a minimum and a maximum, and integer
// sinks that take a value with or without a range.
#pragma once

#include "KXStdSinkPins.h"
#include "KXStdSourcePins.h"

namespace kx {

// Offers Float, Real and Ranged Real, the last preferred.
using TKXRealRangedSourcePinBase = TKXEventSourcePin<TKXPinNotificationEvent>;
class TKXRealRangedSourcePin : public TKXRealRangedSourcePinBase {
  RTL_CLASS(TKXRealRangedSourcePin, TKXRealRangedSourcePinBase)
public:
  using TKXRealRangedSourcePinBase::TKXEventSourcePin;

  double Value() const { return FValue; }
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  // Each sends only a change (a NaN is never a change).
  void SetValue(double AValue);
  void SetMin(double AValue);
  void SetMax(double AValue);
  // Store and send, changed or not.
  void SubmitValueRange(double AValue, double AMin, double AMax);
  void SubmitRange(double AMin, double AMax);
  // Store without sending: what the next new link carries.
  void StoreValue(double AValue) { FValue = AValue; }
  void StoreValueRange(double AValue, double AMin, double AMax) {
    FValue = AValue;
    FMin = AMin;
    FMax = AMax;
  }

  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState);

protected:
  void AddStreamTypes() override;

private:
  double FMin = 0, FMax = 0, FValue = 0;
};

// An integer sink that also takes values with a range, and ranges alone.
template <class T, class IRanged, class IPlain, class TPlainOp, class TValueRangeOp, class TRangeOp>
class TKXIntAndRangedSinkPinT : public TKXStdSinkPin, public IRanged, public IPlain {
public:
  using TDataChange = TKXValueRangeChangeEvent<T>;
  using TRangeChange = TKXRangeChangeEvent<T>;

  explicit TKXIntAndRangedSinkPinT(rtl::TComponent* AOwner, TDataChange AOnDataChange = {},
                                   TRangeChange AOnRangeChange = {},
                                   TKXPinDispatchEvent AOnPinDispatchEvent = {},
                                   rtl::TObject* ACustomData = nullptr)
      : TKXStdSinkPin(AOwner, AOnPinDispatchEvent, ACustomData), FOnDataChange(AOnDataChange),
        FOnRangeChange(AOnRangeChange) {}
  TKXIntAndRangedSinkPinT(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                          TDataChange AOnDataChange, TRangeChange AOnRangeChange = {},
                          TKXPinDispatchEvent AOnPinDispatchEvent = {},
                          rtl::TObject* ACustomData = nullptr)
      : TKXStdSinkPin(AOwner, AOwnerLock, AOnPinDispatchEvent, ACustomData),
        FOnDataChange(AOnDataChange), FOnRangeChange(AOnRangeChange) {}
  KX_PIN_STREAM_FORWARDS

  T Value() const { return FValue; }
  T Min() const { return FMin; }
  T Max() const { return FMax; }

  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) override {
    TKXNotifyResult Result;
    const bool OnConnect = AState.Contains(nsNewLink);
    if (auto* VR = KXOperationAs<TValueRangeOp>(AOperation)) {
      FMin = VR->Min;
      FMax = VR->Max;
      FValue = VR->Value;
      if (FOnDataChange.Assigned())
        FOnDataChange(this, FValue, FMin, FMax, true, OnConnect);
    } else if (auto* R = KXOperationAs<TRangeOp>(AOperation)) {
      FMin = R->Min;
      FMax = R->Max;
      if (FOnRangeChange.Assigned())
        FOnRangeChange(this, FMin, FMax, OnConnect);
    } else if (auto* V = KXOperationAs<TPlainOp>(AOperation)) {
      FValue = V->Value;
      if (FOnDataChange.Assigned())
        FOnDataChange(this, FValue, FMin, FMax, false, OnConnect);
    } else {
      TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
    }
    return Result;
  }

protected:
  TDataChange FOnDataChange;
  TRangeChange FOnRangeChange;
  T FMin{}, FMax{}, FValue{};
};

using TKXIntAndRangedSinkPinBase =
    TKXIntAndRangedSinkPinT<int32_t, IKXIntRangedStream, IKXIntegerStream,
                            TKXSuppliedIntegerOperation, TKXSuppliedIntValueRangeOperation,
                            TKXSuppliedIntRangeOperation>;
class TKXIntAndRangedSinkPin : public TKXIntAndRangedSinkPinBase {
  RTL_CLASS(TKXIntAndRangedSinkPin, TKXIntAndRangedSinkPinBase)
public:
  using TKXIntAndRangedSinkPinBase::TKXIntAndRangedSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXIntAndRangedSinkPin>& C);
};

using TKXInt64AndRangedSinkPinBase =
    TKXIntAndRangedSinkPinT<int64_t, IKXInt64RangedStream, IKXInt64Stream,
                            TKXSuppliedInt64Operation, TKXSuppliedInt64ValueRangeOperation,
                            TKXSuppliedInt64RangeOperation>;
class TKXInt64AndRangedSinkPin : public TKXInt64AndRangedSinkPinBase {
  RTL_CLASS(TKXInt64AndRangedSinkPin, TKXInt64AndRangedSinkPinBase)
public:
  using TKXInt64AndRangedSinkPinBase::TKXIntAndRangedSinkPinT;
  static void RegisterMembers(rtl::TClassBuilder<TKXInt64AndRangedSinkPin>& C);
};

} // namespace kx
