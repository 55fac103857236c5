// TKXPin: the concrete base of real pins, with an owner component, a root, a list of stream
// types and an optional owner lock; and TKXStreamPin, which adds the slots of stream-type
// negotiation across chains of connected pins.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "KXBasicPin.h"
#include "rtl/List.h"

namespace kx {

class TKXPin : public TKXBasicPin {
  RTL_CLASS(TKXPin, TKXBasicPin)
public:
  using TCreateArg = rtl::TComponent*;

  // AOwner: the component that exposes the pin, may be nullptr.
  explicit TKXPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData = nullptr);
  // AOwnerLock: the owner's lock, let go of while this pin waits for its own lock and while it
  // sends, so that a pin never waits or sends while its thread holds the owner's lock.
  TKXPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
         rtl::TObject* ACustomData = nullptr);
  ~TKXPin() override;

  // Sections on the pin's lock with the owner lock as slave.
  IKXLockSection ReadLock() override;
  IKXLockSection WriteLock() override;

  rtl::TComponent* GetOwnerComponent() override;
  bool RootInDestroying() override;
  bool CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                       TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  TGUID GetConnectionID(TKXBasicPin* AOtherPin) override;
  String GetRootName() override;
  String GetName() override;
  String GetSaveName() override;
  String GetFullName(bool AIncludeRootForm) override;
  String GetFullIdentName(bool AIncludeRootForm) override;
  std::array<String, 4> GetFullNames() override;
  bool DependsOn(TKXBasicPin* AOtherPin) override;
  bool IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) override;
  // Claims the placeholders that stand for this pin: their connections become the pin's. Every
  // reader of stored connections calls it first, before taking the pin's lock.
  void CheckVirtualList() override;
  TKXNotifyResult NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) override;
  TKXNotifyResult Notify(IKXNotifyOperation* AOperation) override;
  void SetOwnerComponent(rtl::TComponent* AComponent) override;
  void SetRootAndName(rtl::TComponent* ARoot, const String& AName) override;
  bool OwnerInDesigning(bool ACheckForDispatchers) override;
  TGUID FindConnectionID(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                         TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  TKXNotifyResult NotifyDispatcher(IKXNotifyOperation* AOperation, TKXNotifyState AState,
                                   TKXBasicPin* APinToNotify) override;

  // Slots TKXPin adds.
  virtual TGUID GetPrimaryConnectionID();
  virtual TGUID GetStateSubmitID(TKXBasicPin* AOtherPin);

  // Stream types: adds (or re-binds) a type under the write lock; typed pins call it in their
  // constructors. APassOn: what ASubmitFunction does when it only hands the operation on.
  void AddType(const TGUID& AID, TKXSubmit ASubmitFunction, TKXPassOn APassOn = nullptr);
  // Puts the candidates this pin lists at the front, in the pin's own order; once per list.
  void OrderStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes);
  // The function this pin sends data of type AIID with: its own, the default dispatcher when
  // the type has none, unassigned when the pin does not list the type.
  TKXSubmit GetSubmitFunctionID(const TGUID& AIID);
  // Sends through the default handler registered for exactly the agreed type.
  TKXNotifyResult DefaultNotifyDispatcher(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                          IKXNotifyOperation* AOperation, TKXNotifyState AState);
  String GetLinkNameID(const TGUID& AIID);
  String GetConnectionName(TKXBasicPin* AOtherPin);

  bool OwnerInLoading();
  // The full name given by SetRootAndName (the pin's name while it has no owner).
  const String& LoadName() const { return FLoadName; }
  rtl::TComponent* ExplicitRoot() const { return FRoot; }
  const TKXPinStreamType& StreamTypes() const { return *StreamType; }
  TKXLock* OwnerLock() const { return FOwnerLock ? FOwnerLock->Instance() : nullptr; }

  static void RegisterMembers(rtl::TClassBuilder<TKXPin>& C);

protected:
  // "Form" and "State"; subclasses add theirs after these.
  void DefineProperties(rtl::TFiler* AFiler) override;

  rtl::TComponent* FOwner = nullptr;
  String FLastRootName;
  // The full names last made (KXPinNames order). Reused while nothing that names pins changed
  // since (name paths, pin names, the pin's owner and root), which spares reading a form a
  // search of the owner's properties per lookup; answered while the owner is destroyed. A leaf
  // guard: nothing is taken while it is held.
  struct TKXNameStamp {
    uint64_t Paths = 0;
    uint64_t Pins = 0;
    rtl::TComponent* Owner = nullptr;
    rtl::TComponent* Root = nullptr;
    bool operator==(const TKXNameStamp&) const = default;
  };
  std::array<String, 4> RememberedNames();
  void ForgetNames();
  std::mutex FKeptNamesGuard;
  String FKeptNames[4];
  TKXNameStamp FKeptStamp; // zero while the kept names are not all whole and current
  // The pin's stream types in preference order; guarded by the pin's lock.
  std::unique_ptr<TKXPinStreamType> StreamType;
  rtl::TIntf<IKXLock> FOwnerLock;
  rtl::TComponent* FRoot = nullptr;
  String FLoadName; // the full name given by SetRootAndName, used while there is no owner

private:
  // NotifyDispatcher for a pin that has a link.
  TKXNotifyResult NotifyLink(IKXNotifyOperation* AOperation, TKXNotifyState AState,
                             TKXBasicPin* APinToNotify);
  void Init(rtl::TComponent* AOwner);
  // The name with everything up to and including the first full stop removed.
  String LocalName(bool ASaveValue);
};

class TKXObjectList;
class TKXObjectListList;

class TKXStreamPin : public TKXPin {
  RTL_CLASS(TKXStreamPin, TKXPin)
public:
  using TKXPin::TKXPin;

  // Negotiation slots; the base forms list the pin's own types and restrict nothing.
  virtual void DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                                 TKXPin* AForPin);
  virtual void UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                               TKXPin* AForPin);
  virtual Integer DownStreamQueryPossybleInterface(const TGUID& AIID);
  virtual Integer UpStreamQueryPossybleInterface(const TGUID& AIID);
  virtual void BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList);
};

// A list of pin-core objects with its own reference count, freed at zero.
class TKXObjectList : public rtl::TInterfacedObject, public rtl::TList<TKXObject> {
  RTL_CLASS(TKXObjectList, rtl::TInterfacedObject)
public:
  TKXObjectList() = default;
};

// A list of such lists, each held by reference.
class TKXObjectListList : public rtl::TObject {
  RTL_CLASS(TKXObjectListList, rtl::TObject)
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TKXObjectList* Items(int AIndex) const { return FItems.at(size_t(AIndex)).Get(); }
  void Add(TKXObjectList* AList) { FItems.emplace_back(AList); }
  void Clear() { FItems.clear(); }

private:
  std::vector<rtl::TIntf<TKXObjectList>> FItems;
};

} // namespace kx
