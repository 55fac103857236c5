#include "KXPinList.h"

#include <algorithm>
#include <utility>

#include "KXGlobals.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXPin.h"
#include "KXPinRegistry.h"
#include "KXSourcePin.h"
#include "KXUnloadedPin.h"
#include "detail/KXConnectionGrammar.h"
#include "rtl/Filer.h"

namespace kx {

namespace {

// A stream naming more positions is refused as malformed: no component publishes so many, and
// each position read before its pin costs a placeholder.
constexpr Integer KXMaxListPositions = 65536;

String PositionName(Integer AIndex) { return "Pin [" + std::to_string(AIndex) + "]"; }

} // namespace

struct TKXPinList::TEntry {
  enum TKind { kNone, kSink, kSinks, kSources };
  TKind Kind = kNone;
  bool HasLink = false;
  String Link;
  std::vector<detail::TKXStoredRef> Refs;
  uint64_t Offset = 0;
};

TKXPinList::TKXPinList(rtl::TComponent* AOwner, bool AIsPinsOwner)
    : FOwner(AOwner), FPinsOwner(AIsPinsOwner) {}

TKXPinList::TKXPinList(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                       bool AIsPinsOwner)
    : FOwner(AOwner), FOwnerLock(AOwnerLock), FPinsOwner(AIsPinsOwner) {}

TKXPinList::~TKXPinList() = default;

void TKXPinList::AfterConstruction() {
  TKXObject::AfterConstruction();
  {
    TKXCriticalSectionGuard Guard(*GlobalStorageSection); // held: nothing else
    GKXPinLists->Add(this);
  }
  KXNotifyAddPinList(this);
}

void TKXPinList::BeforeDestruction() {
  KXNotifyRemovePinList(this);
  if (GLoaded.load(std::memory_order_acquire)) {
    // Held: nothing else. From here no freed pin looks for this list.
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    GKXPinLists->Remove(this);
  }
  Clear();
  TKXObject::BeforeDestruction();
}

IKXLockSection TKXPinList::ReadLock() {
  return IntLock()->NewReadSection(FOwnerLock ? FOwnerLock->Instance() : nullptr);
}
IKXLockSection TKXPinList::WriteLock() {
  return IntLock()->NewWriteSection(FOwnerLock ? FOwnerLock->Instance() : nullptr);
}

void TKXPinList::SetCount(Integer) {}

rtl::TComponent* TKXPinList::GetRoot() { return KXGetMainOwnerComponent(FOwner); }

// --- positions ---------------------------------------------------------------------------

bool TKXPinList::CanClean() {
  if (!FOwner)
    return false;
  const auto State = FOwner->ComponentState();
  return !State.Contains(rtl::csDesigning) && !State.Contains(rtl::csLoading);
}

void TKXPinList::CleanUnloaded() {
  Integer Last;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    if (FInUnload || FUnloadedCount == 0)
      return;
    FInUnload = true;
    Last = Integer(FPinsList.size()) - FUnloadedCount - 1;
  }
  // Placeholders before the last member stand for pins that never came: those at the end keep
  // waiting for the pins still to be added.
  for (Integer I = Last; I >= 0; --I) {
    bool Unloaded;
    {
      IKXLockSection Lock = ReadLock();
      if (FUnloadedCount == 0)
        break;
      Unloaded = size_t(I) < FPinsList.size() && FPinsList[size_t(I)].Unloaded;
    }
    if (Unloaded)
      Delete(I);
  }
  IKXLockSection Lock = WriteLock();
  FInUnload = false;
}

Integer TKXPinList::GetCount() {
  if (CanClean())
    CleanUnloaded();
  IKXLockSection Lock = ReadLock(); // held: nothing else
  return std::max<Integer>(0, Integer(FPinsList.size()) - FUnloadedCount);
}

Integer TKXPinList::PositionCount() {
  IKXLockSection Lock = ReadLock();
  return Integer(FPinsList.size());
}

