// Process-wide state of the pin core: the registry of every pin, the section that guards the
// registries, and the unit's initialisation and finalisation.
//
// A program (or a test main) initialises the unit once through KXPinsInitialize or a
// TKXPinsUnit guard; units built on this one initialise it themselves. The globals exist from
// KXInitGlobals to KXUninitGlobals.
#pragma once

#include <atomic>

#include "KXSync.h"
#include "KXTypes.h"
#include "rtl/List.h"
#include "rtl/Object.h"
#include "rtl/Strings.h"

namespace kx {

class TKXBasicPinList;
class TKXInternalPinList;

extern TKXCriticalSection* GlobalStorageSection;
// Every TKXBasicPin in existence, placeholders included, in creation order; owns nothing.
extern TKXInternalPinList* GKXPins;
extern rtl::TObjectList<TKXObject>* GKXPinLists; // pin lists; not owning
// The placeholders still waiting for their pin; owns them (see KXPinRegistry.h).
extern TKXBasicPinList* GKXUnloadedPins;
extern rtl::TObjectList<TKXObject>* GDesignDispatchers; // state links of designed forms
extern rtl::TObjectList<TKXObject>* GRunDispatchers;    // state links at run time
extern rtl::TList<const rtl::TClassInfo>* GKXNestedComponentClasses;
// The registry of state links of designed forms (true) or of running ones (false). Scanned and
// changed inside GlobalStorageSection.
rtl::TObjectList<TKXObject>* KXDispatchers(bool ADesignTime);

// Set whenever a TKXPin is constructed; nothing clears it.
extern std::atomic<bool> PinsNeedRefresh;
// While set, OwnerInDesigning(false) reports false (set while a list entry is read).
extern std::atomic<bool> GIgnoreDesignMode;
// True between KXInitGlobals and KXUninitGlobals.
extern std::atomic<bool> GLoaded;

// Naming hooks, installed by the binding manager; nullptr by default. Installed once at
// start-up and read without a lock.
using TKXGetInjectedObjectNameFunc = bool (*)(rtl::TObject* AClass, rtl::TObject* APinObject,
                                              bool ASaveValue, String& AResultName);
using TKXGetInjectedClassPropertiesOfTypeNameFunc = bool (*)(rtl::TObject* AClass,
                                                             const String& ATypeName,
                                                             rtl::TStrings* AStrings,
                                                             bool ASaveValue);
extern TKXGetInjectedObjectNameFunc GKXGetInjectedObjectNameFunc;
extern TKXGetInjectedClassPropertiesOfTypeNameFunc GKXGetInjectedClassPropertiesOfTypeNameFunc;

// Creates the globals (does nothing when they exist). Safe to call from any thread.
void KXInitGlobals();
// Frees the globals, the remaining placeholders with them (does nothing unless GLoaded).
void KXUninitGlobals();

// Counted unit initialisation: the first call creates the globals, the matching last
// finalisation frees them and empties the stream-type and converter registries.
void KXPinsInitialize();
void KXPinsFinalize();

// Holds the unit initialised for its lifetime.
class TKXPinsUnit {
public:
  TKXPinsUnit() { KXPinsInitialize(); }
  ~TKXPinsUnit() { KXPinsFinalize(); }
  TKXPinsUnit(const TKXPinsUnit&) = delete;
  TKXPinsUnit& operator=(const TKXPinsUnit&) = delete;
};

} // namespace kx
