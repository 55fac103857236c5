// The lock debugging hook: every lock and lock section reports its creation and destruction
// here, and registered debug observers hear of it.
#pragma once

#include "KXTypes.h"
#include "rtl/Interface.h"

namespace kx {

enum TKXDBOperation : uint8_t {
  kxdbNone,
  kxdbError,
  kxdbCreate,
  kxdbDestroy,
  kxdbBeginWriteCreate,
  kxdbWriteCreate,
  kxdbBeginWriteDestroy,
  kxdbWriteDestroy,
  kxdbBeginReadCreate,
  kxdbReadCreate,
  kxdbBeginReadDestroy,
  kxdbReadDestroy,
  kxdbBeginStopCreate,
  kxdbStopCreate,
  kxdbBeginStopDestroy,
  kxdbStopDestroy,
  kxdbBeginUnlockCreate,
  kxdbUnlockCreate,
  kxdbBeginUnlockDestroy,
  kxdbUnlockDestroy,
};

// Display names of the operations, each padded with blanks to 18 characters.
extern const char* const GKXDbgStrings[20];

struct IKXDBGNotify : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{1EDD88CA-D8DC-46B3-B3EA-42FD5DD8D1C8}");
  // ASection is the section object reporting, nullptr for events of the lock itself.
  virtual void Notify(TKXLock* ALock, const void* ASection, TKXDBOperation AOperation,
                      Cardinal AThreadId) = 0;
};

// Called by locks and sections: tells every debug observer, one at a time (nothing before the
// unit is initialised or after it is finalised). Observers must not take pin locks.
void GKXDBGLog(TKXLock* ALock, const void* ASection, TKXDBOperation AOperation, Cardinal AThreadId);

// Debug observers are held by reference while registered.
void KXRegisterDebugNotifier(const rtl::TIntf<IKXDBGNotify>& ANotifier);
bool KXUnregisterDebugNotifier(const rtl::TIntf<IKXDBGNotify>& ANotifier);
// The number of registered debug observers.
int GKXDBGNotifyListSize();

// A schedule hook for tests that shake thread schedules: called at every lock event on the
// reporting thread, before the debug observers and outside their section, so that it orders
// nothing between threads (a thread sanitizer still sees every race). It may yield or sleep; it
// must not take pin locks. nullptr (the default) removes it. Set it while no other thread runs.
using TKXDBGScheduleHook = void (*)(TKXDBOperation AOperation);
void KXSetDebugScheduleHook(TKXDBGScheduleHook AHook);

} // namespace kx
