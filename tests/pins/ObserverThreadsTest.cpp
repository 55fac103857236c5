// Observers and threads: observers are called one at a time, also when several threads report at
// once, and a thread that reports while it holds a pin's lock never waits for an observer that
// waits for that lock. Loops are bounded; a thread that does not end fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "TestPins.h"
#include "TestStreams.h"
#include "ThreadSupport.h"

namespace kxtest {
namespace {

// Notes whether two of its calls ever overlap, and what it heard. Hooks run inside a call.
class TOverlapObserver : public rtl::TInterfacedObject, public IKXPinNotifier {
  RTL_CLASS(TOverlapObserver, rtl::TInterfacedObject)
public:
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

  void PinAdded(TKXBasicPin* P) override { Call("added", P, OnAdded); }
  void PinRemoved(TKXBasicPin* P, bool) override { Call("removed", P, nullptr); }
  void PinChanged(TKXBasicPin* P) override { Call("changed", P, OnChanged); }
  void ObjectsConnected(TKXObject*, TKXObject*) override { Call("", nullptr, nullptr); }
  void ObjectsDisconnected(TKXObject*, TKXObject*) override { Call("", nullptr, nullptr); }
  void PinListAdded(TKXPinList*) override { Call("", nullptr, nullptr); }
  void PinListRemoved(TKXPinList*) override { Call("", nullptr, nullptr); }
  void PinListChanged(TKXPinList*) override { Call("", nullptr, nullptr); }
  void PinListPinAdded(TKXPinList*, TKXBasicPin*, Integer) override { Call("", nullptr, nullptr); }
  void PinListPinRemoved(TKXPinList*, TKXBasicPin*, Integer) override {
    Call("", nullptr, nullptr);
  }
  void PinListPinsSwapped(TKXPinList*, TKXBasicPin*, Integer, TKXBasicPin*, Integer) override {
    Call("", nullptr, nullptr);
  }
  void DispatcherAdded(TKXStateDispatcher*) override { Call("", nullptr, nullptr); }
  void DispatcherRemoved(TKXStateDispatcher*, bool) override { Call("", nullptr, nullptr); }
  void DispatcherChanged(TKXStateDispatcher*) override { Call("", nullptr, nullptr); }

  static void RegisterMembers(rtl::TClassBuilder<TOverlapObserver>& C) {
    C.Interface<IKXPinNotifier>();
  }

  using THook = std::function<void(TKXBasicPin*)>;
  THook OnAdded, OnChanged;
  std::atomic<bool> Overlapped{false};
  // What was heard, in order; guarded by FHeardLock, which the calls themselves do not need.
  std::vector<std::pair<std::string, TKXBasicPin*>> Heard() {
    std::lock_guard<std::mutex> Hold(FHeardLock);
    return FHeard;
  }

private:
  void Call(const char* AWhat, TKXBasicPin* APin, const THook& AHook) {
    if (FInside.fetch_add(1) != 0)
      Overlapped = true;
    if (APin) {
      (void)APin->GetFullName(false); // looks at the pin: it must be alive
      std::lock_guard<std::mutex> Hold(FHeardLock);
      FHeard.emplace_back(AWhat, APin);
    }
    if (AHook)
      AHook(APin);
    FInside.fetch_sub(1);
  }
  std::atomic<int> FInside{0};
  std::mutex FHeardLock;
  std::vector<std::pair<std::string, TKXBasicPin*>> FHeard;
};
RTL_IMPLEMENT_CLASS(TOverlapObserver)

class ObserverThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Observer = rtl::Create<TOverlapObserver>();
    Registered = Observer;
    KXRegisterPinNotifier(Registered);
  }
  void TearDown() override { KXUnregisterPinNotifier(Registered); }
  size_t Count(const std::string& AWhat, TKXBasicPin* APin = nullptr) {
    size_t N = 0;
    for (const auto& [What, Pin] : Observer->Heard())
      N += What == AWhat && (!APin || Pin == APin);
    return N;
  }
  TOverlapObserver* Observer = nullptr;
  rtl::TIntf<IKXPinNotifier> Registered;
};

// A report made while another thread is inside an observer does not enter the observer beside
// it: it reaches the observer after that call, and the reporting thread does not wait for it.
TEST_F(ObserverThreadsTest, AReportWhileAnObserverRunsWaitsItsTurn) {
  auto InObserver = NewGate();
  auto SecondMade = NewGate();
  std::atomic<bool> First{true};
  Observer->OnAdded = [&](TKXBasicPin*) {
    if (First.exchange(false)) {
      InObserver->Open();
      EXPECT_TRUE(SecondMade->Wait()) << "the second report waited for the observer";
    }
  };
  TKXBasicPin* Pins[2] = {};
  {
    TTestThread One([&] { Pins[0] = rtl::Create<TTestPin>(nullptr); });
    TTestThread Two([&] {
      ASSERT_TRUE(InObserver->Wait());
      Pins[1] = rtl::Create<TTestPin>(nullptr);
      SecondMade->Open();
    });
  }
  Observer->OnAdded = nullptr;
  EXPECT_FALSE(Observer->Overlapped) << "two threads inside one observer";
  EXPECT_EQ(Count("added", Pins[0]), 1u);
  EXPECT_EQ(Count("added", Pins[1]), 1u) << "the queued report never came";
  for (TKXBasicPin* P : Pins)
    P->Free();
}

// A thread holding a pin's lock reports a change while an observer, on another thread, waits for
// that lock: the report is handed over instead of waited for, so both threads go on.
TEST_F(ObserverThreadsTest, AReportUnderAPinLockDoesNotWaitForTheObserver) {
  auto* Locked = rtl::Create<TTestPin>(nullptr);
  auto* Other = rtl::Create<TTestPin>(nullptr);
  auto InObserver = NewGate();
  auto LockHeld = NewGate();
  Observer->OnChanged = [&](TKXBasicPin* APin) {
    if (APin != Other)
      return;
    InObserver->Open();
    ASSERT_TRUE(LockHeld->Wait());
    IKXLockSection Look = Locked->ReadLock(); // waits for the reporting thread
  };
  {
    TTestThread Watching([&] { KXNotifyChangePin(Other); });
    TTestThread Reporting([&] {
      ASSERT_TRUE(InObserver->Wait());
      IKXLockSection Hold = Locked->WriteLock();
      LockHeld->Open();
      KXNotifyChangePin(Locked);
    });
  }
  Observer->OnChanged = nullptr;
  EXPECT_FALSE(Observer->Overlapped) << "two threads inside one observer";
  EXPECT_EQ(Count("changed", Locked), 1u);
  Other->Free();
  Locked->Free();
}

// Threads making and freeing pins at once: every report comes, one call at a time, while the pin
// it names is alive.
TEST_F(ObserverThreadsTest, ManyThreadsMakingAndFreeingPinsReportOneAtATime) {
  constexpr int KThreads = 3, KPins = 300;
  {
    std::vector<std::unique_ptr<TTestThread>> Threads;
    for (int T = 0; T < KThreads; ++T)
      Threads.push_back(std::make_unique<TTestThread>([] {
        for (int I = 0; I < KPins; ++I)
          rtl::Create<TIntSource>(nullptr, std::vector<rtl::TGUID>{IAlphaData::IID})->Free();
      }));
  }
  EXPECT_FALSE(Observer->Overlapped) << "two threads inside one observer";
  EXPECT_EQ(Count("added"), size_t(KThreads * KPins));
  EXPECT_EQ(Count("removed"), size_t(KThreads * KPins));
}

} // namespace
} // namespace kxtest