TKXBasicPin* TKXPinList::GetPin(Integer AIndex) {
  if (CanClean())
    CleanUnloaded();
  IKXLockSection Lock = ReadLock(); // held: nothing else
  return AIndex >= 0 && size_t(AIndex) < FPinsList.size() ? FPinsList[size_t(AIndex)].Pin : nullptr;
}

Integer TKXPinList::IndexOf(TKXBasicPin* APin) {
  IKXLockSection Lock = ReadLock(); // held: nothing else (naming asks under a pin's lock)
  for (size_t I = 0; I < FPinsList.size(); ++I)
    if (FPinsList[I].Pin == APin)
      return Integer(I);
  return -1;
}

String TKXPinList::GetName(Integer AIndex) {
  IKXLockSection Lock = ReadLock(); // held: nothing else (naming asks under a pin's lock)
  if (AIndex < 0 || size_t(AIndex) >= FPinsList.size())
    return String();
  const String& Name = FPinsList[size_t(AIndex)].Name;
  return Name.empty() ? PositionName(AIndex) : Name;
}

String TKXPinList::GetStoredName(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FPinsList.size() ? FPinsList[size_t(AIndex)].Name
                                                          : String();
}

void TKXPinList::SetName(Integer AIndex, const String& AName) {
  TKXBasicPin* Member;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    if (AIndex < 0 || size_t(AIndex) >= FPinsList.size())
      return;
    const String Stored = AName == PositionName(AIndex) ? String() : AName;
    TPosition& P = FPinsList[size_t(AIndex)];
    if (P.Name == Stored)
      return;
    P.Name = Stored;
    Member = P.Pin;
  }
  KXPinNamesChanged();
  KXNotifyChangePin(Member);
}

void TKXPinList::SetPinName(TKXBasicPin* APin, const String& AName) {
  const Integer Count = GetCount();
  const Integer At = IndexOf(APin);
  if (At >= 0 && At < Count)
    SetName(At, AName);
}

String TKXPinList::GetListName() { return GetListNameInt(false); }

String TKXPinList::GetListNameInt(bool ASaveForm) {
  if (!FOwner)
    return String();
  return KXGetClassPropertyNameForPropertyObject(FOwner, "TKXPinList", this, ASaveForm);
}

void TKXPinList::Hold(TKXBasicPin* APin) {
  APin->FPinListPositions.fetch_add(1, std::memory_order_acq_rel);
  // The first list of its owner that holds the pin names it; another one does not take over.
  if (APin->GetIsRealPin() && FOwner && APin->GetOwnerComponent() == FOwner &&
      !static_cast<TKXPinList*>(APin->FOwnerPinList))
    APin->FOwnerPinList = this;
}

TKXPinList::TPosition TKXPinList::TakeOut(Integer AIndex) {
  TPosition Gone = std::move(FPinsList[size_t(AIndex)]);
  FPinsList.erase(FPinsList.begin() + AIndex);
  if (Gone.Unloaded)
    --FUnloadedCount;
  Gone.Pin->FPinListPositions.fetch_sub(1, std::memory_order_acq_rel);
  const bool StillHeld = std::any_of(FPinsList.begin(), FPinsList.end(),
                                     [&](const TPosition& P) { return P.Pin == Gone.Pin; });
  if (!StillHeld && static_cast<TKXPinList*>(Gone.Pin->FOwnerPinList) == this)
    Gone.Pin->FOwnerPinList = nullptr;
  return Gone;
}

void TKXPinList::Release(TPosition& AGone, bool AFree) {
  if (AGone.Unloaded) {
    // Let go, not freed: connections may still wait in it for a pin of its name.
    auto* Place = static_cast<TKXUnloadedPin*>(AGone.Pin);
    Place->SetOwnedByList(false);
    Place->CheckRemove();
    return;
  }
  if (AFree && FPinsOwner) {
    AGone.Pin->Free();
    return;
  }
  KXNotifyChangePin(AGone.Pin);
}

