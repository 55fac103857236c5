#include "KXBasicPin.h"

#include <vector>

#include "KXGlobals.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXPin.h"
#include "KXPinList.h"
#include "KXPinRegistry.h"
#include "rtl/Rtti.h"

namespace kx {

TKXBasicPin::TKXBasicPin(rtl::TObject* ACustomData) {
  // The registry is made on demand, as the observer and debug lists are.
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  FDestroyLock = TKXDestroyLock::New(this);
  FCustomData = ACustomData;
}

void TKXBasicPin::AfterConstruction() {
  TKXPinObject::AfterConstruction();
  // Registered once whole: other threads tell every registered pin of pins that go, and a pin
  // still under construction would meet the call with its members not made yet.
  FHearsEveryPinDeletion = KXHearsEveryPinDeletion(ClassType());
  GKXPins->Add(this);
  IKXLockSection Lock = WriteLock();
  KXNotifyAddPin(this);
}

void TKXBasicPin::BeforeDestruction() {
  // Every hold of the calling thread on this pin's lock is let go until the pin is gone: the
  // disconnection calls into peers (a sink takes its source's lock before its own), and the
  // registry walk takes the locks of other pins.
  IKXLockSection Unlocked = UnlockAll();
  IKXDestroyLockSection Destroying;
  {
    IKXLockSection Lock = WriteLock();
    // Before the wait below: the registry walks of other threads take no new guard from now on.
    FDestroyLock->Instance()->AnnounceFreeing();
    Destroying = FDestroyLock->DestroyLock();
    // Deliveries of other threads that start from now on skip this pin: it goes away after the
    // destroy section ends, and a call reaching it then would meet a half-destroyed object.
    FDestroyLock->Instance()->HoldForDestruction();
  }
  Disconnect();
  const bool DesignFormClosing = OwnerInDesigning(false) && RootInDestroying();
  Destroying.Release();
  // A peer still calling this pin from its own disconnection (a source letting go of all its
  // receivers under its lock) ends that call first.
  FDestroyLock->Instance()->DrainPeerHolds();
  KXNotifyRemovePin(this, DesignFormClosing);
  ForgetInRegistry();
  if (FPinListPositions.load(std::memory_order_acquire) > 0)
    KXPinListsForget(this);
  Unlocked.Release();
  TKXPinObject::BeforeDestruction();
}

void TKXBasicPin::ForgetInRegistry() {
  // Once the unit is finalised there is no registry, and no pin left that it would reach.
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  GKXPins->Remove(this);
  // Its peers let go of it when it disconnected, and a peer still calling it was waited for
  // above; only a pin recorded otherwise (served after, depended on) can still be named by the
  // library's pins, and only pins of a class with a PinDeletedNotify of its own may keep it
  // otherwise: closing a form stays linear. The registry's section is held only to copy the
  // list, never while a pin's lock is waited for: a thread holding a pin's lock may be making or
  // freeing a converter's pins.
  // Last created first. A pin that another thread frees meanwhile is skipped: it lets go of its
  // peers itself, and may be gone.
  KXTellPins(IsReferenced() ? GKXPins->Refs(true) : GKXPins->HearingRefs(),
             [this](TKXBasicPin* APin) { APin->PinDeletedNotify(this); });
}

TKXBasicPin::~TKXBasicPin() {
  { IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock(); }
  // Deliveries may still hold the destroy lock itself (not the pin): they must skip this pin.
  FDestroyLock->Instance()->OwnerDestroyed();
  if (CurrentEditorPtr && *CurrentEditorPtr == this)
    *CurrentEditorPtr = nullptr;
  // Deleted without Free: still leave no dangling entry in the registry.
  if (!Freeing() && GLoaded.load(std::memory_order_acquire))
    GKXPins->Remove(this);
}

rtl::HRESULT TKXBasicPin::QueryInterface(const TGUID& AIID, void** AObj) {
  return rtl::QueryObjectInterface(this, AIID, AObj);
}

rtl::TComponent* TKXBasicPin::GetOwnerComponent() { return nullptr; }
bool TKXBasicPin::RootInDestroying() { return false; }
void TKXBasicPin::IntDisconnect(TKXBasicPin*, bool) {}
void TKXBasicPin::IntConnect(TKXBasicPin*, TKXBasicPin*) {}
void TKXBasicPin::CheckRemove() {}
void TKXBasicPin::BeforeDisconnect() {}
void TKXBasicPin::BeforeDisconnectFrom(TKXBasicPin*) {}
bool TKXBasicPin::DirectDependsOn(TKXBasicPin* AOtherPin) { return DependsOn(AOtherPin); }
TGUID TKXBasicPin::GetConnectionID(TKXBasicPin*) { return KXNULLID; }

String TKXBasicPin::GetRootName() {
  const String Full = GetFullIdentName(true);
  const size_t Dot = Full.find('.');
  return Dot == String::npos ? String() : Full.substr(0, Dot);
}

rtl::TComponent* TKXBasicPin::GetRoot() {
  rtl::TComponent* Owner = GetOwnerComponent();
  return Owner ? KXGetMainOwnerComponent(Owner) : nullptr;
}

String TKXBasicPin::GetSaveName() { return GetName(); }

std::array<String, 4> TKXBasicPin::GetFullNames() {
  return {GetFullName(false), GetFullIdentName(false), GetFullName(true), GetFullIdentName(true)};
}

String TKXBasicPin::GetOwnerName() {
  const String Full = GetFullIdentName(true);
  const size_t First = Full.find('.');
  const size_t Last = Full.rfind('.');
  if (First == String::npos || Last == First)
    return String();
  return Full.substr(First + 1, Last - First - 1);
}

bool TKXBasicPin::IsConnected() { return IsStateConnected(); }
bool TKXBasicPin::IsStateConnected() { return static_cast<TKXStateDispatcher*>(FDispatcher); }
bool TKXBasicPin::IsConnectedTo(TKXBasicPin* AOtherPin) { return IsConnectedByStateTo(AOtherPin); }
bool TKXBasicPin::IsConnectedToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  return IsConnectedByStateToAfter(AOtherPin, ANotifyAfterPin);
}
bool TKXBasicPin::IsConnectedToState(TKXStateDispatcher* ADispatcher) {
  return ADispatcher && static_cast<TKXStateDispatcher*>(FDispatcher) == ADispatcher;
}
bool TKXBasicPin::IsConnectedByConverterTo(TKXBasicPin*) { return false; }
bool TKXBasicPin::ConnectByState(TKXBasicPin* AOtherPin) {
  return ConnectByStateAfter(AOtherPin, nullptr);
}
bool TKXBasicPin::Connect(TKXBasicPin* AOtherPin) { return ConnectAfter(AOtherPin, nullptr); }
bool TKXBasicPin::ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  return ConnectByStateAfter(AOtherPin, ANotifyAfterPin);
}
TKXNotifyResult TKXBasicPin::NotifyPin(TKXBasicPin*, IKXNotifyOperation*) { return {}; }
TKXNotifyResult TKXBasicPin::Notify(IKXNotifyOperation*) { return {}; }
void TKXBasicPin::CheckVirtualList() {}
Integer TKXBasicPin::GetConnectedPinCount() { return 0; }
TKXBasicPin* TKXBasicPin::GetConnectedPin(Integer) { return nullptr; }
TKXBasicPin* TKXBasicPin::GetConnectedAfterPin(Integer AIndex) {
  return GetConnectedAfterForPin(GetConnectedPin(AIndex));
}
Integer TKXBasicPin::GetDispatcherCount() { return IsStateConnected() ? 1 : 0; }
TKXStateDispatcher* TKXBasicPin::GetDispatcher(Integer) { return FDispatcher; }
void TKXBasicPin::SetInEditor(bool) {}
void TKXBasicPin::IntStateDisconnect() {}
bool TKXBasicPin::SetEditorString(rtl::TComponent*, const String&) { return false; }
void TKXBasicPin::SetOwnerComponent(rtl::TComponent*) {}
void TKXBasicPin::SetRootAndName(rtl::TComponent*, const String&) {}
bool TKXBasicPin::ConnectToState(TKXStateDispatcher* ADispatcher) {
  return ConnectToStateAfter(ADispatcher, nullptr);
}
void TKXBasicPin::UpdateStateValue() {}
rtl::HRESULT TKXBasicPin::RequestInterface(const TGUID& AIID, void** AObj) {
  return QueryInterface(AIID, AObj);
}

bool TKXBasicPin::CanConnectTo(TKXBasicPin* AOtherPin, bool AUseConverters) {
  TKXConverterRef Converter;
  TKXFormatConverterClass ConverterClass = nullptr;
  return CanConnectToInt(AOtherPin, Converter, ConverterClass, AUseConverters);
}

bool TKXBasicPin::CanConnectToState(TKXStateDispatcher* ADispatcher) {
  TKXConverterRef Converter;
  TKXFormatConverterClass ConverterClass = nullptr;
  return CanConnectToStateInt(ADispatcher, Converter, ConverterClass, true);
}

bool TKXBasicPin::GetIsRealPin() const { return InheritsFrom(TKXPin::StaticClass()); }

void TKXBasicPin::RegisterMembers(rtl::TClassBuilder<TKXBasicPin>& C) { C.Interface<IKXStream>(); }

RTL_IMPLEMENT_CLASS(TKXBasicPin)

} // namespace kx
