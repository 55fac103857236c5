// The library's delivery paths, each to receivers that store the value and count, as the peers
// in PeerBench.cpp do: a float source pin to N float sinks, the same through the float-to-string
// converter that connecting inserts, a clock source to N clock sinks, and a connect with its
// disconnect. Per delivered value: the time of one send divided by N.
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using namespace kxbench;

struct TPinFloatReceiver : TFloatReceiver {
  void Changed(kx::TKXPin*, float AValue, bool) { Receive(AValue); }
};

struct TPinStringReceiver {
  std::string FValue;
  uint64_t FCount = 0;
  void Changed(kx::TKXPin*, const kx::String& AValue, bool) {
    FValue = AValue;
    ++FCount;
  }
};

struct TPinClockReceiver {
  uint64_t FCount = 0;
  void Clock(kx::TKXPin*) { ++FCount; }
};

// A source pin with N sinks of kind TSink, each reporting to its own receiver.
template <class TSource, class TSink, class TReceiver>
class TFanOut {
public:
  template <class TMakeEvent>
  TFanOut(int ACount, TMakeEvent AMakeEvent) : FReceivers(size_t(ACount)) {
    FSource = rtl::Create<TSource>(nullptr);
    for (auto& R : FReceivers) {
      auto* Sink = rtl::Create<TSink>(nullptr, AMakeEvent(R));
      FSinks.push_back(Sink);
      FConnected = Sink->Connect(FSource) && FConnected;
    }
    // A new link delivers the current value: start counting from here.
    for (auto& R : FReceivers)
      R.FCount = 0;
  }
  ~TFanOut() {
    for (auto It = FSinks.rbegin(); It != FSinks.rend(); ++It)
      (*It)->Free();
    FSource->Free();
  }
  TFanOut(const TFanOut&) = delete;
  TFanOut& operator=(const TFanOut&) = delete;

  bool Connected() const { return FConnected; }
  TSource* Source() const { return FSource; }
  bool CheckCounts(benchmark::State& AState) const {
    return kxbench::CheckCounts(AState, FReceivers, [](const TReceiver& R) { return R.FCount; });
  }

private:
  std::vector<TReceiver> FReceivers;
  std::vector<TSink*> FSinks;
  TSource* FSource = nullptr;
  bool FConnected = true;
};

kx::TKXFloatChangeEvent FloatEvent(TPinFloatReceiver& R) {
  return kx::TKXFloatChangeEvent::Bind<&TPinFloatReceiver::Changed>(&R);
}
kx::TKXStringChangeEvent StringEvent(TPinStringReceiver& R) {
  return kx::TKXStringChangeEvent::Bind<&TPinStringReceiver::Changed>(&R);
}
kx::TKXClockEvent ClockEvent(TPinClockReceiver& R) {
  return kx::TKXClockEvent::Bind<&TPinClockReceiver::Clock>(&R);
}

void BM_Pins_FloatToSinks(benchmark::State& AState) {
  EnsureUnit();
  const int N = int(AState.range(0));
  TFanOut<kx::TKXFloatSourcePin, kx::TKXFloatSinkPin, TPinFloatReceiver> Fan(N, FloatEvent);
  if (!Fan.Connected()) {
    AState.SkipWithError("a float sink did not connect");
    return;
  }
  uint32_t Counter = 0;
  for (auto _ : AState)
    Fan.Source()->SetValue(NextValue(Counter));
  if (Fan.CheckCounts(AState))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Pins_FloatToSinks)->Apply(ReceiverCounts)->Apply(Configure);

// Each string sink gets the converter that connecting puts in between.
void BM_Pins_FloatToStringSinks(benchmark::State& AState) {
  EnsureUnit();
  const int N = int(AState.range(0));
  TFanOut<kx::TKXFloatSourcePin, kx::TKXStringSinkPin, TPinStringReceiver> Fan(N, StringEvent);
  if (!Fan.Connected() || Fan.Source()->ConverterCount() == 0) {
    AState.SkipWithError("no float-to-string converter was inserted");
    return;
  }
  uint32_t Counter = 0;
  for (auto _ : AState)
    Fan.Source()->SetValue(NextValue(Counter));
  if (Fan.CheckCounts(AState))
    SetValuesPerIteration(AState, N);
  AState.counters["converters"] = Fan.Source()->ConverterCount();
}
BENCHMARK(BM_Pins_FloatToStringSinks)->Apply(ReceiverCounts)->Apply(Configure);

void BM_Pins_ClockToSinks(benchmark::State& AState) {
  EnsureUnit();
  const int N = int(AState.range(0));
  TFanOut<kx::TKXClockSourcePin, kx::TKXClockSinkPin, TPinClockReceiver> Fan(N, ClockEvent);
  if (!Fan.Connected()) {
    AState.SkipWithError("a clock sink did not connect");
    return;
  }
  for (auto _ : AState)
    Fan.Source()->Clock();
  if (Fan.CheckCounts(AState))
    SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Pins_ClockToSinks)->Apply(ReceiverCounts)->Apply(Configure);

// One connect of a float sink to a source that holds a value (so the new link delivers it) and
// its disconnect.
// Connects ASink to ASource and disconnects it again, once per iteration; false when a connect
// failed.
bool ConnectAndDisconnect(benchmark::State& AState, kx::TKXFloatSinkPin* ASink,
                          kx::TKXFloatSourcePin* ASource) {
  for (auto _ : AState) {
    if (!ASink->Connect(ASource))
      return false;
    ASink->Disconnect();
  }
  return true;
}

void BM_Pins_ConnectDisconnect(benchmark::State& AState) {
  EnsureUnit();
  auto* Source = rtl::Create<kx::TKXFloatSourcePin>(nullptr);
  Source->SetValue(1.5f);
  TPinFloatReceiver Receiver;
  auto* Sink = rtl::Create<kx::TKXFloatSinkPin>(nullptr, FloatEvent(Receiver));
  const bool Failed = !ConnectAndDisconnect(AState, Sink, Source);
  const bool Left = Source->IsConnected();
  Sink->Free();
  Source->Free();
  if (Failed || Left) {
    AState.SkipWithError(Failed ? "the sink did not connect" : "the sink stayed connected");
    return;
  }
  const TPinFloatReceiver* Receivers[] = {&Receiver};
  if (CheckCounts(AState, Receivers, [](const TPinFloatReceiver* R) { return R->FCount; }))
    SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_ConnectDisconnect)->Apply(Configure);

// The same pair beside N receivers the source already feeds: what one more receiver costs as a
// source's list grows.
void BM_Pins_ConnectBesideReceivers(benchmark::State& AState) {
  EnsureUnit();
  auto* Source = rtl::Create<kx::TKXFloatSourcePin>(nullptr);
  Source->SetValue(1.5f);
  std::vector<kx::TKXFloatSinkPin*> Others;
  for (int64_t I = 0; I < AState.range(0); ++I) {
    Others.push_back(rtl::Create<kx::TKXFloatSinkPin>(nullptr));
    Others.back()->Connect(Source);
  }
  auto* Sink = rtl::Create<kx::TKXFloatSinkPin>(nullptr);
  const bool Failed = !ConnectAndDisconnect(AState, Sink, Source);
  Sink->Free();
  for (kx::TKXFloatSinkPin* Other : Others)
    Other->Free();
  Source->Free();
  if (Failed)
    AState.SkipWithError("the sink did not connect");
  else
    SetValuesPerIteration(AState, 1);
}
BENCHMARK(BM_Pins_ConnectBesideReceivers)->Apply(ReceiverCounts)->Apply(Configure);

} // namespace
