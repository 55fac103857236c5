// Unit KXPinBindingManager: pins for the properties, events and methods of components that have
// none of their own. One include for the layer's public headers, and the unit's initialisation.
#pragma once

#include "KXBindingManager.h"
#include "KXBindingRegistry.h"
#include "KXClockPinBindings.h"
#include "KXComponentPinBindings.h"
#include "KXIdleMonitor.h"
#include "KXPinBinding.h"
#include "KXPropertyAccess.h"
#include "KXTypedPinBindings.h"

namespace kx {

// Counted: the first call initialises the standard types (and with them the pin core), installs
// the naming hooks of the binding manager into the pin core and fills the binding registry with
// its 39 rows; later calls only count. The last matching finalisation
// takes the hooks out, frees the registry and releases the standard types. Call from the main
// thread before any form is loaded, and finalise after every form is gone.
void KXPinBindingManagerInitialize();
void KXPinBindingManagerFinalize();

// Holds the unit initialised for its lifetime.
class TKXPinBindingManagerUnit {
public:
  TKXPinBindingManagerUnit() { KXPinBindingManagerInitialize(); }
  ~TKXPinBindingManagerUnit() { KXPinBindingManagerFinalize(); }
  TKXPinBindingManagerUnit(const TKXPinBindingManagerUnit&) = delete;
  TKXPinBindingManagerUnit& operator=(const TKXPinBindingManagerUnit&) = delete;
};

} // namespace kx
