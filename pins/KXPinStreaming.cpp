// Persistence of the pin base classes: the "Form" and "State" properties, list entries, state
// data with its save passes, and the stored forms shared by the pin kinds
// (detail/KXConnectionGrammar.h).
//
// Locks: a reader holds its pin's write lock while it parses and lets go of it before it resolves
// names and connects, since connecting takes the peer's lock and a link's, and a join calls the
// link's members with no lock held. A writer holds its pin's read lock; under it it takes only
// the link's lock (pin before link) and GlobalStorageSection is never waited for with a pin's
// lock held by the registry.
#include <algorithm>

#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNotifier.h"
#include "KXPin.h"
#include "KXPinRegistry.h"
#include "KXSourcePin.h"
#include "KXStateDispatcher.h"
#include "detail/KXConnectionGrammar.h"

namespace kx {

namespace detail {

namespace {

void CheckName(rtl::TReader& AReader, const String& AName, uint64_t AAt, const char* AWhat) {
  if (AName.empty())
    AReader.ReadErrorAt(String("Expected ") + AWhat + ", found an empty name", AAt);
  CheckStoredLength(AReader, AName, AAt, AWhat, KXMaxStoredNameLength);
}

// Reads a string or skips it; the length is checked like that of a name.
void SkipStoredString(rtl::TReader& AReader, const char* AWhat) {
  (void)ReadStoredString(AReader, AWhat);
}

} // namespace

void CheckStoredLength(rtl::TReader& AReader, const String& AName, uint64_t AAt, const char* AWhat,
                       size_t ALimit) {
  if (AName.size() > ALimit)
    AReader.ReadErrorAt(String("Expected ") + AWhat + " of at most " + std::to_string(ALimit) +
                            " bytes, found " + std::to_string(AName.size()),
                        AAt);
}

String ReadStoredIdent(rtl::TReader& AReader, const char* AWhat) {
  const uint64_t At = AReader.Position();
  // The reader takes a null value for the identifier "Null", but in a list it is the list's
  // end: read as a name, it leaves the rest of the form read out of step.
  if (AReader.NextValue() == rtl::vaNull)
    AReader.ReadErrorAt(String("Expected ") + AWhat + ", found the end of a list", At);
  String Result = AReader.ReadIdent();
  CheckName(AReader, Result, At, AWhat);
  return Result;
}

String ReadStoredString(rtl::TReader& AReader, const char* AWhat) {
  const uint64_t At = AReader.Position();
  String Result = AReader.ReadString();
  CheckName(AReader, Result, At, AWhat);
  return Result;
}

std::vector<TKXStoredRef> ReadPeerList(rtl::TReader& AReader, TKXBasicPin& APin) {
  return ReadPeerList(AReader, [&APin](String& AName) { APin.ApplyFormName(AName); });
}

std::vector<TKXStoredRef> ReadPeerList(rtl::TReader& AReader, const TKXRelocate& ARelocate) {
  std::vector<TKXStoredRef> Refs;
  AReader.CheckValue(rtl::vaList);
  while (!AReader.EndOfList()) {
    TKXStoredRef R;
    R.Offset = AReader.Position();
    if (AReader.NextValue() == rtl::vaList) {
      AReader.ReadListBegin();
      R.Ident = ReadStoredIdent(AReader, "a pin name");
      if (AReader.NextValue() == rtl::vaIdent)
        R.After = ReadStoredIdent(AReader, "the name of an after pin");
      R.Disp = R.Ident;
      if (rtl::IsStringValueType(AReader.NextValue()))
        R.Disp = ReadStoredString(AReader, "a display name");
      AReader.ReadListEnd();
    } else {
      R.Ident = ReadStoredIdent(AReader, "a pin name");
      R.Disp = R.Ident;
    }
    ARelocate(R.Ident);
    ARelocate(R.Disp);
    ARelocate(R.After);
    Refs.push_back(std::move(R));
  }
  AReader.ReadListEnd();
  return Refs;
}

TKXPeerNames PeerNames(TKXBasicPin* APeer, TKXBasicPin* AAfter) {
  TKXPeerNames N;
  N.Ident = APeer->GetFullIdentName(true);
  N.Disp = APeer->GetFullName(true);
  if (AAfter)
    N.After = AAfter->GetFullIdentName(true);
  return N;
}

std::vector<TKXPeerNames> PeerNamesOf(const TKXPinEntryList& ARecords) {
  std::vector<TKXPeerNames> Peers;
  Peers.reserve(size_t(ARecords.Count()));
  for (Integer I = 0; I < ARecords.Count(); ++I) {
    const TKXPinEntry* E = ARecords.Items(I);
    TKXBasicPin* After = E->NotifyAfterPin;
    // A real pin the records no longer serve orders nothing, and stored it would keep the
    // receiver from connecting when the form is read while the sender's form is not loading.
    // A placeholder stays: it names a pin still to come.
    if (After && After->GetIsRealPin()) {
      bool Served = false;
      for (Integer J = 0; J < ARecords.Count() && !Served; ++J)
        Served = ARecords.Items(J)->RealPin == After;
      if (!Served)
        After = nullptr;
    }
    Peers.push_back(PeerNames(E->RealPin, After));
  }
  return Peers;
}

String LinkStrOf(const TKXPinEntryList& ARecords, Integer AIndex, rtl::TComponent* AOwnRoot) {
  if (AIndex < 0 || AIndex >= ARecords.Count())
    return String();
  TKXBasicPin* Peer = ARecords.Items(AIndex)->RealPin;
  return Peer->GetFullName(Peer->GetRoot() != AOwnRoot);
}

bool RecordsLinkTo(const TKXPinEntryList& ARecords, const String& APinName,
                   const String& AOwnRootName) {
  for (Integer I = 0; I < ARecords.Count(); ++I) {
    TKXBasicPin* Peer = ARecords.Items(I)->RealPin;
    if (Peer->GetFullName(true) == APinName ||
        (Peer->GetRootName() == AOwnRootName && Peer->GetFullName(false) == APinName))
      return true;
  }
  return false;
}

void WritePeerList(rtl::TWriter& AWriter, const std::vector<TKXPeerNames>& APeers) {
  AWriter.WriteListBegin();
  for (const TKXPeerNames& P : APeers) {
    const bool Same = P.Ident == P.Disp;
    if (Same && P.After.empty()) {
      AWriter.WriteIdent(P.Ident);
      continue;
    }
    AWriter.WriteListBegin();
    AWriter.WriteIdent(P.Ident);
    if (!P.After.empty())
      AWriter.WriteIdent(P.After);
    if (!Same)
      AWriter.WriteString(P.Disp);
    AWriter.WriteListEnd();
  }
  AWriter.WriteListEnd();
}

TKXStoredRef ReadSinkValue(rtl::TReader& AReader, TKXBasicPin& APin) {
  return ReadSinkValue(AReader, [&APin](String& AName) { APin.ApplyFormName(AName); });
}

TKXStoredRef ReadSinkValue(rtl::TReader& AReader, const TKXRelocate& ARelocate) {
  TKXStoredRef R;
  R.Offset = AReader.Position();
  if (AReader.NextValue() == rtl::vaList) {
    AReader.ReadListBegin();
    if (AReader.NextValue() == rtl::vaList) {
      AReader.ReadListBegin();
      if (AReader.NextValue() == rtl::vaList) {
        AReader.ReadListBegin();
        R.Ident = ReadStoredIdent(AReader, "a source pin name");
        R.Disp = ReadStoredString(AReader, "a display name");
        AReader.ReadListEnd();
      } else {
        R.Ident = ReadStoredIdent(AReader, "a source pin name");
        R.Disp = R.Ident;
      }
      R.After = ReadStoredIdent(AReader, "the name of an after pin");
      AReader.ReadListEnd();
    } else {
      R.Ident = ReadStoredIdent(AReader, "a source pin name");
      R.Disp = ReadStoredString(AReader, "a display name");
    }
    AReader.ReadListEnd();
  } else if (AReader.NextValue() == rtl::vaNil) {
    AReader.ReadValue(); // no source
    return R;
  } else {
    R.Ident = ReadStoredIdent(AReader, "a source pin name");
    R.Disp = R.Ident;
  }
  ARelocate(R.Ident);
  ARelocate(R.Disp);
  ARelocate(R.After);
  return R;
}

void WriteSinkValue(rtl::TWriter& AWriter, const TKXPeerNames& ASource) {
  // A source named like a word of the grammar (nil: no source; State: a state entry follows)
  // goes in the list form, which reads back as a name.
  const bool Same =
      ASource.Ident == ASource.Disp && ASource.Ident != "nil" && ASource.Ident != "State";
  if (ASource.After.empty()) {
    if (Same) {
      AWriter.WriteIdent(ASource.Ident);
      return;
    }
    AWriter.WriteListBegin();
    AWriter.WriteIdent(ASource.Ident);
    AWriter.WriteString(ASource.Disp);
    AWriter.WriteListEnd();
    return;
  }
  AWriter.WriteListBegin();
  AWriter.WriteListBegin();
  if (Same) {
    AWriter.WriteIdent(ASource.Ident);
  } else {
    AWriter.WriteListBegin();
    AWriter.WriteIdent(ASource.Ident);
    AWriter.WriteString(ASource.Disp);
    AWriter.WriteListEnd();
  }
  AWriter.WriteIdent(ASource.After);
  AWriter.WriteListEnd();
  AWriter.WriteListEnd();
}

String ReadStateData(rtl::TReader& AReader) {
  if (AReader.NextValue() != rtl::vaList)
    return ReadStoredString(AReader, "a state link name");
  AReader.ReadListBegin();
  String Name = ReadStoredString(AReader, "a state link name");
  // The members only document a cross-form link; joining by name restores it.
  while (!AReader.EndOfList()) {
    if (AReader.NextValue() == rtl::vaList) {
      AReader.ReadListBegin();
      (void)ReadStoredIdent(AReader, "a member name");
      if (AReader.NextValue() == rtl::vaIdent)
        (void)ReadStoredIdent(AReader, "a member name");
      if (rtl::IsStringValueType(AReader.NextValue()))
        SkipStoredString(AReader, "a display name");
      if (rtl::IsStringValueType(AReader.NextValue()))
        SkipStoredString(AReader, "a display name");
      AReader.ReadListEnd();
    } else {
      (void)ReadStoredIdent(AReader, "a member name");
    }
  }
  AReader.ReadListEnd();
  return Name;
}

namespace {

// The existing pin a stored name resolves to, without making a placeholder.
TKXBasicPin* FindExisting(rtl::TComponent* ARoot, const String& AIdent, const String& ADisp) {
  if (TKXBasicPin* P = GKXPins->GetByIdentName(ARoot, AIdent))
    return P;
  return GKXPins->GetByDisplayName(ARoot, ADisp);
}

const char* KindName(TKXPinType AType) {
  switch (AType) {
  case ptSource:
    return "a source pin";
  case ptSink:
    return "a sink pin";
  case ptState:
    return "a state pin";
  case ptMultiSink:
    return "a multi-sink pin";
  case ptDispatcher:
    return "a state link";
  }
  return "a pin";
}

bool KindAllowed(TKXBasicPin* APin, std::initializer_list<TKXPinType> AKinds) {
  if (!APin || !APin->GetIsRealPin())
    return true;
  const TKXPinType T = APin->GetPinType();
  return std::find(AKinds.begin(), AKinds.end(), T) != AKinds.end();
}

String KindList(std::initializer_list<TKXPinType> AKinds) {
  String S;
  for (TKXPinType T : AKinds)
    S += (S.empty() ? "" : " or ") + String(KindName(T));
  return S;
}

} // namespace

void CheckKinds(rtl::TReader& AReader, TKXBasicPin& APin, const std::vector<TKXStoredRef>& ARefs,
                std::initializer_list<TKXPinType> APeerKinds) {
  rtl::TComponent* Root = APin.GetRoot();
  for (const TKXStoredRef& R : ARefs) {
    if (R.Ident.empty())
      continue;
    TKXBasicPin* Peer = FindExisting(Root, R.Ident, R.Disp);
    if (Peer == &APin || !KindAllowed(Peer, APeerKinds))
      AReader.ReadErrorAt("Expected " + KindList(APeerKinds) + " for " + R.Ident + ", found " +
                              (Peer == &APin ? String("the reading pin itself")
                                             : String(KindName(Peer->GetPinType()))),
                          R.Offset);
    if (R.After.empty())
      continue;
    TKXBasicPin* After = FindExisting(Root, R.After, R.After);
    if (!KindAllowed(After, {ptSink, ptMultiSink}))
      AReader.ReadErrorAt("Expected a sink pin as after pin " + R.After + ", found " +
                              String(KindName(After->GetPinType())),
                          R.Offset);
  }
}

bool OrderAsStored(TKXPinEntryList& AList, const std::vector<TKXBasicPin*>& AStored) {
  auto& Items = AList.Raw();
  auto Rank = [&](const std::unique_ptr<TKXPinEntry>& E) {
    const auto It = std::find(AStored.begin(), AStored.end(), E->RealPin);
    return It == AStored.end() ? AStored.size() : size_t(It - AStored.begin());
  };
  if (std::is_sorted(Items.begin(), Items.end(),
                     [&](const auto& A, const auto& B) { return Rank(A) < Rank(B); }))
    return false;
  std::stable_sort(Items.begin(), Items.end(),
                   [&](const auto& A, const auto& B) { return Rank(A) < Rank(B); });
  AList.Changed();
  return true;
}

void OrderConverterOutputs(TKXSourcePin& ASource) {
  if (ASource.GetConverterCount() == 0)
    return;
  std::vector<TKXBasicPin*> Order;
  for (Integer I = 0; I < ASource.GetConnectedPinCount(); ++I)
    Order.push_back(ASource.GetConnectedPin(I));
  for (Integer I = 0; I < ASource.GetConverterCount(); ++I) {
    TKXConverterRef C = ASource.GetConverter(I);
    TKXSourcePin* Out = C ? C->GetInstance()->OutputPin() : nullptr;
    if (!Out)
      continue;
    // Pointers are only compared: a receiver freed meanwhile is no longer found.
    std::vector<TKXBasicPin*> Served;
    for (TKXBasicPin* P : Order)
      if (P && Out->IsConnectedTo(P))
        Served.push_back(P);
    // Each moves to just before the one that follows it, from the back: the chain behind it
    // is in order already.
    for (size_t J = Served.size(); J-- > 1;)
      Out->TakePlaceOf(Served[J], Served[J - 1]);
  }
}

TKXBasicPin* Resolve(TKXBasicPin& APin, TKXPinType AType, const String& AIdent,
                     const String& ADisp) {
  if (AIdent.empty())
    return nullptr;
  return GKXPins->GetByNameCreate(APin.GetRoot(), AType, AIdent, ADisp, APin.GetFullName(true));
}

} // namespace detail

// --- TKXBasicPin ------------------------------------------------------------------------------

void TKXBasicPin::ReadFormName(rtl::TReader* AReader) {
  IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
  FLoadFormName = detail::ReadStoredIdent(*AReader, "a form name");
}

void TKXBasicPin::WriteFormName(rtl::TWriter* AWriter) { AWriter->WriteIdent(GetRootName()); }

void TKXBasicPin::ApplyFormName(String& AIdent) {
  IKXLockSection Lock = ReadLock(); // re-entrant under a reader's write lock
  const size_t N = FLoadFormName.size();
  if (N == 0 || AIdent.size() <= N || AIdent.compare(0, N, FLoadFormName) != 0 || AIdent[N] != '.')
    return;
  const String Root = GetRootName();
  if (Root.empty())
    return; // nowhere to relocate to: keep the stored name
  AIdent.replace(0, N, Root);
}

void TKXBasicPin::LinkToStateByName(const String& AIdentName) {
  // No lock of this pin: finding the link holds GlobalStorageSection, and the join calls the
  // other members with no lock held.
  const bool Design = OwnerInDesigning(true);
  TKXStateDispatcher::GetByNameCreate(this, AIdentName, Design);
  TKXLinkRef Link = TKXStateDispatcher::HoldByName(AIdentName, Design);
  if (!Link)
    return;
  if (!ConnectToState(Link.Get()))
    Link->DropIfUnused(); // made by name for this pin only: nothing waits in it
}

bool TKXBasicPin::DoStateWrite() {
  return static_cast<TKXStateDispatcher*>(FDispatcher) != nullptr;
}
bool TKXBasicPin::DoStateConverterWrite() { return false; }
bool TKXBasicPin::DoFormWrite() { return DoStateWrite(); }
void TKXBasicPin::ReadConnectionsData(rtl::TReader*) {}

void TKXBasicPin::ReadStateConnectionsData(rtl::TReader* AReader) {
  CheckVirtualList();
  String Name;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
    Name = detail::ReadStateData(*AReader);
  }
  LinkToStateByName(Name);
}

