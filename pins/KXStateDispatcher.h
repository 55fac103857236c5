// TKXStateDispatcher, a state link: a named, process-wide object that lists pins sharing one
// value and carries a change made at one member to every other member. A source pin joins as a
// provider of the value, a sink pin as a receiver (through a converter the link creates when the
// sink takes none of the sender's types); state pins do both.
//
// Lifetime: a link is owned by nobody. It is made by the first join of two unlinked pins (named
// after the root, Form1Link1, Form1Link2, ...) or by name (GetByNameCreate), dissolves when a
// departure would leave one member, and is destroyed once it has no member and no hold
// (TKXLinkRef) is left. A pointer to a link from GetByName or GetDispatcher is valid while the
// link has members; code that may race with the last member leaving takes a TKXLinkRef.
//
// Threads: every operation may be called from any thread. Lock order:
// - the link's lock guards its records and converter list. It may be taken while the caller holds
//   a pin's lock (a source connecting holds its own), never the other way round: under its lock
//   the link asks members only GetPinType and destroy guards, and calls no pin otherwise;
// - under the link's lock only leaves are taken: the claim section (a pin's FDispatcher) and a
//   destroy lock's own section (keep-alive guards);
// - GlobalStorageSection (registries, names) is never held together with the link's lock;
// - a delivery, a join and a departure call members holding no lock of the link or of any pin,
//   only destroy guards of the members called (and of the sender).
//
// Settled behaviour: a member leaving through DisconnectFrom goes alone (the pin that asked stays
// with the others), and an after pin always names a current member: records that named a member
// that leaves lose their after pin, and an after pin that is not a member is not recorded.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "KXLock.h"
#include "KXObject.h"
#include "KXPinEntry.h"
#include "KXStreamTypes.h"
#include "rtl/Component.h"

namespace kx {

using TKXConverterRef = rtl::TIntf<IKXFormatConverter>;

// One member record.
struct TKXDispatcherPinStorage {
  TKXBasicPin* ConnectionPin = nullptr; // the member, or the input of a converter feeding it
  TKXBasicPin* RealPin = nullptr;       // the member
  TKXBasicPin* AfterPin = nullptr;      // another member this one is ordered after, or none
};

// A member kept from being freed while the holder calls it.
struct TKXKeptMember {
  TKXBasicPin* Pin = nullptr;           // the member (RealPin)
  TKXBasicPin* ConnectionPin = nullptr; // what the link delivers to for it
  IKXDestroyLockSection Alive;
  // Keeps ConnectionPin, a converter's input, from being freed too (empty when it is Pin).
  IKXDestroyLockSection ConnectionAlive;
};

class TKXStateDispatcher;

// A counted hold on a link: the link is not destroyed while a hold exists. Move-only.
class TKXLinkRef {
public:
  TKXLinkRef() noexcept = default;
  // Takes a hold on ALink, which the caller knows to be alive.
  explicit TKXLinkRef(TKXStateDispatcher* ALink) noexcept;
  TKXLinkRef(TKXLinkRef&& AOther) noexcept : FLink(std::exchange(AOther.FLink, nullptr)) {}
  TKXLinkRef& operator=(TKXLinkRef&& AOther) noexcept;
  TKXLinkRef(const TKXLinkRef&) = delete;
  TKXLinkRef& operator=(const TKXLinkRef&) = delete;
  ~TKXLinkRef() { Reset(); }

