// TKXObject, the base of pins, pin lists and state links: a persistent object with its own lock;
// and TKXPinObject, the common base of pins and state links, with the notifications by which a
// destroyed or replaced pin is forgotten.
#pragma once

#include "KXLock.h"
#include "KXTypes.h"
#include "rtl/Persistent.h"

namespace kx {

class TKXObject : public rtl::TPersistent {
  RTL_CLASS(TKXObject, rtl::TPersistent)
public:
  TKXObject();

  // Sections on the object's own lock, even when granted only under a stop.
  virtual IKXLockSection ReadLock();
  virtual IKXLockSection WriteLock();
  virtual IKXLockSection UnlockAll();

  // The object's own lock.
  TKXLock* IntLock() const { return FIntLock.Get()->Instance(); }

protected:
  rtl::TIntf<IKXLock> FIntLock;
};

class TKXPinObject : public TKXObject {
  RTL_CLASS(TKXPinObject, TKXObject)
public:
  // ADeletedPin is being destroyed: drop every reference to it. Runs on the destroying thread,
  // outside GlobalStorageSection, possibly while other threads report other pins: guard what it
  // changes with the object's own lock.
  virtual void PinDeletedNotify(TKXBasicPin* ADeletedPin);
  // A placeholder was replaced by the real pin.
  virtual void PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin);
  virtual void SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName);
  virtual String GetAfterPinDisplayName(TKXPin* APin);
};

} // namespace kx
