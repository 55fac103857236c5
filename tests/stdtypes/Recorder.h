// Owner callbacks that record what typed pins report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdtypes/KXStdTypes.h"

namespace kxtest {

using namespace kx;

// Collects what pins report and owns the pins a test makes. A log hands out an event bound to its
// own method, the test passes that event to Make, and later deliveries add to the log's vectors or
// counters. The log must still exist when its pin reports, since the event refers to it.
template <class T>
struct TChangeLog : rtl::TObject {
  struct TEntry {
    T Value;
    bool OnConnect;
  };
  std::vector<TEntry> Entries;
  void Changed(TKXPin*, T AValue, bool AOnConnect) { Entries.push_back({AValue, AOnConnect}); }
  TKXChangeEvent<T> Event() { return TKXChangeEvent<T>::template Bind<&TChangeLog::Changed>(this); }
  std::vector<T> Values() const {
    std::vector<T> R;
    for (auto& E : Entries)
      R.push_back(E.Value);
    return R;
  }
};

struct TStringLog : rtl::TObject {
  std::vector<std::string> Values;
  std::vector<bool> OnConnect;
  void Changed(TKXPin*, const String& AValue, bool AConnect) {
    // Values and OnConnect grow together, so one index describes one call.
    Values.push_back(AValue);
    OnConnect.push_back(AConnect);
  }
  TKXStringChangeEvent Event() { return TKXStringChangeEvent::Bind<&TStringLog::Changed>(this); }
};

struct TClockLog : rtl::TObject {
  int Pulses = 0;
  int Notifications = 0;
  void Clock(TKXPin*) { ++Pulses; }
  TKXNotifyResult Notified(TKXBasicPin*, PDataTypeID, IKXNotifyOperation*, TKXNotifyState) {
    ++Notifications;
    // A non-empty answer lets a test see whether the sink passes on the event's result or returns
    // its own.
    return {nrDataChanged};
  }
  TKXClockEvent ClockEvent() { return TKXClockEvent::Bind<&TClockLog::Clock>(this); }
  TKXClockPinNotificationEvent NotifyEvent() {
    return TKXClockPinNotificationEvent::Bind<&TClockLog::Notified>(this);
  }
};

// Pins made for one test and freed after it, the last made first.
class TPinFixture : public ::testing::Test {
protected:
  void TearDown() override {
    for (auto It = Pins.rbegin(); It != Pins.rend(); ++It)
      (*It)->Free();
  }
  template <class T, class... A>
  T* Make(A&&... AArgs) {
    // Made without an owner; its entry in Pins is what gets it freed, so a test must not free it.
    T* P = rtl::Create<T>(nullptr, std::forward<A>(AArgs)...);
    Pins.push_back(P);
    return P;
  }
  std::vector<TKXBasicPin*> Pins;
};

} // namespace kxtest
