#include "IdleHook.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Threads.h"

namespace rtl {

namespace {

struct THook {
  HHOOK Handle;
  TIdleHookProc Proc;
};

class TRegistry {
public:
  HHOOK Install(TIdleHookProc AProc, uint32_t AThreadId) {
    std::lock_guard<std::mutex> Lock(FMutex);
    const HHOOK Handle = ++FLastHandle;
    std::vector<THook>& Chain = FChains[AThreadId];
    Chain.insert(Chain.begin(), THook{Handle, AProc}); // newest first
    FThreadOf.emplace(Handle, AThreadId);
    return Handle;
  }

  bool Remove(HHOOK AHook) {
    std::lock_guard<std::mutex> Lock(FMutex);
    const auto Where = FThreadOf.find(AHook);
    if (Where == FThreadOf.end())
      return false;
    const auto ChainAt = FChains.find(Where->second);
    std::vector<THook>& Chain = ChainAt->second;
    Chain.erase(std::find_if(Chain.begin(), Chain.end(),
                             [AHook](const THook& H) { return H.Handle == AHook; }));
    if (Chain.empty())
      FChains.erase(ChainAt);
    FThreadOf.erase(Where);
    return true;
  }

  // The hook to call after AHook, or nullptr.
  TIdleHookProc Next(HHOOK AHook) {
    std::lock_guard<std::mutex> Lock(FMutex);
    const auto Where = FThreadOf.find(AHook);
    if (Where == FThreadOf.end())
      return nullptr;
    const std::vector<THook>& Chain = FChains.find(Where->second)->second;
    const auto It = std::find_if(Chain.begin(), Chain.end(),
                                 [AHook](const THook& H) { return H.Handle == AHook; });
    return It + 1 != Chain.end() ? (It + 1)->Proc : nullptr;
  }

  TIdleHookProc First(uint32_t AThreadId) {
    std::lock_guard<std::mutex> Lock(FMutex);
    const auto ChainAt = FChains.find(AThreadId);
    return ChainAt != FChains.end() ? ChainAt->second.front().Proc : nullptr;
  }

private:
  // Guards everything below. Only held for bookkeeping, never while a hook runs: hooks install
  // and remove hooks.
  std::mutex FMutex;
  HHOOK FLastHandle = 0;
  // Non-empty chains by thread identifier, newest hook first. Chains are a few hooks long.
  std::unordered_map<uint32_t, std::vector<THook>> FChains;
  std::unordered_map<HHOOK, uint32_t> FThreadOf;
};

// Never destroyed: hooks may be removed by destructors of other static objects at exit, in an
// order C++ leaves open.
TRegistry& Registry() {
  static TRegistry* const Instance = new TRegistry;
  return *Instance;
}

} // namespace

HHOOK SetForegroundIdleHook(TIdleHookProc AProc, uint32_t AThreadId) {
  if (!AProc || AThreadId == 0)
    return 0;
  return Registry().Install(AProc, AThreadId);
}

intptr_t CallNextHook(HHOOK AHook, int32_t ACode, uintptr_t AWParam, intptr_t ALParam) {
  const TIdleHookProc Next = Registry().Next(AHook);
  return Next ? Next(ACode, AWParam, ALParam) : 0;
}

bool UnhookForegroundIdle(HHOOK AHook) { return AHook != 0 && Registry().Remove(AHook); }

void RunForegroundIdleHooks() {
  if (const TIdleHookProc First = Registry().First(GetCurrentThreadId()))
    First(HC_ACTION, 0, 0);
}

} // namespace rtl