void TKXPinList::HandOver(TPosition& APlace, TKXBasicPin* APin) {
  auto* Place = static_cast<TKXUnloadedPin*>(APlace.Pin);
  Place->SetOwnedByList(false);
  Place->PopulatePinAndDestroy(APin);
  if (!APlace.Link.empty())
    APin->LinkToStateByName(APlace.Link);
}

void TKXPinList::Changed() {
  KXPinNamesChanged();
  KXNotifyChangePinList(this);
}

Integer TKXPinList::Add(TKXBasicPin* APin) {
  const Integer At = AddNamed(APin, String());
  if (At >= 0)
    KXNotifyChangePin(APin);
  return At;
}

Integer TKXPinList::AddNamed(TKXBasicPin* APin, const String& AName) {
  if (!APin)
    return -1;
  const bool IsPlace = KXIsUnloadedPin(APin);
  if (IsPlace) {
    auto* Place = static_cast<TKXUnloadedPin*>(APin);
    if (Place->OwnedByList())
      return -1; // a placeholder keeps one position of one list
    Place->SetOwnedByList(true);
  }
  TPosition Taken;
  Integer At;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    auto Free = std::find_if(FPinsList.begin(), FPinsList.end(),
                             [](const TPosition& P) { return P.Unloaded; });
    if (!IsPlace && Free != FPinsList.end()) {
      Taken = std::move(*Free);
      *Free = TPosition{AName, APin, false, String()};
      --FUnloadedCount;
      Taken.Pin->FPinListPositions.fetch_sub(1, std::memory_order_acq_rel);
      At = Integer(Free - FPinsList.begin());
    } else {
      FPinsList.push_back(TPosition{AName, APin, IsPlace, String()});
      if (IsPlace)
        ++FUnloadedCount;
      At = Integer(FPinsList.size()) - 1;
    }
    Hold(APin);
  }
  KXPinNamesChanged(); // before the hand-over connects the pin by its new name
  if (Taken.Pin)
    HandOver(Taken, APin);
  if (static_cast<TKXPinList*>(APin->FOwnerPinList) == this)
    KXNotifyChangePin(APin);
  KXNotifyChangePinList(this);
  KXNotifyPinListPinAdded(this, APin, PositionCount() - 1);
  return At;
}

void TKXPinList::Insert(Integer AIndex, TKXBasicPin* APin) {
  InsertNamed(AIndex, APin, String());
  if (APin)
    KXNotifyChangePin(APin);
}

void TKXPinList::InsertNamed(Integer AIndex, TKXBasicPin* APin, const String& AName) {
  if (AIndex < 0)
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  if (!APin)
    return;
  {
    IKXLockSection Lock = ReadLock();
    if (AIndex >= Integer(FPinsList.size()) - FUnloadedCount) {
      Lock.Release();
      AddNamed(APin, AName);
      return;
    }
  }
  const bool IsPlace = KXIsUnloadedPin(APin);
  if (IsPlace) {
    auto* Place = static_cast<TKXUnloadedPin*>(APin);
    if (Place->OwnedByList())
      return;
    Place->SetOwnedByList(true);
  }
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    const size_t At = std::min(size_t(AIndex), FPinsList.size());
    FPinsList.insert(FPinsList.begin() + ptrdiff_t(At), TPosition{AName, APin, IsPlace, String()});
    if (IsPlace)
      ++FUnloadedCount;
    Hold(APin);
  }
  KXPinNamesChanged();
  if (static_cast<TKXPinList*>(APin->FOwnerPinList) == this)
    KXNotifyChangePin(APin);
  KXNotifyChangePinList(this);
  KXNotifyPinListPinAdded(this, APin, PositionCount() - 1);
}

