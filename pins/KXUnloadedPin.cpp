#include "KXUnloadedPin.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "KXGlobals.h"
#include "KXMultiSinkPin.h"
#include "KXPinRegistry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "detail/KXConnectionGrammar.h"
#include "rtl/Rtti.h"

namespace kx {

TKXUnloadedPin::TKXUnloadedPin(rtl::TComponent* ARoot, TKXPinType AType, const String& AIdentName,
                               const String& ADisplayName, const String& ACreatedFrom)
    : FDisplayName(ADisplayName), FIdentName(AIdentName), FType(AType), FCreatedFrom(ACreatedFrom) {
  if (ARoot) {
    FDesignTime = ARoot->ComponentState().Contains(rtl::csDesigning);
    const size_t Dot = AIdentName.find('.');
    if (ARoot->Name() == AIdentName.substr(0, Dot))
      FRoot = ARoot;
  }
}

TKXUnloadedPin* TKXUnloadedPin::Create(rtl::TComponent* ARoot, TKXPinType AType,
                                       const String& AIdentName, const String& ADisplayName,
                                       const String& ACreatedFrom) {
  auto* Pin = rtl::Create<TKXUnloadedPin>(ARoot, AType, AIdentName, ADisplayName, ACreatedFrom);
  GKXUnloadedPins->Add(Pin);
  return Pin;
}

void TKXUnloadedPin::BeforeDestruction() {
  {
    IKXLockSection Lock = WriteLock();
    FInRemove = true; // the peers let go of it below and must not free it a second time
  }
  // Freed otherwise than by its list (a test, an owner): the list must not free it again.
  if (GLoaded.load(std::memory_order_acquire) && GKXUnloadedPins)
    GKXUnloadedPins->Extract(this);
  TKXBasicPin::BeforeDestruction();
}

// --- names --------------------------------------------------------------------------------

String TKXUnloadedPin::GetName() {
  const size_t Dot = FDisplayName.rfind('.');
  return Dot == String::npos ? FDisplayName : FDisplayName.substr(Dot + 1);
}

// Without the root, both names lose the first segment of the ident name: the display name may
// not even begin with the root's name.
String TKXUnloadedPin::GetFullName(bool AIncludeRootForm) {
  return AIncludeRootForm ? FDisplayName : KXWithoutFirstSegment(FIdentName);
}

String TKXUnloadedPin::GetFullIdentName(bool AIncludeRootForm) {
  return AIncludeRootForm ? FIdentName : KXWithoutFirstSegment(FIdentName);
}

// A placeholder is of the form that named it: it connects to that form's pins. While a list
// entry is read every pin answers false, so entries link pins of either state.
bool TKXUnloadedPin::OwnerInDesigning(bool ACheckForDispatchers) {
  if (GIgnoreDesignMode.load(std::memory_order_relaxed) && !ACheckForDispatchers)
    return false;
  return FDesignTime;
}

// --- records ------------------------------------------------------------------------------

std::vector<TKXUnloadedPin::TRecord> TKXUnloadedPin::Records() {
  IKXLockSection Lock = ReadLock();
  return FConnectedPins;
}

// A peer stays alive while recorded: it tells this placeholder, under its lock, before it goes.
std::vector<TKXPinRef> TKXUnloadedPin::PeerRefs() {
  IKXLockSection Lock = ReadLock();
  std::vector<TKXPinRef> Result;
  for (const TRecord& R : FConnectedPins)
    Result.push_back({R.Pin, rtl::TIntf<IKXDestroyLock>(R.Pin->DestroyLockIntf())});
  return Result;
}

bool TKXUnloadedPin::IsConnected() {
  IKXLockSection Lock = ReadLock();
  return !FConnectedPins.empty();
}

bool TKXUnloadedPin::IsConnectedTo(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  return std::any_of(FConnectedPins.begin(), FConnectedPins.end(),
                     [&](const TRecord& R) { return R.Pin == AOtherPin; });
}

Integer TKXUnloadedPin::GetConnectedPinCount() {
  IKXLockSection Lock = ReadLock();
  return Integer(FConnectedPins.size());
}

TKXBasicPin* TKXUnloadedPin::GetConnectedPin(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FConnectedPins.size() ? FConnectedPins[size_t(AIndex)].Pin
                                                               : nullptr;
}

TKXBasicPin* TKXUnloadedPin::GetConnectedAfterPin(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FConnectedPins.size()
             ? FConnectedPins[size_t(AIndex)].After
             : nullptr;
}

bool TKXUnloadedPin::ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  // A connection is not served after itself (a stored name may say so).
  if (ANotifyAfterPin == this || ANotifyAfterPin == AOtherPin)
    ANotifyAfterPin = nullptr;
  bool Recorded = false;
  {
    IKXLockSection Lock = WriteLock();
    for (const TRecord& R : FConnectedPins)
      Recorded = Recorded || R.Pin == AOtherPin;
    if (!Recorded)
      FConnectedPins.push_back({AOtherPin, ANotifyAfterPin});
  }
  if (Recorded) {
    // Recorded already, but not necessarily known to the peer: a placeholder connected to
    // another placeholder has its record rewritten to the pin that claims the other one
    // (PinReplacedNotify) before that pin connects to it, and only the connection made here
    // puts this placeholder among the pin's receivers or sources.
    if (AOtherPin->IsConnectedTo(this))
      return true;
  } else if (ANotifyAfterPin) {
    ANotifyAfterPin->MarkReferenced();
    if (auto* Place = rtl::ObjectCast<TKXUnloadedPin>(ANotifyAfterPin))
      Place->NamedAsAfterBy(this);
  }
  // The peer lists the placeholder as it would list the pin: a sender among its receivers, a
  // receiver as its source. Called without this pin's lock (a source locks itself first).
  if (rtl::ObjectCast<TKXSourcePin>(AOtherPin) || rtl::ObjectCast<TKXMultiSinkPin>(AOtherPin))
    AOtherPin->IntConnect(this, ANotifyAfterPin);
  else if (auto* Sink = rtl::ObjectCast<TKXSinkPin>(AOtherPin))
    Sink->TakePlaceholderSource(this);
  return true;
}

