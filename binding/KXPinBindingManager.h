// Unit KXPinBindingManager: pins for the properties, events and methods of components that have
// none of their own. One include for the layer's public headers, and the unit's initialisation.
#pragma once

#include "KXPropertyAccess.h"

namespace kx {

// Counted: the first call initialises the standard types (and with them the pin core); later
// calls only count. The last matching finalisation releases the standard types. Call from the main thread before any form
// is loaded, and finalise after every form is gone.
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
