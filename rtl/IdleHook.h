// The foreground-idle hook: a per-thread chain of procedures that a message loop calls each time
// its thread is about to wait for input while its application is active.
//
// The most recently installed hook of a thread is called first; each hook passes the call on by
// calling CallNextHook with its own handle, and a hook that does not stops the chain there.
//
// Installing and removing are safe from any thread and from inside a hook. No lock is held while
// a hook runs, so a hook may install or remove hooks (itself included); removing a hook from a
// thread other than its own can race with a run of its chain that has already picked it, which
// then still calls it once. Hooks stay installed until removed, also after their thread ended.
#pragma once

#include <cstdint>

namespace rtl {

// Opaque handle of an installed hook; 0 is never a valid handle.
using HHOOK = uintptr_t;
using TIdleHookProc = intptr_t (*)(int32_t ACode, uintptr_t AWParam, intptr_t ALParam);

// The code a message loop calls the hooks with.
inline constexpr int32_t HC_ACTION = 0;

// Installs AProc at the head of the chain of thread AThreadId (see GetCurrentThreadId). 0 when
// AProc is null or AThreadId is 0. Handles are never reused during a run of the process, so a
// stale handle cannot remove a later hook.
HHOOK SetForegroundIdleHook(TIdleHookProc AProc, uint32_t AThreadId);

// Calls the hook that follows AHook in its thread's chain as the chain stands now, and returns
// what that hook returns; 0 when AHook is the last one or not installed (also when it was removed
// while running, which ends the chain there).
intptr_t CallNextHook(HHOOK AHook, int32_t ACode, uintptr_t AWParam, intptr_t ALParam);

// Removes a hook. False when AHook is not installed.
bool UnhookForegroundIdle(HHOOK AHook);

// Calls the first hook of the calling thread's chain with HC_ACTION, 0, 0; nothing when the chain
// is empty. An exception thrown by a hook ends the chain and passes on to the caller.
void RunForegroundIdleHooks();

} // namespace rtl
