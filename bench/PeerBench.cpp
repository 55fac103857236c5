// The peers of the delivery cases, each sending the same changing float to N receivers that store
// it and count: a loop of virtual calls (the floor), a vector of std::function, a Boost.Signals2
// signal (plain, and with every slot tracking its receiver), and a Qt signal with direct
// connections between QObjects.
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "QtPeer.h"

namespace {

using namespace kxbench;

void BM_Direct_FloatToReceivers(benchmark::State& AState) {
  const int N = int(AState.range(0));
  std::vector<IFloatReceiver*> Receivers;
  for (int I = 0; I < N; ++I)
    Receivers.push_back(NewFloatReceiver());
  uint32_t Counter = 0;
  for (auto _ : AState) {
    const float V = NextValue(Counter);
    for (IFloatReceiver* R : Receivers)
      R->Receive(V);
  }
  if (CheckCounts(AState, Receivers, [](IFloatReceiver* R) { return R->Count(); }))
    SetValuesPerIteration(AState, N);
  for (IFloatReceiver* R : Receivers)
    FreeFloatReceiver(R);
}
BENCHMARK(BM_Direct_FloatToReceivers)->Apply(ReceiverCounts)->Apply(Configure);

void BM_Function_FloatToReceivers(benchmark::State& AState) {
  const int N = int(AState.range(0));
  std::vector<TFloatReceiver> Receivers(static_cast<size_t>(N));
  std::vector<std::function<void(float)>> Functions;
  for (TFloatReceiver& R : Receivers)
    Functions.emplace_back([&R](float AValue) { R.Receive(AValue); });
  uint32_t Counter = 0;
  for (auto _ : AState) {
    const float V = NextValue(Counter);
    for (const auto& F : Functions)
      F(V);
  }
  if (CheckCounts(AState, Receivers, [](const TFloatReceiver& R) { return R.FCount; }))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Function_FloatToReceivers)->Apply(ReceiverCounts)->Apply(Configure);
// The listeners of a shared value, beside a state link of 16.
BENCHMARK(BM_Function_FloatToReceivers)->Arg(15)->Apply(Configure);

void BM_Boost_FloatToSlots(benchmark::State& AState) {
  const int N = int(AState.range(0));
  std::vector<TFloatReceiver> Receivers(static_cast<size_t>(N));
  boost::signals2::signal<void(float)> Signal;
  for (TFloatReceiver& R : Receivers)
    Signal.connect([&R](float AValue) { R.Receive(AValue); });
  uint32_t Counter = 0;
  for (auto _ : AState)
    Signal(NextValue(Counter));
  if (CheckCounts(AState, Receivers, [](const TFloatReceiver& R) { return R.FCount; }))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Boost_FloatToSlots)->Apply(ReceiverCounts)->Apply(Configure);
BENCHMARK(BM_Boost_FloatToSlots)->Arg(15)->Apply(Configure);

// The same with each slot tracking its receiver (track_foreign): a call holds the receiver
// alive across threads, the guarantee the pins give by guarding each receiver for a delivery.
void BM_BoostTracked_FloatToSlots(benchmark::State& AState) {
  using TSignal = boost::signals2::signal<void(float)>;
  const int N = int(AState.range(0));
  std::vector<std::shared_ptr<TFloatReceiver>> Receivers;
  TSignal Signal;
  for (int I = 0; I < N; ++I) {
    auto R = std::make_shared<TFloatReceiver>();
    TFloatReceiver* Raw = R.get();
    Signal.connect(TSignal::slot_type([Raw](float AValue) {
                     Raw->Receive(AValue);
                   }).track_foreign(std::weak_ptr<TFloatReceiver>(R)));
    Receivers.push_back(std::move(R));
  }
  uint32_t Counter = 0;
  for (auto _ : AState)
    Signal(NextValue(Counter));
  if (CheckCounts(AState, Receivers, [](const auto& R) { return R->FCount; }))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_BoostTracked_FloatToSlots)->Apply(ReceiverCounts)->Apply(Configure);

void BM_Qt_FloatToSlots(benchmark::State& AState) {
  const int N = int(AState.range(0));
  TQtFloatSender Sender;
  std::vector<std::unique_ptr<TQtFloatReceiver>> Receivers;
  for (int I = 0; I < N; ++I) {
    Receivers.push_back(std::make_unique<TQtFloatReceiver>());
    if (!QObject::connect(&Sender, &TQtFloatSender::ValueChanged, Receivers.back().get(),
                          &TQtFloatReceiver::Receive, Qt::DirectConnection)) {
      AState.SkipWithError("the Qt signal did not connect");
      return;
    }
  }
  uint32_t Counter = 0;
  for (auto _ : AState)
    Q_EMIT Sender.ValueChanged(NextValue(Counter));
  if (CheckCounts(AState, Receivers, [](const auto& R) { return R->FCount; }))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Qt_FloatToSlots)->Apply(ReceiverCounts)->Apply(Configure);

// The peer of BM_Pins_ConnectDisconnect: a direct connection made and broken once per iteration.
void BM_Qt_ConnectDisconnect(benchmark::State& AState) {
  TQtFloatSender Sender;
  TQtFloatReceiver Receiver;
  for (auto _ : AState) {
    const QMetaObject::Connection C =
        QObject::connect(&Sender, &TQtFloatSender::ValueChanged, &Receiver,
                         &TQtFloatReceiver::Receive, Qt::DirectConnection);
    if (!C || !QObject::disconnect(C)) {
      AState.SkipWithError("the Qt signal did not connect and disconnect");
      return;
    }
  }
  SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Qt_ConnectDisconnect)->Apply(Configure);

} // namespace
