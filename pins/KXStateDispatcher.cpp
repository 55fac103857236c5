#include "KXStateDispatcher.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "KXBasicPin.h"
#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNotifier.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "detail/KXDelivery.h"
#include "detail/KXLinkClaim.h"
#include "rtl/Rtti.h"

namespace kx {

namespace detail {
// A leaf: held for a few instructions, never while anything else is waited for.
std::mutex& KXLinkClaim() {
  static std::mutex M;
  return M;
}
} // namespace detail

// --- holds --------------------------------------------------------------------------------

TKXLinkRef::TKXLinkRef(TKXStateDispatcher* ALink) noexcept : FLink(ALink) {
  if (FLink)
    FLink->AddRef();
}

TKXLinkRef& TKXLinkRef::operator=(TKXLinkRef&& AOther) noexcept {
  if (this != &AOther) {
    Reset();
    FLink = std::exchange(AOther.FLink, nullptr);
  }
  return *this;
}

void TKXLinkRef::Reset() noexcept {
  if (TKXStateDispatcher* L = std::exchange(FLink, nullptr))
    L->Release();
}

TKXLinkRef TKXBasicPin::LinkRef() {
  // Most pins have no link: they are answered without the section (a join racing with this
  // read is seen by the next one).
  if (!static_cast<TKXStateDispatcher*>(FDispatcher))
    return TKXLinkRef();
  // Read and counted inside the claim section: the link's membership hold goes only after every
  // member's FDispatcher was cleared there, so a link found here is still alive.
  std::lock_guard Claim(detail::KXLinkClaim());
  return TKXLinkRef(static_cast<TKXStateDispatcher*>(FDispatcher));
}

void TKXStateDispatcher::Release() {
  if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    Free();
}

// --- construction and registries ----------------------------------------------------------

std::atomic<int32_t> TKXStateDispatcher::GLive{0};

TKXStateDispatcher::TKXStateDispatcher(const String& AName, bool ADesignTime)
    : FName(AName), FDesignTime(ADesignTime) {
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  {
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    KXDispatchers(ADesignTime)->Add(this);
  }
  GLive.fetch_add(1);
}

TKXStateDispatcher::~TKXStateDispatcher() {
  Unregister();
  GLive.fetch_sub(1);
}

void TKXStateDispatcher::AfterConstruction() {
  TKXPinObject::AfterConstruction();
  KXNotifyAddDispatcher(this);
}

void TKXStateDispatcher::BeforeDestruction() {
  KXNotifyRemoveDispatcher(this, false);
  Unregister();
  TKXPinObject::BeforeDestruction();
}

void TKXStateDispatcher::Unregister() {
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  GDesignDispatchers->Remove(this);
  GRunDispatchers->Remove(this);
}

TKXStateDispatcher* TKXStateDispatcher::Create(rtl::TComponent* AOwnerForm) {
  const bool Design = AOwnerForm && AOwnerForm->ComponentState().Contains(rtl::csDesigning);
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  TKXStateDispatcher* Link;
  {
    // The name is chosen and taken in one hold of the section: two links made at once for one
    // form get different numbers. Observers hear of the link after the section is let go.
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    Link = new TKXStateDispatcher(GetUniqueName(AOwnerForm), Design);
  }
  Link->AfterConstruction();
  return Link;
}

TKXStateDispatcher* TKXStateDispatcher::CreateNamed(const String& AName, bool ADesignTime) {
  return rtl::Create<TKXStateDispatcher>(AName, ADesignTime);
}

TKXStateDispatcher* TKXStateDispatcher::GetByName(const String& AName, bool ADesignTime) {
  if (!GLoaded.load(std::memory_order_acquire))
    return nullptr;
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  rtl::TObjectList<TKXObject>* List = KXDispatchers(ADesignTime);
  for (int I = 0; I < List->Count(); ++I) {
    auto* Link = static_cast<TKXStateDispatcher*>(List->Items(I));
    if (Link->FName == AName)
      return Link;
  }
  return nullptr;
}

TKXLinkRef TKXStateDispatcher::HoldByName(const String& AName, bool ADesignTime) {
  if (!GLoaded.load(std::memory_order_acquire))
    return TKXLinkRef();
  // A listed link still has its membership hold: it leaves the registry before giving it back.
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  return TKXLinkRef(GetByName(AName, ADesignTime));
}

TKXStateDispatcher* TKXStateDispatcher::GetByNameCreate(TKXBasicPin* APin, const String& AName,
                                                        bool ADesignTime) {
  if (TKXStateDispatcher* Found = GetByName(AName, ADesignTime))
    return Found;
  // Made without the registry's section (observers hear of it), then looked up again: when
  // another thread made one of that name meanwhile, the first listed is kept.
  TKXStateDispatcher* Made =
      APin ? APin->CreateNamedDispatcher(AName, ADesignTime) : CreateNamed(AName, ADesignTime);
  if (!Made)
    return nullptr;
  TKXStateDispatcher* First = GetByName(AName, ADesignTime);
  if (!First || First == Made)
    return Made;
  return Made->DropIfUnused() ? First : Made;
}

bool TKXStateDispatcher::DropIfUnused() {
  {
    IKXLockSection Lock = WriteLock();
    if (!FPins.empty() || !FAlive)
      return false;
    FAlive = false;
  }
  Unregister();
  Release();
  return true;
}

void TKXStateDispatcher::DropUnused() {
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  std::vector<TKXLinkRef> Listed;
  {
    // A listed link still has its membership hold: it leaves the registry before giving it back.
    TKXCriticalSectionGuard Guard(*GlobalStorageSection);
    for (bool Design : {true, false}) {
      rtl::TObjectList<TKXObject>* List = KXDispatchers(Design);
      for (int I = 0; I < List->Count(); ++I)
        Listed.emplace_back(static_cast<TKXStateDispatcher*>(List->Items(I)));
    }
  }
  // Without the section: dropping a link reports it to observers.
  for (TKXLinkRef& Link : Listed)
    Link->DropIfUnused();
}

String TKXStateDispatcher::GetUniqueName(rtl::TComponent* AOwnerForm) {
  const String Base = (AOwnerForm ? AOwnerForm->Name() : String()) + "Link";
  const bool Design = AOwnerForm && AOwnerForm->ComponentState().Contains(rtl::csDesigning);
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  for (Integer N = 1;; ++N) {
    String Name = Base + std::to_string(N);
    if (IsUniqueName(Name, Design))
      return Name;
  }
}

bool TKXStateDispatcher::IsUniqueName(const String& AName, bool ADesignTime) {
  return GetByName(AName, ADesignTime) == nullptr;
}

String TKXStateDispatcher::Name() const {
  if (!GLoaded.load(std::memory_order_acquire))
    return FName;
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  return FName;
}

void TKXStateDispatcher::SetName(const String& AValue) {
  if (!GLoaded.load(std::memory_order_acquire)) {
    FName = AValue;
    return;
  }
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  FName = AValue;
}

// --- records ------------------------------------------------------------------------------

Integer TKXStateDispatcher::IndexOf(TKXBasicPin* ARealPin) const {
  for (size_t I = 0; I < FPins.size(); ++I)
    if (FPins[I].RealPin == ARealPin)
      return Integer(I);
  return -1;
}

Integer TKXStateDispatcher::GetPinCount() {
  IKXLockSection Lock = ReadLock();
  return Integer(FPins.size());
}

TKXBasicPin* TKXStateDispatcher::GetPin(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FPins.size() ? FPins[size_t(AIndex)].RealPin : nullptr;
}

TKXBasicPin* TKXStateDispatcher::GetConnectionPin(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FPins.size() ? FPins[size_t(AIndex)].ConnectionPin
                                                      : nullptr;
}

TKXBasicPin* TKXStateDispatcher::GetAfterPin(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FPins.size() ? FPins[size_t(AIndex)].AfterPin : nullptr;
}

std::vector<TKXDispatcherPinStorage> TKXStateDispatcher::Members() {
  IKXLockSection Lock = ReadLock();
  return FPins;
}

std::vector<TKXKeptMember> TKXStateDispatcher::KeepMembers() {
  std::vector<TKXKeptMember> Kept;
  IKXLockSection Lock = ReadLock();
  Kept.reserve(FPins.size());
  // A member is not gone while it is listed: it leaves the link, under this lock, first.
  for (const TKXDispatcherPinStorage& E : FPins) {
    IKXDestroyLockSection Alive = E.RealPin->DestroyLockIntf()->Instance()->KeepAlive();
    if (!Alive)
      continue;
    IKXDestroyLockSection ConnectionAlive;
    // A converter's input goes with its member, whose leave waits for the section above; kept
    // too, so that a converter the link drops some other way cannot go under the caller.
    if (E.ConnectionPin != E.RealPin) {
      ConnectionAlive = E.ConnectionPin->DestroyLockIntf()->Instance()->KeepAlive();
      if (!ConnectionAlive)
        continue;
    }
    Kept.push_back({E.RealPin, E.ConnectionPin, std::move(Alive), std::move(ConnectionAlive)});
  }
  return Kept;
}

void TKXStateDispatcher::MembersChanged() {
  ++FVersion;
  // Dropping a copy frees no converter here (see the declaration).
  std::erase_if(FSenders, [](const std::unique_ptr<TSenderRecords>& S) {
    if (S->Deliveries.load(std::memory_order_acquire) == 0)
      return true;
    S->Records.Clear();
    S->Retired.store(true, std::memory_order_release);
    return false;
  });
}

void TKXStateDispatcher::EndUse(TSenderRecords* ARecords) {
  // Read before the count goes down: once it is 0, a change of the members may free the records.
  // Retired just after this read, they wait for the next change.
  const bool Retired = ARecords->Retired.load(std::memory_order_acquire);
  if (ARecords->Deliveries.fetch_sub(1, std::memory_order_acq_rel) != 1 || !Retired)
    return;
  IKXLockSection Lock = WriteLock();
  // Looked for by address only: a change may have freed them meanwhile.
  std::erase_if(FSenders, [ARecords](const std::unique_ptr<TSenderRecords>& S) {
    return S.get() == ARecords && S->Deliveries.load(std::memory_order_acquire) == 0;
  });
}

Integer TKXStateDispatcher::SenderRecordCount() {
  IKXLockSection Lock = ReadLock();
  return Integer(FSenders.size());
}

TKXNotifyResult TKXStateDispatcher::Deliver(TKXPin& ASender, IKXNotifyOperation* AOperation,
                                            TKXNotifyState AState, TKXBasicPin* AOnly) {
  TSenderRecords* Own = nullptr;
  // The hold on the records' copy is taken in the same hold of the link's lock that found them
  // current: a change of the members right after makes new records, and this send goes to the
  // members as they were when it began.
  detail::TKXDeliveryList* Held = nullptr;
  uint64_t Version = 0;
  {
    IKXLockSection Lock = WriteLock();
    for (const auto& S : FSenders)
      if (S->Sender == &ASender && !S->Retired)
        Own = S.get();
    if (!Own) {
      Own = FSenders.emplace_back(std::make_unique<TSenderRecords>()).get();
      Own->Sender = &ASender;
      Own->Records.KeepsOrder = true;
    }
    Own->Deliveries.fetch_add(1, std::memory_order_relaxed);
    if (Own->Version == FVersion)
      Held = detail::TKXDeliveryList::Hold(*this, Own->Records);
    Version = FVersion;
  }
  // Ends after the delivery below: the records outlive every use of them.
  struct TUse {
    TKXStateDispatcher* Link;
    TSenderRecords* Records;
    ~TUse() { Link->EndUse(Records); }
  } Use{this, Own};
  if (!Held) {
    // The types are asked with no lock held (the members take their own); the members and the
    // converters' inputs are kept from being freed meanwhile.
    std::vector<TKXKeptMember> Kept = KeepMembers();
    std::vector<TKXPinEntry> Made;
    Made.reserve(Kept.size());
    for (TKXKeptMember& M : Kept) {
      if (M.Pin == &ASender)
        continue;
      TKXPinEntry& E = Made.emplace_back();
      E.RealPin = M.Pin;
      E.ConnectionPin = M.ConnectionPin;
      E.ConnectedID = ASender.GetStateSubmitID(M.ConnectionPin);
      E.SubmitFunction = ASender.GetSubmitFunctionID(E.ConnectedID);
    }
    IKXLockSection Lock = WriteLock();
    if (Version != FVersion) {
      // The members changed meanwhile: this send goes to those that stayed, each still through
      // the same pin (the kept sections make a pin at the same address the same pin). The
      // records stay out of date, so the next send makes them anew; a member that joined
      // meanwhile gets the link's value from its own join.
      std::erase_if(Made, [this](const TKXPinEntry& E) {
        const Integer I = IndexOf(E.RealPin);
        return I < 0 || FPins[size_t(I)].ConnectionPin != E.ConnectionPin;
      });
      Version = 0;
    }
    Own->Records.Clear();
    for (const TKXPinEntry& E : Made)
      *Own->Records.Add() = E;
    Own->Records.Changed();
    Own->Version = Version;
    // Made under the link's lock, with the converters it still holds: the list's references
    // keep them after Kept ends.
    Held = detail::TKXDeliveryList::Hold(*this, Own->Records);
  }
  // The link's lock guards the records; the sender's owner lock is let go for the delivery.
  static const bool KNotDisconnecting = false;
  detail::TKXDelivery Delivery(*this, Own->Records, &ASender, KNotDisconnecting,
                               ASender.OwnerLock(), nullptr, Held);
  // A sender being freed sends nothing.
  IKXDestroyLockSection Alive = ASender.DestroyLockIntf()->Lock();
  if (!Alive)
    return {};
  // The one member a join serves is the last of its pass.
  return Delivery.Run(AOnly, AOperation, AOnly ? AState + nsLastIteration : AState);
}

bool TKXStateDispatcher::Alive() {
  IKXLockSection Lock = ReadLock();
  return FAlive;
}

bool TKXStateDispatcher::IsConnectedTo(TKXBasicPin* APin) {
  IKXLockSection Lock = ReadLock();
  return APin && IndexOf(APin) >= 0;
}

TKXBasicPin* TKXStateDispatcher::GetConnectedAfterForPin(TKXBasicPin* APin) {
  IKXLockSection Lock = ReadLock();
  const Integer I = IndexOf(APin);
  return I >= 0 ? FPins[size_t(I)].AfterPin : nullptr;
}

bool TKXStateDispatcher::AddPin(TKXBasicPin* AConnectionPin, TKXBasicPin* ARealPin) {
  return AddPinAfter(AConnectionPin, ARealPin, nullptr);
}

bool TKXStateDispatcher::AddPinAfter(TKXBasicPin* AConnectionPin, TKXBasicPin* ARealPin,
                                     TKXBasicPin* AAfterPin) {
  if (!ARealPin)
    return false;
  if (!AConnectionPin)
    AConnectionPin = ARealPin;
  {
    // Held: the link's lock, then the claim section (a leaf).
    IKXLockSection Lock = WriteLock();
    if (!FAlive)
      return false;
    for (const TKXDispatcherPinStorage& E : FPins)
      if (E.RealPin == ARealPin || E.RealPin == AConnectionPin || E.ConnectionPin == ARealPin)
        return false;
    {
      // A pin belongs to one link: the claim is checked and made in one step, so two links
      // joined by the same pin at once do not both take it.
      std::lock_guard Claim(detail::KXLinkClaim());
      auto Claimable = [this](TKXBasicPin* P) {
        TKXStateDispatcher* D = P->FDispatcher;
        return !D || D == this;
      };
      if (!Claimable(ARealPin) || !Claimable(AConnectionPin))
        return false;
      ARealPin->FDispatcher = this;
      AConnectionPin->FDispatcher = this;
    }
    TKXDispatcherPinStorage E;
    E.ConnectionPin = AConnectionPin;
    E.RealPin = ARealPin;
    // Only a member is recorded as after pin: a record never names a pin the link is not told of.
    if (AAfterPin && AAfterPin != ARealPin && IndexOf(AAfterPin) >= 0)
      E.AfterPin = AAfterPin;
    FPins.push_back(E);
    MembersChanged();
  }
  KXNotifyChangeDispatcher(this);
  return true;
}

// What leaves the link with one RemovePin.
struct TKXStateDispatcher::TRemoval {
  struct TConverted {
    TKXConverterRef Converter;
    TKXBasicPin* Receiver;
    IKXDestroyLockSection ReceiverAlive; // empty: the receiver is being freed
  };
  std::vector<TConverted> Converted;
  std::vector<TKXConverterRef> Released; // converters no record uses any more
  bool Dies = false;
};

void TKXStateDispatcher::RemovePin(TKXBasicPin* APin) {
  if (!APin)
    return;
  TRemoval Removal;
  {
    IKXLockSection Lock = WriteLock();
    const Integer I = IndexOf(APin);
    if (I < 0)
      return;
    std::vector<TKXDispatcherPinStorage> Gone{FPins[size_t(I)]};
    FPins.erase(FPins.begin() + I);
    // A record never names a pin that left.
    for (TKXDispatcherPinStorage& E : FPins)
      if (E.AfterPin == APin)
        E.AfterPin = nullptr;
    // A link never keeps a single member.
    if (FPins.size() == 1) {
      Gone.push_back(FPins.front());
      FPins.clear();
    }
    {
      std::lock_guard Claim(detail::KXLinkClaim());
      for (const TKXDispatcherPinStorage& G : Gone) {
        if (static_cast<TKXStateDispatcher*>(G.RealPin->FDispatcher) == this)
          G.RealPin->FDispatcher = nullptr;
        // A converter input that another record still uses stays with the link.
        const bool Shared = std::any_of(FPins.begin(), FPins.end(), [&](const auto& E) {
          return E.ConnectionPin == G.ConnectionPin;
        });
        if (!Shared && static_cast<TKXStateDispatcher*>(G.ConnectionPin->FDispatcher) == this)
          G.ConnectionPin->FDispatcher = nullptr;
      }
    }
    for (const TKXDispatcherPinStorage& G : Gone) {
      if (G.ConnectionPin == G.RealPin)
        continue;
      for (size_t C = 0; C < FFormatConverters.size(); ++C) {
        TKXFormatConverter* Conv = FFormatConverters[C]->GetInstance();
        if (static_cast<TKXBasicPin*>(Conv->InputPin()) != G.ConnectionPin)
          continue;
        // The receiver is a member until here, so it is not gone yet; a guard keeps it while
        // the converter lets go of it below.
        TKXDestroyLock* ReceiverLock = G.RealPin->DestroyLockIntf()->Instance();
        Removal.Converted.push_back({FFormatConverters[C], G.RealPin, ReceiverLock->KeepAlive()});
        const bool Shared = std::any_of(FPins.begin(), FPins.end(), [&](const auto& E) {
          return E.ConnectionPin == G.ConnectionPin;
        });
        if (!Shared) {
          Removal.Released.push_back(FFormatConverters[C]);
          FFormatConverters.erase(FFormatConverters.begin() + std::ptrdiff_t(C));
        }
        break;
      }
    }
    if (FPins.empty() && FAlive) {
      FAlive = false;
      Removal.Dies = true;
    }
    MembersChanged();
  }
  DropRecords(Removal);
  KXNotifyChangeDispatcher(this);
  if (Removal.Dies) {
    // Out of the registry before the membership hold goes: a hold taken from the registry is
    // taken on a live link.
    Unregister();
    Release();
  }
}

void TKXStateDispatcher::DropRecords(TRemoval& ARemoval) {
  // No lock of the link is held: the converter's output takes its lock and the receiver's.
  for (TRemoval::TConverted& C : ARemoval.Converted) {
    if (C.ReceiverAlive)
      if (TKXSourcePin* Out = C.Converter->GetInstance()->OutputPin())
        Out->DisconnectFrom(C.Receiver);
    C.ReceiverAlive.Release();
  }
  ARemoval.Converted.clear();
  // The last reference frees the converter and its pins.
  ARemoval.Released.clear();
}

bool TKXStateDispatcher::AfterChainReaches(TKXBasicPin* AAfterPin, TKXBasicPin* APin) {
  TKXBasicPin* After = AAfterPin;
  for (size_t Steps = 0; After && Steps <= FPins.size(); ++Steps) {
    if (After == APin)
      return true;
    const Integer I = IndexOf(After);
    After = I >= 0 ? FPins[size_t(I)].AfterPin : nullptr;
  }
  return false;
}

bool TKXStateDispatcher::CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* AAfterPin,
                                         bool AUseConverters) {
  (void)AUseConverters; // the types were asked by the pin
  if (!AAfterPin)
    return true;
  IKXLockSection Lock = ReadLock();
  if (AOtherPin == AAfterPin)
    return false;
  // The chain is followed to a member ordered after none; one that leads round is refused.
  TKXBasicPin* After = AAfterPin;
  for (size_t Steps = 0; Steps <= FPins.size(); ++Steps) {
    const Integer I = IndexOf(After);
    if (I < 0)
      return false;
    After = FPins[size_t(I)].AfterPin;
    if (!After)
      return true;
    if (After == AOtherPin)
      return false;
  }
  return false;
}