void TKXBasicPin::WriteStateConnectionsData(rtl::TWriter* AWriter) {
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return;
  // Held: this pin's read lock, then the link's inside BeginStateSave and KeepMembers.
  IKXLockSection Lock = ReadLock();
  const String RootName = GetRootName();
  if (!Link->BeginStateSave(this, GetRoot())) {
    AWriter->WriteString(Link->Name());
    return;
  }
  // The other forms' members in name order: the order they joined in depends on which form
  // was read first and on the order of their components in its stream, and a form read back
  // and saved again must store what it stored before. Reading joins each by name, in any order.
  std::vector<std::pair<String, String>> Others; // ident name, display name
  for (const TKXKeptMember& K : Link->KeepMembers())
    if (K.Pin->GetRootName() != RootName)
      Others.emplace_back(K.Pin->GetFullIdentName(true), K.Pin->GetFullName(true));
  std::sort(Others.begin(), Others.end());
  AWriter->WriteListBegin();
  AWriter->WriteString(Link->Name());
  for (const auto& [Ident, Disp] : Others) {
    if (Ident == Disp) {
      AWriter->WriteIdent(Ident);
    } else {
      AWriter->WriteListBegin();
      AWriter->WriteIdent(Ident);
      AWriter->WriteString(Disp);
      AWriter->WriteListEnd();
    }
  }
  AWriter->WriteListEnd();
}