void TKXPinList::SetPin(Integer AIndex, TKXBasicPin* APin) {
  if (!APin)
    return;
  const bool IsPlace = KXIsUnloadedPin(APin);
  if (IsPlace && static_cast<TKXUnloadedPin*>(APin)->OwnedByList())
    return;
  TPosition Old;
  bool StillHeld;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    if (AIndex < 0 || size_t(AIndex) >= FPinsList.size())
      throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
    TPosition& P = FPinsList[size_t(AIndex)];
    if (P.Pin == APin)
      return;
    Old = P;
    P.Pin = APin;
    P.Unloaded = IsPlace;
    P.Link.clear();
    if (Old.Unloaded)
      --FUnloadedCount;
    if (IsPlace)
      ++FUnloadedCount;
    Old.Pin->FPinListPositions.fetch_sub(1, std::memory_order_acq_rel);
    Hold(APin);
    StillHeld = std::any_of(FPinsList.begin(), FPinsList.end(),
                            [&](const TPosition& Q) { return Q.Pin == Old.Pin; });
    if (!StillHeld && static_cast<TKXPinList*>(Old.Pin->FOwnerPinList) == this)
      Old.Pin->FOwnerPinList = nullptr;
  }
  if (IsPlace)
    static_cast<TKXUnloadedPin*>(APin)->SetOwnedByList(true);
  KXPinNamesChanged();
  if (Old.Unloaded && !IsPlace)
    HandOver(Old, APin); // the pin takes the place: what waited there is its
  else
    Release(Old, !StillHeld);
  KXNotifyChangePin(APin);
  KXNotifyChangePinList(this);
}

void TKXPinList::Delete(Integer AIndex) {
  TPosition Gone;
  bool StillHeld;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    if (AIndex < 0 || size_t(AIndex) >= FPinsList.size())
      throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
    Gone = TakeOut(AIndex);
    StillHeld = std::any_of(FPinsList.begin(), FPinsList.end(),
                            [&](const TPosition& P) { return P.Pin == Gone.Pin; });
  }
  KXPinNamesChanged();
  KXNotifyPinListPinRemoved(this, Gone.Pin, AIndex);
  Release(Gone, !StillHeld);
  KXNotifyChangePinList(this);
}

bool TKXPinList::Remove(TKXBasicPin* APin) {
  if (!APin)
    return false;
  TPosition Gone;
  bool Any = false;
  for (;;) {
    Integer At;
    {
      IKXLockSection Lock = WriteLock(); // held: nothing else
      auto It = std::find_if(FPinsList.begin(), FPinsList.end(),
                             [&](const TPosition& P) { return P.Pin == APin; });
      if (It == FPinsList.end())
        break;
      At = Integer(It - FPinsList.begin());
      Gone = TakeOut(At);
    }
    Any = true;
    KXPinNamesChanged();
    KXNotifyPinListPinRemoved(this, APin, At);
  }
  if (!Any)
    return false;
  Release(Gone, true); // once, however many positions held it
  KXNotifyChangePinList(this);
  return true;
}

void TKXPinList::Clear() {
  std::vector<TPosition> Gone;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    FInUnload = true;
    while (!FPinsList.empty())
      Gone.push_back(TakeOut(Integer(FPinsList.size()) - 1));
  }
  std::reverse(Gone.begin(), Gone.end());
  if (!Gone.empty())
    KXPinNamesChanged();
  // Each member once, however many positions held it.
  std::vector<TKXBasicPin*> Done;
  for (TPosition& P : Gone) {
    if (std::find(Done.begin(), Done.end(), P.Pin) != Done.end())
      continue;
    Done.push_back(P.Pin);
    Release(P, true);
  }
  {
    IKXLockSection Lock = WriteLock();
    FInUnload = false;
  }
  KXNotifyChangePinList(this);
}

