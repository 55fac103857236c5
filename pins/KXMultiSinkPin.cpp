#include "KXMultiSinkPin.h"

#include <algorithm>

#include "KXFormatConverter.h"
#include "KXNotifier.h"
#include "KXUnloadedPin.h"
#include "detail/KXDelivery.h"
#include "rtl/Rtti.h"

namespace kx {

static const char* const KMultipleLinks = "Multiple...";

namespace {
void RemoveFirst(std::vector<TKXSourcePin*>& AList, const TKXBasicPin* APin) {
  auto It = std::find(AList.begin(), AList.end(), APin);
  if (It != AList.end())
    AList.erase(It);
}
} // namespace

// --- construction -------------------------------------------------------------------------

TKXMultiSinkPin::TKXMultiSinkPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData)
    : TKXBasicSinkPin(AOwner, ACustomData) {}

TKXMultiSinkPin::TKXMultiSinkPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                                 rtl::TObject* ACustomData)
    : TKXBasicSinkPin(AOwner, AOwnerLock, ACustomData) {}

TKXMultiSinkPin::~TKXMultiSinkPin() {
  TKXFormatConverterList Converters;
  {
    IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
    IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
    // Freed (deleted without Free): the sources must still forget this pin.
    if (!Freeing())
      TKXMultiSinkPin::Disconnect();
    Converters.swap(FFormatConverters);
    FSourcePins.Clear();
  }
  // Releasing a converter may free it, which frees its pins: done outside the pin's lock.
  Converters.clear();
}

// --- queries ------------------------------------------------------------------------------

Integer TKXMultiSinkPin::GetSourceCount() {
  IKXLockSection Lock = ReadLock();
  return FSourcePins.Count();
}

TKXBasicPin* TKXMultiSinkPin::GetSource(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && AIndex < FSourcePins.Count() ? FSourcePins.Items(AIndex)->RealPin : nullptr;
}

Integer TKXMultiSinkPin::GetConverterCount() {
  IKXLockSection Lock = ReadLock();
  return static_cast<Integer>(FFormatConverters.size());
}

TKXConverterRef TKXMultiSinkPin::GetConverter(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FFormatConverters.size()
             ? FFormatConverters[size_t(AIndex)]
             : TKXConverterRef();
}

std::vector<TKXPinEntry> TKXMultiSinkPin::Entries() {
  IKXLockSection Lock = ReadLock();
  std::vector<TKXPinEntry> R;
  for (Integer I = 0; I < FSourcePins.Count(); ++I)
    R.push_back(*FSourcePins.Items(I));
  return R;
}

std::vector<TKXBasicPin*> TKXMultiSinkPin::SourceList() {
  IKXLockSection Lock = ReadLock();
  std::vector<TKXBasicPin*> R;
  for (Integer I = 0; I < FSourcePins.Count(); ++I)
    R.push_back(FSourcePins.Items(I)->RealPin);
  return R;
}

detail::TKXKeptList<TKXSourcePin> TKXMultiSinkPin::SourcePins(TKXBasicPin* TKXPinEntry::*AField) {
  IKXLockSection Lock = ReadLock();
  std::vector<TKXSourcePin*> R;
  for (Integer I = 0; I < FSourcePins.Count(); ++I)
    if (auto* Source = rtl::ObjectCast<TKXSourcePin>(FSourcePins.Items(I)->*AField))
      if (std::find(R.begin(), R.end(), Source) == R.end())
        R.push_back(Source);
  // Kept while the walk goes on to them without this pin's lock: another thread may free them.
  return detail::KXKeep(R);
}

bool TKXMultiSinkPin::IsConnected() {
  IKXLockSection Lock = ReadLock();
  return FSourcePins.Count() > 0 || TKXBasicSinkPin::IsConnected();
}

bool TKXMultiSinkPin::IsConnectedTo(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (AOtherPin && FSourcePins.GetItemByPin(AOtherPin))
    return true;
  return TKXBasicSinkPin::IsConnectedTo(AOtherPin);
}

bool TKXMultiSinkPin::IsConnectedByConverterTo(TKXBasicPin* AOtherPin) {
  if (!IsConnectedTo(AOtherPin))
    return false;
  IKXLockSection Lock = ReadLock();
  for (const TKXConverterRef& C : FFormatConverters)
    if (TKXSourcePin* Out = C->GetInstance()->OutputPin())
      if (Out->IsConnectedTo(AOtherPin))
        return true;
  return false;
}

// --- dependence ---------------------------------------------------------------------------