// --- sharing the value --------------------------------------------------------------------

void TKXStateDispatcher::NewConnection(TKXBasicPin* APin) {
  struct TSender {
    TKXBasicPin* Pin;
    TKXPinType Type;
    rtl::TIntf<IKXDestroyLock> Lock;
  };
  std::vector<TSender> Senders;
  {
    // Members are asked their kind under the link's lock: GetPinType takes no lock.
    IKXLockSection Lock = ReadLock();
    Senders.reserve(FPins.size());
    for (const TKXDispatcherPinStorage& E : FPins)
      Senders.push_back({E.RealPin, E.RealPin->GetPinType(),
                         rtl::TIntf<IKXDestroyLock>(E.RealPin->DestroyLockIntf())});
  }
  // Each member sends without the link's lock, kept from being freed while it sends.
  auto Send = [APin](const TSender& S) {
    IKXDestroyLockSection Guard = S.Lock->Lock();
    if (!Guard)
      return;
    rtl::TIntf<IKXNotifyOperation> Operation = KXNewOperation();
    S.Pin->NotifyDispatcher(Operation.Get(), TKXNotifyState{nsNewLink},
                            S.Pin == APin ? nullptr : APin);
  };
  for (const TSender& S : Senders)
    if (S.Type == ptSource) {
      Send(S);
      return;
    }
  for (const TSender& S : Senders)
    if (S.Type != ptSink && S.Type != ptMultiSink)
      Send(S);
}

