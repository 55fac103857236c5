// One idle poll of float-property bindings whose properties did not change: each binding reads
// its component's Value through run-time type information and hands it to its float source pin,
// which finds no change and sends nothing. The peer is what code written by hand would do: a
// virtual getter per object, compared with the value last seen. A third case reads the same
// properties through the uncached path functions, to show what resolving a path once buys.
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "binding/KXPinBindingManager.h"
#include "rtl/Rtti.h"

namespace {

using namespace kxbench;

class TBenchNumberBox : public rtl::TComponent {
  RTL_CLASS(TBenchNumberBox, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  float Value = 45;
  static void RegisterMembers(rtl::TClassBuilder<TBenchNumberBox>& C) {
    C.Published("Value", &TBenchNumberBox::Value, &TBenchNumberBox::Value);
  }
};
RTL_IMPLEMENT_CLASS(TBenchNumberBox)

void EnsureBindingUnit() {
  EnsureUnit();
  static kx::TKXPinBindingManagerUnit Unit;
}

struct TBoxes {
  rtl::TOwned<rtl::TComponent> Form{rtl::Create<rtl::TComponent>(nullptr)};
  std::vector<TBenchNumberBox*> Boxes;
  explicit TBoxes(int N) {
    for (int I = 0; I < N; ++I)
      Boxes.push_back(rtl::Create<TBenchNumberBox>(Form.get()));
  }
};

void BM_Binding_PollUnchangedFloat(benchmark::State& AState) {
  EnsureBindingUnit();
  const int N = int(AState.range(0));
  TBoxes Form(N);
  std::vector<kx::TKXSingleSourcePinBinding*> Bindings;
  for (TBenchNumberBox* Box : Form.Boxes)
    Bindings.push_back(
        rtl::Create<kx::TKXSingleSourcePinBinding>(nullptr, Form.Form.get(), Box, "", "Value", ""));
  for (auto* B : Bindings)
    B->Update(); // the first poll sends 45; the measured ones find no change
  for (auto _ : AState)
    for (auto* B : Bindings)
      B->Update();
  SetValuesPerIteration(AState, N);
  for (auto It = Bindings.rbegin(); It != Bindings.rend(); ++It)
    (*It)->Free();
}
BENCHMARK(BM_Binding_PollUnchangedFloat)->Arg(1000)->Apply(Configure);

// The hand-written peer: a virtual getter per object and a comparison with the last value.
struct INumberSource {
  virtual float GetValue() const = 0;
  virtual ~INumberSource() = default;
};
struct TNumberSource final : INumberSource {
  float Value = 45;
  float GetValue() const override { return Value; }
};
struct TPolled {
  INumberSource* Source;
  float Last;
};

void BM_Peer_VirtualGetterPoll(benchmark::State& AState) {
  const int N = int(AState.range(0));
  std::vector<std::unique_ptr<INumberSource>> Sources;
  std::vector<TPolled> Polled;
  for (int I = 0; I < N; ++I) {
    Sources.push_back(std::make_unique<TNumberSource>());
    Polled.push_back({Sources.back().get(), 0});
  }
  uint64_t Changes = 0;
  for (auto _ : AState)
    for (TPolled& P : Polled) {
      const float V = P.Source->GetValue();
      if (V != P.Last) {
        P.Last = V;
        ++Changes;
      }
    }
  benchmark::DoNotOptimize(Changes);
  SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Peer_VirtualGetterPoll)->Arg(1000)->Apply(Configure);

// The same reads through the path functions, which resolve the name on every call.
void BM_Binding_ReadUncachedPath(benchmark::State& AState) {
  EnsureBindingUnit();
  const int N = int(AState.range(0));
  TBoxes Form(N);
  const rtl::String Name = "Value";
  float Sum = 0;
  for (auto _ : AState)
    for (TBenchNumberBox* Box : Form.Boxes)
      Sum += kx::KXGetPropValue(Box, Name).AsSingle();
  benchmark::DoNotOptimize(Sum);
  SetValuesPerIteration(AState, N);
}
BENCHMARK(BM_Binding_ReadUncachedPath)->Arg(1000)->Apply(Configure);

} // namespace