  void Reset() noexcept;
  TKXStateDispatcher* Get() const noexcept { return FLink; }
  TKXStateDispatcher* operator->() const noexcept { return FLink; }
  explicit operator bool() const noexcept { return FLink != nullptr; }

private:
  TKXStateDispatcher* FLink = nullptr;
};

class TKXStateDispatcher : public TKXPinObject {
  RTL_CLASS(TKXStateDispatcher, TKXPinObject)
public:
  // A link named AName in the registry of ADesignTime. Use CreateNamed or Create, which also
  // report the link to observers.
  TKXStateDispatcher(const String& AName = String(), bool ADesignTime = false);
  ~TKXStateDispatcher() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Class operations.
  // A new link named after AOwnerForm (GetUniqueName), in the registry of its design state.
  static TKXStateDispatcher* Create(rtl::TComponent* AOwnerForm);
  static TKXStateDispatcher* CreateNamed(const String& AName, bool ADesignTime);
  // The first link of the registry with exactly that name, or nullptr.
  static TKXStateDispatcher* GetByName(const String& AName, bool ADesignTime);
  // As GetByName, with a hold; empty when there is none.
  static TKXLinkRef HoldByName(const String& AName, bool ADesignTime);
  // As GetByName; when there is none, APin's CreateNamedDispatcher makes one. Two threads asking
  // for the same new name get the same link.
  static TKXStateDispatcher* GetByNameCreate(TKXBasicPin* APin, const String& AName,
                                             bool ADesignTime);
  // AOwnerForm's name, "Link" and the smallest number from 1 that no link of its registry uses.
  static String GetUniqueName(rtl::TComponent* AOwnerForm);
  static bool IsUniqueName(const String& AName, bool ADesignTime);

  // Overrides of TKXPinObject.
  void PinDeletedNotify(TKXBasicPin* ADeletedPin) override;
  void PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin) override;
  void SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName) override;
  String GetAfterPinDisplayName(TKXPin* APin) override;

  // Own slots.
  virtual Integer GetPinCount();
  virtual TKXBasicPin* GetPin(Integer AIndex);
  virtual TKXBasicPin* GetConnectionPin(Integer AIndex);
  virtual TKXBasicPin* GetAfterPin(Integer AIndex);
  virtual bool AddPin(TKXBasicPin* AConnectionPin, TKXBasicPin* ARealPin);
  // Appends a record and makes the link the pins' link. False (nothing changed) when ARealPin or
  // AConnectionPin is a member already, belongs to another link, or this link is gone.
  virtual bool AddPinAfter(TKXBasicPin* AConnectionPin, TKXBasicPin* ARealPin,
                           TKXBasicPin* AAfterPin);
  // Takes APin's record away; dissolves the link when one member would remain. The link may be
  // destroyed on return unless the caller holds a TKXLinkRef.
  virtual void RemovePin(TKXBasicPin* APin);

  bool IsConnectedTo(TKXBasicPin* APin);
  TKXBasicPin* GetConnectedAfterForPin(TKXBasicPin* APin);
  bool CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* AAfterPin, bool AUseConverters);
  // What a newly joined member receives: the first source member's value, or else the value of
  // every member that is not a sink, the new one's going to all others.
  void NewConnection(TKXBasicPin* APin);
  // Every member leaves the link (its other connections stay); the link is destroyed after.
  void DisconnectAll();
  bool IsCrosForm();
  bool ConnectedToForm(rtl::TComponent* AOwnerComponent);
  void ResetFormsSave();
  void AddFormSaved(rtl::TComponent* ARoot);
  bool IsFormSaved(rtl::TComponent* ARoot);
  // One member's write of the link in a save pass (KXPinStreaming.cpp): true when APin, of
  // ARoot, writes the long (cross-form) form. A pass ends once as many members as the link has
  // have written, or when a member writes a second time (its form saved again on its own).
  // Takes the link's lock; the caller may hold APin's read lock.
  bool BeginStateSave(TKXBasicPin* APin, rtl::TComponent* ARoot);

  // Converters the link made for members that need one.
  Integer GetConverterCount();
  TKXConverterRef GetConverter(Integer AIndex);
  std::vector<TKXConverterRef> Converters();
  void AddFormatConverter(const TKXConverterRef& AConverter);

  void RemoveFormatConverter(const TKXConverterRef& AConverter);

  // The member records, copied.
  std::vector<TKXDispatcherPinStorage> Members();
  // How many senders' record sets the link keeps (for tests and diagnostics).
  Integer SenderRecordCount();
  // The members in order, each kept from being freed while the caller holds the result; members
  // being freed (they are leaving) are left out.
  std::vector<TKXKeptMember> KeepMembers();
  // Destroys a link that never got a member (made for a join that did not happen). False, and
  // nothing happens, when the link has members.
  bool DropIfUnused();
  // Drops every listed link that has no member, such as one made by name for a stored member
  // that never came (the unit's finalisation calls it: such a link holds itself otherwise).
  static void DropUnused();
  // False once the link has lost its last member: it takes none any more.
  bool Alive();

  // Properties. Renaming checks no uniqueness.
  String Name() const;
  void SetName(const String& AValue);
  Integer PinCount() { return GetPinCount(); }
  bool DesignTime() const { return FDesignTime; }

  // Links in existence, for tests of their lifetime.
  static int32_t Live() { return GLive.load(); }

  static void RegisterMembers(rtl::TClassBuilder<TKXStateDispatcher>& C);