bool TKXMultiSinkPin::DependsOn(TKXBasicPin* AOtherPin) {
  if (!AOtherPin)
    return false;
  // A loop through the sources ends at a source pin's own re-entry guard.
  for (TKXBasicPin* Source : SourceList())
    if (Source == AOtherPin || Source->DependsOn(AOtherPin))
      return true;
  return false;
}

bool TKXMultiSinkPin::DirectDependsOn(TKXBasicPin* AOtherPin) {
  for (TKXBasicPin* Source : SourceList())
    if (Source->DirectDependsOn(AOtherPin))
      return true;
  return false;
}

// --- connecting ---------------------------------------------------------------------------

bool TKXMultiSinkPin::CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                                      bool AUseConverters) {
  if (!AOtherPin)
    return true;
  // Two input pins asking each other would never end; neither can feed the other anyway.
  if (KXIsSinkPin(AOtherPin))
    return TKXBasicSinkPin::CanConnectAfter(AOtherPin, ANotifyAfterPin, AUseConverters);
  return AOtherPin->CanConnectAfter(this, ANotifyAfterPin, AUseConverters);
}

bool TKXMultiSinkPin::ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (AOtherPin == this)
    return false;
  if (AOtherPin && !CanConnectAfter(AOtherPin, ANotifyAfterPin, true))
    return false;
  return IntConnectAfter(AOtherPin, ANotifyAfterPin);
}

bool TKXMultiSinkPin::IntConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!AOtherPin)
    return false;
  bool Connected = false;
  {
    IKXLockSection Lock = WriteLock();
    for (Integer I = 0; I < FSourcePins.Count(); ++I) {
      const TKXPinEntry* E = FSourcePins.Items(I);
      if (E->RealPin == AOtherPin) {
        Connected = true;
        break;
      }
      if (E->ConnectionPin == AOtherPin)
        return true;
    }
  }
  // The source keeps the after pin in its record for this pin.
  if (Connected && ANotifyAfterPin == AOtherPin->GetConnectedAfterForPin(this))
    return true;
  if (!CanConnectTo(AOtherPin, true))
    return false;
  bool Result = true;
  if (auto* Source = rtl::ObjectCast<TKXSourcePin>(AOtherPin))
    ConnectSource(Source, ANotifyAfterPin);
  else
    Result = AOtherPin->ConnectAfter(this, ANotifyAfterPin);
  if (Result) {
    KXNotifyConnected(this, AOtherPin);
    KXNotifyChangePin(this);
  }
  return Result;
}

void TKXMultiSinkPin::ConnectSource(TKXSourcePin* ASource, TKXBasicPin* ANotifyAfterPin) {
  // A connection with another after pin is replaced, in the place it had: the after pin orders
  // the source's receivers, not this pin's sources.
  TKXBasicPin* Next = nullptr;
  {
    IKXLockSection Lock = ReadLock();
    for (Integer I = 0; I + 1 < FSourcePins.Count(); ++I)
      if (FSourcePins.Items(I)->RealPin == ASource) {
        Next = FSourcePins.Items(I + 1)->RealPin;
        break;
      }
  }
  DisconnectFrom(ASource);
  // The source records this pin, putting a converter in between when needed; the converter's
  // output pin then connects to this pin as a source of its own. The types are agreed without
  // any pin's lock, and the chain re-agreed once connected.
  const TKXSourcePin::TKXAgreedType Agreed = ASource->AgreeType(this);
  const TGUID Up = UpStreamFindConnectionID(ASource, Agreed.ID);
  TKXPinEntry* E;
  {
    // This pin's entry and the source's record are made together under the source's lock (taken
    // before this pin's): a connect of the same two pins on another thread meanwhile made both
    // already, and a second pair would deliver every value twice.
    IKXLockSection SourceLock = ASource->WriteLock();
    {
      IKXLockSection Lock = WriteLock();
      for (Integer I = 0; I < FSourcePins.Count(); ++I)
        if (FSourcePins.Items(I)->RealPin == ASource)
          return;
      E = FSourcePins.Add();
      E->ConnectionPin = ASource;
      E->RealPin = ASource;
      FSourcePins.Changed();
      if (Next)
        FSourcePins.MoveBefore(ASource, Next);
    }
    ASource->IntConnectAgreed(this, ANotifyAfterPin, Agreed);
  }
  {
    IKXLockSection Lock = WriteLock();
    // The source's side of the connection may have dropped the record.
    if (FSourcePins.Contains(E)) {
      E->ConnectedID = Up;
      E->SubmitFunction = GetSubmitFunctionID(Up);
      FSourcePins.Changed();
    }
  }
  ASource->NewConnection(this);
  ASource->ReconnectChainOf(this, ASource->DownStreamFindConnectionID(this, true), Up);
}

