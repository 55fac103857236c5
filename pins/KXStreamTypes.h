// Stream types and operations: what a connection carries and how it is handed over.
//
// A stream type is a GUID that names a kind of data and is also the identifier of the interface
// through which a receiving pin takes it. An operation (TKXNotifyOperation) carries one piece of
// data along a connection; a submit function delivers it to one receiver. The process-wide
// registries name stream types, hold their default handlers and the format converters between
// two types; they are filled at start-up and read afterwards.
#pragma once

#include <atomic>
#include <vector>

#include "KXTypes.h"
#include "rtl/Closure.h"
#include "rtl/Guid.h"
#include "rtl/Interface.h"
#include "rtl/SingleThreaded.h"
#include "rtl/Types.h"

namespace kx {

using rtl::TGUID;

// No stream type: as a connection's agreed type, the pins cannot exchange data.
inline constexpr TGUID KXNULLID{};
using PDataTypeID = const TGUID*;

struct IKXStream : rtl::IInterface {
  static constexpr TGUID IID = RTL_GUID("{2BFF1BE1-1698-4CFA-A427-9E0801C5B357}");
};

class TKXNotifyOperation;

struct IKXNotifyOperation : rtl::IInterface {
  static constexpr TGUID IID = RTL_GUID("{AC2714E1-1E70-4C60-ABBB-EA27737CEE74}");
  virtual TKXNotifyOperation* Instance() = 0;
};

struct IKXFormatConverter : rtl::IInterface {
  static constexpr TGUID IID = RTL_GUID("{F8E1AE7F-ABD3-4BC0-984D-2CC34D2D83CB}");
  virtual TKXFormatConverter* GetInstance() = 0;
};

// A class reference to a TKXFormatConverter descendant.
using TKXFormatConverterClass = rtl::TClass;

// The counter operation identifiers come from; the first operation gets 1.
extern std::atomic<uint32_t> GKXOperationID;

// One piece of data on its way along connections. Reference-counted: the sender creates it,
// every holder keeps a reference. Typed operations that carry values derive from it.
class TKXNotifyOperation : public rtl::TInterfacedObject, public IKXNotifyOperation {
  RTL_CLASS(TKXNotifyOperation, rtl::TInterfacedObject)
public:
  TKXNotifyOperation() : FOperationID(NextOperationID()) {}

  rtl::HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  TKXNotifyOperation* Instance() override { return this; }

  // Unique and ascending across threads, wrapping after 2^32.
  uint32_t OperationID() const { return FOperationID; }

  // An operation is made and dropped for every value sent: its memory comes from a small cache
  // of the thread's, and goes back there, instead of the heap each time.
  static void* operator new(size_t ASize);
  static void operator delete(void* APtr, size_t ASize) noexcept;