// --- leaving ------------------------------------------------------------------------------

void TKXStateDispatcher::DisconnectAll() {
  TKXLinkRef Self(this);
  for (;;) {
    TKXBasicPin* First;
    rtl::TIntf<IKXDestroyLock> FirstLock;
    IKXDestroyLockSection Alive;
    {
      IKXLockSection Lock = ReadLock();
      if (FPins.empty())
        return;
      First = FPins.front().RealPin;
      FirstLock = rtl::TIntf<IKXDestroyLock>(First->DestroyLockIntf());
      Alive = FirstLock->Instance()->KeepAliveReferenced();
    }
    if (!Alive) {
      // Another thread frees the member, which leaves the link itself on its way.
      rtl::Sleep(0);
      continue;
    }
    First->LeaveStateLink();
    // A member that did not name this link as its own is taken out all the same.
    RemovePin(First);
  }
}

void TKXStateDispatcher::PinDeletedNotify(TKXBasicPin* ADeletedPin) {
  IKXLockSection Lock = WriteLock();
  for (TKXDispatcherPinStorage& E : FPins)
    if (E.AfterPin == ADeletedPin)
      E.AfterPin = nullptr;
}

void TKXStateDispatcher::PinReplacedNotify(TKXBasicPin*, TKXBasicPin*) {}