void TKXPinList::Swap(Integer AIndex1, Integer AIndex2) {
  TKXBasicPin* Pin1;
  TKXBasicPin* Pin2;
  auto Check = [this](Integer I) {
    if (I < 0 || size_t(I) >= FPinsList.size())
      throw rtl::EListError("List index out of bounds (" + std::to_string(I) + ")");
  };
  {
    IKXLockSection Lock = ReadLock(); // held: nothing else
    Check(AIndex1);
    Check(AIndex2);
    Pin1 = FPinsList[size_t(AIndex1)].Pin;
    Pin2 = FPinsList[size_t(AIndex2)].Pin;
  }
  // Observers learn of the exchange while they can still see the members where they were.
  KXNotifyPinListPinsSwapped(this, Pin1, AIndex1, Pin2, AIndex2);
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else
    Check(AIndex1);
    Check(AIndex2);
    std::swap(FPinsList[size_t(AIndex1)], FPinsList[size_t(AIndex2)]);
  }
  Changed();
}

void TKXPinList::ForgetPin(TKXBasicPin* APin) {
  IKXLockSection Lock = WriteLock(); // held: GlobalStorageSection, nothing of a pin
  for (Integer I = Integer(FPinsList.size()) - 1; I >= 0; --I)
    if (FPinsList[size_t(I)].Pin == APin)
      (void)TakeOut(I);
}

void KXPinListsForget(TKXBasicPin* APin) {
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  {
    // The lists' locks are leaves: taking them here waits for no pin. No report is made from
    // inside the section; the pin's own removal was reported.
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    for (int I = 0; I < GKXPinLists->Count(); ++I)
      static_cast<TKXPinList*>(GKXPinLists->Items(I))->ForgetPin(APin);
  }
  KXPinNamesChanged();
}

// --- reading ------------------------------------------------------------------------------

void TKXPinList::ReadFormName(rtl::TReader* AReader) {
  String Name = detail::ReadStoredIdent(*AReader, "a form name");
  IKXLockSection Lock = WriteLock(); // held: nothing else
  FLoadFormName = std::move(Name);
}

void TKXPinList::WriteFormName(rtl::TWriter* AWriter) {
  rtl::TComponent* Root = GetRoot();
  AWriter->WriteIdent(Root ? Root->Name() : String());
}

void TKXPinList::ApplyFormName(String& AIdent) {
  String Form;
  {
    IKXLockSection Lock = ReadLock(); // held: nothing else
    Form = FLoadFormName;
  }
  const size_t N = Form.size();
  if (N == 0 || AIdent.size() <= N || AIdent.compare(0, N, Form) != 0 || AIdent[N] != '.')
    return;
  rtl::TComponent* Root = GetRoot();
  if (!Root || Root->Name().empty())
    return; // nowhere to relocate to: keep the stored name
  AIdent.replace(0, N, Root->Name());
}

void TKXPinList::ReadPinsOwner(rtl::TReader* AReader) { (void)AReader->ReadBoolean(); }

TKXBasicPin* TKXPinList::PositionFor(Integer AIndex, TKXPinType AType) {
  rtl::TComponent* Root = GetRoot();
  while (PositionCount() <= AIndex) {
    const Integer N = PositionCount();
    String Name = (Root && Root != FOwner ? Root->Name() + "." : String()) +
                  (FOwner ? FOwner->Name() : String()) + "." + GetListNameInt(true) + "._Pin" +
                  std::to_string(N);
    ApplyFormName(Name);
    TKXBasicPin* Place = GKXPins->GetByNameCreate(Root, AType, Name, Name, Name);
    // Only a placeholder no list holds may stand for the position; anything else of that name
    // (a position of this list that moved) keeps its own place.
    if (!Place || !KXIsUnloadedPin(Place) || static_cast<TKXUnloadedPin*>(Place)->OwnedByList())
      Place = TKXUnloadedPin::Create(Root, AType, Name, Name, Name);
    AddNamed(Place, String());
  }
  IKXLockSection Lock = ReadLock();
  return size_t(AIndex) < FPinsList.size() ? FPinsList[size_t(AIndex)].Pin : nullptr;
}

