#include "KXNotifier.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "KXBasicPin.h"
#include "KXGlobals.h"
#include "KXPinList.h"
#include "KXStateDispatcher.h"
#include "detail/KXInlineVector.h"
#include "detail/KXNotifierList.h"

namespace kx {

namespace {

enum class TOrder { FirstToLast, LastToFirst };
// Whether a report waits for the observers when another thread is calling them: the report of
// an object that is being freed does, so the object outlives every call that names it.
enum class TWhenBusy { Queue, Wait };

using TReportOp = std::function<void(IKXPinNotifier*)>;

// Observers are called by one thread at a time, the "calling" thread. A thread that reports while
// another one calls does not wait for it (it may hold a pin's lock that an observer waits for):
// its report is queued, and the calling thread calls the observers with it before it lets go.
// Reports reach the observers in the order they were made; a report made from inside an observer
// is made at once, on the calling thread. The report lock is a leaf: held only to queue, to
// take or to hand back the calling role.
struct TReport {
  TOrder Order;
  TReportOp Op;
};
std::mutex GReportLock;
std::condition_variable GCallerFree;   // the calling role was handed back
std::deque<TReport> GReports;          // guarded by GReportLock
uint32_t GCallingThread = 0;           // guarded by GReportLock; 0: nobody calls
std::atomic<bool> GAnyObserver{false}; // read without a section to skip the work

// Calls AOp on every observer in the given order. The observers are copied inside
// GNotifySection and called outside it: an observer may look at pins, taking their locks, while
// another thread that holds one of those locks reports a change.
void CallObservers(TOrder AOrder, const TReportOp& AOp) {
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

template <class F>
void NotifyAll(TOrder AOrder, TWhenBusy AWhenBusy, F&& AOp) {
  if (!GAnyObserver.load(std::memory_order_acquire) || !detail::GNotifySection)
    return;
  const uint32_t Me = rtl::GetCurrentThreadId();
  {
    std::unique_lock<std::mutex> Hold(GReportLock);
    if (GCallingThread != Me) {
      if (GCallingThread != 0) {
        if (AWhenBusy == TWhenBusy::Queue) {
          GReports.push_back({AOrder, TReportOp(std::forward<F>(AOp))});
          return;
        }
        GCallerFree.wait(Hold, [] { return GCallingThread == 0; });
      }
      GCallingThread = Me;
    } else {
      // Made from inside an observer: called now, on this thread.
      Hold.unlock();
      CallObservers(AOrder, TReportOp(std::forward<F>(AOp)));
      return;
    }
  }
  CallObservers(AOrder, TReportOp(std::forward<F>(AOp)));
  // The reports queued meanwhile, then the calling role is handed back.
  for (;;) {
    TReport Next;
    {
      std::lock_guard<std::mutex> Hold(GReportLock);
      if (GReports.empty()) {
        GCallingThread = 0;
        break;
      }
      Next = std::move(GReports.front());
      GReports.pop_front();
    }
    CallObservers(Next.Order, Next.Op);
  }
  GCallerFree.notify_all();
}

// Reports of an object being freed wait for the thread calling the observers.
TWhenBusy WhenBusy(const rtl::TObject* AObject) {
  return AObject && AObject->Freeing() ? TWhenBusy::Wait : TWhenBusy::Queue;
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
  GAnyObserver.store(true, std::memory_order_release);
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
  GAnyObserver.store(!L.empty(), std::memory_order_release);
  return true;
}

void KXNotifyAddPin(TKXBasicPin* APin) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue, [=](IKXPinNotifier* N) { N->PinAdded(APin); });
}
void KXNotifyRemovePin(TKXBasicPin* APin, bool ADesignFormClosing) {
  NotifyAll(TOrder::LastToFirst, WhenBusy(APin),
            [=](IKXPinNotifier* N) { N->PinRemoved(APin, ADesignFormClosing); });
}
void KXNotifyChangePin(TKXBasicPin* APin) {
  NotifyAll(TOrder::LastToFirst, TWhenBusy::Queue, [=](IKXPinNotifier* N) { N->PinChanged(APin); });
}
void KXNotifyConnected(TKXObject* AObject1, TKXObject* AObject2) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->ObjectsConnected(AObject1, AObject2); });
}
void KXNotifyDisconnected(TKXObject* AObject1, TKXObject* AObject2) {
  NotifyAll(TOrder::LastToFirst, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->ObjectsDisconnected(AObject1, AObject2); });
}
void KXNotifyAddPinList(TKXPinList* APinList) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->PinListAdded(APinList); });
}
void KXNotifyRemovePinList(TKXPinList* APinList) {
  NotifyAll(TOrder::LastToFirst, WhenBusy(APinList),
            [=](IKXPinNotifier* N) { N->PinListRemoved(APinList); });
}
void KXNotifyChangePinList(TKXPinList* APinList) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->PinListChanged(APinList); });
}
void KXNotifyPinListPinAdded(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->PinListPinAdded(APinList, APin, AIndex); });
}
void KXNotifyPinListPinRemoved(TKXPinList* APinList, TKXBasicPin* APin, Integer AIndex) {
  NotifyAll(TOrder::LastToFirst, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->PinListPinRemoved(APinList, APin, AIndex); });
}
void KXNotifyPinListPinsSwapped(TKXPinList* APinList, TKXBasicPin* APin1, Integer AIndex1,
                                TKXBasicPin* APin2, Integer AIndex2) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue, [=](IKXPinNotifier* N) {
    N->PinListPinsSwapped(APinList, APin1, AIndex1, APin2, AIndex2);
  });
}
void KXNotifyAddDispatcher(TKXStateDispatcher* ADispatcher) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->DispatcherAdded(ADispatcher); });
}
void KXNotifyRemoveDispatcher(TKXStateDispatcher* ADispatcher, bool ADesignFormClosing) {
  NotifyAll(TOrder::LastToFirst, WhenBusy(ADispatcher),
            [=](IKXPinNotifier* N) { N->DispatcherRemoved(ADispatcher, ADesignFormClosing); });
}
void KXNotifyChangeDispatcher(TKXStateDispatcher* ADispatcher) {
  NotifyAll(TOrder::FirstToLast, TWhenBusy::Queue,
            [=](IKXPinNotifier* N) { N->DispatcherChanged(ADispatcher); });
}

} // namespace kx
