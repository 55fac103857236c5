// The standard format converters. Each owns a typed input sink pin and a typed output source
// pin: a value arriving at the input is converted and sent from the output as a new operation;
// any other operation but a value is passed through unchanged, and a value of another kind is
// dropped.
#pragma once

#include "KXRangedPins.h"
#include "pins/KXFormatConverter.h"
#include "rtl/SysUtils.h"

namespace kx {

// What every standard converter does with an operation its input pin does not take.
class TKXStdFormatConverter : public TKXFormatConverter {
public:
  explicit TKXStdFormatConverter(rtl::TComponent* AOwner = nullptr) : TKXFormatConverter(AOwner) {}
  bool KeepsNewLinkValue() const override { return true; }
  // A value of another kind is dropped (left unhandled); anything else (a pulse, a plain
  // notification) goes on from the output unchanged.
  TKXNotifyResult DoDispatch(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                             TKXNotifyState AState, bool& AHandled);
};

// A converter from input pin TIn (values of TInValue) to output pin TOut, sending TOutOp made
// from AConvert(value).
template <class TIn, class TOut, class TOutOp, class TInValue, auto AConvert>
class TKXValueFormatConverter : public TKXStdFormatConverter {
public:
  explicit TKXValueFormatConverter(rtl::TComponent* = nullptr) {
    // The pins are made without an owner lock: the converter's lock guards only the converter.
    auto* Out = rtl::Create<TOut>(this);
    auto* In = rtl::Create<TIn>(
        this,
        TKXChangeEvent<TInValue>::template Bind<&TKXValueFormatConverter::SinkOperationEvent>(this),
        TKXPinDispatchEvent::Bind<&TKXStdFormatConverter::DoDispatch>(this));
    CreateEx(In, Out);
  }
  // The output keeps the converted value, so that a new link from it carries the current value.
  // A value that arrives on a new link is not sent on: the source that made the link asks the
  // output for its own new-link delivery to that receiver alone.
  void SinkOperationEvent(TKXPin*, TInValue AValue, bool AOnConnect) {
    auto* Out = static_cast<TOut*>(OutputPin());
    auto Converted = AConvert(AValue);
    Out->StoreValue(Converted);
    if (!AOnConnect)
      Out->Notify(KXNewOperation<TOutOp>(std::move(Converted)).Get());
  }
};

namespace detail {
inline double IntToDouble(int32_t A) { return A; }
inline float IntToSingle(int32_t A) { return static_cast<float>(A); }
inline String IntToText(int32_t A) { return rtl::IntToStr(A); }
inline double Int64ToDouble(int64_t A) { return static_cast<double>(A); }
inline float Int64ToSingle(int64_t A) { return static_cast<float>(A); }
inline String Int64ToText(int64_t A) { return rtl::IntToStr(A); }
inline double SingleToDouble(float A) { return A; }
inline String SingleToText(float A) { return rtl::FloatToStr(static_cast<double>(A)); }
inline String DoubleToText(double A) { return rtl::FloatToStr(A); }
} // namespace detail

#define KX_FORMAT_CONVERTER(Name, ...)                                                             \
  using Name##Base = TKXValueFormatConverter<__VA_ARGS__>;                                         \
  class Name : public Name##Base {                                                                 \
    RTL_CLASS(Name, Name##Base)                                                                    \
  public:                                                                                          \
    using Name##Base::TKXValueFormatConverter;                                                     \
  }

KX_FORMAT_CONVERTER(TKXIntToRealFormatConverter, TKXIntegerSinkPin, TKXRealSourcePin,
                    TKXSuppliedRealOperation, int32_t, &detail::IntToDouble);
KX_FORMAT_CONVERTER(TKXIntToFloatFormatConverter, TKXIntegerSinkPin, TKXFloatSourcePin,
                    TKXSuppliedSingleOperation, int32_t, &detail::IntToSingle);
KX_FORMAT_CONVERTER(TKXIntToStringFormatConverter, TKXIntegerSinkPin, TKXStringSourcePin,
                    TKXSuppliedStringOperation, int32_t, &detail::IntToText);
KX_FORMAT_CONVERTER(TKXFloatToRealFormatConverter, TKXFloatSinkPin, TKXRealSourcePin,
                    TKXSuppliedRealOperation, float, &detail::SingleToDouble);
KX_FORMAT_CONVERTER(TKXFloatToStringFormatConverter, TKXFloatSinkPin, TKXStringSourcePin,
                    TKXSuppliedStringOperation, float, &detail::SingleToText);
KX_FORMAT_CONVERTER(TKXRealToStringFormatConverter, TKXRealSinkPin, TKXStringSourcePin,
                    TKXSuppliedStringOperation, double, &detail::DoubleToText);
KX_FORMAT_CONVERTER(TKXInt64ToRealFormatConverter, TKXInt64SinkPin, TKXRealSourcePin,
                    TKXSuppliedRealOperation, int64_t, &detail::Int64ToDouble);
KX_FORMAT_CONVERTER(TKXInt64ToFloatFormatConverter, TKXInt64SinkPin, TKXFloatSourcePin,
                    TKXSuppliedSingleOperation, int64_t, &detail::Int64ToSingle);
KX_FORMAT_CONVERTER(TKXInt64ToStringFormatConverter, TKXInt64SinkPin, TKXStringSourcePin,
                    TKXSuppliedStringOperation, int64_t, &detail::Int64ToText);

#undef KX_FORMAT_CONVERTER

// Integers with a range become doubles with a range; a plain integer becomes a single.
template <class TIn, class T>
class TKXRangedFormatConverter : public TKXStdFormatConverter {
public:
  explicit TKXRangedFormatConverter(rtl::TComponent* = nullptr) {
    auto* Out = rtl::Create<TKXRealRangedSourcePin>(this);
    auto* In = rtl::Create<TIn>(
        this,
        TKXValueRangeChangeEvent<T>::template Bind<&TKXRangedFormatConverter::SinkOperationEvent>(
            this),
        TKXRangeChangeEvent<T>(),
        TKXPinDispatchEvent::Bind<&TKXStdFormatConverter::DoDispatch>(this));
    CreateEx(In, Out);
  }
  // As the value converters: the output keeps what it was sent; a new-link value is not sent on.
  void SinkOperationEvent(TKXPin*, T AValue, T AMin, T AMax, bool ARangesFilled, bool AOnConnect) {
    auto* Out = static_cast<TKXRealRangedSourcePin*>(OutputPin());
    if (ARangesFilled) {
      const double Value = static_cast<double>(AValue);
      const double Min = static_cast<double>(AMin);
      const double Max = static_cast<double>(AMax);
      Out->StoreValueRange(Value, Min, Max);
      if (!AOnConnect)
        Out->Notify(KXNewOperation<TKXSuppliedRealValueRangeOperation>(Value, Min, Max).Get());
    } else {
      const float Single = static_cast<float>(AValue);
      Out->StoreValue(Single);
      if (!AOnConnect)
        Out->Notify(KXNewOperation<TKXSuppliedSingleOperation>(Single).Get());
    }
  }
};

using TKXIntToRealRangedFormatConverterBase =
    TKXRangedFormatConverter<TKXIntAndRangedSinkPin, int32_t>;
class TKXIntToRealRangedFormatConverter : public TKXIntToRealRangedFormatConverterBase {
  RTL_CLASS(TKXIntToRealRangedFormatConverter, TKXIntToRealRangedFormatConverterBase)
public:
  using TKXIntToRealRangedFormatConverterBase::TKXRangedFormatConverter;
};

using TKXInt64ToRealRangedFormatConverterBase =
    TKXRangedFormatConverter<TKXInt64AndRangedSinkPin, int64_t>;
class TKXInt64ToRealRangedFormatConverter : public TKXInt64ToRealRangedFormatConverterBase {
  RTL_CLASS(TKXInt64ToRealRangedFormatConverter, TKXInt64ToRealRangedFormatConverterBase)
public:
  using TKXInt64ToRealRangedFormatConverterBase::TKXRangedFormatConverter;
};

} // namespace kx