void TKXUnloadedPin::IntConnect(TKXBasicPin* APin, TKXBasicPin* ANotifyAfterPin) {
  if (!APin)
    return;
  if (ANotifyAfterPin == this || ANotifyAfterPin == APin)
    ANotifyAfterPin = nullptr;
  {
    IKXLockSection Lock = WriteLock();
    for (const TRecord& R : FConnectedPins)
      if (R.Pin == APin)
        return;
    FConnectedPins.push_back({APin, ANotifyAfterPin});
  }
  if (ANotifyAfterPin) {
    ANotifyAfterPin->MarkReferenced();
    if (auto* Place = rtl::ObjectCast<TKXUnloadedPin>(ANotifyAfterPin))
      Place->NamedAsAfterBy(this);
  }
}

void TKXUnloadedPin::IntDisconnect(TKXBasicPin* AOtherPin, bool) {
  // The caller may hold its own locks: the after pins the records named are let go of by the
  // CheckRemove that follows, outside them.
  IKXLockSection Lock = WriteLock();
  std::erase_if(FConnectedPins, [&](const TRecord& R) {
    if (R.Pin == AOtherPin && R.After)
      FReleasedAfters.push_back(R.After);
    return R.Pin == AOtherPin;
  });
}

void TKXUnloadedPin::Disconnect() {
  std::vector<TRecord> Dropped;
  std::vector<TKXPinRef> Peers;
  bool WasInRemove;
  {
    IKXLockSection Lock = WriteLock();
    // Taken while the peers are on record, so none is gone yet.
    Peers = PeerRefs();
    Dropped.swap(FConnectedPins);
    WasInRemove = std::exchange(FInRemove, true);
  }
  // The peers forget it too; their calls back (IntDisconnect, CheckRemove) find nothing to do.
  // A peer that another thread frees meanwhile lets go of this pin itself.
  KXTellPins(Peers, [this](TKXBasicPin* APeer) { APeer->DisconnectFrom(this); });
  std::vector<TKXBasicPin*> Afters;
  {
    IKXLockSection Lock = WriteLock();
    FInRemove = WasInRemove;
    Afters.swap(FReleasedAfters);
  }
  for (const TRecord& R : Dropped)
    if (R.After)
      Afters.push_back(R.After);
  for (TKXBasicPin* After : Afters)
    if (After != this)
      KXReleaseUnusedPlace(After);
  if (!Freeing())
    CheckRemove();
}

