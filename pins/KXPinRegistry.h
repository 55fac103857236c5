// The registries of pins and how a stored name finds its pin. GKXPins lists every pin,
// placeholders included; GKXUnloadedPins lists the placeholders still waiting for their pin.
// A reference read from a form resolves through GKXPins->GetByNameCreate: to the pin of that
// name, or to a placeholder that the pin claims when it is created and reads its own data.
//
// Thread contract: every operation holds GlobalStorageSection for its whole length and calls
// nothing there that takes a pin's lock (a pin's names are computed without one). An owning list
// frees a pin it lets go of after leaving the section. Lifetime: the unit's globals own both
// lists; an owning list frees the pins still in it when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KXLock.h"
#include "KXTypes.h"
#include "rtl/Component.h"

namespace kx {

// A listed pin with a reference to its destroy lock, copied inside the section: a guard can
// then be asked for after the section is let go, and is refused once the pin is being freed.
struct TKXPinRef {
  TKXBasicPin* Pin = nullptr;
  rtl::TIntf<IKXDestroyLock> Lock;
};

// Calls ATell on each pin of APins still alive, each kept from being freed for the call. A pin
// being freed meanwhile is skipped: it lets go of its peers itself.
template <class F>
void KXTellPins(const std::vector<TKXPinRef>& APins, F&& ATell) {
  for (const TKXPinRef& R : APins)
    if (R.Lock)
      if (IKXDestroyLockSection Guard = R.Lock->Instance()->KeepAliveReferenced())
        ATell(R.Pin);
}

class TKXBasicPinList {
public:
  explicit TKXBasicPinList(bool AOwnsPins);
  virtual ~TKXBasicPinList();
  TKXBasicPinList(const TKXBasicPinList&) = delete;
  TKXBasicPinList& operator=(const TKXBasicPinList&) = delete;

  // Adds APin when absent; answers its position among the listed pins.
  Integer Add(TKXBasicPin* APin);
  // Takes APin out (an owning list frees it, outside the section). False when it was not listed.
  bool Remove(TKXBasicPin* APin);
  // Takes APin out without freeing it, also from an owning list.
  bool Extract(TKXBasicPin* APin);
  bool Contains(TKXBasicPin* APin);
  // APin's position among the listed pins, or -1.
  Integer IndexOf(TKXBasicPin* APin);
  Integer Count();
  TKXBasicPin* GetItem(Integer AIndex);
  TKXBasicPin* Items(Integer AIndex) { return GetItem(AIndex); }
  // The listed pins in order, copied (last added first when ALastFirst).
  std::vector<TKXBasicPin*> Pins();
  std::vector<TKXPinRef> Refs(bool ALastFirst = false);
  // The listed pins that hear of every pin that goes (TKXBasicPin::HearsEveryPinDeletion),
  // copied, last added first.
  std::vector<TKXPinRef> HearingRefs();

  // The first pin whose stored (ident) name is AName as seen from ARoot: a pin of another root
  // object that carries ARoot's name is never matched; without a root, or within it, the name
  // may be given with or without the root's name. A name with the root's name in front matches
  // the pin it names without it only when no pin matches the name as given. With ARealOnly,
  // placeholders are passed over.
  TKXBasicPin* GetByIdentName(rtl::TComponent* ARoot, const String& AName, bool ARealOnly = false);
  // The first pin, not of another root, whose display name with or without root is AName; with
  // ARealOnly, placeholders are passed over.
  TKXBasicPin* GetByDisplayName(rtl::TComponent* ARoot, const String& AName,
                                bool ARealOnly = false);

private:
  // Called inside the section.
  bool IdentMatches(TKXBasicPin* APin, rtl::TComponent* ARoot, const String& AName,
                    const String& AShort);
  bool DisplayMatches(TKXBasicPin* APin, rtl::TComponent* ARoot, const String& AName);
  // The first listed pin that AMatches among those whose names are one of AKeys.
  template <class F>
  TKXBasicPin* FirstWhere(std::initializer_list<const String*> AKeys, F&& AMatches);
  bool Take(TKXBasicPin* APin);
  void Compact();
  // The name index: each pin's four full names (ident and display, with and without root) as
  // keys, made when a lookup first needs them. A pin whose names are not whole yet (its owner
  // unnamed, or not yet holding it) waits in FPending and is looked at by every lookup; the
  // whole index is made again when names may have moved (rtl::NamePathsGeneration,
  // KXPinNamesChanged). Lookups check every candidate against its names as they are now.
  void UpdateIndex();
  void Unindex(TKXBasicPin* APin);

  const bool FOwnsPins;
  // In order of addition, with holes (nullptr) where pins left until the next compaction.
  std::vector<TKXBasicPin*> FItems;
  std::unordered_map<TKXBasicPin*, size_t> FPositions;
  size_t FHoles = 0;
  // The listed pins that hear of every pin that goes, in order of addition; a handful.
  std::vector<TKXBasicPin*> FHearing;
  std::unordered_map<String, std::vector<TKXBasicPin*>> FByName;
  std::unordered_map<TKXBasicPin*, std::array<String, 4>> FKeys;
  std::unordered_set<TKXBasicPin*> FPending; // removed from as often as added to
  uint64_t FNamePaths = 0;
  uint64_t FPinNames = 0;
};

class TKXInternalPinList : public TKXBasicPinList {
public:
  TKXInternalPinList() : TKXBasicPinList(false) {}
  // The pin named AIdentName (or, failing that, ADisplayName) as seen from ARoot, or a new
  // placeholder of kind AType standing for it; nullptr for an empty ident name. ACreatedFrom
  // names the pin whose reference is resolved, for reports of what still waits.
  TKXBasicPin* GetByNameCreate(rtl::TComponent* ARoot, TKXPinType AType, const String& AIdentName,
                               const String& ADisplayName, const String& ACreatedFrom);
};

// The name without its first dot-separated segment (the name itself when it has no dot).
String KXWithoutFirstSegment(const String& AName);

// Tells the name index that names of pins may have changed in a way the component framework
// does not see: a pin given another owner or load name, a naming hook that answers otherwise.
void KXPinNamesChanged();
// Goes up with every KXPinNamesChanged.
uint64_t KXPinNamesGeneration();

} // namespace kx