// --- names and forms ----------------------------------------------------------------------

void TKXStateDispatcher::SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName) {
  std::vector<TKXKeptMember> Kept = KeepMembers();
  TKXBasicPin* Found = nullptr;
  for (TKXKeptMember& K : Kept)
    if (K.Pin->GetFullName(false) == AAfterPinName || K.Pin->GetFullName(true) == AAfterPinName) {
      Found = K.Pin;
      break;
    }
  if (!Found || Found == APin)
    return;
  IKXLockSection Lock = WriteLock();
  const Integer I = IndexOf(APin);
  if (I >= 0 && IndexOf(Found) >= 0 && !AfterChainReaches(Found, APin))
    FPins[size_t(I)].AfterPin = Found;
}

String TKXStateDispatcher::GetAfterPinDisplayName(TKXPin* APin) {
  TKXBasicPin* After = nullptr;
  IKXDestroyLockSection Alive;
  {
    IKXLockSection Lock = ReadLock();
    const Integer I = IndexOf(APin);
    if (I < 0 || !FPins[size_t(I)].AfterPin)
      return String();
    After = FPins[size_t(I)].AfterPin;
    Alive = After->DestroyLockIntf()->Instance()->KeepAlive();
  }
  return Alive ? After->GetFullName(true) : String();
}

