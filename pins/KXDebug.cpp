#include "KXDebug.h"

#include <algorithm>
#include <vector>

#include "KXGlobals.h"
#include "detail/KXNotifierList.h"

namespace kx {

const char* const GKXDbgStrings[20] = {
    "None              ", "Error             ", "Create            ", "Destroy           ",
    "BeginWriteCreate  ", "WriteCreate       ", "BeginWriteDestroy ", "WriteDestroy      ",
    "BeginReadCreate   ", "ReadCreate        ", "BeginReadDestroy  ", "ReadDestroy       ",
    "BeginStopCreate   ", "StopCreate        ", "BeginStopDestroy  ", "StopDestroy       ",
    "BeginUnlockCreate ", "UnlockCreate      ", "BeginUnlockDestroy", "UnlockDestroy     ",
};

void KXSetDebugScheduleHook(TKXDBGScheduleHook AHook) { detail::GDebugScheduleHook.store(AHook); }

void GKXDBGLog(TKXLock* ALock, const void* ASection, TKXDBOperation AOperation,
               Cardinal AThreadId) {
  // Relaxed: the hook is set before the threads it shakes start.
  if (TKXDBGScheduleHook Hook = detail::GDebugScheduleHook.load(std::memory_order_relaxed))
    Hook(AOperation);
  // Before initialisation or after finalisation nobody can be listening; making the globals
  // here would bring a finalised unit back to life (at exit, from a pin freed late).
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  // Every section reports four events; with no debug observer (the usual case) nothing is
  // listening, so the section is not taken.
  if (detail::GDebugCount.load(std::memory_order_acquire) <= 0)
    return;
  detail::TDebugList* List = detail::GDebugList;
  TKXCriticalSection* Section = detail::GDebugSection;
  if (!List || !Section)
    return;
  TKXCriticalSectionGuard Guard(*Section);
  for (size_t I = 0; I < List->size(); ++I) {
    try {
      rtl::TIntf<IKXDBGNotify> N = (*List)[I];
      N->Notify(ALock, ASection, AOperation, AThreadId);
    } catch (...) {
      // A debug observer never disturbs the lock that reports.
    }
  }
}

void KXRegisterDebugNotifier(const rtl::TIntf<IKXDBGNotify>& ANotifier) {
  if (!ANotifier)
    return;
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  TKXCriticalSectionGuard Guard(*detail::GDebugSection);
  detail::GDebugList->push_back(ANotifier);
  detail::GDebugCount.store(static_cast<int>(detail::GDebugList->size()));
}

bool KXUnregisterDebugNotifier(const rtl::TIntf<IKXDBGNotify>& ANotifier) {
  if (!detail::GDebugSection)
    return false;
  TKXCriticalSectionGuard Guard(*detail::GDebugSection);
  auto& L = *detail::GDebugList;
  auto It = std::find(L.begin(), L.end(), ANotifier);
  if (It == L.end())
    return false;
  L.erase(It);
  detail::GDebugCount.store(static_cast<int>(L.size()));
  return true;
}

int GKXDBGNotifyListSize() { return detail::GDebugCount.load(); }

} // namespace kx
