// What pins cost in memory beside Qt objects: heap bytes in use (glibc's mallinfo2, chunk
// overhead included) after making 1,000 float source + sink pairs, after connecting each pair,
// and after one value went through each. Reported as counters: bytes_per_pin (a pair's bytes
// over two), bytes_per_connection, bytes_after_value (per pair). The Qt peer is a sender object
// with a float signal and a receiver object with a slot, connected directly.
#include <malloc.h>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "QtPeer.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using namespace kx;
using kxbench::TQtFloatReceiver;
using kxbench::TQtFloatSender;

constexpr int KPairs = 1000;

size_t HeapInUse() { return mallinfo2().uordblks; }

struct TMemoryFigures {
  double Made = 0, Connected = 0, Sent = 0;
};

// Runs AMake, AConnect and ASend once each, then AFree, measuring the heap between them; the
// figures of the last iteration are reported (they are the same every time).
template <class FMake, class FConnect, class FSend, class FFree>
void MeasureMemory(benchmark::State& AState, FMake AMake, FConnect AConnect, FSend ASend,
                   FFree AFree) {
  TMemoryFigures Figures;
  for (auto _ : AState) {
    const size_t Start = HeapInUse();
    AMake();
    const size_t Made = HeapInUse();
    if (!AConnect()) {
      AState.SkipWithError("a pair did not connect");
      AFree();
      return;
    }
    const size_t Connected = HeapInUse();
    ASend();
    const size_t Sent = HeapInUse();
    AFree();
    Figures = {double(Made - Start), double(Connected - Made), double(Sent - Connected)};
  }
  kxbench::SetValuesPerIteration(AState, KPairs);
  AState.counters["bytes_per_pin"] = Figures.Made / (2.0 * KPairs);
  AState.counters["bytes_per_connection"] = Figures.Connected / KPairs;
  AState.counters["bytes_after_value"] = Figures.Sent / KPairs;
}

void BM_Memory_Pins(benchmark::State& AState) {
  kxbench::EnsureUnit();
  std::vector<TKXFloatSourcePin*> Sources;
  std::vector<TKXFloatSinkPin*> Sinks;
  Sources.reserve(KPairs);
  Sinks.reserve(KPairs);
  MeasureMemory(
      AState,
      [&] {
        for (int I = 0; I < KPairs; ++I) {
          Sources.push_back(rtl::Create<TKXFloatSourcePin>(nullptr));
          Sinks.push_back(rtl::Create<TKXFloatSinkPin>(nullptr));
        }
      },
      [&] {
        for (int I = 0; I < KPairs; ++I)
          if (!Sources[I]->Connect(Sinks[I]))
            return false;
        return true;
      },
      [&] {
        for (TKXFloatSourcePin* Source : Sources)
          Source->SetValue(1.5f);
      },
      [&] {
        for (TKXFloatSinkPin* Sink : Sinks)
          Sink->Free();
        for (TKXFloatSourcePin* Source : Sources)
          Source->Free();
        Sources.clear();
        Sinks.clear();
      });
}
BENCHMARK(BM_Memory_Pins)->Unit(benchmark::kMillisecond)->Apply(kxbench::Configure);

void BM_Memory_Qt(benchmark::State& AState) {
  std::vector<std::unique_ptr<TQtFloatSender>> Senders;
  std::vector<std::unique_ptr<TQtFloatReceiver>> Receivers;
  Senders.reserve(KPairs);
  Receivers.reserve(KPairs);
  MeasureMemory(
      AState,
      [&] {
        for (int I = 0; I < KPairs; ++I) {
          Senders.push_back(std::make_unique<TQtFloatSender>());
          Receivers.push_back(std::make_unique<TQtFloatReceiver>());
        }
      },
      [&] {
        for (int I = 0; I < KPairs; ++I)
          if (!QObject::connect(Senders[I].get(), &TQtFloatSender::ValueChanged, Receivers[I].get(),
                                &TQtFloatReceiver::Receive, Qt::DirectConnection))
            return false;
        return true;
      },
      [&] {
        for (auto& Sender : Senders)
          Q_EMIT Sender->ValueChanged(1.5f);
      },
      [&] {
        Receivers.clear();
        Senders.clear();
      });
}
BENCHMARK(BM_Memory_Qt)->Unit(benchmark::kMillisecond)->Apply(kxbench::Configure);

} // namespace