bool TKXStateDispatcher::IsCrosForm() {
  std::vector<TKXKeptMember> Kept = KeepMembers();
  if (Kept.empty())
    return false;
  const String First = Kept.front().Pin->GetRootName();
  for (size_t I = 1; I < Kept.size(); ++I)
    if (Kept[I].Pin->GetRootName() != First)
      return true;
  return false;
}

bool TKXStateDispatcher::ConnectedToForm(rtl::TComponent* AOwnerComponent) {
  if (!AOwnerComponent)
    return false;
  std::vector<TKXKeptMember> Kept = KeepMembers();
  for (TKXKeptMember& K : Kept)
    if (K.Pin->GetRootName() == AOwnerComponent->Name())
      return true;
  return false;
}

void TKXStateDispatcher::ResetFormsSave() {
  IKXLockSection Lock = WriteLock();
  FSavedForms.clear();
  FSavedPins.clear();
  FCountSaved = 0;
}

void TKXStateDispatcher::AddFormSaved(rtl::TComponent* ARoot) {
  IKXLockSection Lock = WriteLock();
  if (std::find(FSavedForms.begin(), FSavedForms.end(), ARoot) == FSavedForms.end())
    FSavedForms.push_back(ARoot);
  ++FCountSaved;
}

bool TKXStateDispatcher::IsFormSaved(rtl::TComponent* ARoot) {
  IKXLockSection Lock = ReadLock();
  return std::find(FSavedForms.begin(), FSavedForms.end(), ARoot) != FSavedForms.end();
}

