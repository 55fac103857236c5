// TKXMultiSinkPin: an input that takes any number of sources at once. Every source delivers to it
// on its own (nothing is merged), and an operation sent by the pin itself goes to each source.
//
// Threads: the records are read under the pin's lock and changed under its write lock. The pin
// never holds its own lock while it calls into a source during a connection, and it lets go of
// its lock and of its owner lock around every call that passes an operation upstream, so a source
// may call back into this pin. Destroying a pin from inside a call to or from it is not supported.
#pragma once

#include <vector>

#include "KXPinEntry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "detail/KXKept.h"

namespace kx {

class TKXMultiSinkPin : public TKXBasicSinkPin {
  RTL_CLASS(TKXMultiSinkPin, TKXBasicSinkPin)
public:
  explicit TKXMultiSinkPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData = nullptr);
  TKXMultiSinkPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                  rtl::TObject* ACustomData = nullptr);
  ~TKXMultiSinkPin() override;

  // Overrides, in the order of the base slots.
  void PinDeletedNotify(TKXBasicPin* ADeletedPin) override;
  void IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) override;
  // Records a source that connects from its own side (a placeholder or a state link does);
  // the source is not asked to record this pin.
  void IntConnect(TKXBasicPin* ASourcePin, TKXBasicPin* ANotifyAfterPin) override;
  TKXPinType GetPinType() override { return ptMultiSink; }
  bool DirectDependsOn(TKXBasicPin* AOtherPin) override;
  bool DependsOn(TKXBasicPin* AOtherPin) override;
  bool IsConnected() override;
  bool IsConnectedTo(TKXBasicPin* AOtherPin) override;
  bool IsConnectedByConverterTo(TKXBasicPin* AOtherPin) override;
  bool ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) override;
  // The source decides; another sink or multi-sink is refused.
  bool CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                       bool AUseConverters) override;
  void Disconnect() override;
  void DisconnectFrom(TKXBasicPin* AOtherPin) override;
  // Passes AOperation to every source (or only to APin), last entry flagged nsLastIteration.
  // Raises EKXException when more than 200 such calls of this pin are nested.
  TKXNotifyResult NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) override;
  TKXNotifyResult Notify(IKXNotifyOperation* AOperation) override;
  // Persistence (KXMultiSinkPinStreaming.cpp): "SourcePin", and "Sources" in a list entry.
  bool DoFormWrite() override;
  void ReadConnectionsData(rtl::TReader* AReader) override;
  bool WriteNoStateListEntry(rtl::TWriter* AWriter) override;
  void ReadNoStateListEntry(rtl::TReader* AReader, const String& AIdent) override;
  Integer GetConnectedPinCount() override { return GetSourceCount(); }
  TKXBasicPin* GetConnectedPin(Integer AIndex) override { return GetSource(AIndex); }
  String GetEditorString() override;
  bool SetEditorString(rtl::TComponent* ARoot, const String& AValue) override;
  bool IsLinkedTo(const String& APinName) override;
  void DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) override;
  void UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) override;
  Integer UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) override;
  Integer DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) override;
  void BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) override;
  // Re-agrees the upstream type with each source; does not go on to the data-type dependants.
  void ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) override;
  // The agreed type's name, "Multiple..." when the sources differ, empty when unconnected.
  String GetUpStreamLinkName() override;
  String GetDownStreamLinkName() override;
  // nullptr: nothing changes; another multi-sink: connects to each of its sources in order.
  void Assign(rtl::TPersistent* ASource) override;

  // Slots the multi-sink adds.
  virtual Integer GetSourceCount();
  virtual TKXBasicPin* GetSource(Integer AIndex);
  virtual bool IntConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  virtual bool DoWrite();
  virtual void WriteConnectionsData(rtl::TWriter* AWriter);

  Integer GetConverterCount();
  TKXConverterRef GetConverter(Integer AIndex);
  void IntDisconnectFrom(TKXBasicPin* AOtherPin);
  // Sources that reported changes recently are served last.
  void ReorderChangedData();
  // The record of AReal moves to where APlace's is: a pin that claims its placeholder stands
  // where the placeholder stood, in the order the sources were stored.
  void TakePlaceOf(TKXBasicPin* APlace, TKXBasicPin* AReal);

  // Editor helper: the source at AIndex by its display name (with root when its root differs).
  String GetLinkStr(Integer AIndex);
  // Connects to the source listed in ARoot (this pin's root when nullptr) under the shown name
  // APinName (in this pin's root also with the root's name in front); an empty name
  // disconnects every source unless ASaveForm. True when connected, also when it was already.
  // The display and after names are not used. KXEditorStrings.cpp.
  bool TryLinkTo(rtl::TComponent* ARoot, const String& APinName, const String& ADisplayName,
                 const String& AAfterName, bool ASaveForm);

  // Properties.
  Integer SourceCount() { return GetSourceCount(); }
  TKXBasicPin* Sources(Integer AIndex) { return GetSource(AIndex); }
  // A copy of the source records in notification order, for inspection.
  std::vector<TKXPinEntry> Entries();

  static void RegisterMembers(rtl::TClassBuilder<TKXMultiSinkPin>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

  // One record per source: RealPin and ConnectionPin are the source, NotifyAfterPin is never set
  // (the source keeps the after pin in its own record), ConnectedID is the upstream type.
  // Guarded by the pin's lock, as are the two fields below.
  TKXPinEntryList FSourcePins;
  // Never filled by this pin; read by the converter queries and by disconnection.
  TKXFormatConverterList FFormatConverters;
  bool FInDisconnect = false;

private:
  void ConnectSource(TKXSourcePin* ASource, TKXBasicPin* ANotifyAfterPin);
  // The sources as listed, once each: by RealPin, or by ConnectionPin, that are source pins.
  detail::TKXKeptList<TKXSourcePin> SourcePins(TKXBasicPin* TKXPinEntry::*AField);
  std::vector<TKXBasicPin*> SourceList();
  // Drops records of converter output pins that no longer deliver to this pin: the source that
  // fed the converter was disconnected while the converter still serves other receivers.
  void DropOrphanedConverterOutputs();
  String LinkName(bool AUpStream);
};

} // namespace kx
