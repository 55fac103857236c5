/*
 * Starts and stops the standard stream types and supplies two shared pieces of delivery behaviour.
 * Initialisation and finalisation share one count under a mutex: the count leaving zero starts the
 * pin core and then fills its registries from two local tables, and the count returning to zero
 * finalises the core. The default handler forwards an operation through the receiver's data
 * interface, while the converter base decides which operations may pass a converter unchanged.
 */
#include "KXStdTypes.h"

#include <mutex>

#include "rtl/Rtti.h"

namespace kx {

TKXNotifyResult KXDefaultDataNotificationHandler(TKXPin*, IKXStream* AHandler,
                                                 PDataTypeID ADataTypeID,
                                                 IKXNotifyOperation* AOperation,
                                                 TKXNotifyState AState) {
  // Asks for the common base IKXDataStream, so one handler serves integer, string or ranged
  // receivers alike. The clock interface descends from IKXBasicStream instead and is not reached
  // this way.
  if (IKXDataStream* Data = KXStreamOf<IKXDataStream>(AHandler))
    return Data->DispatchData(ADataTypeID, AOperation, AState);
  // Also the outcome for a null handler, for which KXStreamOf answers nullptr.
  return {};
}

TKXNotifyResult TKXStdFormatConverter::DoDispatch(PDataTypeID, IKXNotifyOperation* AOperation,
                                                  TKXNotifyState, bool& AHandled) {
  // An operation that carries data must not reach the output in its input type, so it is reported
  // as unhandled. Any other operation has nothing to convert and goes on as the same object, with
  // AHandled left as the caller set it.
  if (KXOperationAs<TKXSuppliedOperation>(AOperation))
    AHandled = false;
  else
    OutputPin()->Notify(AOperation);
  return {};
}

namespace {
std::mutex GUnitGuard;
int GUnitCount = 0; // guarded by GUnitGuard

void RegisterStandardTypes() {
  struct {
    TGUID ID;
    const char* Name;
  } const Types[] = {
      {IKXClockStream::IID, "Clock"},
      {IKXIntegerStream::IID, "32 bit Integer"},
      {IKXInt64Stream::IID, "64 bit Integer"},
      {IKXFloatStream::IID, "Float"},
      {IKXRealStream::IID, "Real"},
      {IKXRealComplexStream::IID, "Real Complex"},
      {IKXBoolStream::IID, "Boolean"},
      {IKXCharStream::IID, "Character"},
      {IKXStringStream::IID, "Sting"}, // the stored name, five letters
      {IKXIntRangedStream::IID, "Ranged 32 bit Integer"},
      {IKXInt64RangedStream::IID, "Ranged 64 bit Integer"},
      {IKXRealRangedStream::IID, "Ranged Real"},
      {IKXDateTimeStream::IID, "Date/Time"},
  };
  // The names are string literals, so they outlive this local table.
  for (const auto& T : Types)
    KXRegisterStream(T.ID, T.Name);
  KXRegisterDefaultHandler(IKXDataStream::IID, &KXDefaultDataNotificationHandler);

  struct {
    TGUID In, Out;
    rtl::TClass Class;
  } const Converters[] = {
      {IKXIntegerStream::IID, IKXFloatStream::IID, TKXIntToFloatFormatConverter::StaticClass()},
      {IKXIntegerStream::IID, IKXRealStream::IID, TKXIntToRealFormatConverter::StaticClass()},
      {IKXIntegerStream::IID, IKXStringStream::IID, TKXIntToStringFormatConverter::StaticClass()},
      {IKXInt64Stream::IID, IKXFloatStream::IID, TKXInt64ToFloatFormatConverter::StaticClass()},
      {IKXInt64Stream::IID, IKXRealStream::IID, TKXInt64ToRealFormatConverter::StaticClass()},
      {IKXInt64Stream::IID, IKXStringStream::IID, TKXInt64ToStringFormatConverter::StaticClass()},
      {IKXFloatStream::IID, IKXRealStream::IID, TKXFloatToRealFormatConverter::StaticClass()},
      {IKXFloatStream::IID, IKXStringStream::IID, TKXFloatToStringFormatConverter::StaticClass()},
      {IKXRealStream::IID, IKXStringStream::IID, TKXRealToStringFormatConverter::StaticClass()},
      {IKXIntRangedStream::IID, IKXRealRangedStream::IID,
       TKXIntToRealRangedFormatConverter::StaticClass()},
      {IKXInt64RangedStream::IID, IKXRealRangedStream::IID,
       TKXInt64ToRealRangedFormatConverter::StaticClass()},
  };
  // Each row works in one direction only: Integer to Real is listed, Real to Integer is not. The
  // registry is given the class, not a converter object.
  for (const auto& C : Converters)
    KXRegisterTypeConverter(C.In, C.Out, C.Class);
}
} // namespace

void KXStdTypesInitialize() {
  // Held until registration ends, so a second thread's call cannot return while the tables are
  // half registered.
  std::lock_guard Lock(GUnitGuard);
  // The old count is tested: 0 goes on to initialise, 1 becomes 2 and returns.
  if (GUnitCount++ > 0)
    return;
  // Must come before registration, because the registries live and are emptied with the pin core.
  KXPinsInitialize();
  RegisterStandardTypes();
}

void KXStdTypesFinalize() {
  std::lock_guard Lock(GUnitGuard);
  // The zero test comes first, so an unmatched call changes nothing and the count never turns
  // negative. From 2 the count drops to 1 and returns; from 1 it reaches 0 and finalises.
  if (GUnitCount == 0 || --GUnitCount > 0)
    return;
  KXPinsFinalize();
}

RTL_IMPLEMENT_CLASS(TKXClockOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedSingleOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedBoolOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedStringOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedStringListOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedIntegerOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedInt64Operation)
RTL_IMPLEMENT_CLASS(TKXSuppliedDateTimeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedRealOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedRealValueRangeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedRealRangeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedIntValueRangeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedIntRangeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedInt64ValueRangeOperation)
RTL_IMPLEMENT_CLASS(TKXSuppliedInt64RangeOperation)
RTL_IMPLEMENT_CLASS(TKXIntToRealFormatConverter)
RTL_IMPLEMENT_CLASS(TKXIntToFloatFormatConverter)
RTL_IMPLEMENT_CLASS(TKXIntToStringFormatConverter)
RTL_IMPLEMENT_CLASS(TKXFloatToRealFormatConverter)
RTL_IMPLEMENT_CLASS(TKXFloatToStringFormatConverter)
RTL_IMPLEMENT_CLASS(TKXRealToStringFormatConverter)
RTL_IMPLEMENT_CLASS(TKXInt64ToRealFormatConverter)
RTL_IMPLEMENT_CLASS(TKXInt64ToFloatFormatConverter)
RTL_IMPLEMENT_CLASS(TKXInt64ToStringFormatConverter)
RTL_IMPLEMENT_CLASS(TKXIntToRealRangedFormatConverter)
RTL_IMPLEMENT_CLASS(TKXInt64ToRealRangedFormatConverter)

} // namespace kx