void TKXBasicPin::WriteListEntry(rtl::TWriter* AWriter) {
  if (DoStateWrite()) {
    AWriter->WriteIdent("State");
    AWriter->WriteListBegin();
    WriteStateConnectionsData(AWriter);
    WriteNoStateListEntry(AWriter);
    AWriter->WriteListEnd();
  } else if (!WriteNoStateListEntry(AWriter)) {
    AWriter->WriteIdent("nil");
  }
}

void TKXBasicPin::ReadListEntry(rtl::TReader* AReader) {
  // Links between a binding manager's pins and those of ordinary components are made whatever
  // their owners' design states.
  struct TRestore {
    bool Saved;
    ~TRestore() { GIgnoreDesignMode.store(Saved); }
  } Restore{GIgnoreDesignMode.exchange(true)};

  const rtl::TValueType Next = AReader->NextValue();
  if (Next != rtl::vaIdent && Next != rtl::vaNil) {
    ReadNoStateListEntry(AReader, String());
    return;
  }
  const String Ident = detail::ReadStoredIdent(*AReader, "a list entry");
  if (Ident == "nil")
    return;
  if (Ident != "State") {
    ReadNoStateListEntry(AReader, Ident);
    return;
  }
  AReader->CheckValue(rtl::vaList);
  ReadStateConnectionsData(AReader);
  if (AReader->NextValue() == rtl::vaList)
    ReadNoStateListEntry(AReader, String());
  else if (AReader->NextValue() == rtl::vaIdent)
    ReadNoStateListEntry(AReader, detail::ReadStoredIdent(*AReader, "a list entry"));
  AReader->CheckValue(rtl::vaNull);
}

