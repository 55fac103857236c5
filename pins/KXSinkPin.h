// TKXBasicSinkPin, the common base of input pins, and TKXSinkPin, the input that takes one
// source at a time.
//
// The sink drives a connection: it asks the source to record it, agrees the upstream type, lets
// the source send its current value, and re-agrees the chain behind it. It never holds its own
// lock while it calls into its source.
#pragma once

#include <vector>

#include "KXPin.h"
#include "detail/KXKept.h"

namespace kx {

class TKXSourcePin;

class TKXBasicSinkPin : public TKXStreamPin {
  RTL_CLASS(TKXBasicSinkPin, TKXStreamPin)
public:
  explicit TKXBasicSinkPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData = nullptr);
  TKXBasicSinkPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                  rtl::TObject* ACustomData = nullptr);
  ~TKXBasicSinkPin() override;

  bool CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                       TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  bool IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) override;

  // Slots the sink base adds.
  virtual void DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  virtual void UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  virtual Integer UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  virtual Integer DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  virtual void BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID);
  virtual void ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID);
  virtual bool CheckUpStreamInterfaces(TKXSourcePin* AOtherPin, bool AUseConverters);
  virtual String GetUpStreamLinkName();
  virtual String GetDownStreamLinkName();

  // Called only by the dependence lists of source pins.
  void IntAddFunctionDependance(TKXSourcePin* AFunctionDependancePin);
  void IntRemoveFunctionDependance(TKXSourcePin* AFunctionDependancePin);
  void IntAddDataTypeDependance(TKXSourcePin* ADataTypeDependancePin);
  void IntRemoveDataTypeDependance(TKXSourcePin* ADataTypeDependancePin);

  // True when the pin does no upstream agreement.
  bool HasToIgnoreUpstream();
  bool IgnoreUpstream() const { return FIgnoreUpstream; }
  void SetIgnoreUpstream(bool AValue) { FIgnoreUpstream = AValue; }

  // Negotiation across chains.
  TGUID UpStreamFindConnectionID(TKXSourcePin* AOtherPin, const TGUID& APreferedID);
  void DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  void UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin);
  Integer DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  Integer UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin);
  void ChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
    BackChainReconnect(ADownIID, AUpIID);
  }

  // For the chain walks: the pin that feeds this sink, and the source as connected, each when it
  // is a source pin (nullptr for pins that have none).
  virtual TKXSourcePin* ChainSource() { return nullptr; }
  virtual TKXSourcePin* ChainRealSource() { return nullptr; }
  std::vector<TKXSourcePin*> DataTypeDependants();
  std::vector<TKXSourcePin*> FunctionDependants();

  static void RegisterMembers(rtl::TClassBuilder<TKXBasicSinkPin>& C);

protected:
  using TKeptOutputs = detail::TKXKeptList<TKXSourcePin>;
  // The outputs whose type follows this input, kept for a walk that goes on to them.
  TKeptOutputs KeptDataTypeDependants();

protected:
  // Source pins of the same component depending on this input; guarded by the pin's lock.
  std::vector<TKXSourcePin*> FFunctionDependants;
  std::vector<TKXSourcePin*> FDataTypeDependants;
  bool FIgnoreUpstream = false;
  // Counted among the followed inputs (FDataTypeDependants not empty); under the pin's lock.
  bool FFollowed = false;
  // After FDataTypeDependants changed, under the pin's write lock.
  void NoteFollowed();
  friend class TKXSourcePin;
};

class TKXSinkPin : public TKXBasicSinkPin {
  RTL_CLASS(TKXSinkPin, TKXBasicSinkPin)
public:
  using TKXBasicSinkPin::TKXBasicSinkPin;
  ~TKXSinkPin() override;
  // A placeholder stands in for the source this pin waits for: the pin lets go of what it had
  // and names the placeholder as its source until the real pin claims it.
  void TakePlaceholderSource(TKXBasicPin* APlaceholder);

