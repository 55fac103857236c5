// TKXBasicPin: the abstract pin. Its virtual interface is the contract every pin kind fills, in
// a fixed slot order; the base forms here are what a pin does before a subclass gives a slot
// its meaning.
//
// Lifetime: whoever creates a pin (its component, a pin list, a binding, a converter) owns it
// and frees it with Free(). Interface references never keep a pin alive: _AddRef and _Release
// answer 1. A pin announces itself to observers once constructed and, when freed, drops its
// links and makes every other pin forget it (PinDeletedNotify) before it goes.
#pragma once

#include <array>

#include "KXObject.h"
#include "KXStateDispatcher.h"
#include "KXStreamTypes.h"
#include "KXTypes.h"
#include "rtl/Component.h"

namespace rtl {
class TReader;
class TWriter;
} // namespace rtl

namespace kx {

class TKXBasicPin : public TKXPinObject, public IKXStream {
  RTL_CLASS(TKXBasicPin, TKXPinObject)
public:
  explicit TKXBasicPin(rtl::TObject* ACustomData = nullptr);
  ~TKXBasicPin() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Pins are not counted: their owner decides when they go.
  rtl::HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }

  // The virtual interface, in slot order after those of TKXPinObject.
  virtual rtl::TComponent* GetOwnerComponent();
  virtual bool RootInDestroying();
  virtual void IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing);
  virtual void IntConnect(TKXBasicPin* ASinkPin, TKXBasicPin* ANotifyAfterPin);
  virtual void CheckRemove();
  virtual bool CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                               TKXFormatConverterClass& AConverterClass, bool AUseConverters) = 0;
  virtual void BeforeDisconnect();
  virtual void BeforeDisconnectFrom(TKXBasicPin* APin);
  virtual TKXPinType GetPinType() = 0;
  virtual TKXBasicPin* GetConnectedAfterForPin(TKXBasicPin* AOtherPin);
  virtual bool DirectDependsOn(TKXBasicPin* AOtherPin);
  virtual TGUID GetConnectionID(TKXBasicPin* AOtherPin);
  virtual String GetRootName();
  virtual rtl::TComponent* GetRoot();
  virtual String GetName() = 0;
  virtual String GetSaveName();
  virtual String GetOwnerName();
  virtual String GetFullName(bool AIncludeRootForm) = 0;
  virtual String GetFullIdentName(bool AIncludeRootForm) = 0;
  // All four full names at once, in the order (AIncludeRootForm ? 2 : 0) + (ident ? 1 : 0):
  // display without root, ident without root, display with root, ident with root. Callers that
  // want several of them ask once; a pin that makes its names in one step answers in one.
  virtual std::array<String, 4> GetFullNames();
  // True when data sent by AOtherPin can come back to this pin.
  virtual bool DependsOn(TKXBasicPin* AOtherPin) = 0;
  virtual bool IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) = 0;
  virtual bool IsConnected();
  virtual bool IsStateConnected();
  virtual bool IsConnectedTo(TKXBasicPin* AOtherPin);
  virtual bool IsConnectedToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  virtual bool IsConnectedToState(TKXStateDispatcher* ADispatcher);
  virtual bool IsConnectedByStateTo(TKXBasicPin* AOtherPin);
  virtual bool IsConnectedByStateToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  virtual bool IsConnectedByConverterTo(TKXBasicPin* AOtherPin);
  virtual bool ConnectByState(TKXBasicPin* AOtherPin);
  virtual bool ConnectByStateAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  virtual bool Connect(TKXBasicPin* AOtherPin);
  virtual bool ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin);
  virtual bool CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                               bool AUseConverters);
  virtual void Disconnect();
  virtual void DisconnectFrom(TKXBasicPin* AOtherPin);
  // Send AOperation (to APin alone). An operation the caller holds stays the caller's; one handed
  // over with no reference (fresh from rtl::Create) is freed when the send ends.
  virtual TKXNotifyResult NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation);
  virtual TKXNotifyResult Notify(IKXNotifyOperation* AOperation);
  // Joins the state link of that name (made when there is none), as a stored member does.
  virtual void LinkToStateByName(const String& AIdentName);
  virtual void CheckVirtualList();
  // Form-stream hooks: what the pin stores and reads back (KXPinStreaming.cpp). The stored
  // tests take the pin's read lock. Readers take the pin's write lock while they parse an entry
  // and let go of it before they resolve and connect the pins it names, so that no other pin's
  // lock is waited for while this one is held; a malformed entry raises EReadError before
  // anything is resolved or connected.
  virtual bool DoStateWrite();
  virtual bool DoStateConverterWrite();
  virtual bool DoFormWrite();
  virtual void ReadConnectionsData(rtl::TReader* AReader);
  virtual void ReadStateConnectionsData(rtl::TReader* AReader);
  virtual void WriteStateConnectionsData(rtl::TWriter* AWriter);
  virtual void WriteListEntry(rtl::TWriter* AWriter);
  // Restores GIgnoreDesignMode on every way out.
  virtual void ReadListEntry(rtl::TReader* AReader);
  // True when it wrote something.
  virtual bool WriteNoStateListEntry(rtl::TWriter* AWriter);
  // AIdent: the identifier ReadListEntry consumed already, or empty.
  virtual void ReadNoStateListEntry(rtl::TReader* AReader, const String& AIdent);
  virtual Integer GetConnectedPinCount();
  virtual TKXBasicPin* GetConnectedPin(Integer AIndex);
  virtual TKXBasicPin* GetConnectedAfterPin(Integer AIndex);
  virtual Integer GetDispatcherCount();
  virtual TKXStateDispatcher* GetDispatcher(Integer AIndex);
  virtual void SetInEditor(bool AValue);
  virtual bool CanConnectToStateInt(TKXStateDispatcher* ADispatcher, TKXConverterRef& AConverter,
                                    TKXFormatConverterClass& AConverterClass, bool AUseConverters);
  virtual void IntStateDisconnect();
  virtual String GetEditorString();
  virtual bool SetEditorString(rtl::TComponent* ARoot, const String& AValue);
  virtual bool IsLinkedTo(const String& APinName);
  virtual void SetOwnerComponent(rtl::TComponent* AComponent);
  virtual void SetRootAndName(rtl::TComponent* ARoot, const String& AName);
  virtual bool ConnectToState(TKXStateDispatcher* ADispatcher);
  virtual bool ConnectToStateAfter(TKXStateDispatcher* ADispatcher, TKXBasicPin* ANotifyAfterPin);
  virtual TKXStateDispatcher* CreateDispatcher(rtl::TComponent* AOwner);
  virtual TKXStateDispatcher* CreateNamedDispatcher(const String& AName, bool ADesignTime);
  virtual bool OwnerInDesigning(bool ACheckForDispatchers) = 0;
  virtual TGUID FindConnectionID(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                                 TKXFormatConverterClass& AConverterClass, bool AUseConverters) = 0;
  virtual TKXNotifyResult NotifyDispatcher(IKXNotifyOperation* AOperation, TKXNotifyState AState,
                                           TKXBasicPin* APinToNotify) = 0;
  virtual void UpdateStateValue();
  virtual rtl::HRESULT RequestInterface(const TGUID& AIID, void** AObj);

  // Non-virtual operations.
  // The "Form" property: the root name the stream was saved under, and the relocation of names
  // that begin with it (and a full stop) to the current root's name.
  void ReadFormName(rtl::TReader* AReader);
  void WriteFormName(rtl::TWriter* AWriter);
  void ApplyFormName(String& AIdent);
  const String& LoadFormName() const { return FLoadFormName; }
  bool CanConnectTo(TKXBasicPin* AOtherPin, bool AUseConverters);
  bool CanConnectToState(TKXStateDispatcher* ADispatcher);
  // True for a real pin (a TKXPin), false for a placeholder.
  bool GetIsRealPin() const;
  // The pin's state link with a hold on it; empty without one.
  TKXLinkRef LinkRef();
  // Set once some pin or link records this one other than as a connected peer (as the pin it is
  // served after, in a dependence list). A pin that goes or is replaced tells every pin when it
  // was recorded so, and only its peers otherwise: closing a form stays linear.
  void MarkReferenced() { FReferenced.store(true, std::memory_order_relaxed); }
  bool IsReferenced() const { return FReferenced.load(std::memory_order_relaxed); }
  // Whether the pin's class declares a PinDeletedNotify of its own: such a pin hears of every pin
  // that goes. Set once the pin is whole, before it is registered.
  bool HearsEveryPinDeletion() const { return FHearsEveryPinDeletion; }
  // Leaves the state link, if any; the pin's other connections stay. The others are told
  // (BeforeDisconnectFrom both ways) before the record goes. Takes no lock of this pin.
  void LeaveStateLink();

  // Properties.
  TKXPinList* OwnerPinList() const { return FOwnerPinList; }
  rtl::TComponent* Owner() { return GetOwnerComponent(); }
  String Name() { return GetName(); }
  rtl::TObject* CustomData() const { return FCustomData; }
  void SetCustomData(rtl::TObject* AValue) { FCustomData = AValue; }
  Integer ConnectedPinCount() { return GetConnectedPinCount(); }
  TKXBasicPin* ConnectedPin(Integer AIndex) { return GetConnectedPin(AIndex); }
  TKXBasicPin* AfterPins(Integer AIndex) { return GetConnectedAfterPin(AIndex); }
  Integer ConnectedDispatcherCount() { return GetDispatcherCount(); }
  TKXStateDispatcher* ConnectedDispatcher(Integer AIndex) { return GetDispatcher(AIndex); }
  IKXDestroyLock* DestroyLockIntf() const { return FDestroyLock.Get(); }
  // A pin of a format converter: internal, never named, never found by name. Known from
  // construction on, without asking the owner (which other threads may still be building).
  bool OwnedByConverter() const { return FOwnedByConverter; }

  // A variable an external property editor keeps; cleared when the pin is destroyed.
  TKXBasicPin** CurrentEditorPtr = nullptr;

  static void RegisterMembers(rtl::TClassBuilder<TKXBasicPin>& C);

