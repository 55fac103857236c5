// Ranged pins: a real source that sends its value with a minimum and a maximum, and integer
// sinks that take a value with or without a range. Threads: as the typed pins, value and range
// are kept together under a small lock of the pin's own, held only to copy them.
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

  double Value() const { return FRange.Get().Value; }
  double Min() const { return FRange.Get().Min; }
  double Max() const { return FRange.Get().Max; }
  // Each sends only a change (a NaN is never a change).
  void SetValue(double AValue);
  void SetMin(double AValue);
  void SetMax(double AValue);
  // Store and send, changed or not.
  void SubmitValueRange(double AValue, double AMin, double AMax);
  void SubmitRange(double AMin, double AMax);
  // Store without sending: what the next new link carries.
  void StoreValue(double AValue) {
    FRange.Update([AValue](TRange& ARange) { ARange.Value = AValue; });
  }
  void StoreValueRange(double AValue, double AMin, double AMax) {
    FRange.Set({AValue, AMin, AMax});
  }

  virtual TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                       IKXNotifyOperation* AOperation, TKXNotifyState AState);

protected:
  void AddStreamTypes() override;

private:
  struct TRange {
    double Value = 0, Min = 0, Max = 0;
  };
  // Stores AValue in the member AField when it differs; answers whether it did, with the whole
  // range then held in ASent.
  bool SetIfDiffers(double TRange::*AField, double AValue, TRange& ASent);

  detail::TKXGuardedValue<TRange> FRange; // written by the owner, read by new links on any thread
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

  T Value() const { return FRange.Get().Value; }
  T Min() const { return FRange.Get().Min; }
  T Max() const { return FRange.Get().Max; }

  // The callbacks get the value and range as this delivery left them.
  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) override {
    TKXNotifyResult Result;
    const bool OnConnect = AState.Contains(nsNewLink);
    if (auto* VR = KXOperationAs<TValueRangeOp>(AOperation)) {
      const TRange Now{VR->Value, VR->Min, VR->Max};
      FRange.Set(Now);
      if (FOnDataChange.Assigned())
        FOnDataChange(this, Now.Value, Now.Min, Now.Max, true, OnConnect);
    } else if (auto* R = KXOperationAs<TRangeOp>(AOperation)) {
      FRange.Update([R](TRange& ARange) {
        ARange.Min = R->Min;
        ARange.Max = R->Max;
      });
      if (FOnRangeChange.Assigned())
        FOnRangeChange(this, R->Min, R->Max, OnConnect);
    } else if (auto* V = KXOperationAs<TPlainOp>(AOperation)) {
      const TRange Now = FRange.Update([V](TRange& ARange) {
        ARange.Value = V->Value;
        return ARange;
      });
      if (FOnDataChange.Assigned())
        FOnDataChange(this, Now.Value, Now.Min, Now.Max, false, OnConnect);
    } else {
      TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
    }
    return Result;
  }

protected:
  TDataChange FOnDataChange;
  TRangeChange FOnRangeChange;

private:
  struct TRange {
    T Value{}, Min{}, Max{};
  };
  detail::TKXGuardedValue<TRange> FRange; // written by deliveries, read by the owner, any thread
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