void TKXMultiSinkPin::IntConnect(TKXBasicPin* ASourcePin, TKXBasicPin*) {
  TKXPinEntry* E;
  {
    IKXLockSection Lock = WriteLock();
    E = FSourcePins.Add();
    E->RealPin = ASourcePin;
  }
  // A placeholder source keeps the null type and no function.
  if (auto* Source = rtl::ObjectCast<TKXSourcePin>(ASourcePin)) {
    const TGUID Down = Source->DownStreamFindConnectionID(this, true);
    const TGUID Up = UpStreamFindConnectionID(Source, Down);
    {
      IKXLockSection Lock = WriteLock();
      if (FSourcePins.Contains(E)) {
        E->ConnectedID = Up;
        FSourcePins.Changed();
      }
    }
    ChainReconnect(Down, Up);
  }
  IKXLockSection Lock = WriteLock();
  if (FSourcePins.Contains(E)) {
    E->SubmitFunction = GetSubmitFunctionID(E->ConnectedID);
    E->ModificationLevel = 0;
    FSourcePins.Changed();
  }
}

void TKXMultiSinkPin::Assign(rtl::TPersistent* ASource) {
  if (!ASource) {
    Connect(nullptr);
    return;
  }
  if (auto* Other = rtl::ObjectCast<TKXMultiSinkPin>(ASource)) {
    for (TKXBasicPin* Source : Other->SourceList())
      Connect(Source);
    return;
  }
  TKXBasicSinkPin::Assign(ASource);
}

// --- disconnecting ------------------------------------------------------------------------

void TKXMultiSinkPin::Disconnect() {
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  BeforeDisconnect();
  TKXBasicSinkPin::Disconnect(); // leaves the state link
  // The last record first, until none is left. Each source is called without this pin's lock
  // (a source locks itself before its receivers), kept alive by a guard taken while it is on
  // record; a disconnection may take further records with it (a converter's output pin).
  for (;;) {
    TKXBasicPin* Source;
    // A peer hold, not a guard, keeps the source: its destroy section waits for guards, and
    // another receiver leaving it at the same time would wait there for ours.
    IKXDestroyLockSection Guard;
    {
      IKXLockSection Lock = ReadLock();
      if (FSourcePins.Count() == 0)
        break;
      Source = FSourcePins.Items(FSourcePins.Count() - 1)->RealPin;
      TKXDestroyLock* SourceLock = Source->DestroyLockIntf()->Instance();
      Guard = SourceLock->PeerHold();
      if (Guard && !SourceLock->KeepAliveGranted())
        Guard.Release();
    }
    if (!Guard) {
      // The source is being freed by another thread, which drops this record through
      // IntDisconnect: wait for it.
      rtl::Sleep(0);
      continue;
    }
    BeforeDisconnectFrom(Source);
    Source->BeforeDisconnect();
    // Takes the source's records with it. A record of the source found afterwards is another
    // connection, made meanwhile: the loop ends it in turn, with the source told.
    DisconnectFrom(Source);
  }
}

void TKXMultiSinkPin::DisconnectFrom(TKXBasicPin* AOtherPin) {
  bool IsSource;
  {
    IKXLockSection Lock = ReadLock();
    IsSource = AOtherPin && FSourcePins.GetItemByPin(AOtherPin);
  }
  if (!IsSource) {
    TKXBasicSinkPin::DisconnectFrom(AOtherPin);
    return;
  }
  // Not under this pin's lock: the disconnection calls into the source.
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  IntDisconnectFrom(AOtherPin);
}

void TKXMultiSinkPin::IntDisconnectFrom(TKXBasicPin* AOtherPin) {
  const bool DesignFormClosing = OwnerInDesigning(false) && RootInDestroying();
  KXNotifyDisconnected(this, AOtherPin);
  IntDisconnect(AOtherPin, DesignFormClosing);
  AOtherPin->IntDisconnect(this, DesignFormClosing);
  DropOrphanedConverterOutputs();
  AOtherPin->CheckRemove();
}

