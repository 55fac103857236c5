// TKXObject, the base of pins, pin lists and state links: a persistent object with its own lock;
// and TKXPinObject, the common base of pins and state links, with the notifications by which a
// destroyed or replaced pin is forgotten.
#pragma once

#include <concepts>

#include "KXLock.h"
#include "KXTypes.h"
#include "rtl/Persistent.h"

namespace kx {

class TKXPinObject;
class TKXSourcePin;
class TKXSinkPin;
class TKXMultiSinkPin;
class TKXUnloadedPin;
class TKXStateDispatcher;

namespace detail {
// The classes of this library whose PinDeletedNotify forgets only pins that were marked as
// recorded (TKXBasicPin::MarkReferenced): they are reached by the walk a marked pin makes, and
// need not hear of every pin that goes.
template <class S>
inline constexpr bool KXForgetsOnlyMarkedPins = false;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXPinObject> = true;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXSourcePin> = true;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXSinkPin> = true;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXMultiSinkPin> = true;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXUnloadedPin> = true;
template <>
inline constexpr bool KXForgetsOnlyMarkedPins<TKXStateDispatcher> = true;
} // namespace detail

// Notes AClass as a class whose pins hear of every pin that goes (see ClassInfoMade).
void KXRegisterPinDeletedNotifyClass(rtl::TClass AClass);
// Whether pins of AClass hear of every pin that goes: AClass or an ancestor was noted.
bool KXHearsEveryPinDeletion(rtl::TClass AClass);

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
  // changes with the object's own lock. A pin whose class declares a public override of its own
  // (with its class information, RTL_CLASS and RTL_IMPLEMENT_CLASS) hears of every pin that goes,
  // the pins made last first; other pins hear only of pins that were recorded beyond a connection.
  virtual void PinDeletedNotify(TKXBasicPin* ADeletedPin);
  // A placeholder was replaced by the real pin.
  virtual void PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin);
  virtual void SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName);
  virtual String GetAfterPinDisplayName(TKXPin* APin);

  // Called once for each class of the family when its class information is made: notes the
  // classes that declare a PinDeletedNotify of their own.
  template <class S>
  static void ClassInfoMade(rtl::TClass AClass) {
    if constexpr (!detail::KXForgetsOnlyMarkedPins<S> && requires {
                    { &S::PinDeletedNotify } -> std::same_as<void (S::*)(TKXBasicPin*)>;
                  })
      KXRegisterPinDeletedNotifyClass(AClass);
  }
};

} // namespace kx