void TKXUnloadedPin::DisconnectFrom(TKXBasicPin* AOtherPin) {
  if (!AOtherPin || !IsConnectedTo(AOtherPin))
    return;
  IntDisconnect(AOtherPin, false);
  AOtherPin->DisconnectFrom(this);
  CheckRemove();
}

void TKXUnloadedPin::PinDeletedNotify(TKXBasicPin* ADeletedPin) {
  IKXLockSection Lock = WriteLock();
  std::erase_if(FConnectedPins, [&](const TRecord& R) { return R.Pin == ADeletedPin; });
  for (TRecord& R : FConnectedPins)
    if (R.After == ADeletedPin)
      R.After = nullptr;
}

void TKXUnloadedPin::PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin) {
  IKXLockSection Lock = WriteLock();
  for (TRecord& R : FConnectedPins) {
    if (R.Pin == AOldPin)
      R.Pin = ANewPin;
    if (R.After == AOldPin)
      R.After = ANewPin;
  }
}

// --- claiming and going -------------------------------------------------------------------

void TKXUnloadedPin::PopulatePinAndDestroy(TKXBasicPin* AReal) {
  {
    IKXLockSection Lock = WriteLock();
    if (FInRemove)
      return;
    FInRemove = true; // the peers letting go below must not free it under this call
  }
  // Whoever names the placeholder as the pin to be served after now names the real pin. Only
  // a pin once named so is recorded by pins other than its peers.
  std::vector<TKXPinRef> Told = IsReferenced() ? GKXPins->Refs() : PeerRefs();
  KXTellPins(Told, [&](TKXBasicPin* P) { P->PinReplacedNotify(this, AReal); });
  // The connections, last recorded first, move from the placeholder to the real pin. An error a
  // receiver raises on the value a new connection sends stops no other move: the placeholder
  // goes in any case, and the first error reaches the caller after.
  std::exception_ptr Failed;
  std::vector<TRecord> Moved = Records();
  for (auto It = Moved.rbegin(); It != Moved.rend(); ++It) {
    try {
      // An after pin the peer no longer serves orders nothing: without it the connection is
      // kept rather than lost (a form of older writers may name one; the peer's form is not
      // loading, so the peer holds it to its present receivers).
      if (!AReal->ConnectAfter(It->Pin, It->After) && It->After)
        AReal->ConnectAfter(It->Pin, nullptr);
    } catch (...) {
      if (!Failed)
        Failed = std::current_exception();
    }
    // The peer has the real pin where it had the placeholder: its order is the stored one.
    if (auto* Source = rtl::ObjectCast<TKXSourcePin>(It->Pin)) {
      Source->TakePlaceOf(this, AReal);
      // A converter between them serves AReal where the placeholder stood as well.
      detail::OrderConverterOutputs(*Source);
    } else if (auto* Multi = rtl::ObjectCast<TKXMultiSinkPin>(It->Pin))
      Multi->TakePlaceOf(this, AReal);
    It->Pin->DisconnectFrom(this);
  }
  // A source claiming its placeholder took its receivers last recorded first: its converters
  // follow the order it keeps.
  if (auto* Source = rtl::ObjectCast<TKXSourcePin>(AReal))
    detail::OrderConverterOutputs(*Source);
  GKXUnloadedPins->Remove(this);
  if (Failed)
    std::rethrow_exception(Failed);
}