// --- converters ---------------------------------------------------------------------------

Integer TKXStateDispatcher::GetConverterCount() {
  IKXLockSection Lock = ReadLock();
  return Integer(FFormatConverters.size());
}

TKXConverterRef TKXStateDispatcher::GetConverter(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FFormatConverters.size()
             ? FFormatConverters[size_t(AIndex)]
             : TKXConverterRef();
}

std::vector<TKXConverterRef> TKXStateDispatcher::Converters() {
  IKXLockSection Lock = ReadLock();
  return FFormatConverters;
}

void TKXStateDispatcher::AddFormatConverter(const TKXConverterRef& AConverter) {
  if (!AConverter)
    return;
  IKXLockSection Lock = WriteLock();
  FFormatConverters.push_back(AConverter);
  MembersChanged();
}

void TKXStateDispatcher::RemoveFormatConverter(const TKXConverterRef& AConverter) {
  TKXConverterRef Released;
  {
    IKXLockSection Lock = WriteLock();
    auto It = std::find(FFormatConverters.begin(), FFormatConverters.end(), AConverter);
    if (It == FFormatConverters.end())
      return;
    TKXBasicPin* Input = (*It)->GetInstance()->InputPin();
    for (const TKXDispatcherPinStorage& E : FPins)
      if (E.ConnectionPin == Input)
        return; // a record still uses it
    Released = *It;
    FFormatConverters.erase(It);
    MembersChanged();
  }
  // The caller holds a reference of its own: nothing is freed under the link's lock anyway.
}

void TKXStateDispatcher::RegisterMembers(rtl::TClassBuilder<TKXStateDispatcher>& C) {
  C.Published("Name", &TKXStateDispatcher::Name, &TKXStateDispatcher::SetName);
}

RTL_IMPLEMENT_CLASS(TKXStateDispatcher)

} // namespace kx
