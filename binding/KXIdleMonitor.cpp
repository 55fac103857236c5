#include "KXIdleMonitor.h"

#include <cassert>
#include <exception>

#include "KXBindingManager.h"
#include "KXComponentPinBindings.h"
#include "KXPinBinding.h"
#include "rtl/Rtti.h"
#include "rtl/Threads.h"

namespace kx {

thread_local TKXPinBindingManagerIdleMonitor* GKXPinBindingManagerIdleMonitor = nullptr;

namespace {

// "Form1.NumberBox1.Value (TKXSingleSourcePinBinding, pin ValueOutputPin)", for reports.
String BindingNames(TKXMonitorPinBinding* B) {
  String Names;
  if (rtl::TComponent* C = B->GetComponent()) {
    if (C->Owner() && !C->Owner()->Name().empty())
      Names = C->Owner()->Name() + ".";
    Names += C->Name();
  } else {
    Names = (B->Root() ? B->Root()->Name() + "." : String()) + B->ComponentName();
  }
  return Names + "." + B->PropertyName() + " (" + B->ClassName() + ", pin " + B->PinName() + ")";
}

} // namespace

TKXPinBindingManagerIdleMonitor::TKXPinBindingManagerIdleMonitor()
    : FThreadId(rtl::GetCurrentThreadId()) {
  FIdleHook = rtl::SetForegroundIdleHook(&ForegroundIdleProc, FThreadId);
}

void TKXPinBindingManagerIdleMonitor::BeforeDestruction() {
  rtl::UnhookForegroundIdle(FIdleHook);
  FIdleHook = 0;
  for (TPass* P = FPasses; P; P = P->Outer)
    P->Monitor = nullptr;
  FPasses = nullptr;
  inherited::BeforeDestruction();
}

void TKXPinBindingManagerIdleMonitor::AddReff(TKXMonitorPinBinding* AItem) {
  if (!GKXPinBindingManagerIdleMonitor)
    GKXPinBindingManagerIdleMonitor = rtl::Create<TKXPinBindingManagerIdleMonitor>();
  GKXPinBindingManagerIdleMonitor->FPinBindings.Add(AItem);
}

void TKXPinBindingManagerIdleMonitor::RemoveReff(TKXMonitorPinBinding* AItem) {
  TKXPinBindingManagerIdleMonitor* Monitor = GKXPinBindingManagerIdleMonitor;
  // A binding freed on another thread than the one it joined on would leave a dangling entry
  // in that thread's monitor.
  assert((!Monitor || Monitor->FPinBindings.Contains(AItem)) &&
         "a monitor binding must be freed on the thread that made it");
  if (!Monitor)
    return;
  Monitor->FPinBindings.Remove(AItem);
  for (TPass* P = Monitor->FPasses; P; P = P->Outer)
    for (TKXMonitorPinBinding*& B : P->Items)
      if (B == AItem)
        B = nullptr;
  if (Monitor->FPinBindings.Count() == 0)
    rtl::FreeAndNil(GKXPinBindingManagerIdleMonitor);
}

void TKXPinBindingManagerIdleMonitor::Poll() {
  TPass Pass{{FPinBindings.begin(), FPinBindings.end()}, this, FPasses};
  FPasses = &Pass;
  for (size_t I = 0; I < Pass.Items.size(); ++I) {
    TKXMonitorPinBinding* B = Pass.Items[I];
    if (!B)
      continue; // freed during this pass
    try {
      // A waiting holder whose component now exists is converted here, which attaches the
      // component to the binding.
      if (TKXBasicComponentPinBindings* Holder = B->Bindings())
        Holder->GetInstance();
      if (Pass.Items[I]) // the conversion may have freed it after all
        B->Update();
    } catch (const std::exception& E) {
      if (Pass.Items[I])
        KXReportBindingProblem("idle poll of " + BindingNames(B) + " failed: " + E.what());
    } catch (...) {
      if (Pass.Items[I])
        KXReportBindingProblem("idle poll of " + BindingNames(B) + " failed");
    }
  }
  // This monitor may have gone during the pass; then Pass.Monitor tells so.
  if (Pass.Monitor)
    Pass.Monitor->FPasses = Pass.Outer;
}

intptr_t TKXPinBindingManagerIdleMonitor::ForegroundIdleProc(int32_t code, uintptr_t wparam,
                                                             intptr_t lparam) {
  TKXPinBindingManagerIdleMonitor* Monitor = GKXPinBindingManagerIdleMonitor;
  if (!Monitor)
    return 0;
  // Taken before the pass: the monitor may be freed by it, and a removed hook ends the chain.
  const rtl::HHOOK Hook = Monitor->FIdleHook;
  Monitor->Poll();
  return rtl::CallNextHook(Hook, code, wparam, lparam);
}

RTL_IMPLEMENT_CLASS(TKXPinBindingManagerIdleMonitor)

} // namespace kx