namespace {

// A real member claims what waits for it under its names (not a placeholder a list holds).
void ClaimFor(TKXBasicPin* AMember, rtl::TComponent* ARoot) {
  for (bool Display : {false, true}) {
    const String Name = Display ? AMember->GetFullName(false) : AMember->GetFullIdentName(false);
    TKXBasicPin* Found = Display ? GKXUnloadedPins->GetByDisplayName(ARoot, Name)
                                 : GKXUnloadedPins->GetByIdentName(ARoot, Name);
    auto* Place = rtl::ObjectCast<TKXUnloadedPin>(Found);
    if (Place && Place != AMember && !Place->OwnedByList())
      Place->PopulatePinAndDestroy(AMember);
  }
}

} // namespace

bool TKXPinList::ConnectPin(Integer AIndex, TKXPinType AType, TKXPinType AToType,
                            const String& AIdent, const String& AIdentName) {
  if (AIndex < 0 || AIndex >= KXMaxListPositions)
    return false;
  TKXBasicPin* Member = PositionFor(AIndex, AType);
  if (!Member)
    return false;
  rtl::TComponent* Root = GetRoot();
  if (Member->GetIsRealPin())
    ClaimFor(Member, Root);
  String Ident = AIdent, Disp = AIdentName;
  ApplyFormName(Ident);
  ApplyFormName(Disp);
  if (Ident.empty())
    return false;
  TKXBasicPin* Peer =
      GKXPins->GetByNameCreate(Root, AToType, Ident, Disp, Member->GetFullName(true));
  return Peer && Member->Connect(Peer);
}