  static void RegisterMembers(rtl::TClassBuilder<TKXNotifyOperation>& C);

private:
  static uint32_t NextOperationID() {
    if (rtl::SingleThreaded()) {
      const uint32_t ID = GKXOperationID.load(std::memory_order_relaxed) + 1;
      GKXOperationID.store(ID, std::memory_order_relaxed);
      return ID;
    }
    return GKXOperationID.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  uint32_t FOperationID;
};

// A new operation, held by the returned reference.
template <class T = TKXNotifyOperation, class... A>
rtl::TIntf<IKXNotifyOperation> KXNewOperation(A&&... AArgs) {
  return rtl::CreateReferenced<IKXNotifyOperation, T>(std::forward<A>(AArgs)...);
}

enum TKXNotifyStateFlag : uint8_t { nsNewLink, nsLastIteration };
using TKXNotifyState = rtl::TSet<TKXNotifyStateFlag>;
enum TKXNotifyResultFlag : uint8_t { nrDataChanged };
using TKXNotifyResult = rtl::TSet<TKXNotifyResultFlag>;

// Delivers an operation to one receiver: Handler is the receiving pin's stream interface,
// DataTypeID the agreed stream type. Bound to the sending object; assigned when its code is set.
using TKXSubmit =
    rtl::TClosure<TKXNotifyResult(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                  IKXNotifyOperation* AOperation, TKXNotifyState AState)>;
// What a submit function does when it only hands the operation on unchanged: delivers it to
// AStream, the receiver's interface of the agreed type. A sender that says so for a send
// (TKXSourcePin::PassesOperationsOn) has its receivers called through it directly.
using TKXPassOn = TKXNotifyResult (*)(void* AStream, PDataTypeID ADataTypeID,
                                      IKXNotifyOperation* AOperation, TKXNotifyState AState);
// A registered default handler.
using TKXGlobalSubmit = TKXNotifyResult (*)(TKXPin* APin, IKXStream* AHandler,
                                            PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                            TKXNotifyState AState);

struct TKXStreamTypeEntry {
  TGUID ID;
  String Name; // empty when only a default handler was registered
  std::vector<rtl::TIntf<rtl::IInterface>> Extentions; // kept empty
  TKXGlobalSubmit SendFunction = nullptr;
};

struct TKXTypeConverterEntry {
  TGUID InputID;
  TGUID OutputID;
  TKXFormatConverterClass ConverterClass;
};

// Registers or renames a stream type; the default handler is kept.
void KXRegisterStream(const TGUID& AStreamTypeID, const String& AName);
// Sets the default handler of a stream type, registering the type without name when new.
void KXRegisterDefaultHandler(const TGUID& AStreamTypeID, TKXGlobalSubmit ASendFunction);
// Index of the type's entry, created when missing.
Integer _KXGetEntryIndex(const TGUID& AStreamTypeID);
// Registers or replaces the converter class for an (input, output) pair.
void KXRegisterTypeConverter(const TGUID& AInputID, const TGUID& AOutputID,
                             TKXFormatConverterClass AConverterClass);
// Index of the pair's entry, or -1.
Integer _KXGetTypeConverterEntryIndex(const TGUID& AInputID, const TGUID& AOutputID);
TKXFormatConverterClass KXGetConverter(const TGUID& AInputID, const TGUID& AOutputID);
// "NIL ID" for KXNULLID, the registered name, or the GUID text for an unregistered type.
String KXGetStreamTypeFromID(const TGUID& AStreamTypeID);
String KXGetStreamGUIDFromID(const TGUID& AID);

// Copies of the registries in registration order, for lookups that walk them.
std::vector<TKXStreamTypeEntry> KXStreamTypes();
std::vector<TKXTypeConverterEntry> KXConverterTypes();
// The default handler registered for exactly this GUID, or nullptr.
TKXGlobalSubmit KXGetDefaultHandler(const TGUID& AStreamTypeID);
// Empties both registries (unit finalisation).
void KXClearStreamRegistries();

struct TKXPinTypeEntry {
  TGUID ID;
  TKXSubmit SubmitFunction;
  TKXPassOn PassOn = nullptr; // what SubmitFunction does when it only hands on, if known
};

// A pin's supported stream types in preference order: negotiation runs from the end of the list
// to its start, so among usable types the one listed last wins. At most one entry per GUID.
// Guarded by the lock of the pin that owns it. Indexes are the caller's to keep in range.
class TKXPinStreamType {
public:
  virtual ~TKXPinStreamType() = default;
  // Appends, or only replaces the submit function (and pass-on) of an ID already listed.
  void AddType(const TGUID& AID, TKXSubmit ASubmitFunction, TKXPassOn APassOn = nullptr);
  void RemoveType(const TGUID& AID);
  void SwapPosition(Integer AIndex1, Integer AIndex2);
  void ClearTypes() { Types.clear(); }
  const TGUID& GetID(Integer AIndex) const { return Types[size_t(AIndex)].ID; }
  TKXSubmit GetSubmitFunc(Integer AIndex) const { return Types[size_t(AIndex)].SubmitFunction; }
  Integer GetLength() const { return static_cast<Integer>(Types.size()); }
  Integer Count() const { return GetLength(); }
  // Index of the ID, or -1.
  Integer IndexOf(const TGUID& AID) const;

  std::vector<TKXPinTypeEntry> Types;
};

// The working list of candidate types during negotiation.
class TKXPinTypeRestricted : public TKXPinStreamType {
public:
  bool Ordered = false;
};

} // namespace kx
