#include "KXGlobals.h"

#include <mutex>

#include "KXBasicPin.h"
#include "KXPinRegistry.h"
#include "KXStateDispatcher.h"
#include "KXStreamTypes.h"
#include "KXUnloadedPin.h"
#include "detail/KXNotifierList.h"
#include "rtl/ComponentStreaming.h"

namespace kx {

TKXCriticalSection* GlobalStorageSection = nullptr;
TKXInternalPinList* GKXPins = nullptr;
rtl::TObjectList<TKXObject>* GKXPinLists = nullptr;
TKXBasicPinList* GKXUnloadedPins = nullptr;
rtl::TObjectList<TKXObject>* GDesignDispatchers = nullptr;
rtl::TObjectList<TKXObject>* GRunDispatchers = nullptr;
rtl::TList<const rtl::TClassInfo>* GKXNestedComponentClasses = nullptr;
std::atomic<bool> PinsNeedRefresh{false};
std::atomic<bool> GIgnoreDesignMode{false};
std::atomic<bool> GLoaded{false};
TKXGetInjectedObjectNameFunc GKXGetInjectedObjectNameFunc = nullptr;
TKXGetInjectedClassPropertiesOfTypeNameFunc GKXGetInjectedClassPropertiesOfTypeNameFunc = nullptr;

rtl::TObjectList<TKXObject>* KXDispatchers(bool ADesignTime) {
  return ADesignTime ? GDesignDispatchers : GRunDispatchers;
}

namespace detail {
TNotifyList* GNotifyList = nullptr;
TKXCriticalSection* GNotifySection = nullptr;
TDebugList* GDebugList = nullptr;
TKXCriticalSection* GDebugSection = nullptr;
std::atomic<int> GDebugCount{0};
std::atomic<TKXDBGScheduleHook> GDebugScheduleHook{nullptr};
} // namespace detail

namespace {
// Serialises creation and release of the globals; the first lock may be made on any thread.
std::mutex& GlobalsGuard() {
  static std::mutex M;
  return M;
}
int GUnitCount = 0; // guarded by GlobalsGuard
} // namespace

namespace {
void ClaimAfterLoading(rtl::TComponent*) { KXClaimPlaceholders(); }
} // namespace

void KXInitGlobals() {
  std::lock_guard Lock(GlobalsGuard());
  if (GLoaded.load())
    return;
  GlobalStorageSection = new TKXCriticalSection();
  detail::GDebugSection = new TKXCriticalSection();
  detail::GDebugList = new detail::TDebugList();
  detail::GNotifySection = new TKXCriticalSection();
  detail::GNotifyList = new detail::TNotifyList();
  GKXNestedComponentClasses = new rtl::TList<const rtl::TClassInfo>();
  GDesignDispatchers = new rtl::TObjectList<TKXObject>(false);
  GRunDispatchers = new rtl::TObjectList<TKXObject>(false);
  GKXPins = new TKXInternalPinList();
  GKXPinLists = new rtl::TObjectList<TKXObject>(false);
  GKXUnloadedPins = new TKXBasicPinList(true);
  // Last: a thread that sees the flag finds every global made.
  GLoaded.store(true, std::memory_order_release);
  // A pin that only its peers' data names claims its placeholder once its form is read whole.
  rtl::AddRootLoadedHook(ClaimAfterLoading);
}

void KXUninitGlobals() {
  rtl::RemoveRootLoadedHook(ClaimAfterLoading);
  TKXStateDispatcher::DropUnused();
  std::unique_lock Lock(GlobalsGuard());
  if (!GLoaded.load())
    return;
  delete std::exchange(GDesignDispatchers, nullptr);
  delete std::exchange(GRunDispatchers, nullptr);
  // Placeholders are pins: freeing them takes the registries' section and reports to
  // observers, so the guard is let go while they go.
  auto* Unloaded = std::exchange(GKXUnloadedPins, nullptr);
  Lock.unlock();
  delete Unloaded;
  Lock.lock();
  detail::GDebugCount.store(0);
  delete std::exchange(detail::GDebugList, nullptr);
  delete std::exchange(detail::GDebugSection, nullptr);
  delete std::exchange(GKXPinLists, nullptr);
  delete std::exchange(GKXPins, nullptr);
  delete std::exchange(GKXNestedComponentClasses, nullptr);
  delete std::exchange(detail::GNotifySection, nullptr);
  delete std::exchange(detail::GNotifyList, nullptr);
  GLoaded.store(false);
  delete std::exchange(GlobalStorageSection, nullptr);
}

void KXPinsInitialize() {
  bool First;
  {
    std::lock_guard Lock(GlobalsGuard());
    First = GUnitCount++ == 0;
  }
  if (First)
    KXInitGlobals();
}

void KXPinsFinalize() {
  bool Last;
  {
    std::lock_guard Lock(GlobalsGuard());
    if (GUnitCount == 0)
      return;
    Last = --GUnitCount == 0;
  }
  if (Last) {
    KXUninitGlobals();
    KXClearStreamRegistries();
  }
}

} // namespace kx