void TKXPinList::ReadConnectionsData(rtl::TReader* AReader) {
  std::vector<TEntry> Entries;
  const detail::TKXRelocate Relocate = [this](String& AName) { ApplyFormName(AName); };
  {
    // Held: nothing else. Parsed whole before anything is connected: a malformed entry
    // changes nothing.
    IKXLockSection Lock = WriteLock();
    AReader->CheckValue(rtl::vaList);
    auto ReadNoState = [&](TEntry& E, const String& AKeyword) {
      if (AKeyword == "Sinks" || AKeyword == "Sources") {
        E.Kind = AKeyword == "Sinks" ? TEntry::kSinks : TEntry::kSources;
        E.Refs = detail::ReadPeerList(*AReader, Relocate);
        return;
      }
      E.Kind = TEntry::kSink; // any other name is the source of a sink
      detail::TKXStoredRef R;
      R.Offset = E.Offset;
      R.Ident = R.Disp = AKeyword;
      Relocate(R.Ident);
      Relocate(R.Disp);
      E.Refs.push_back(std::move(R));
    };
    while (!AReader->EndOfList()) {
      if (Integer(Entries.size()) >= KXMaxListPositions)
        AReader->ReadError("Expected at most " + std::to_string(KXMaxListPositions) +
                           " positions of a pin list");
      TEntry& E = Entries.emplace_back();
      E.Offset = AReader->Position();
      if (AReader->NextValue() == rtl::vaList) {
        E.Kind = TEntry::kSink;
        E.Refs.push_back(detail::ReadSinkValue(*AReader, Relocate));
        continue;
      }
      const String Ident = detail::ReadStoredIdent(*AReader, "a list entry");
      if (Ident == "nil")
        continue;
      if (Ident != "State") {
        ReadNoState(E, Ident);
        continue;
      }
      AReader->CheckValue(rtl::vaList);
      E.HasLink = true;
      E.Link = detail::ReadStateData(*AReader);
      if (AReader->NextValue() == rtl::vaList) {
        E.Kind = TEntry::kSink;
        E.Refs.push_back(detail::ReadSinkValue(*AReader, Relocate));
      } else if (AReader->NextValue() == rtl::vaIdent) {
        ReadNoState(E, detail::ReadStoredIdent(*AReader, "a list entry"));
      }
      AReader->CheckValue(rtl::vaNull);
    }
    AReader->ReadListEnd();
  }

  // Checked before anything is connected: a member of another kind than its entry names, or a
  // peer of a kind it cannot connect to, is malformed data.
  auto MemberType = [](const TEntry& E) {
    switch (E.Kind) {
    case TEntry::kSink:
      return ptSink;
    case TEntry::kSinks:
      return ptSource;
    case TEntry::kSources:
      return ptMultiSink;
    case TEntry::kNone:
      break;
    }
    return ptState;
  };
  auto PeerType = [](const TEntry& E) { return E.Kind == TEntry::kSinks ? ptSink : ptSource; };
  for (size_t I = 0; I < Entries.size(); ++I) {
    const TEntry& E = Entries[I];
    TKXBasicPin* Member = PinAt(Integer(I));
    if (!Member || !Member->GetIsRealPin() || E.Kind == TEntry::kNone)
      continue;
    const TKXPinType Want = MemberType(E);
    const TKXPinType Have = Member->GetPinType();
    // A single-source sink's entry is also what a multi-sink in a state link would not write;
    // the kinds must agree otherwise.
    if (Have != Want)
      AReader->ReadErrorAt("Expected a list entry for the " + Member->GetFullName(true) +
                               " at position " + std::to_string(I) + ", found one of another kind",
                           E.Offset);
    if (E.Kind == TEntry::kSinks)
      detail::CheckKinds(*AReader, *Member, E.Refs, {ptSink, ptMultiSink});
    else
      detail::CheckKinds(*AReader, *Member, E.Refs, {ptSource});
  }

  // No lock of the list: connecting takes the pins' locks and their links'.
  rtl::TComponent* Root = GetRoot();
  for (size_t I = 0; I < Entries.size(); ++I) {
    const TEntry& E = Entries[I];
    if (E.Kind == TEntry::kNone && !E.HasLink)
      continue;
    TKXBasicPin* Member = PositionFor(Integer(I), MemberType(E));
    if (!Member)
      continue;
    const bool Real = Member->GetIsRealPin();
    if (Real)
      ClaimFor(Member, Root);
    if (E.HasLink) {
      if (Real) {
        Member->LinkToStateByName(E.Link);
      } else {
        IKXLockSection Lock = WriteLock(); // held: nothing else
        if (I < FPinsList.size() && FPinsList[I].Pin == Member)
          FPinsList[I].Link = E.Link;
      }
    }
    const String From = Member->GetFullName(true);
    for (const detail::TKXStoredRef& R : E.Refs) {
      if (R.Ident.empty())
        continue; // a sink stored without a source
      TKXBasicPin* After = R.After.empty()
                               ? nullptr
                               : GKXPins->GetByNameCreate(Root, ptSink, R.After, R.After, From);
      TKXBasicPin* Peer = GKXPins->GetByNameCreate(Root, PeerType(E), R.Ident, R.Disp, From);
      if (!Peer)
        continue;
      if (!Real && !Peer->GetIsRealPin()) {
        // Two placeholders: each records the other, so that whichever pin comes first finds
        // the connection waiting.
        Member->IntConnect(Peer, After);
        Peer->IntConnect(Member, After);
      } else {
        Member->ConnectAfter(Peer, After);
      }
    }
  }
}

TKXBasicPin* TKXPinList::PinAt(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FPinsList.size() ? FPinsList[size_t(AIndex)].Pin : nullptr;
}

// --- writing ------------------------------------------------------------------------------

namespace {

struct TKeptPosition {
  TKXPinRef Ref;
  bool Unloaded;
  String Link;
};

} // namespace

void TKXPinList::WriteEntry(rtl::TWriter& AWriter, TKXBasicPin* APin, bool AUnloaded,
                            const String& ALink) {
  if (!AUnloaded) {
    APin->WriteListEntry(&AWriter);
    return;
  }
  // A placeholder writes back what waits in it, as its pin would have.
  std::vector<detail::TKXPeerNames> Peers;
  for (Integer I = 0, N = APin->GetConnectedPinCount(); I < N; ++I)
    if (TKXBasicPin* Peer = APin->GetConnectedPin(I))
      Peers.push_back(detail::PeerNames(Peer, APin->GetConnectedAfterPin(I)));
  const TKXPinType Type = APin->GetPinType();
  const bool NoState = !Peers.empty() && Type != ptState && Type != ptDispatcher;
  auto WriteNoState = [&] {
    if (Type == ptSink) {
      detail::WriteSinkValue(AWriter, Peers.front());
      return;
    }
    AWriter.WriteIdent(Type == ptMultiSink ? "Sources" : "Sinks");
    detail::WritePeerList(AWriter, Peers);
  };
  if (!ALink.empty()) {
    AWriter.WriteIdent("State");
    AWriter.WriteListBegin();
    AWriter.WriteString(ALink);
    if (NoState)
      WriteNoState();
    AWriter.WriteListEnd();
  } else if (NoState) {
    WriteNoState();
  } else {
    AWriter.WriteIdent("nil");
  }
}

