#include "detail/KXDelivery.h"

#include <algorithm>
#include <utility>

#include "KXFormatConverter.h"
#include "KXSourcePin.h"
#include "detail/KXAgreedStream.h"
#include "rtl/Rtti.h"

namespace kx {

namespace detail {
const char* const KXDependsOnItself =
    "The pin depends on itself. Please protect with functional dependency.";
constinit thread_local const TKXAgreedStream* GKXAgreedStream = nullptr;
constinit thread_local TKXThreadStack<const TKXBasicPin*> GKXThreadSends{};
} // namespace detail

TKXFormatConverter* KXConverterOf(TKXBasicPin* APin) {
  return APin && APin->OwnedByConverter()
             ? static_cast<TKXFormatConverter*>(APin->GetOwnerComponent())
             : nullptr;
}

void TKXPinEntryList::Changed() { detail::TKXDeliveryList::Unpublish(*this); }

namespace detail {

// --- the delivery list --------------------------------------------------------------------

std::atomic<int32_t> TKXDeliveryList::GLive{0};

TKXDeliveryList::TKXDeliveryList(const TKXPinEntryList& ARecords,
                                 const TKXPinStreamType* ASenderTypes) {
  const Integer N = ARecords.Count();
  Targets.resize(size_t(N));
  for (Integer I = 0; I < N; ++I) {
    const TKXPinEntry* E = ARecords.Items(I);
    TKXDeliveryTarget& T = Targets[size_t(I)];
    T.RealPin = E->RealPin;
    T.ConnectionPin = E->ConnectionPin;
    T.Agreed.ID = E->ConnectedID;
    T.Submit = E->SubmitFunction;
    if (!E->ConnectionPin)
      continue;
    T.Agreed.Handler = static_cast<IKXStream*>(E->ConnectionPin);
    // A converter put in between connects through its own pin, never the receiver itself.
    if (E->ConnectionPin != E->RealPin)
      if (TKXFormatConverter* C = KXConverterOf(E->ConnectionPin)) {
        T.Converter = TKXConverterRef(static_cast<IKXFormatConverter*>(C));
        HasConverters = true;
      }
    T.GuardRef = rtl::TIntf<IKXDestroyLock>(E->ConnectionPin->DestroyLockIntf());
    T.Guard = T.GuardRef ? T.GuardRef->Instance() : nullptr;
    // Pins count no references: the query's needs no release.
    if (E->ConnectedID != KXNULLID &&
        E->ConnectionPin->QueryInterface(E->ConnectedID, &T.Agreed.Stream) != rtl::S_OK)
      T.Agreed.Stream = nullptr;
    // The pass-on of the type the record sends, when the record sends with that type's function.
    if (ASenderTypes && T.Agreed.Stream && T.Submit.Assigned())
      for (const TKXPinTypeEntry& Type : ASenderTypes->Types)
        if (Type.ID == E->ConnectedID) {
          if (Type.SubmitFunction == T.Submit)
            T.PassOn = Type.PassOn;
          break;
        }
  }
  // A converter input that several records share is served once: the converter sends to all its
  // receivers itself.
  for (size_t I = Targets.size(); I-- > 1;) {
    TKXDeliveryTarget& T = Targets[I];
    if (!T.Submit.Assigned() || T.ConnectionPin == T.RealPin)
      continue;
    for (size_t J = 0; J < I; ++J)
      if (Targets[J].ConnectionPin == T.ConnectionPin) {
        T.Shared = true;
        break;
      }
  }
  TInterlocked::Increment(GLive);
}

void TKXDeliveryList::LockPublishing(TKXPinEntryList& ARecords) { ARecords.FPublishing.lock(); }

void TKXDeliveryList::UnlockPublishing(TKXPinEntryList& ARecords) { ARecords.FPublishing.unlock(); }

TKXDeliveryList* TKXDeliveryList::Hold(TKXObject& AOwner, TKXPinEntryList& ARecords,
                                       const TKXPinStreamType* ASenderTypes) {
  LockPublishing(ARecords);
  if (TKXDeliveryList* L = ARecords.FPublished) {
    ++L->FHolders;
    UnlockPublishing(ARecords);
    return L;
  }
  UnlockPublishing(ARecords);
  // Made and published under the pin's lock, which every change of the records holds: nobody
  // publishes meanwhile, and a change after this unpublishes the list.
  IKXLockSection Lock = AOwner.ReadLock();
  LockPublishing(ARecords);
  TKXDeliveryList* L = ARecords.FPublished;
  UnlockPublishing(ARecords);
  if (!L) {
    L = new TKXDeliveryList(ARecords, ASenderTypes);
    LockPublishing(ARecords);
    ARecords.FPublished = L;
    L->FHolders = 1;
  } else {
    LockPublishing(ARecords);
  }
  ++L->FHolders;
  UnlockPublishing(ARecords);
  return L;
}

bool TKXDeliveryList::Drop(TKXPinEntryList& ARecords, TKXDeliveryList* AList) {
  LockPublishing(ARecords);
  const bool Last = --AList->FHolders == 0;
  UnlockPublishing(ARecords);
  return Last;
}

void TKXDeliveryList::Unpublish(TKXPinEntryList& ARecords) {
  LockPublishing(ARecords);
  TKXDeliveryList* L = std::exchange(ARecords.FPublished, nullptr);
  const bool Last = L && --L->FHolders == 0;
  UnlockPublishing(ARecords);
  if (Last)
    delete L;
}

// --- one delivery -------------------------------------------------------------------------

TKXDelivery::TKXDelivery(TKXObject& ALockOwner, TKXPinEntryList& ARecords,
                         const TKXBasicPin* ASender, const bool& AInDisconnect, TKXLock* AOwner,
                         TKXLock* AInputOwner, TKXDeliveryList* AHeld,
                         const TKXPinStreamType* ASenderTypes)
    : FLockOwner(ALockOwner), FRecords(ARecords), FSender(ASender), FInDisconnect(AInDisconnect) {
  if (AOwner) {
    if (AInputOwner)
      FInputUnlocked.emplace(AInputOwner->NewUnlockSection(nullptr));
    // On ending, the input owner lock is taken back first.
    FOwnerUnlocked.emplace(AOwner->NewUnlockSection(AInputOwner));
  }
  if (KXNestedDeeperThan(FSender, 200)) {
    if (AHeld && TKXDeliveryList::Drop(FRecords, AHeld)) {
      IKXLockSection Unlocked = AHeld->HasConverters ? FLockOwner.UnlockAll() : IKXLockSection();
      delete AHeld;
    }
    throw EKXException(KXDependsOnItself);
  }
  FList = AHeld ? AHeld : TKXDeliveryList::Hold(FLockOwner, FRecords, ASenderTypes);
  GKXThreadSends.Push(FSender);
}

TKXDelivery::~TKXDelivery() {
  if (FRecords.OrderDirty && !FRecords.KeepsOrder) {
    IKXLockSection Lock = FLockOwner.WriteLock();
    if (!FInDisconnect && FRecords.OrderDirty)
      FRecords.OrderDirty = KXReorderChangedData(FRecords);
  }
  GKXThreadSends.Pop(FSender);
  // Dropping the last reference to a converter disconnected meanwhile frees it: done outside
  // the pin's holds, before the owner locks are taken back.
  if (!TKXDeliveryList::Drop(FRecords, FList))
    return;
  IKXLockSection Unlocked = FList->HasConverters ? FLockOwner.UnlockAll() : IKXLockSection();
  delete FList;
}

TKXNotifyResult TKXDelivery::Run(TKXBasicPin* AOnly, IKXNotifyOperation* AOperation,
                                 TKXNotifyState AState, bool APassOn) {
  // A new link asks the sender for the value it holds: never only handed on.
  const bool PassOn = APassOn && !AState.Contains(nsNewLink);
  TKXNotifyResult Answered;
  const std::vector<TKXDeliveryTarget>& Targets = FList->Targets;
  const size_t Count = Targets.size();
  for (size_t I = 0; I < Count; ++I) {
    const TKXDeliveryTarget& T = Targets[I];
    if (AOnly ? AOnly != T.RealPin : T.Shared)
      continue;
    if (!T.Submit.Assigned() || !T.Guard)
      continue;
    const TKXNotifyState State = I + 1 == Count ? AState + nsLastIteration : AState;
    TKXNotifyResult Received;
    {
      // A receiver that another thread destroys meanwhile is skipped. The list holds the guard's
      // reference.
      if (!T.Guard->Enter())
        continue;
      TKXGuardScope Guard(T.Guard);
      if (PassOn && T.PassOn) {
        Received = T.PassOn(T.Agreed.Stream, &T.Agreed.ID, AOperation, State);
      } else {
        TKXAgreedStreamScope Agreed(T.Agreed);
        Received =
            T.Submit(const_cast<IKXStream*>(T.Agreed.Handler), &T.Agreed.ID, AOperation, State);
        if (T.Converter && AState.Contains(nsNewLink))
          HandOnNewLinkValue(T, AOnly);
      }
    }
    Answered += Received;
    if (Received.Contains(nrDataChanged) && !FRecords.KeepsOrder)
      MarkChanged(T.RealPin);
  }
  return Answered;
}

// The converter keeps what came on a new link as its output's value instead of sending it on;
// its output hands it to each receiver behind it that this delivery is for. The guard on the
// converter's input keeps the converter alive meanwhile.
void TKXDelivery::HandOnNewLinkValue(const TKXDeliveryTarget& AInput, TKXBasicPin* AOnly) {
  TKXFormatConverter* Conv = KXConverterOf(AInput.ConnectionPin);
  if (!Conv || !Conv->KeepsNewLinkValue())
    return;
  TKXSourcePin* Out = Conv->OutputPin();
  if (!Out)
    return;
  for (const TKXDeliveryTarget& U : FList->Targets)
    if (U.ConnectionPin == AInput.ConnectionPin && (!AOnly || U.RealPin == AOnly))
      Out->NewConnection(U.RealPin);
}

// The records are read again only for a receiver that reports a change.
void TKXDelivery::MarkChanged(TKXBasicPin* AReceiver) {
  IKXLockSection Lock = FLockOwner.ReadLock();
  if (TKXPinEntry* Live = FRecords.GetItemByPin(AReceiver))
    if (Live->ModificationLevel < 10000) {
      Live->ModificationLevel += 4;
      FRecords.OrderDirty = true;
    }
}

// --- order --------------------------------------------------------------------------------

namespace {
// An "after" receiver follows the receiver it names: a record whose named pin comes later is moved
// to just behind it, and the record now in its place is looked at next. Records whose names lead
// round in a loop (which no connection makes, but a stored form may hold) are not moved at all,
// and the moves are bounded, so the reordering always ends.
void KXPlaceAfterPins(std::vector<std::unique_ptr<TKXPinEntry>>& AItems) {
  const size_t Count = AItems.size();
  bool Any = false;
  for (const auto& E : AItems)
    Any = Any || E->NotifyAfterPin;
  if (!Any)
    return;
  auto RecordOf = [&](const TKXBasicPin* APin) -> const TKXPinEntry* {
    for (const auto& E : AItems)
      if (E->RealPin == APin)
        return E.get();
    return nullptr;
  };
  // The records on a loop of names stay where they are.
  std::vector<const TKXPinEntry*> Looped;
  for (const auto& Start : AItems) {
    const TKXPinEntry* E = Start.get();
    for (size_t Steps = 0; E && E->NotifyAfterPin && Steps < Count; ++Steps) {
      E = RecordOf(E->NotifyAfterPin);
      if (E == Start.get()) {
        Looped.push_back(E);
        break;
      }
    }
  }
  auto Moves = [&](const TKXPinEntry* E) {
    return E->NotifyAfterPin && std::find(Looped.begin(), Looped.end(), E) == Looped.end();
  };
  // A forest of names needs fewer moves than this; the budget bounds lists no connection makes
  // (one receiver recorded twice).
  size_t Budget = Count * Count + Count;
  for (size_t I = 0; I < AItems.size() && Budget > 0; ++I) {
    if (!Moves(AItems[I].get()))
      continue;
    const TKXBasicPin* After = AItems[I]->NotifyAfterPin;
    for (size_t J = I + 1; J < AItems.size(); ++J)
      if (AItems[J]->RealPin == After) {
        auto Moved = std::move(AItems[I]);
        AItems.erase(AItems.begin() + std::ptrdiff_t(I));
        AItems.insert(AItems.begin() + std::ptrdiff_t(J), std::move(Moved));
        --I; // the record now at I has not been looked at
        --Budget;
        break;
      }
  }
}
} // namespace

} // namespace detail

bool KXReorderChangedData(TKXPinEntryList& AEntries) {
  auto& Items = AEntries.Raw();
  bool Changed = false;
  bool Pending = false;
  for (auto& E : Items)
    if (E->ModificationLevel > 0) {
      --E->ModificationLevel;
      Changed = true;
      Pending = Pending || E->ModificationLevel > 0;
    }
  std::vector<const TKXPinEntry*> Before;
  Before.reserve(Items.size());
  for (const auto& E : Items)
    Before.push_back(E.get());
  const auto ByLevel = [](const auto& A, const auto& B) {
    return A->ModificationLevel < B->ModificationLevel;
  };
  // Levels only move when some receiver reported a change; a list whose levels are all 0 is
  // already in order.
  if (Changed || !std::is_sorted(Items.begin(), Items.end(), ByLevel))
    std::stable_sort(Items.begin(), Items.end(), ByLevel);
  detail::KXPlaceAfterPins(Items);
  // Deliveries walk a copy of the records: a new order needs a new copy.
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I].get() != Before[I]) {
      AEntries.Changed();
      break;
    }
  return Pending;
}

} // namespace kx