bool TKXBasicPin::WriteNoStateListEntry(rtl::TWriter*) { return false; }
void TKXBasicPin::ReadNoStateListEntry(rtl::TReader*, const String&) {}

bool TKXBasicPin::IsLinkedTo(const String& APinName) {
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return false;
  for (const TKXKeptMember& K : Link->KeepMembers())
    if (K.Pin->GetFullName(true) == APinName)
      return true;
  return false;
}

// --- TKXPin -----------------------------------------------------------------------------------

void TKXPin::DefineProperties(rtl::TFiler* AFiler) {
  TKXBasicPin::DefineProperties(AFiler);
  // The stored tests take the pin's lock: only a writer asks them.
  const bool Writing = rtl::ObjectCast<rtl::TWriter>(AFiler) != nullptr;
  // A root without a name has none to relocate from: its references begin with an empty
  // segment, and an empty form name would not read back.
  AFiler->DefineProperty("Form", rtl::TReaderProc::Bind<&TKXBasicPin::ReadFormName>(this),
                         rtl::TWriterProc::Bind<&TKXBasicPin::WriteFormName>(this),
                         Writing && DoFormWrite() && !GetRootName().empty());
  AFiler->DefineProperty("State",
                         rtl::TReaderProc::Bind<&TKXBasicPin::ReadStateConnectionsData>(this),
                         rtl::TWriterProc::Bind<&TKXBasicPin::WriteStateConnectionsData>(this),
                         Writing && DoStateWrite());
}

// --- TKXStateDispatcher: save passes ----------------------------------------------------------

bool TKXStateDispatcher::BeginStateSave(TKXBasicPin* APin, rtl::TComponent* ARoot) {
  const bool Cross = IsCrosForm();   // takes the link's lock itself
  IKXLockSection Lock = WriteLock(); // held: APin's read lock (pin before link)
  auto Reset = [this] {
    FSavedForms.clear();
    FSavedPins.clear();
    FCountSaved = 0;
  };
  // A member writing again starts a new pass: its form is saved once more on its own, and
  // must come out as it did the first time.
  if (FCountSaved == 0 || std::find(FSavedPins.begin(), FSavedPins.end(), APin) != FSavedPins.end())
    Reset();
  const bool Recorded =
      ARoot && std::find(FSavedForms.begin(), FSavedForms.end(), ARoot) != FSavedForms.end();
  const bool Long = Cross && !Recorded;
  if (ARoot && !Recorded)
    FSavedForms.push_back(ARoot);
  FSavedPins.push_back(APin);
  // The pass is over once every member wrote.
  if (++FCountSaved >= Integer(FPins.size()))
    Reset();
  return Long;
}

} // namespace kx
