// TKXPinBindingManagerIdleMonitor: the list of bindings that read their properties when the
// GUI thread falls idle (source and state bindings), in the order in which they joined, and the
// foreground-idle hook (rtl/IdleHook.h) that polls them. A thread has a monitor exactly while at
// least one such binding made on it exists: the first one to join creates the monitor, which
// hooks that thread; the last one to leave frees it, which removes the hook. So there is one
// hook per GUI thread, and none where no form with monitor bindings lives.
//
// A pass polls the bindings in list order. It walks a copy of the list taken when it starts:
// bindings that join during a pass are first polled in the next one, and bindings freed during
// a pass (a received value that frees a component, say) are skipped, also when the monitor
// itself goes. An error raised by one poll is reported with the binding's names
// (KXReportBindingProblem) and the pass goes on with the next binding; nothing escapes into the
// message loop. The loop calls the hook only while its application is active, so nothing is
// polled while another application is in front.
//
// Threads: a monitor and the bindings in it belong to one thread; bindings join and leave on the
// thread that made them, and are freed there. Nothing here takes a lock. Lifetime: held by the
// calling thread's GKXPinBindingManagerIdleMonitor; it does not own the bindings.
#pragma once

#include <vector>

#include "rtl/IdleHook.h"
#include "rtl/List.h"
#include "rtl/Object.h"

namespace kx {

class TKXMonitorPinBinding;
using TKXMonitorPinBindings = rtl::TList<TKXMonitorPinBinding>;

class TKXPinBindingManagerIdleMonitor : public rtl::TObject {
  RTL_CLASS(TKXPinBindingManagerIdleMonitor, rtl::TObject)
public:
  // Hooks the calling thread. A failed installation leaves the monitor without hook.
  TKXPinBindingManagerIdleMonitor();
  // Removes the hook; passes still running skip the bindings they have left.
  void BeforeDestruction() override;

  // Called by every monitor binding once it is made: creates the calling thread's monitor if
  // there is none, then appends AItem.
  static void AddReff(TKXMonitorPinBinding* AItem);
  // Called by every monitor binding before it goes: removes AItem; frees the monitor when its
  // list is then empty.
  static void RemoveReff(TKXMonitorPinBinding* AItem);
  // The hook procedure: one pass over the calling thread's monitor, then the next hook.
  static intptr_t ForegroundIdleProc(int32_t code, uintptr_t wparam, intptr_t lparam);

  // One pass, as the hook makes it.
  void Poll();

  const TKXMonitorPinBindings& PinBindings() const { return FPinBindings; }
  rtl::HHOOK IdleHook() const { return FIdleHook; }
  uint32_t ThreadId() const { return FThreadId; }

private:
  // The copy a running pass walks; entries of bindings that leave are set to nullptr. Passes
  // nest only when a poll runs a loop of its own, hence a chain.
  struct TPass {
    std::vector<TKXMonitorPinBinding*> Items;
    TKXPinBindingManagerIdleMonitor* Monitor;
    TPass* Outer;
  };

  rtl::HHOOK FIdleHook = 0;
  TKXMonitorPinBindings FPinBindings;
  uint32_t FThreadId;
  TPass* FPasses = nullptr;
};

// The calling thread's monitor, or nullptr while no monitor binding of that thread exists.
extern thread_local TKXPinBindingManagerIdleMonitor* GKXPinBindingManagerIdleMonitor;

} // namespace kx
