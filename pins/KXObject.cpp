#include "KXObject.h"

#include "rtl/Rtti.h"

namespace kx {

TKXObject::TKXObject() : FIntLock(TKXLock::New()) {}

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
