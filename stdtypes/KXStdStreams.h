// The standard stream interfaces: one per kind of data, identified by the GUID that is also the
// stream type of that kind. A receiving pin takes a kind exactly when it implements the
// interface. Every interface delivers through DispatchData.
#pragma once

#include "pins/KXStreamTypes.h"
#include "pins/detail/KXAgreedStream.h"

namespace kx {

struct IKXBasicStream : IKXStream {
  static constexpr TGUID IID = RTL_GUID("{561B072C-4191-49C6-9F22-21791EF977D9}");
  // Delivers one operation; ADataTypeID points at the stream type agreed for the connection.
  virtual TKXNotifyResult DispatchData(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) = 0;
};

#define KX_STREAM_INTERFACE(Name, Parent, Guid)                                                    \
  struct Name : Parent {                                                                           \
    static constexpr TGUID IID = RTL_GUID(Guid);                                                   \
  }

KX_STREAM_INTERFACE(IKXClockStream, IKXBasicStream, "{48CDAF9F-00C7-4B45-999D-4EE25353A952}");
KX_STREAM_INTERFACE(IKXDataStream, IKXBasicStream, "{CFDF94D7-5134-49D9-AC65-902BBC1CD140}");
KX_STREAM_INTERFACE(IKXIntegerStream, IKXDataStream, "{92F6B47E-B46E-49BB-9A8E-676D3C2F2E66}");
KX_STREAM_INTERFACE(IKXInt64Stream, IKXDataStream, "{6D054E38-F733-4212-8D5A-0E866802F866}");
KX_STREAM_INTERFACE(IKXFloatStream, IKXDataStream, "{67F6997B-7EB4-4E2F-8320-4A512B5F2BC7}");
KX_STREAM_INTERFACE(IKXRealStream, IKXDataStream, "{208F9564-3C20-4C97-BB77-2FC5AE6E4194}");
KX_STREAM_INTERFACE(IKXRealComplexStream, IKXDataStream, "{4CC4ADE6-E5AE-4E27-A9E7-42C14E062F41}");
KX_STREAM_INTERFACE(IKXBoolStream, IKXDataStream, "{7AA677AE-F983-4714-8E64-EC6F3D17695B}");
KX_STREAM_INTERFACE(IKXCharStream, IKXDataStream, "{3241B885-95E1-495F-ACEC-4A1C98872B63}");
KX_STREAM_INTERFACE(IKXStringStream, IKXDataStream, "{25C048B4-89D4-4277-AA98-A835EB29F5C1}");
KX_STREAM_INTERFACE(IKXStringListStream, IKXDataStream, "{6A8D79B4-6799-4FB7-A0AB-43C327B7382A}");
KX_STREAM_INTERFACE(IKXIntRangedStream, IKXDataStream, "{836EE1EA-B8BD-4E04-8225-6AB547D1A3C4}");
KX_STREAM_INTERFACE(IKXInt64RangedStream, IKXDataStream, "{B201C2F8-CA4D-4CF3-8E6D-E620D2B9D7EF}");
KX_STREAM_INTERFACE(IKXRealRangedStream, IKXDataStream, "{648AC95D-2772-427C-AD9D-2B7F1EDDE1A7}");
KX_STREAM_INTERFACE(IKXDateTimeStream, IKXDataStream, "{475D7D8B-4796-42A5-8F8E-B512B8FD2704}");
// Declared for completeness; no pin implements it and it is not registered.
KX_STREAM_INTERFACE(IKXDateTimeRangedStream, IKXDataStream,
                    "{9E1D6B0A-4C2F-4B7E-8F3A-2D5C7E9B1A46}");

#undef KX_STREAM_INTERFACE

// The interface of a stream type, through which AHandler takes data of that kind; nullptr when
// the handler does not implement it. Pins do not count references, so nothing is to release.
template <class I>
I* KXStreamOf(IKXStream* AHandler) {
  // A delivery looked the interface of its agreed type up once, when the connection was made.
  if (void* Agreed = detail::KXAgreedStreamOf(AHandler, I::IID))
    return static_cast<I*>(Agreed);
  void* Obj = nullptr;
  if (!AHandler || AHandler->QueryInterface(I::IID, &Obj) != rtl::S_OK)
    return nullptr;
  auto* Result = static_cast<I*>(Obj);
  Result->_Release(); // the query's reference: a no-op for pins, balanced for anything else
  return Result;
}

// The default handler of the data stream type: hands the operation to the handler's data
// interface, or delivers nothing when it has none.
TKXNotifyResult KXDefaultDataNotificationHandler(TKXPin* ASender, IKXStream* AHandler,
                                                 PDataTypeID ADataTypeID,
                                                 IKXNotifyOperation* AOperation,
                                                 TKXNotifyState AState);

} // namespace kx
