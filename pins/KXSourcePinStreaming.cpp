// Persistence of the source pin: its receivers as "SinkPins" (and after "Sinks" in a list
// entry), and the editor helpers that name them.
#include "KXPinRegistry.h"
#include "KXSourcePin.h"
#include "KXUnloadedPin.h"
#include "detail/KXConnectionGrammar.h"

namespace kx {

void TKXSourcePin::DefineProperties(rtl::TFiler* AFiler) {
  TKXStreamPin::DefineProperties(AFiler);
  const bool Writing = rtl::ObjectCast<rtl::TWriter>(AFiler) != nullptr;
  AFiler->DefineProperty(
      "SinkPins", rtl::TReaderProc::Bind<&TKXBasicPin::ReadConnectionsData>(this),
      rtl::TWriterProc::Bind<&TKXSourcePin::WriteConnectionsData>(this), Writing && DoWrite());
}

bool TKXSourcePin::DoWrite() {
  IKXLockSection Lock = ReadLock();
  return FSinkPins.Count() > 0;
}

bool TKXSourcePin::DoFormWrite() { return DoStateWrite() || DoWrite(); }

void TKXSourcePin::ReadConnectionsData(rtl::TReader* AReader) {
  CheckVirtualList();
  std::vector<detail::TKXStoredRef> Refs;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
    Refs = detail::ReadPeerList(*AReader, *this);
  }
  detail::CheckKinds(*AReader, *this, Refs, {ptSink, ptMultiSink});
  // No lock of this pin: connecting takes it after the receiver's checks.
  std::vector<TKXBasicPin*> Stored;
  for (const detail::TKXStoredRef& R : Refs) {
    TKXBasicPin* After = detail::Resolve(*this, ptSink, R.After, R.After);
    TKXBasicPin* Peer = detail::Resolve(*this, ptSink, R.Ident, R.Disp);
    IntConnectAfter(Peer, After);
    // A reference that did not connect leaves no placeholder behind.
    KXReleaseUnusedPlace(After);
    KXReleaseUnusedPlace(Peer);
    Stored.push_back(Peer);
  }
  // Peers read earlier connected through placeholders, in the order they were claimed; the
  // stored list gives the order the form was saved with.
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    if (detail::OrderAsStored(FSinkPins, Stored))
      FSinkPins.OrderDirty = true;
  }
  detail::OrderConverterOutputs(*this);
}

void TKXSourcePin::WriteConnectionsData(rtl::TWriter* AWriter) {
  std::vector<detail::TKXPeerNames> Peers;
  {
    // Held: nothing else. A receiver that goes takes this pin's write lock to drop its record,
    // so the records' pins stay while their names are taken (names take no lock).
    IKXLockSection Lock = ReadLock();
    Peers = detail::PeerNamesOf(FSinkPins);
  }
  detail::WritePeerList(*AWriter, Peers);
}

bool TKXSourcePin::WriteNoStateListEntry(rtl::TWriter* AWriter) {
  if (!DoWrite())
    return false;
  AWriter->WriteIdent("Sinks");
  WriteConnectionsData(AWriter);
  return true;
}

// The identifier ("Sinks") says nothing the list does not.
void TKXSourcePin::ReadNoStateListEntry(rtl::TReader* AReader, const String&) {
  ReadConnectionsData(AReader);
}

String TKXSourcePin::GetLinkStr(Integer AIndex) {
  IKXLockSection Lock = ReadLock(); // held: nothing else; keeps the receiver listed
  return detail::LinkStrOf(FSinkPins, AIndex, GetRoot());
}

bool TKXSourcePin::IsLinkedTo(const String& APinName) {
  const String Root = GetRootName();
  IKXLockSection Lock = ReadLock(); // held: nothing else; keeps the receivers listed
  return detail::RecordsLinkTo(FSinkPins, APinName, Root);
}

} // namespace kx
