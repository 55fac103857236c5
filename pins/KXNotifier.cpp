#include "KXNotifier.h"

#include <algorithm>

#include "KXGlobals.h"
#include "detail/KXInlineVector.h"
#include "detail/KXNotifierList.h"

namespace kx {

namespace {

enum class TOrder { FirstToLast, LastToFirst };

// Calls AOp on every observer in the given order. The observers are copied inside
// GNotifySection and called outside it: an observer may look at pins, taking their locks, while
// another thread that holds one of those locks reports a change.
template <class F>
void NotifyAll(TOrder AOrder, F&& AOp) {
  TKXCriticalSection* Section = detail::GNotifySection;
  if (!Section)
    return;
  TKXInlineVector<rtl::TIntf<IKXPinNotifier>, 4> Observers;
  {
    TKXCriticalSectionGuard Guard(*Section);
    detail::TNotifyList* List = detail::GNotifyList;
    if (!List || List->empty())
      return;
    Observers.Reserve(List->size());
    if (AOrder == TOrder::FirstToLast)
      for (const auto& N : *List)
        Observers.EmplaceBack(N);
    else
      for (auto It = List->rbegin(); It != List->rend(); ++It)
        Observers.EmplaceBack(*It);
  }
  for (size_t I = 0; I < Observers.Size(); ++I) {
    try {
      AOp(Observers[I].Get());
    } catch (...) {
      // An observer's error never reaches the code that reported the change.
    }
  }
}

} // namespace

void KXRegisterPinNotifier(const rtl::TIntf<IKXPinNotifier>& ANotifier) {
  if (!ANotifier)
    return;
  if (!GLoaded.load(std::memory_order_acquire))
    KXInitGlobals();
  TKXCriticalSectionGuard Guard(*detail::GNotifySection);
  auto& L = *detail::GNotifyList;
  if (std::find(L.begin(), L.end(), ANotifier) == L.end())
    L.push_back(ANotifier);
}

bool KXUnregisterPinNotifier(const rtl::TIntf<IKXPinNotifier>& ANotifier) {
  if (!detail::GNotifySection)
    return false;
  TKXCriticalSectionGuard Guard(*detail::GNotifySection);
  auto& L = *detail::GNotifyList;
  auto It = std::find(L.begin(), L.end(), ANotifier);
  if (It == L.end())
    return false;
  L.erase(It);
  return true;
}

void KXNotifyAddPin(TKXBasicPin* APin) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) { N->PinAdded(APin); });
}
void KXNotifyRemovePin(TKXBasicPin* APin, bool ADesignFormClosing) {
  NotifyAll(TOrder::LastToFirst,
            [&](IKXPinNotifier* N) { N->PinRemoved(APin, ADesignFormClosing); });
}
void KXNotifyChangePin(TKXBasicPin* APin) {
  NotifyAll(TOrder::LastToFirst, [&](IKXPinNotifier* N) { N->PinChanged(APin); });
}
void KXNotifyConnected(TKXObject* AObject1, TKXObject* AObject2) {
  NotifyAll(TOrder::FirstToLast,
            [&](IKXPinNotifier* N) { N->ObjectsConnected(AObject1, AObject2); });
}
void KXNotifyDisconnected(TKXObject* AObject1, TKXObject* AObject2) {
  NotifyAll(TOrder::LastToFirst,
            [&](IKXPinNotifier* N) { N->ObjectsDisconnected(AObject1, AObject2); });
}
void KXNotifyAddPinList(TKXPinList* APinList) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) { N->PinListAdded(APinList); });
}
void KXNotifyRemovePinList(TKXPinList* APinList) {
  NotifyAll(TOrder::LastToFirst, [&](IKXPinNotifier* N) { N->PinListRemoved(APinList); });
}
void KXNotifyChangePinList(TKXPinList* APinList) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) { N->PinListChanged(APinList); });
}
void KXNotifyPinListPinAdded(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) {
  NotifyAll(TOrder::FirstToLast,
            [&](IKXPinNotifier* N) { N->PinListPinAdded(APinList, APin, AIndex); });
}
void KXNotifyPinListPinRemoved(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) {
  NotifyAll(TOrder::LastToFirst,
            [&](IKXPinNotifier* N) { N->PinListPinRemoved(APinList, APin, AIndex); });
}
void KXNotifyPinListPinsSwapped(TKXPinList* APinList, TKXBasicPin* APin1, Integer AIndex1,
                                TKXBasicPin* APin2, Integer AIndex2) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) {
    N->PinListPinsSwapped(APinList, APin1, AIndex1, APin2, AIndex2);
  });
}
void KXNotifyAddDispatcher(TKXStateDispatcher* ADispatcher) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) { N->DispatcherAdded(ADispatcher); });
}
void KXNotifyRemoveDispatcher(TKXStateDispatcher* ADispatcher, bool ADesignFormClosing) {
  NotifyAll(TOrder::LastToFirst,
            [&](IKXPinNotifier* N) { N->DispatcherRemoved(ADispatcher, ADesignFormClosing); });
}
void KXNotifyChangeDispatcher(TKXStateDispatcher* ADispatcher) {
  NotifyAll(TOrder::FirstToLast, [&](IKXPinNotifier* N) { N->DispatcherChanged(ADispatcher); });
}

} // namespace kx