void TKXMultiSinkPin::DropOrphanedConverterOutputs() {
  std::vector<TKXBasicPin*> Outputs;
  {
    IKXLockSection Lock = ReadLock();
    for (Integer I = 0; I < FSourcePins.Count(); ++I)
      if (TKXBasicPin* Pin = FSourcePins.Items(I)->RealPin; KXConverterOf(Pin))
        Outputs.push_back(Pin);
  }
  bool Changed = false;
  for (TKXBasicPin* Out : Outputs) {
    if (Out->IsConnectedTo(this))
      continue;
    IKXLockSection Lock = WriteLock();
    for (Integer I = FSourcePins.Count() - 1; I >= 0; --I)
      if (FSourcePins.Items(I)->RealPin == Out) {
        FSourcePins.Delete(I);
        Changed = true;
      }
  }
  if (Changed)
    KXNotifyChangePin(this);
}

void TKXMultiSinkPin::IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) {
  // Declared first, so that it connects to the placeholder after this pin's locks are let go.
  TKXPlaceKeeper Keeper(this, AOtherPin, ADesignFormClosing, ptSource);
  bool Removed = false;
  TKXFormatConverterList Released;
  {
    IKXLockSection Lock = WriteLock();
    if (FInDisconnect)
      return;
    IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
    FInDisconnect = true;
    struct TRestore {
      bool& Flag;
      ~TRestore() { Flag = false; }
    } Restore{FInDisconnect};
    for (Integer I = FSourcePins.Count() - 1; I >= 0; --I) {
      const TKXPinEntry* E = FSourcePins.Items(I);
      if (E->RealPin != AOtherPin)
        continue;
      if (E->ConnectionPin != E->RealPin)
        for (size_t C = FFormatConverters.size(); C-- > 0;)
          if (TKXSourcePin* Out = FFormatConverters[C]->GetInstance()->OutputPin()) {
            Out->IntDisconnect(AOtherPin, false);
            if (!Out->IsConnected()) {
              Released.push_back(FFormatConverters[C]);
              FFormatConverters.erase(FFormatConverters.begin() + std::ptrdiff_t(C));
              detail::KXChainChanged();
            }
          }
      FSourcePins.Delete(I);
      Removed = true;
    }
  }
  // A converter no longer used goes with its last reference, outside the pin's locks.
  Released.clear();
  if (Removed) {
    KXNotifyChangePin(this);
    AOtherPin->CheckRemove();
  }
}

void TKXMultiSinkPin::PinDeletedNotify(TKXBasicPin* ADeletedPin) {
  bool Changed = false;
  {
    IKXLockSection Lock = WriteLock();
    RemoveFirst(FFunctionDependants, ADeletedPin);
    RemoveFirst(FDataTypeDependants, ADeletedPin);
    NoteFollowed();
    // The deleted pin is gone already: forget it without calling into it.
    for (Integer I = FSourcePins.Count() - 1; I >= 0; --I) {
      const TKXPinEntry* E = FSourcePins.Items(I);
      if (ADeletedPin && (E->RealPin == ADeletedPin || E->ConnectionPin == ADeletedPin)) {
        FSourcePins.Delete(I);
        Changed = true;
      }
    }
  }
  if (Changed)
    KXNotifyChangePin(this);
}

// --- passing operations upstream ----------------------------------------------------------

TKXNotifyResult TKXMultiSinkPin::Notify(IKXNotifyOperation* AOperation) {
  return NotifyPin(nullptr, AOperation);
}

// An operation nobody holds is freed when the call ends.
TKXNotifyResult TKXMultiSinkPin::NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) {
  detail::TKXOperationHold Hold(AOperation);
  detail::TKXDelivery Delivery(*this, FSourcePins, this, FInDisconnect, OwnerLock(), nullptr);
  const TKXNotifyResult Result = TKXBasicSinkPin::Notify(AOperation);
  // Nothing goes upstream while another thread destroys this pin.
  if (IKXDestroyLockSection Own = FDestroyLock->Lock())
    Delivery.Run(APin, AOperation);
  return Result;
}

void TKXMultiSinkPin::ReorderChangedData() {
  IKXLockSection Lock = WriteLock();
  FSourcePins.OrderDirty = KXReorderChangedData(FSourcePins);
}

void TKXMultiSinkPin::TakePlaceOf(TKXBasicPin* APlace, TKXBasicPin* AReal) {
  IKXLockSection Lock = WriteLock();
  FSourcePins.MoveBefore(AReal, APlace);
}

// --- stream negotiation -------------------------------------------------------------------

