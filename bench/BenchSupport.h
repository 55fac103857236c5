// What every case of the suite shares: the receiver each peer and each sink pin reports to, the
// values sent, the per-value figures, and the fixed-iteration mode that bench/run.sh counts
// instructions with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace kxbench {

// Initialises the library's units once for the whole run (the lock cases too: a lock outside an
// initialised unit reports every section to the debug hook).
void EnsureUnit();

// Stores the value and counts; the same work at the end of every delivery path measured.
struct TFloatReceiver {
  float FValue = 0;
  uint64_t FCount = 0;
  void Receive(float AValue) {
    FValue = AValue;
    ++FCount;
  }
};

// The direct call peer's receiver. Defined in BenchSupport.cpp so that the compiler cannot see the
// one implementation and turn the virtual call into a direct one.
struct IFloatReceiver {
  virtual void Receive(float AValue) = 0;
  virtual uint64_t Count() const = 0;

protected:
  ~IFloatReceiver() = default;
};
IFloatReceiver* NewFloatReceiver();
void FreeFloatReceiver(IFloatReceiver* AReceiver);

// A different value each call, so that a sender that skips unchanged values always sends.
inline float NextValue(uint32_t& ACounter) { return static_cast<float>(++ACounter & 0xFFFFu); }

// Receiver counts of the delivery cases.
inline void ReceiverCounts(benchmark::internal::Benchmark* ABench) {
  ABench->Arg(1)->Arg(16)->Arg(256);
}

// KXBENCH_ITERATIONS=<n> runs every case exactly n iterations, once: bench/run.sh runs a case
// under callgrind at two such counts and divides the difference by the values delivered in
// between, so that set-up and start-up cancel out.
inline void Configure(benchmark::internal::Benchmark* ABench) {
  if (const char* Text = std::getenv("KXBENCH_ITERATIONS"))
    if (const long long N = std::atoll(Text); N > 0)
      ABench->Iterations(static_cast<benchmark::IterationCount>(N));
}

// Reports AValuesPerIteration deliveries per iteration: items per second, and "ns_per_value"
// (CPU time per delivered value, the figure the tables use).
inline void SetValuesPerIteration(benchmark::State& AState, int64_t AValuesPerIteration) {
  const double Values = static_cast<double>(AState.iterations()) * double(AValuesPerIteration);
  AState.SetItemsProcessed(static_cast<int64_t>(Values));
  AState.counters["ns_per_value"] =
      benchmark::Counter(Values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  AState.counters["values_per_iter"] = double(AValuesPerIteration);
}

// Fails the case unless every receiver got exactly one value per iteration.
template <class TRange, class TCount>
bool CheckCounts(benchmark::State& AState, const TRange& AReceivers, TCount ACountOf) {
  const uint64_t Expected = static_cast<uint64_t>(AState.iterations());
  for (const auto& R : AReceivers)
    if (static_cast<uint64_t>(ACountOf(R)) != Expected) {
      AState.SkipWithError(("a receiver got " + std::to_string(ACountOf(R)) + " values, not " +
                            std::to_string(Expected))
                               .c_str());
      return false;
    }
  return true;
}

} // namespace kxbench
