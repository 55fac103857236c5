// Not API: the observer lists and their sections, created and freed with the unit's globals.
#pragma once

#include <atomic>
#include <vector>

#include "../KXDebug.h"
#include "../KXNotifier.h"
#include "../KXSync.h"

namespace kx::detail {

using TNotifyList = std::vector<rtl::TIntf<IKXPinNotifier>>;
using TDebugList = std::vector<rtl::TIntf<IKXDBGNotify>>;

extern TNotifyList* GNotifyList; // guarded by GNotifySection
extern TKXCriticalSection* GNotifySection;
extern TDebugList* GDebugList; // guarded by GDebugSection
extern TKXCriticalSection* GDebugSection;
extern std::atomic<int> GDebugCount; // size of GDebugList, read without the section
// The schedule hook (KXSetDebugScheduleHook), read without the section.
extern std::atomic<TKXDBGScheduleHook> GDebugScheduleHook;

} // namespace kx::detail
