// A change through a state link: SetValue on one float state pin reaches the link's other
// members, each of which stores the value and counts it. The argument is the number of members
// that receive (BM_Pins_LinkFloat/15 is a link of 16); the peers' nearest equivalent is a shared
// value whose change fans out to listeners (PeerBench.cpp, the same receiver counts).
#include <vector>

#include "BenchSupport.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using namespace kxbench;

struct TStateReceiver : TFloatReceiver {
  void Changed(kx::TKXPin*, float AValue, bool) { Receive(AValue); }
};

void BM_Pins_LinkFloat(benchmark::State& AState) {
  EnsureUnit();
  const int N = int(AState.range(0));
  kx::TKXFloatStatePin* Sender = rtl::Create<kx::TKXFloatStatePin>(nullptr);
  std::vector<TStateReceiver> Receivers(static_cast<size_t>(N));
  std::vector<kx::TKXFloatStatePin*> Members;
  bool Joined = true;
  for (auto& R : Receivers) {
    Members.push_back(rtl::Create<kx::TKXFloatStatePin>(
        nullptr, kx::TKXFloatChangeEvent::Bind<&TStateReceiver::Changed>(&R)));
    Joined = Sender->Connect(Members.back()) && Joined;
  }
  // Joining delivers the current value: count from here.
  for (auto& R : Receivers)
    R.FCount = 0;
  if (!Joined || Sender->GetPinCount() != N + 1) {
    AState.SkipWithError("a state pin did not join the link");
  } else {
    uint32_t Counter = 0;
    for (auto _ : AState)
      Sender->SetValue(NextValue(Counter));
    if (CheckCounts(AState, Receivers, [](const TStateReceiver& R) { return R.FCount; }))
      SetValuesPerIteration(AState, N);
  }
  for (auto It = Members.rbegin(); It != Members.rend(); ++It)
    (*It)->Free();
  Sender->Free();
}
BENCHMARK(BM_Pins_LinkFloat)->Arg(1)->Arg(15)->Apply(Configure);

} // namespace
