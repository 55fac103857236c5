// TKXPinBindingManagerIdleMonitor: the list of bindings that read their properties when the
// GUI thread falls idle (source and state bindings), in the order in which they joined. It
// exists exactly while at least one such binding exists: the first one to join creates it, the
// last one to leave frees it.
//
// Threads: the monitor and its global belong to the GUI thread; bindings join and leave there,
// and nothing here takes a lock. Lifetime: held by the unit global; it does not own the
// bindings.
#pragma once

#include "rtl/List.h"
#include "rtl/Object.h"

namespace kx {

class TKXMonitorPinBinding;
using TKXMonitorPinBindings = rtl::TList<TKXMonitorPinBinding>;

class TKXPinBindingManagerIdleMonitor : public rtl::TObject {
  RTL_CLASS(TKXPinBindingManagerIdleMonitor, rtl::TObject)
public:
  // Called by every monitor binding once it is made: creates the monitor if there is none,
  // then appends AItem.
  static void AddReff(TKXMonitorPinBinding* AItem);
  // Called by every monitor binding before it goes: removes AItem; frees the monitor when its
  // list is then empty.
  static void RemoveReff(TKXMonitorPinBinding* AItem);

  const TKXMonitorPinBindings& PinBindings() const { return FPinBindings; }

private:
  TKXMonitorPinBindings FPinBindings;
};

// The single monitor, or nullptr while no monitor binding exists.
extern TKXPinBindingManagerIdleMonitor* GKXPinBindingManagerIdleMonitor;

} // namespace kx
