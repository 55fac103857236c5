// TKXUnloadedPin: the placeholder for a pin that a stored connection names before it exists.
// Connections made to it are recorded on both sides; the real pin claims them when it is
// created and reads its own data (TKXPin::CheckVirtualList), and the placeholder goes. Writers
// write its stored names, so a reference whose pin never comes survives a save unchanged.
//
// Lifetime: GKXUnloadedPins owns every placeholder. One goes when its pin claims it, when its
// last connection goes and neither an editor nor a pin list holds it (CheckRemove), or with the
// unit's globals. Thread contract: its records are guarded by its own lock, and it calls its
// peers with none of its locks held; forms are read on one thread at a time.
#pragma once

#include <vector>

#include "KXBasicPin.h"
#include "KXPinRegistry.h"

namespace kx {

// A reference read from a form whose pin has not come (yet).
struct TKXUnresolvedReference {
  String IdentName;                // the stored name, with root
  String DisplayName;              // the display name stored beside it
  String CreatedFrom;              // the pin whose stored data named it first
  std::vector<String> WaitingPins; // full display names (with root) of the pins connected to it
};
class TKXUnloadedPin : public TKXBasicPin {
  RTL_CLASS(TKXUnloadedPin, TKXBasicPin)
public:
  TKXUnloadedPin(rtl::TComponent* ARoot, TKXPinType AType, const String& AIdentName,
                 const String& ADisplayName, const String& ACreatedFrom);
  // Makes a placeholder and lists it in GKXUnloadedPins.
  static TKXUnloadedPin* Create(rtl::TComponent* ARoot, TKXPinType AType, const String& AIdentName,
                                const String& ADisplayName, const String& ACreatedFrom);
  void BeforeDestruction() override;

  // Hands every recorded connection to AReal and goes.
  void PopulatePinAndDestroy(TKXBasicPin* AReal);
  // Goes when nothing waits for it any more (no connection, no editor, no pin list).
  void CheckRemove() override;
  void SetInEditor(bool AValue) override;
  // Set by a pin list that holds the placeholder at a member's position.
  void SetOwnedByList(bool AValue);
  // A placeholder a list holds is handed over by that list only, never claimed by name.
  bool OwnedByList();
  // APin's records name this placeholder as the receiver they are served after: it stays while
  // they do (CheckRemove asks them), so the stored order survives until its pin comes.
  void NamedAsAfterBy(TKXBasicPin* APin);

  // As a pin.
  TKXPinType GetPinType() override { return FType; }
  rtl::TComponent* GetRoot() override { return nullptr; }
  String GetName() override;
  String GetFullName(bool AIncludeRootForm) override;
  String GetFullIdentName(bool AIncludeRootForm) override;
  bool IsConnected() override;
  bool IsConnectedTo(TKXBasicPin* AOtherPin) override;
  Integer GetConnectedPinCount() override;
  TKXBasicPin* GetConnectedPin(Integer AIndex) override;
  TKXBasicPin* GetConnectedAfterPin(Integer AIndex) override;
  bool CanConnectToInt(TKXBasicPin*, TKXConverterRef&, TKXFormatConverterClass&, bool) override {
    return true;
  }
  bool IsCompatible(TKXBasicPin*, bool) override { return true; }
  bool DependsOn(TKXBasicPin*) override { return false; }
  TGUID FindConnectionID(TKXBasicPin*, TKXConverterRef&, TKXFormatConverterClass&, bool) override {
    return KXNULLID;
  }
  TKXNotifyResult NotifyDispatcher(IKXNotifyOperation*, TKXNotifyState, TKXBasicPin*) override {
    return {};
  }
  bool OwnerInDesigning(bool ACheckForDispatchers) override;

  // Recording connections.
  bool ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) override;
  void IntConnect(TKXBasicPin* APin, TKXBasicPin* ANotifyAfterPin) override;
  void IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) override;
  void Disconnect() override;
  void DisconnectFrom(TKXBasicPin* AOtherPin) override;
  void PinDeletedNotify(TKXBasicPin* ADeletedPin) override;
  void PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin) override;

  // What it stands for.
  const String& IdentName() const { return FIdentName; }
  const String& DisplayName() const { return FDisplayName; }
  const String& CreatedFrom() const { return FCreatedFrom; }