bool TKXUnloadedPin::StaysInUse() {
  if (FInRemove || FInEditor || FOwnedByList || !FConnectedPins.empty())
    return true;
  // A connect naming it is under way: it goes when that ends.
  if (FUses > 0)
    FRemoveAsked = true;
  return FUses > 0;
}

void TKXUnloadedPin::CheckRemove() {
  std::vector<TKXPinRef> Naming;
  std::vector<TKXBasicPin*> Afters;
  {
    IKXLockSection Lock = WriteLock();
    Afters.swap(FReleasedAfters);
  }
  // Before this one may go: the records that named them went. Never this one itself: it would
  // go under this call.
  for (TKXBasicPin* After : Afters)
    if (After != this)
      KXReleaseUnusedPlace(After);
  {
    IKXLockSection Lock = WriteLock();
    if (StaysInUse())
      return;
    Naming = FAfterOf;
  }
  // The pins that named it are asked without its lock: a source records the after pin under
  // its own lock, and takes this one after.
  std::vector<TKXPinRef> Still;
  for (const TKXPinRef& R : Naming)
    if (IKXDestroyLockSection Alive = R.Lock->Instance()->KeepAliveReferenced())
      if (StillNamedBy(R.Pin))
        Still.push_back(R);
  {
    IKXLockSection Lock = WriteLock();
    // Named again meanwhile: the newer names stay too.
    for (size_t I = Naming.size(); I < FAfterOf.size(); ++I)
      Still.push_back(FAfterOf[I]);
    FAfterOf = std::move(Still);
    if (!FAfterOf.empty() || StaysInUse())
      return;
    FInRemove = true;
  }
  GKXUnloadedPins->Remove(this);
}

TKXPlaceUse::TKXPlaceUse(TKXBasicPin* APin) {
  auto* Place = rtl::ObjectCast<TKXUnloadedPin>(APin);
  if (!Place)
    return;
  IKXLockSection Lock = Place->WriteLock();
  ++Place->FUses;
  FPlace = Place;
}

TKXPlaceUse::~TKXPlaceUse() {
  if (!FPlace)
    return;
  bool Asked;
  {
    IKXLockSection Lock = FPlace->WriteLock();
    Asked = --FPlace->FUses == 0 && std::exchange(FPlace->FRemoveAsked, false);
  }
  if (Asked)
    FPlace->CheckRemove();
}

void TKXUnloadedPin::NamedAsAfterBy(TKXBasicPin* APin) {
  IKXLockSection Lock = WriteLock();
  for (const TKXPinRef& R : FAfterOf)
    if (R.Pin == APin)
      return;
  FAfterOf.push_back({APin, rtl::TIntf<IKXDestroyLock>(APin->DestroyLockIntf())});
}

bool TKXUnloadedPin::StillNamedBy(TKXBasicPin* APin) {
  for (Integer I = 0, N = APin->GetConnectedPinCount(); I < N; ++I)
    if (APin->GetConnectedAfterPin(I) == this)
      return true;
  return false;
}

void TKXUnloadedPin::SetInEditor(bool AValue) {
  {
    IKXLockSection Lock = WriteLock();
    FInEditor = AValue;
  }
  if (!AValue)
    CheckRemove();
}

void TKXUnloadedPin::SetOwnedByList(bool AValue) {
  IKXLockSection Lock = WriteLock();
  FOwnedByList = AValue;
}

bool TKXUnloadedPin::OwnedByList() {
  IKXLockSection Lock = ReadLock();
  return FOwnedByList;
}

// --- a closing designed form -------------------------------------------------------------

