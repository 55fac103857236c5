// Persistence of the multi-sink pin: its sources as "SourcePin" (and after "Sources" in a list
// entry), and the editor helpers that name them.
#include "KXMultiSinkPin.h"
#include "KXPinRegistry.h"
#include "KXUnloadedPin.h"
#include "detail/KXConnectionGrammar.h"

namespace kx {

void TKXMultiSinkPin::DefineProperties(rtl::TFiler* AFiler) {
  TKXBasicSinkPin::DefineProperties(AFiler);
  const bool Writing = rtl::ObjectCast<rtl::TWriter>(AFiler) != nullptr;
  AFiler->DefineProperty(
      "SourcePin", rtl::TReaderProc::Bind<&TKXBasicPin::ReadConnectionsData>(this),
      rtl::TWriterProc::Bind<&TKXMultiSinkPin::WriteConnectionsData>(this), Writing && DoWrite());
}

bool TKXMultiSinkPin::DoWrite() {
  {
    IKXLockSection Lock = ReadLock();
    if (FSourcePins.Count() == 0)
      return false;
  }
  return !DoStateWrite() && !DoStateConverterWrite();
}

bool TKXMultiSinkPin::DoFormWrite() { return DoStateWrite() || DoWrite(); }

void TKXMultiSinkPin::ReadConnectionsData(rtl::TReader* AReader) {
  CheckVirtualList();
  std::vector<detail::TKXStoredRef> Refs;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
    Refs = detail::ReadPeerList(*AReader, *this);
  }
  detail::CheckKinds(*AReader, *this, Refs, {ptSource});
  // No lock of this pin: a connection takes the source's lock before this pin's.
  std::vector<TKXBasicPin*> Stored;
  for (const detail::TKXStoredRef& R : Refs) {
    TKXBasicPin* After = detail::Resolve(*this, ptSink, R.After, R.After);
    TKXBasicPin* Peer = detail::Resolve(*this, ptSource, R.Ident, R.Disp);
    // The after pin of a connection is the source's and stored with it: an item that names
    // none leaves a connection the source made as it is.
    if (!R.After.empty() || !IsConnectedTo(Peer))
      IntConnectAfter(Peer, After);
    // A reference that did not connect leaves no placeholder behind.
    KXReleaseUnusedPlace(After);
    KXReleaseUnusedPlace(Peer);
    Stored.push_back(Peer);
  }
  // Peers read earlier connected through placeholders, in the order they were claimed; the
  // stored list gives the order the form was saved with.
  IKXLockSection Lock = WriteLock(); // held: nothing else
  if (detail::OrderAsStored(FSourcePins, Stored))
    FSourcePins.OrderDirty = true;
}

void TKXMultiSinkPin::WriteConnectionsData(rtl::TWriter* AWriter) {
  std::vector<detail::TKXPeerNames> Peers;
  {
    // Held: nothing else. A source that goes takes this pin's write lock to drop its record, so
    // the records' pins stay while their names are taken (names take no lock). The after pins
    // live in the sources' records and are stored with the sources.
    IKXLockSection Lock = ReadLock();
    Peers = detail::PeerNamesOf(FSourcePins);
  }
  detail::WritePeerList(*AWriter, Peers);
}

bool TKXMultiSinkPin::WriteNoStateListEntry(rtl::TWriter* AWriter) {
  if (!DoWrite())
    return false;
  AWriter->WriteIdent("Sources");
  WriteConnectionsData(AWriter);
  return true;
}

// The identifier ("Sources") says nothing the list does not.
void TKXMultiSinkPin::ReadNoStateListEntry(rtl::TReader* AReader, const String&) {
  ReadConnectionsData(AReader);
}

String TKXMultiSinkPin::GetLinkStr(Integer AIndex) {
  IKXLockSection Lock = ReadLock(); // held: nothing else; keeps the source listed
  return detail::LinkStrOf(FSourcePins, AIndex, GetRoot());
}

bool TKXMultiSinkPin::IsLinkedTo(const String& APinName) {
  const String Root = GetRootName();
  IKXLockSection Lock = ReadLock(); // held: nothing else; keeps the sources listed
  return detail::RecordsLinkTo(FSourcePins, APinName, Root);
}

} // namespace kx