  void Assign(rtl::TPersistent* ASource) override;
  void PinDeletedNotify(TKXBasicPin* ADeletedPin) override;
  void IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) override;
  TKXPinType GetPinType() override { return ptSink; }
  TKXBasicPin* GetConnectedAfterForPin(TKXBasicPin* AOtherPin) override;
  bool DirectDependsOn(TKXBasicPin* AOtherPin) override;
  TGUID GetConnectionID(TKXBasicPin* AOtherPin) override;
  bool DependsOn(TKXBasicPin* AOtherPin) override;
  bool IsConnected() override;
  bool IsConnectedTo(TKXBasicPin* AOtherPin) override;
  bool IsConnectedByConverterTo(TKXBasicPin* AOtherPin) override;
  bool Connect(TKXBasicPin* AOtherPin) override;
  bool ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) override;
  bool CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                       bool AUseConverters) override;
  void Disconnect() override;
  void DisconnectFrom(TKXBasicPin* AOtherPin) override;
  TKXNotifyResult Notify(IKXNotifyOperation* AOperation) override;
  Integer GetConnectedPinCount() override;
  TKXBasicPin* GetConnectedPin(Integer AIndex) override;
  rtl::HRESULT RequestInterface(const TGUID& AIID, void** AObj) override;
  TGUID GetPrimaryConnectionID() override;
  void DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) override;
  void UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) override;
  Integer DownStreamQueryPossybleInterface(const TGUID& AIID) override;
  Integer UpStreamQueryPossybleInterface(const TGUID& AIID) override;
  void BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList) override;
  void BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) override;
  void ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) override;
  String GetUpStreamLinkName() override;
  String GetDownStreamLinkName() override;
  TKXSourcePin* ChainSource() override;
  TKXSourcePin* ChainRealSource() override;
  // The state side: a sink joins a link as a receiver, through a converter of the link's when it
  // takes none of the senders' types. Joining first leaves the source.
  bool CanConnectToStateInt(TKXStateDispatcher* ADispatcher, TKXConverterRef& AConverter,
                            TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  void IntStateDisconnect() override;
  bool ConnectToStateAfter(TKXStateDispatcher* ADispatcher, TKXBasicPin* ANotifyAfterPin) override;
  void UpdateStateValue() override;
  // Persistence (KXSinkPinStreaming.cpp): "SourcePin" and "StateConverter".
  bool DoStateConverterWrite() override;
  bool DoFormWrite() override;
  void ReadConnectionsData(rtl::TReader* AReader) override;
  bool WriteNoStateListEntry(rtl::TWriter* AWriter) override;
  void ReadNoStateListEntry(rtl::TReader* AReader, const String& AIdent) override;
  bool IsLinkedTo(const String& APinName) override;
  // Editor text and typed connection (KXEditorStrings.cpp).
  String GetEditorString() override;
  bool SetEditorString(rtl::TComponent* ARoot, const String& AValue) override;

  // Slots the sink pin adds.
  virtual TKXBasicPin* GetSourcePin();
  virtual void WriteConnectionsData(rtl::TWriter* AWriter);
  virtual void ReadStateConverterConnectionsData(rtl::TReader* AReader);
  virtual void WriteStateConverterConnectionsData(rtl::TWriter* AWriter);
  virtual bool DoWrite();

  void SetSourcePin(TKXBasicPin* ASourcePin) { Connect(ASourcePin); }
  // The converter in front of this sink: one a source put between them, or one through which
  // the sink reaches its state link.
  TKXConverterRef GetFormatConverter();
  TGUID GetUpStreamID();
  TGUID GetDownStreamID();
  // The pin that actually feeds this sink: the source, or a converter's output pin.
  TKXBasicPin* ConnectionSourcePin();
  // Used by a source that puts a converter in front of this sink.
  void SetConnectionSourcePin(TKXBasicPin* APin);

  // The source as stored: its ident name, with root when its root's name differs; empty
  // without a source.
  String GetLinkStr();
  // "nil" disconnects; otherwise connects to the source of that stored name as seen from this
  // pin's root, a placeholder when it does not exist yet and the name could name a pin of a
  // component (non-empty parts, a component's and a pin's at least). ARoot is not used.
  bool TryLinkTo(rtl::TComponent* ARoot, const String& ASourceName, const String& ADisplayName,
                 bool ASaveForm);

  static void RegisterMembers(rtl::TClassBuilder<TKXSinkPin>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

  TKXBasicPin* FConnectionSourcePin = nullptr; // guarded by the pin's lock
  TKXBasicPin* FRealSourcePin = nullptr;
  TKXBasicPin* FIntRealSourcePin = nullptr;
  // The thread connecting this pin to a source, from naming the source until the record is
  // made (0: none); others wait for it. Guarded by the pin's lock.
  Cardinal FConnectingThread = 0;
  TKXSubmit FSubmitFunction;
  TGUID FConnectedID{};

private:
  // Ends the connection to the current source (the "Connect(nil)" path).
  bool DisconnectSource();
  // Ends the connection to the source as connected, the source's record and this pin's fields
  // together under the source's lock. Answers that source, kept from being freed by AGuard,
  // or nullptr when there was none (or another thread frees it, which lets go of this pin).
  TKXBasicPin* LeaveSource(IKXDestroyLockSection& AGuard);
  // LeaveSource, then the report of the disconnection and the old source's CheckRemove; true
  // when there was a source to leave.
  bool LeaveSourceAndReport();
  // Clears the connection fields.
  void ForgetSource();
  // A member of the state link on the other side of this sink, for the link names.
  TKXBasicPin* OtherLinkMember(IKXDestroyLockSection& AAlive);
};

} // namespace kx
