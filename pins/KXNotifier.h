// Change notification to observers: tools that show the pin graph learn when pins, connections,
// state links and pin lists come and go.
//
// Observers are registered by the host of such a tool and held by reference while listed. The
// notify functions are called by the library from any thread that changes pins; observers are
// called one at a time, by one thread at a time, and need no lock of their own for that. A report
// made while another thread calls the observers is handed to that thread, which makes it before
// it lets go, so a report may reach the observers after its notify function returned (the
// reporting thread may hold a pin's lock that an observer waits for); reports reach them in the
// order they were made. The report of an object being freed waits for the observers instead, so
// every object a report names is alive while the observers hear of it. An observer may change
// pins: the reports this makes reach the observers at once, on the same thread. Errors raised by
// observers are swallowed. New things are announced from the first observer to the last,
// removals from the last to the first.
#pragma once

#include "KXTypes.h"
#include "rtl/Interface.h"

namespace kx {

struct IKXPinNotifier : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{6F0E5A2C-3B7D-4C1E-9A58-7D2E4B1C0F93}");
  virtual void PinAdded(TKXBasicPin* APin) = 0;
  virtual void PinRemoved(TKXBasicPin* APin, bool ADesignFormClosing) = 0;
  virtual void PinChanged(TKXBasicPin* APin) = 0;
  virtual void ObjectsConnected(TKXObject* AObject1, TKXObject* AObject2) = 0;
  virtual void ObjectsDisconnected(TKXObject* AObject1, TKXObject* AObject2) = 0;
  virtual void PinListAdded(TKXPinList* APinList) = 0;
  virtual void PinListRemoved(TKXPinList* APinList) = 0;
  virtual void PinListChanged(TKXPinList* APinList) = 0;
  virtual void PinListPinAdded(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) = 0;
  virtual void PinListPinRemoved(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) = 0;
  virtual void PinListPinsSwapped(TKXPinList* APinList, TKXBasicPin* APin1, Integer AIndex1,
                                  TKXBasicPin* APin2, Integer AIndex2) = 0;
  virtual void DispatcherAdded(TKXStateDispatcher* ADispatcher) = 0;
  virtual void DispatcherRemoved(TKXStateDispatcher* ADispatcher, bool ADesignFormClosing) = 0;
  virtual void DispatcherChanged(TKXStateDispatcher* ADispatcher) = 0;
};

// Adds an observer at the end of the list (a second registration of the same one is ignored).
void KXRegisterPinNotifier(const rtl::TIntf<IKXPinNotifier>& ANotifier);
// False when the observer was not registered.
bool KXUnregisterPinNotifier(const rtl::TIntf<IKXPinNotifier>& ANotifier);

void KXNotifyAddPin(TKXBasicPin* APin);
void KXNotifyRemovePin(TKXBasicPin* APin, bool ADesignFormClosing);
void KXNotifyChangePin(TKXBasicPin* APin);
void KXNotifyConnected(TKXObject* AObject1, TKXObject* AObject2);
void KXNotifyDisconnected(TKXObject* AObject1, TKXObject* AObject2);
void KXNotifyAddPinList(TKXPinList* APinList);
void KXNotifyRemovePinList(TKXPinList* APinList);
void KXNotifyChangePinList(TKXPinList* APinList);
void KXNotifyPinListPinAdded(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex);
void KXNotifyPinListPinRemoved(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex);
void KXNotifyPinListPinsSwapped(TKXPinList* APinList, TKXBasicPin* APin1, Integer AIndex1,
                                TKXBasicPin* APin2, Integer AIndex2);
void KXNotifyAddDispatcher(TKXStateDispatcher* ADispatcher);
void KXNotifyRemoveDispatcher(TKXStateDispatcher* ADispatcher, bool ADesignFormClosing);
void KXNotifyChangeDispatcher(TKXStateDispatcher* ADispatcher);

} // namespace kx
