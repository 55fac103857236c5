#include "KXIdleMonitor.h"

#include "rtl/Rtti.h"

namespace kx {

TKXPinBindingManagerIdleMonitor* GKXPinBindingManagerIdleMonitor = nullptr;

void TKXPinBindingManagerIdleMonitor::AddReff(TKXMonitorPinBinding* AItem) {
  if (!GKXPinBindingManagerIdleMonitor)
    GKXPinBindingManagerIdleMonitor = rtl::Create<TKXPinBindingManagerIdleMonitor>();
  GKXPinBindingManagerIdleMonitor->FPinBindings.Add(AItem);
}

void TKXPinBindingManagerIdleMonitor::RemoveReff(TKXMonitorPinBinding* AItem) {
  TKXPinBindingManagerIdleMonitor* Monitor = GKXPinBindingManagerIdleMonitor;
  if (!Monitor)
    return;
  Monitor->FPinBindings.Remove(AItem);
  if (Monitor->FPinBindings.Count() == 0)
    rtl::FreeAndNil(GKXPinBindingManagerIdleMonitor);
}

RTL_IMPLEMENT_CLASS(TKXPinBindingManagerIdleMonitor)

} // namespace kx
