// The operations that carry standard values, and the callback types of the typed pins.
//
// Receivers recognise an operation by its class, descendants included. Every supplied value
// operation is also a clock operation, so a value counts as a pulse for clock receivers.
#pragma once

#include <typeinfo>
#include <utility>

#include "KXStdStreams.h"
#include "pins/KXBasicPin.h"
#include "rtl/Strings.h"

namespace kx {

class TKXClockOperation : public TKXNotifyOperation {
  RTL_CLASS(TKXClockOperation, TKXNotifyOperation)
public:
  TKXClockOperation() = default;
};

class TKXSuppliedOperation : public TKXClockOperation {
  RTL_CLASS(TKXSuppliedOperation, TKXClockOperation)
public:
  TKXSuppliedOperation() = default;
};

// A supplied operation carrying one value; fields never change after construction.
#define KX_SUPPLIED_OPERATION(Name, Parent, ValueType)                                             \
  class Name : public Parent {                                                                     \
    RTL_CLASS(Name, Parent)                                                                        \
  public:                                                                                          \
    using TValue = ValueType;                                                                      \
    explicit Name(const TValue& AValue) : Value(AValue) {}                                         \
    explicit Name(TValue&& AValue) : Value(std::move(AValue)) {}                                   \
    const TValue Value;                                                                            \
  }

KX_SUPPLIED_OPERATION(TKXSuppliedSingleOperation, TKXSuppliedOperation, float);
KX_SUPPLIED_OPERATION(TKXSuppliedBoolOperation, TKXSuppliedOperation, bool);
KX_SUPPLIED_OPERATION(TKXSuppliedStringOperation, TKXSuppliedOperation, String);
// Borrows the list: it must outlive the dispatch; receivers see the sender's own object.
KX_SUPPLIED_OPERATION(TKXSuppliedStringListOperation, TKXSuppliedOperation, rtl::TStrings*);
KX_SUPPLIED_OPERATION(TKXSuppliedIntegerOperation, TKXSuppliedOperation, int32_t);
KX_SUPPLIED_OPERATION(TKXSuppliedInt64Operation, TKXSuppliedOperation, int64_t);
KX_SUPPLIED_OPERATION(TKXSuppliedDateTimeOperation, TKXSuppliedOperation, rtl::TDateTime);

class TKXSuppliedRealOperation : public TKXSuppliedOperation {
  RTL_CLASS(TKXSuppliedRealOperation, TKXSuppliedOperation)
public:
  explicit TKXSuppliedRealOperation(double AValue) : Value(AValue) {}
  const double Value;
};

class TKXSuppliedRealValueRangeOperation : public TKXSuppliedRealOperation {
  RTL_CLASS(TKXSuppliedRealValueRangeOperation, TKXSuppliedRealOperation)
public:
  TKXSuppliedRealValueRangeOperation(double AValue, double AMin, double AMax)
      : TKXSuppliedRealOperation(AValue), Min(AMin), Max(AMax) {}
  const double Min, Max;
};

class TKXSuppliedRealRangeOperation : public TKXSuppliedOperation {
  RTL_CLASS(TKXSuppliedRealRangeOperation, TKXSuppliedOperation)
public:
  TKXSuppliedRealRangeOperation(double AMin, double AMax) : Min(AMin), Max(AMax) {}
  const double Min, Max;
};

// Integer values with a range, and ranges alone, that the ranged sinks take.
template <class T>
class TKXSuppliedIntValueRangeOperationT : public TKXSuppliedOperation {
public:
  TKXSuppliedIntValueRangeOperationT(T AValue, T AMin, T AMax)
      : Value(AValue), Min(AMin), Max(AMax) {}
  const T Value, Min, Max;
};
template <class T>
class TKXSuppliedIntRangeOperationT : public TKXSuppliedOperation {
public:
  TKXSuppliedIntRangeOperationT(T AMin, T AMax) : Min(AMin), Max(AMax) {}
  const T Min, Max;
};
#define KX_RANGE_OPERATION(Name, Base)                                                             \
  class Name : public Base {                                                                       \
    RTL_CLASS(Name, Base)                                                                          \
  public:                                                                                          \
    using Base::Base;                                                                              \
  }
using TKXIntValueRangeBase = TKXSuppliedIntValueRangeOperationT<int32_t>;
using TKXIntRangeBase = TKXSuppliedIntRangeOperationT<int32_t>;
using TKXInt64ValueRangeBase = TKXSuppliedIntValueRangeOperationT<int64_t>;
using TKXInt64RangeBase = TKXSuppliedIntRangeOperationT<int64_t>;
KX_RANGE_OPERATION(TKXSuppliedIntValueRangeOperation, TKXIntValueRangeBase);
KX_RANGE_OPERATION(TKXSuppliedIntRangeOperation, TKXIntRangeBase);
KX_RANGE_OPERATION(TKXSuppliedInt64ValueRangeOperation, TKXInt64ValueRangeBase);
KX_RANGE_OPERATION(TKXSuppliedInt64RangeOperation, TKXInt64RangeBase);
#undef KX_RANGE_OPERATION

// The operation object behind an operation interface when it is a T (or descends from one).
template <class T>
T* KXOperationAs(IKXNotifyOperation* AOperation) {
  if (!AOperation)
    return nullptr;
  TKXNotifyOperation* Op = AOperation->Instance();
  // A receiver nearly always gets exactly the class it takes: told without the class chain.
  if (typeid(*Op) == typeid(T))
    return static_cast<T*>(Op);
  return rtl::ObjectCast<T>(Op);
}

// Offers a delivery to an owner's callback, which takes AArgs and a Handled flag set to true:
// false without a callback (AResult untouched); else whether it handled the delivery, with its
// result in AResult.
template <class TEvent, class... A>
bool KXOfferToCallback(const TEvent& AEvent, TKXNotifyResult& AResult, A... AArgs) {
  if (!AEvent.Assigned())
    return false;
  bool Handled = true;
  AResult = AEvent(AArgs..., Handled);
  return Handled;
}

// Callback types: bound to an object, assigned when their code is set.
using TKXPinEvent = rtl::TClosure<void(TKXBasicPin* APin)>;
using TKXClockEvent = rtl::TClosure<void(TKXPin* Sender)>;
template <class T>
using TKXChangeEvent = rtl::TClosure<void(TKXPin* Sender, T AValue, bool AOnConnect)>;
using TKXBoolChangeEvent = TKXChangeEvent<bool>;
using TKXIntegerChangeEvent = TKXChangeEvent<int32_t>;
using TKXInt64ChangeEvent = TKXChangeEvent<int64_t>;
using TKXFloatChangeEvent = TKXChangeEvent<float>;
using TKXRealChangeEvent = TKXChangeEvent<double>;
using TKXDateTimeChangeEvent = TKXChangeEvent<rtl::TDateTime>;
using TKXStringChangeEvent = TKXChangeEvent<const String&>;
using TKXStringListChangeEvent = TKXChangeEvent<rtl::TStrings*>;
using TKXStringListGetDataEvent = rtl::TClosure<void(TKXPin* Sender, rtl::TStrings* AValue)>;
template <class T>
using TKXValueRangeChangeEvent = rtl::TClosure<void(TKXPin* Sender, T AValue, T AMin, T AMax,
                                                    bool ARangesFilled, bool AOnConnect)>;
using TKXIntValueRangeChangeEvent = TKXValueRangeChangeEvent<int32_t>;
using TKXInt64ValueRangeChangeEvent = TKXValueRangeChangeEvent<int64_t>;
template <class T>
using TKXRangeChangeEvent = rtl::TClosure<void(TKXPin* Sender, T AMin, T AMax, bool AOnConnect)>;
using TKXIntRangeChangeEvent = TKXRangeChangeEvent<int32_t>;
using TKXInt64RangeChangeEvent = TKXRangeChangeEvent<int64_t>;
// Lets the owner of a sending pin take over one delivery: Handled is true on entry; left true,
// the pin does nothing more and returns the event's result.
template <class I>
using TKXStreamPinNotificationEvent =
    rtl::TClosure<TKXNotifyResult(I* AHandler, PDataTypeID ADataTypeID,
                                  IKXNotifyOperation* AOperation, TKXNotifyState AState,
                                  bool& AHandled)>;
using TKXBoolPinNotificationEvent = TKXStreamPinNotificationEvent<IKXBoolStream>;
using TKXIntegerPinNotificationEvent = TKXStreamPinNotificationEvent<IKXIntegerStream>;
using TKXInt64PinNotificationEvent = TKXStreamPinNotificationEvent<IKXInt64Stream>;
using TKXFloatPinNotificationEvent = TKXStreamPinNotificationEvent<IKXFloatStream>;
using TKXStringPinNotificationEvent = TKXStreamPinNotificationEvent<IKXStringStream>;
using TKXStringListPinNotificationEvent = TKXStreamPinNotificationEvent<IKXStringListStream>;
using TKXPinNotificationEvent = TKXStreamPinNotificationEvent<IKXDataStream>;
// Lets the owner of a receiving pin take an operation the pin does not understand.
using TKXPinDispatchEvent =
    rtl::TClosure<TKXNotifyResult(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                  TKXNotifyState AState, bool& AHandled)>;
using TKXClockPinNotificationEvent =
    rtl::TClosure<TKXNotifyResult(TKXBasicPin* Sender, PDataTypeID ADataTypeID,
                                  IKXNotifyOperation* AOperation, TKXNotifyState AState)>;

} // namespace kx
