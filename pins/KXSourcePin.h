// TKXSourcePin: a component's output. It keeps one connection record per receiver, agrees a
// stream type with each, puts a format converter in between where the receiver takes none of its
// types, and delivers every operation to all receivers in a maintained order.
//
// Threads: any thread may send (Notify). A delivery walks an immutable copy of the records that
// senders share without the pin's lock (made again after the records change); no lock of the
// pin is held around a receiver call, and the owner locks are released for the whole delivery,
// so receivers may lock their own components, send further data, and connect or disconnect pins
// (this one included). Destroying a pin from inside a delivery to or from it is not supported.
#pragma once

#include <vector>

#include "KXPin.h"
#include "KXPinEntry.h"
#include "detail/KXKept.h"

namespace kx {

class TKXBasicSinkPin;
class TKXSourcePin;

using TKXFormatConverterList = std::vector<rtl::TIntf<IKXFormatConverter>>;

// Input pins of the source's component that the source depends on. Changed and read under the
// owning source's lock.
class TKXSinkPinList {
public:
  explicit TKXSinkPinList(TKXSourcePin* AOwner) : FOwner(AOwner) {}
  virtual ~TKXSinkPinList() = default;
  Integer Count() const;
  TKXBasicSinkPin* Items(Integer AIndex) const;
  bool Contains(const TKXBasicPin* APin) const;
  // nullptr is ignored. Lists of a kind of dependence also register the owner with the input.
  virtual void Add(TKXBasicSinkPin* APin);
  virtual void Remove(TKXBasicSinkPin* APin);
  // Removes every entry without telling the input pins (they are going away themselves).
  void Clear();

protected:
  // The input pin's operations that record and forget a dependant source.
  using TDependance = void (TKXBasicSinkPin::*)(TKXSourcePin*);
  TKXSinkPinList(TKXSourcePin* AOwner, TDependance AAdd, TDependance ARemove)
      : FOwner(AOwner), FAddDependance(AAdd), FRemoveDependance(ARemove) {}

  std::vector<TKXBasicSinkPin*> FList;
  TKXSourcePin* FOwner;

private:
  TDependance FAddDependance = nullptr;
  TDependance FRemoveDependance = nullptr;
};

// The output is computed from these inputs: connecting an input to something that depends on
// the output is refused.
class TKXFunctionSinkPinList : public TKXSinkPinList {
public:
  explicit TKXFunctionSinkPinList(TKXSourcePin* AOwner);
};

// The output's stream type follows these inputs' types.
class TKXDataTypeSinkPinList : public TKXSinkPinList {
public:
  explicit TKXDataTypeSinkPinList(TKXSourcePin* AOwner);
};

class TKXSourcePin : public TKXStreamPin {
  RTL_CLASS(TKXSourcePin, TKXStreamPin)
public:
  // AMaxConnections: at most that many receivers; 0 or less for no limit. When full, a new
  // connection first disconnects the receiver served first.
  explicit TKXSourcePin(rtl::TComponent* AOwner, Integer AMaxConnections = -1);
  // AInputOwnerLock: the lock of the component's input side, released (with the owner lock)
  // while the pin delivers.
  TKXSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
               const rtl::TIntf<IKXLock>& AInputOwnerLock, Integer AMaxConnections = -1);
  ~TKXSourcePin() override;