protected:
  // CanConnectToStateInt's test: every member of ADispatcher (only those that send when
  // ASendersOnly) exchanges a stream type with this pin.
  bool CanExchangeWithMembers(TKXStateDispatcher* ADispatcher, bool AUseConverters,
                              bool ASendersOnly);

  // Set and cleared by the list under its lock; read without one by naming.
  TKXRelaxed<TKXPinList*> FOwnerPinList = nullptr;
  rtl::TObject* FCustomData = nullptr;
  String FLoadFormName; // form name read from the stream; guarded by the pin's lock
  rtl::TIntf<IKXDestroyLock> FDestroyLock;
  // The state link the pin belongs to (as a member or as the input of a converter feeding one).
  // Set and cleared by the link, inside the claim section; read without a lock to compare, and
  // through LinkRef to use.
  TKXRelaxed<TKXStateDispatcher*> FDispatcher = nullptr;
  std::atomic<bool> FReferenced{false};
  bool FHearsEveryPinDeletion = false;
  bool FOwnedByConverter = false; // set while the pin is built, before it is registered
  // How many positions of pin lists hold the pin: one that goes is taken out of them.
  std::atomic<Integer> FPinListPositions{0};

private:
  friend class TKXStateDispatcher;
  friend class TKXPinList;
  // A sink reached through a converter the link makes or already holds; true when it joined.
  bool AttachThroughConverter(TKXStateDispatcher* ALink, TKXBasicPin* ASinkPin,
                              TKXBasicPin* ANotifyAfterPin, TKXConverterRef AConverter,
                              TKXFormatConverterClass AConverterClass);
  // Takes the pin out of the registry of all pins and has every other pin forget it.
  void ForgetInRegistry();
};

} // namespace kx

// In a pin class that also derives from a stream interface: that interface brings its own
// reference-counting slots, which must answer like the pin's.
#define KX_PIN_STREAM_FORWARDS                                                                     \
  ::rtl::HRESULT QueryInterface(const ::rtl::TGUID& AIID, void** AObj) override {                  \
    return this->kx::TKXBasicPin::QueryInterface(AIID, AObj);                                      \
  }                                                                                                \
  int32_t _AddRef() override { return 1; }                                                         \
  int32_t _Release() override { return 1; }