void TKXPinList::WriteConnectionsData(rtl::TWriter* AWriter) {
  std::vector<TKeptPosition> Kept;
  {
    // Held: nothing else. A member that goes leaves the list under its lock, so the references
    // copied here are of live pins; each is kept alive while it writes.
    IKXLockSection Lock = ReadLock();
    for (const TPosition& P : FPinsList)
      Kept.push_back(
          {{P.Pin, rtl::TIntf<IKXDestroyLock>(P.Pin->DestroyLockIntf())}, P.Unloaded, P.Link});
  }
  AWriter->WriteListBegin();
  for (const TKeptPosition& K : Kept) {
    // Kept by a peer hold, not a guard: writing names the member's source under the source's
    // lock, and a source letting go of the member waits there for the member's guards. A
    // member already being freed is written as none.
    TKXDestroyLock* Lock = K.Ref.Lock->Instance();
    IKXDestroyLockSection Alive = Lock->PeerHold();
    if (Alive && Lock->KeepAliveGranted())
      WriteEntry(*AWriter, K.Ref.Pin, K.Unloaded, K.Link);
    else
      AWriter->WriteIdent("nil");
  }
  AWriter->WriteListEnd();
}

bool TKXPinList::DoWrite() {
  std::vector<TKeptPosition> Kept;
  {
    IKXLockSection Lock = ReadLock(); // held: nothing else
    for (const TPosition& P : FPinsList) {
      if (!P.Link.empty())
        return true;
      Kept.push_back(
          {{P.Pin, rtl::TIntf<IKXDestroyLock>(P.Pin->DestroyLockIntf())}, P.Unloaded, String()});
    }
  }
  for (const TKeptPosition& K : Kept) {
    IKXDestroyLockSection Alive = K.Ref.Lock->Instance()->KeepAliveReferenced();
    if (Alive && K.Ref.Pin->IsConnected())
      return true;
  }
  return false;
}

void TKXPinList::DefineProperties(rtl::TFiler* AFiler) {
  TKXObject::DefineProperties(AFiler);
  const bool Writing = rtl::ObjectCast<rtl::TWriter>(AFiler) != nullptr;
  // A root without a name has none to relocate from, and an empty one would not read back.
  rtl::TComponent* Root = Writing ? GetRoot() : nullptr;
  AFiler->DefineProperty("Form", rtl::TReaderProc::Bind<&TKXPinList::ReadFormName>(this),
                         rtl::TWriterProc::Bind<&TKXPinList::WriteFormName>(this),
                         Root && !Root->Name().empty());
  AFiler->DefineProperty("Pins", rtl::TReaderProc::Bind<&TKXPinList::ReadConnectionsData>(this),
                         rtl::TWriterProc::Bind<&TKXPinList::WriteConnectionsData>(this),
                         Writing && DoWrite());
  AFiler->DefineProperty("PinsOwner", rtl::TReaderProc::Bind<&TKXPinList::ReadPinsOwner>(this),
                         rtl::TWriterProc(), false);
}

void TKXPinList::RegisterMembers(rtl::TClassBuilder<TKXPinList>& C) {
  C.Published("Count", &TKXPinList::CountValue, &TKXPinList::SetCount);
}

RTL_IMPLEMENT_CLASS(TKXPinList)

} // namespace kx