private:
  struct TRecord {
    TKXBasicPin* Pin;
    TKXBasicPin* After;
  };
  std::vector<TRecord> Records();
  std::vector<TKXPinRef> PeerRefs();
  friend std::vector<TKXUnresolvedReference> KXUnresolvedReferences();
  friend void KXClaimPlaceholders();

  const String FDisplayName;
  const String FIdentName;
  rtl::TComponent* FRoot = nullptr;
  const TKXPinType FType;
  bool FDesignTime = false;
  const String FCreatedFrom;
  // Whether APin, alive, still names this placeholder as an after pin. No lock of this pin held.
  bool StillNamedBy(TKXBasicPin* APin);
  // Whether something other than an after-pin name keeps it (a going, an editor, a list, a
  // connection, a connect under way). Under its lock.
  bool StaysInUse();

  // Guarded by the pin's lock.
  std::vector<TRecord> FConnectedPins;
  std::vector<TKXPinRef> FAfterOf;
  // After pins of records dropped by IntDisconnect, let go of by the next CheckRemove.
  std::vector<TKXBasicPin*> FReleasedAfters;
  bool FOwnedByList = false;
  bool FInRemove = false;
  bool FInEditor = false;
  // Connects under way that name this placeholder (TKXPlaceUse), and whether it was found
  // unused meanwhile: it goes when the last of them ends.
  int FUses = 0;
  bool FRemoveAsked = false;

  friend class TKXPlaceUse;
};

// Keeps a listed placeholder from going as unused while a connect that names it (as the peer or
// the after pin) runs: leaving the connection that the new one replaces can let go of the
// placeholder's last use, the very one being connected to. If it was found unused meanwhile,
// it goes when the last use ends. Does nothing for a real pin or nullptr. APin must be alive
// when the use begins; no lock may be held when it ends.
class TKXPlaceUse {
public:
  explicit TKXPlaceUse(TKXBasicPin* APin);
  ~TKXPlaceUse();
  TKXPlaceUse(const TKXPlaceUse&) = delete;
  TKXPlaceUse& operator=(const TKXPlaceUse&) = delete;

private:
  TKXUnloadedPin* FPlace = nullptr;
};

// Keeps the place of a pin whose designed form closes: made at the start of the remaining
// pin's IntDisconnect, while the departing pin still has its names, it connects the remaining
// pin to a placeholder of them at the end of the scope, so reopening the form links again.
// Does nothing unless ADesignFormClosing, the two were connected and the remaining pin's own
// root stays.
class TKXPlaceKeeper {
public:
  TKXPlaceKeeper(TKXBasicPin* ARemaining, TKXBasicPin* ADeparting, bool ADesignFormClosing,
                 TKXPinType AType);
  ~TKXPlaceKeeper();
  TKXPlaceKeeper(const TKXPlaceKeeper&) = delete;
  TKXPlaceKeeper& operator=(const TKXPlaceKeeper&) = delete;

private:
  TKXBasicPin* FRemaining = nullptr; // nullptr: nothing to keep
  TKXPinType FType;
  String FIdentName;
  String FDisplayName;
};

// APin was resolved for a reference or named by a record that went: a placeholder that nothing
// names or waits for any more goes. Does nothing for a real pin or one no longer listed (APin may
// even be gone: it is only compared until found listed). No lock held.
void KXReleaseUnusedPlace(TKXBasicPin* APin);

// Hands each waiting placeholder whose pin now exists to that pin. Pins claim their placeholders
// when they read their own stored data; a pin that stores none (its peer alone named it) is
// reached here, which the unit runs after every form it sees read. Call it after assembling
// pins otherwise. Forms are read on one thread at a time.
void KXClaimPlaceholders();

// Every placeholder still waiting, in the order they were made: after loading, what the forms
// named that does not exist.
std::vector<TKXUnresolvedReference> KXUnresolvedReferences();

} // namespace kx