TKXPlaceKeeper::TKXPlaceKeeper(TKXBasicPin* ARemaining, TKXBasicPin* ADeparting,
                               bool ADesignFormClosing, TKXPinType AType)
    : FType(AType) {
  if (!ADesignFormClosing || !ARemaining || !ADeparting || KXIsUnloadedPin(ADeparting) ||
      KXIsUnloadedPin(ARemaining) || ARemaining->RootInDestroying() ||
      !ARemaining->IsConnectedTo(ADeparting))
    return;
  FIdentName = ADeparting->GetFullIdentName(true);
  FDisplayName = ADeparting->GetFullName(true);
  // A pin whose owner goes is named by the names it last had; a name that ends in a full stop
  // was never known (no path to the pin), and no place is kept for it.
  if (FIdentName.empty() || FIdentName.back() == '.')
    return;
  if (FDisplayName.empty() || FDisplayName.back() == '.')
    FDisplayName = FIdentName;
  FRemaining = ARemaining;
}

TKXPlaceKeeper::~TKXPlaceKeeper() {
  if (!FRemaining || !GLoaded.load(std::memory_order_acquire))
    return;
  try {
    TKXUnloadedPin* Place = TKXUnloadedPin::Create(FRemaining->GetRoot(), FType, FIdentName,
                                                   FDisplayName, FRemaining->GetFullName(true));
    Place->ConnectAfter(FRemaining, nullptr);
  } catch (const std::exception&) {
    // The form closes without its place kept; nothing else depends on it.
  }
}

void KXReleaseUnusedPlace(TKXBasicPin* APin) {
  // Looked up by address before anything is asked of it: APin may be gone (a real pin freed
  // meanwhile). Listed means alive: the list owns its placeholders and lets go of one before
  // freeing it.
  if (APin && GLoaded.load(std::memory_order_acquire) && GKXUnloadedPins->Contains(APin))
    APin->CheckRemove();
}

// --- claiming what loading left ----------------------------------------------------------

void KXClaimPlaceholders() {
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  struct TClaim {
    TKXUnloadedPin* Place;
    TKXBasicPin* Real;
  };
  std::vector<TClaim> Claims;
  KXTellPins(GKXUnloadedPins->Refs(), [&](TKXBasicPin* P) {
    auto* Place = static_cast<TKXUnloadedPin*>(P);
    // Its list hands it to the pin that takes its position: names by position shift.
    if (Place->OwnedByList())
      return;
    for (const String& Name : {Place->IdentName(), Place->DisplayName()}) {
      // Placeholders are listed too, this one among them: only a real pin claims it. By a
      // display name too, as a pin reading its data claims one: a placeholder left to this pass
      // (its pin read no data) is claimed as it would have been otherwise.
      TKXBasicPin* Found = GKXPins->GetByIdentName(Place->FRoot, Name, true);
      if (!Found)
        Found = GKXPins->GetByDisplayName(Place->FRoot, Name, true);
      if (Found) {
        Claims.push_back({Place, Found});
        break;
      }
    }
  });
  // Outside the guards above: a claimed placeholder goes. The list owns them; one still listed
  // is still there (a claim frees only its own placeholder).
  for (const TClaim& C : Claims)
    if (GKXUnloadedPins->Contains(C.Place)) {
      try {
        C.Place->PopulatePinAndDestroy(C.Real);
      } catch (const std::exception&) {
        // As when a pin claims its placeholder itself: the connections are made, and what a
        // receiver raised on its first value does not undo the read.
      }
    }
}

// --- reports ------------------------------------------------------------------------------

std::vector<TKXUnresolvedReference> KXUnresolvedReferences() {
  std::vector<TKXUnresolvedReference> Result;
  if (!GLoaded.load(std::memory_order_acquire))
    return Result;
  std::vector<TKXPinRef> Waiting = GKXUnloadedPins->Refs();
  KXTellPins(Waiting, [&](TKXBasicPin* P) {
    auto* U = static_cast<TKXUnloadedPin*>(P);
    TKXUnresolvedReference& R = Result.emplace_back();
    R.IdentName = U->IdentName();
    R.DisplayName = U->DisplayName();
    R.CreatedFrom = U->CreatedFrom();
    for (const auto& W : U->Records())
      R.WaitingPins.push_back(W.Pin->GetFullName(true));
  });
  return Result;
}

RTL_IMPLEMENT_CLASS(TKXUnloadedPin)

} // namespace kx
