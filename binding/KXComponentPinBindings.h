// TKXBasicComponentPinBindings: the holder a binding belongs to, one per bound component in a
// binding manager. A binding asks its holder for the holder's current instance before it calls
// a method of its component, so that a holder still waiting for its component can attach it
// once it exists.
//
// Threads: used on the thread that owns the components. Lifetime: the manager owns its holders
// and a holder its bindings; a binding keeps a plain pointer to its holder.
#pragma once

#include "rtl/Component.h"

namespace kx {

class TKXBasicComponentPinBindings : public rtl::TObject {
  RTL_CLASS(TKXBasicComponentPinBindings, rtl::TObject)
public:
  // The bound component; nothing in the base.
  virtual rtl::TComponent* GetComponent() { return nullptr; }
  // The holder that stands for this one now. A holder waiting for its component may replace
  // itself here (and is then gone); the base is its own instance.
  virtual TKXBasicComponentPinBindings* GetInstance() { return this; }

  rtl::TComponent* Component() { return GetComponent(); }
};

} // namespace kx