void TKXMultiSinkPin::DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                                TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      S->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
    return;
  }
  const detail::TKXKeptList<TKXSourcePin> Sources = SourcePins(&TKXPinEntry::RealPin);
  if (Sources.empty()) {
    if (!P->Ordered)
      OrderStreamTypes(P);
    DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
    return;
  }
  for (const auto& [Source, Kept] : Sources)
    Source->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXMultiSinkPin::UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                              TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      S->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
    return;
  }
  if (HasToIgnoreUpstream())
    return;
  const detail::TKXKeptList<TKXSourcePin> Sources = SourcePins(&TKXPinEntry::RealPin);
  if (Sources.empty()) {
    UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
    return;
  }
  for (const auto& [Source, Kept] : Sources)
    Source->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

Integer TKXMultiSinkPin::UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      if (const Integer R = S->UpStreamForthQueryPossybleInterface(AIID, AForPin))
        return R;
    return 0;
  }
  const detail::TKXKeptList<TKXSourcePin> Sources = SourcePins(&TKXPinEntry::RealPin);
  if (Sources.empty())
    return UpStreamForthQueryPossybleInterface(AIID, AForPin);
  // Every source is asked; the last one answers.
  Integer Result = 0;
  for (const auto& [Source, Kept] : Sources)
    Result = Source->UpStreamBackQueryPossybleInterface(AIID, AForPin);
  return Result;
}

Integer TKXMultiSinkPin::DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      if (const Integer R = S->DownStreamForthQueryPossybleInterface(AIID, AForPin))
        return R;
    return 0;
  }
  const detail::TKXKeptList<TKXSourcePin> Sources = SourcePins(&TKXPinEntry::RealPin);
  if (Sources.empty())
    return DownStreamForthQueryPossybleInterface(AIID, AForPin);
  Integer Result = 0;
  for (const auto& [Source, Kept] : Sources)
    Result = Source->DownStreamBackQueryPossybleInterface(AIID, AForPin);
  return Result;
}

void TKXMultiSinkPin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  const detail::TKXKeptList<TKXSourcePin> Sources = SourcePins(&TKXPinEntry::ConnectionPin);
  if (Sources.empty())
    ForthChainReconnect(ADownIID, AUpIID);
  for (const auto& [Source, Kept] : Sources)
    Source->BackChainReconnect(ADownIID, AUpIID);
}

void TKXMultiSinkPin::ForthChainReconnect(const TGUID&, const TGUID&) {
  // The types are agreed with each source outside this pin's lock, then stored unless the chain
  // changed meanwhile (then agreed again).
  for (const auto& [Source, Kept] : SourcePins(&TKXPinEntry::ConnectionPin)) {
    uint64_t Generation;
    TGUID Up;
    IKXLockSection Lock;
    do {
      Lock.Release();
      Generation = detail::KXChainGeneration();
      Up = UpStreamFindConnectionID(Source, Source->GetConnectionID(this));
      Lock = WriteLock();
    } while (detail::KXChainGeneration() != Generation);
    const TKXSubmit Submit = GetSubmitFunctionID(Up);
    for (Integer I = 0; I < FSourcePins.Count(); ++I)
      if (TKXPinEntry* E = FSourcePins.Items(I); E->ConnectionPin == Source) {
        E->ConnectedID = Up;
        E->SubmitFunction = Submit;
      }
    FSourcePins.Changed();
  }
}

String TKXMultiSinkPin::LinkName(bool AUpStream) {
  if (!IsConnected())
    return String();
  String Result;
  bool Found = false;
  // In a link of more than one member, the type towards the first other member comes first.
  if (TKXLinkRef Link = LinkRef()) {
    std::vector<TKXKeptMember> Members = Link->KeepMembers();
    if (Members.size() > 1) {
      TKXBasicPin* Other = Members[Members[0].Pin == this ? 1 : 0].Pin;
      Result = KXGetStreamTypeFromID(GetStateSubmitID(Other));
      Found = true;
    }
  }
  std::vector<TKXPinEntry> Records = Entries();
  for (const TKXPinEntry& E : Records) {
    const String Name = KXGetStreamTypeFromID(
        AUpStream ? E.ConnectedID : (E.RealPin ? E.RealPin->GetConnectionID(this) : KXNULLID));
    if (!Found) {
      Result = Name;
      Found = true;
    } else if (Name != Result) {
      return KMultipleLinks;
    }
  }
  return Result;
}

String TKXMultiSinkPin::GetUpStreamLinkName() { return LinkName(true); }
String TKXMultiSinkPin::GetDownStreamLinkName() { return LinkName(false); }

void TKXMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXMultiSinkPin>&) {}

RTL_IMPLEMENT_CLASS(TKXMultiSinkPin)

} // namespace kx
