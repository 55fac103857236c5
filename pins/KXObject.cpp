/*
 * Keeps one program-wide list of the classes whose pins must hear of every pin deletion, and gives
 * pin objects their base behaviour. Registration adds classes under a lock and raises a flag that
 * is never lowered; the query tests that flag before it locks and searches.
 */
#include "KXObject.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "rtl/Rtti.h"

namespace kx {

namespace {
struct TPinDeletedNotifyClasses {
  std::mutex Lock;
  std::vector<rtl::TClass> Classes; // guarded by Lock; a handful
  std::atomic<bool> Any{false};     // most programs note none: pins are then made without Lock
};
// Built on the first call, so registration during static initialisation finds it ready.
TPinDeletedNotifyClasses& PinDeletedNotifyClasses() {
  static TPinDeletedNotifyClasses Registry;
  return Registry;
}
} // namespace

void KXRegisterPinDeletedNotifyClass(rtl::TClass AClass) {
  if (!AClass)
    return;
  TPinDeletedNotifyClasses& R = PinDeletedNotifyClasses();
  std::lock_guard<std::mutex> Hold(R.Lock);
  if (std::find(R.Classes.begin(), R.Classes.end(), AClass) == R.Classes.end())
    R.Classes.push_back(AClass);
  // Set while Lock is held: a query that sees true waits for Lock, then finds the class.
  R.Any.store(true, std::memory_order_release);
}

bool KXHearsEveryPinDeletion(rtl::TClass AClass) {
  TPinDeletedNotifyClasses& R = PinDeletedNotifyClasses();
  if (!R.Any.load(std::memory_order_acquire))
    return false;
  std::lock_guard<std::mutex> Hold(R.Lock);
  // Subclasses inherit the answer: with only a grandparent noted, the third round returns true.
  for (rtl::TClass C = AClass; C; C = C->ClassParent())
    if (std::find(R.Classes.begin(), R.Classes.end(), C) != R.Classes.end())
      return true;
  return false;
}

TKXObject::TKXObject() : FIntLock(TKXLock::New()) {}

// No slave lock is passed here; TKXPin overrides reading and writing to pass its owner's.
IKXLockSection TKXObject::ReadLock() { return IntLock()->NewReadSection(nullptr); }
IKXLockSection TKXObject::WriteLock() { return IntLock()->NewWriteSection(nullptr); }
IKXLockSection TKXObject::UnlockAll() { return IntLock()->NewUnlockSection(nullptr); }

void TKXPinObject::PinDeletedNotify(TKXBasicPin*) {}
void TKXPinObject::PinReplacedNotify(TKXBasicPin*, TKXBasicPin*) {}
void TKXPinObject::SetNotifyAfterByName(TKXPin*, const String&) {}
String TKXPinObject::GetAfterPinDisplayName(TKXPin*) { return String(); }

RTL_IMPLEMENT_CLASS(TKXObject)
RTL_IMPLEMENT_CLASS(TKXPinObject)

} // namespace kx