private:
  friend class TKXLinkRef;
  friend class TKXPin;
  // Delivers AOperation from ASender to every other member (to AOnly alone when given), in
  // member order, through the delivery core; the last one gets AState with nsLastIteration, the
  // others AState. The caller holds a hold on the link. Takes the link's lock only to find (and
  // after a change, to fill) the sender's records; no lock of the link is held while a member is
  // called. A member that joins while the records are made gets this value from its join, not from
  // here.
  TKXNotifyResult Deliver(TKXPin& ASender, IKXNotifyOperation* AOperation, TKXNotifyState AState,
                          TKXBasicPin* AOnly);
  // The members or converters changed: every sender's records are out of date. Under the
  // link's write lock, in the same hold in which a converter leaves FFormatConverters (the
  // records' copy then never frees a converter here).
  void MembersChanged();
  void AddRef() noexcept { FRefs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  // Takes the record of APin out under the link's lock and gives back what went with it.
  struct TRemoval;
  void DropRecords(TRemoval& ARemoval);
  // The after chain from AAfterPin reaches APin (under the link's lock).
  bool AfterChainReaches(TKXBasicPin* AAfterPin, TKXBasicPin* APin);
  Integer IndexOf(TKXBasicPin* ARealPin) const;
  void Unregister();

  static std::atomic<int32_t> GLive;

  String FName; // guarded by GlobalStorageSection
  const bool FDesignTime;
  // Guarded by the link's lock.
  std::vector<TKXDispatcherPinStorage> FPins;
  std::vector<TKXConverterRef> FFormatConverters;
  std::vector<rtl::TComponent*> FSavedForms;
  std::vector<TKXBasicPin*> FSavedPins; // the members that wrote in this save pass
  // What each member that sent sends to: the other members with the sender's stream type and
  // submit function for each, made by its first send after a change. A change of the members
  // frees them (the next send makes them anew), unless a delivery still walks them: those are
  // retired, and freed by the last delivery that uses them. So a link whose members come and go
  // keeps no record set for a pin that left.
  struct TSenderRecords {
    TKXBasicPin* Sender = nullptr;
    TKXPinEntryList Records;
    uint64_t Version = 0; // FVersion when the records were made; 0: never made
    // Deliveries that use the records: raised under the link's lock, lowered without it.
    std::atomic<int32_t> Deliveries{0};
    // Out of date for good, set under the link's lock: freed by the delivery that ends the last
    // use, or failing that by the next change.
    std::atomic<bool> Retired{false};
  };
  // Ends one delivery's use of ARecords; the last use of retired records frees them.
  void EndUse(TSenderRecords* ARecords);
  std::vector<std::unique_ptr<TSenderRecords>> FSenders;
  uint64_t FVersion = 1;
  Integer FCountSaved = 0;
  bool FAlive = true; // false once the last member went
  // One hold for the membership (given back when the last member goes) plus the TKXLinkRefs.
  std::atomic<int32_t> FRefs{1};
};

} // namespace kx