  // Overrides, in the order of the base slots.
  void PinDeletedNotify(TKXBasicPin* ADeletedPin) override;
  void PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin) override;
  String GetAfterPinDisplayName(TKXPin* APin) override;
  // APin's receiver is served after the receiver shown as AAfterPinName (without root, else
  // with it); a name that matches no receiver changes nothing.
  void SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName) override;
  void IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) override;
  void IntConnect(TKXBasicPin* ASinkPin, TKXBasicPin* ANotifyAfterPin) override;
  bool CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                       TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  TKXPinType GetPinType() override { return ptSource; }
  TKXBasicPin* GetConnectedAfterForPin(TKXBasicPin* AOtherPin) override;
  bool DirectDependsOn(TKXBasicPin* AOtherPin) override;
  TGUID GetConnectionID(TKXBasicPin* AOtherPin) override;
  bool DependsOn(TKXBasicPin* AOtherPin) override;
  bool IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) override;
  bool IsConnected() override;
  bool IsConnectedTo(TKXBasicPin* AOtherPin) override;
  bool IsConnectedToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) override;
  bool IsConnectedByConverterTo(TKXBasicPin* AOtherPin) override;
  bool Connect(TKXBasicPin* AOtherPin) override;
  bool ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) override;
  bool CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                       bool AUseConverters) override;
  void Disconnect() override;
  void DisconnectFrom(TKXBasicPin* AOtherPin) override;
  TKXNotifyResult NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) override;
  TKXNotifyResult Notify(IKXNotifyOperation* AOperation) override;
  Integer GetConnectedPinCount() override { return GetSinkCount(); }
  TKXBasicPin* GetConnectedPin(Integer AIndex) override { return GetSink(AIndex); }
  void SetInEditor(bool AValue) override;
  // Persistence (KXSourcePinStreaming.cpp): "SinkPins", and "Sinks" in a list entry.
  bool DoFormWrite() override;
  void ReadConnectionsData(rtl::TReader* AReader) override;
  bool WriteNoStateListEntry(rtl::TWriter* AWriter) override;
  void ReadNoStateListEntry(rtl::TReader* AReader, const String& AIdent) override;
  bool IsLinkedTo(const String& APinName) override;
  // Editor text and typed connection (KXEditorStrings.cpp).
  String GetEditorString() override;
  bool SetEditorString(rtl::TComponent* ARoot, const String& AValue) override;
  rtl::HRESULT RequestInterface(const TGUID& AIID, void** AObj) override;
  TGUID GetPrimaryConnectionID() override;
  // A source in a state link provides its value to the other members.
  void UpdateStateValue() override;
  void DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                         TKXPin* AForPin) override;
  void UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                       TKXPin* AForPin) override;
  Integer DownStreamQueryPossybleInterface(const TGUID& AIID) override;
  Integer UpStreamQueryPossybleInterface(const TGUID& AIID) override;
  void BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList) override;

  // Slots the source pin adds.
  virtual Integer GetSinkCount();
  virtual TKXBasicPin* GetSink(Integer AIndex);
  virtual bool CheckDownStreamInterfaces(TKXBasicPin* AOtherPin, bool AUseConverters);
  // Sends the current value to a newly connected receiver with ASubmitFunctionIn.
  virtual void NewConnection(TKXBasicPin* ASinkPin, TKXSubmit ASubmitFunctionIn);
  // The same with the receiver's own record.
  virtual void NewConnection(TKXBasicPin* ASinkPin);
  virtual void WriteConnectionsData(rtl::TWriter* AWriter);
  virtual bool DoWrite();
  virtual bool IntConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  // As ConnectAfter, without sending AReceiver the current value: whoever asks delivers a value
  // of its own (a state link feeding a member through a converter does).
  bool ConnectWithoutValue(TKXBasicPin* AReceiver, TKXBasicPin* ANotifyAfterPin);

  Integer GetConverterCount();
  TKXConverterRef GetConverter(Integer AIndex);
  void IntDisconnectFrom(TKXBasicPin* AOtherPin);
  // Receivers that reported changes recently are served last; "after" pins follow their pin.
  void ReorderChangedData();
  // The record of AReal moves to where APlace's is: a pin that claims its placeholder is served
  // where the placeholder stood, in the order the receivers were stored.
  void TakePlaceOf(TKXBasicPin* APlace, TKXBasicPin* AReal);

  // Negotiation across chains.
  TGUID DownStreamFindConnectionID(TKXBasicPin* AOtherPin, bool AUseConverters,
                                   bool ARequestConverters, TKXConverterRef& AConverter,
                                   TKXFormatConverterClass& AConverterClass);
  TGUID DownStreamFindConnectionID(TKXBasicPin* AOtherPin, bool AUseConverters);
  void DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  void UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  void DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  void UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  Integer DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  Integer UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  Integer DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  Integer UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  // A stream type agreed for a receiver that is not connected yet: the type, and the converter
  // (held, or a class to create) that the connection takes when the receiver needs one.
  struct TKXAgreedType {
    TGUID ID = KXNULLID;
    TKXConverterRef Converter;
    TKXFormatConverterClass ConverterClass = nullptr;
  };
  // Agreed walking the chain: call it without holding this pin's lock (nor any other pin's).
  TKXAgreedType AgreeType(TKXBasicPin* ASinkPin);
  // IntConnect with a type agreed before, for a caller that holds this pin's lock.
  void IntConnectAgreed(TKXBasicPin* ASinkPin, TKXBasicPin* ANotifyAfterPin, TKXAgreedType AAgreed);
  // Agrees AReceiver's type again unless it is AIID, and sends it the value when it changed.
  void ChangeConnectionType(TKXBasicPin* AReceiver, const TGUID& AIID);
  void BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID);
  void ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID);
  // After AReceiver joined: its record and the chain behind it agreed again, or the whole chain
  // from its head while some output follows an input (a receiver may restrict a follower).
  void ReconnectChainOf(TKXBasicPin* AReceiver, const TGUID& ADownIID, const TGUID& AUpIID);

  // Properties.
  Integer SinkCount() { return GetSinkCount(); }
  TKXBasicPin* Sinks(Integer AIndex) { return GetSink(AIndex); }
  Integer ConverterCount() { return GetConverterCount(); }
  TKXFunctionSinkPinList& FunctionSources() { return FFunctionSources; }
  TKXDataTypeSinkPinList& DataTypeSources() { return FDataTypeSources; }
  Integer MaxConnections() const { return FMaxConnections; }
  // A copy of the connection records in delivery order, for inspection.
  std::vector<TKXPinEntry> Entries();

  // Editor helpers: the receiver at AIndex by its display name (with root when its root differs).
  String GetLinkStr(Integer AIndex);
  // Connects to the receiver listed in ARoot (this pin's root when nullptr) under the shown
  // name APinName (in this pin's root also with the root's name in front); an empty name
  // disconnects every receiver unless ASaveForm. True when connected, also when it was
  // already. The display and after names are not used. KXEditorStrings.cpp.
  bool TryLinkTo(rtl::TComponent* ARoot, const String& APinName, const String& ADisplayName,
                 const String& AAfterName, bool ASaveForm);

  static void RegisterMembers(rtl::TClassBuilder<TKXSourcePin>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;
  // Whether the submit functions registered with a pass-on (AddType) would only hand the next
  // send on unchanged, so that its receivers may be called through the pass-ons directly.
  // Asked once per send; false by default.
  virtual bool PassesOperationsOn() { return false; }

  TKXLock* InputOwnerLock() const {
    return FInputOwnerLock ? FInputOwnerLock->Instance() : nullptr;
  }

  rtl::TIntf<IKXLock> FInputOwnerLock;
  TKXPinEntryList FSinkPins;                // guarded by the pin's lock
  TKXFormatConverterList FFormatConverters; // guarded by the pin's lock
  TKXFunctionSinkPinList FFunctionSources{this};
  TKXDataTypeSinkPinList FDataTypeSources{this};
  bool FInDependOn = false;
  bool FInDisconnect = false;
  bool FInEditor = false;
  Integer FMaxConnections;

private:
  void Init(Integer AMaxConnections);
  // Takes AOtherPin off every converter output; converters left unused move to AReleased (to be
  // released outside the pin's locks). Under the write lock.
  void DropConvertersFor(TKXBasicPin* AOtherPin, TKXFormatConverterList& AReleased);
  using TKeptInputs = detail::TKXKeptList<TKXBasicSinkPin>;
  // The inputs this pin's type follows, kept for a walk that goes on to them.
  TKeptInputs KeptDataTypeSources();
  // ForthChainReconnect over AOnly's record alone (every record: nullptr).
  void ForthChainReconnectOf(TKXBasicPin* AOnly, const TGUID& ADownIID, const TGUID& AUpIID);
  // One step of a walk against the flow: where it goes on from this pin.
  struct TKXBackStep {
    TKeptInputs Next;       // the pins to visit next
    bool Receivers = false; // Next are this pin's receivers (the search is for this pin): forth
    bool Head = false;      // this pin heads the chain: the walk turns forth from it
  };
  TKXBackStep BackStep(TKXPinTypeRestricted* P, TKXPin* AForPin, bool AOrder);
  // Lets go of the owner lock and the input owner lock until the sections end.
  void UnlockOwners(IKXLockSection& AInputUnlocked, IKXLockSection& AOwnerUnlocked);
  // Drops the references to converters no longer used with every hold of this pin's lock let go.
  void ReleaseConverters(TKXFormatConverterList& AReleased);
  // True when the chain of "after" pins from AFrom reaches APin (under the pin's lock).
  bool AfterChainReaches(TKXBasicPin* AFrom, TKXBasicPin* APin);
  // Disconnects the receiver served first when the pin is full and AOtherPin is new.
  void EnforceMaxConnections(TKXBasicPin* AOtherPin);
};

// The single-source sink pins and multi-sink pins.
bool KXIsSinkPin(const TKXBasicPin* APin);
bool KXIsStatePin(const TKXBasicPin* APin);
bool KXIsUnloadedPin(const TKXBasicPin* APin);
} // namespace kx
