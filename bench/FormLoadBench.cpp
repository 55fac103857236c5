// Loading a binary form whose root owns N plain components, each with a name and one property,
// through ReadComponentFromBinary as the tests load forms. The argument is N in thousands
// (BM_Rtl_FormLoad/10 loads 10,000 components) and a "value" is a thousand components loaded, so
// ns_per_value stays flat while loading is linear: t(20k)/t(10k) is twice the ratio of the two
// cases' ns_per_value.
#include <map>
#include <string>

#include "BenchSupport.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"
#include "rtl/Rtti.h"

namespace {

class TBenchItem : public rtl::TComponent {
  RTL_CLASS(TBenchItem, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue) { FWidth = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TBenchItem>& C) {
    C.Published("Width", &TBenchItem::Width, &TBenchItem::SetWidth).DefaultValue(int32_t(0));
  }

private:
  int32_t FWidth = 0;
};

class TBenchForm : public rtl::TComponent {
  RTL_CLASS(TBenchForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

RTL_IMPLEMENT_CLASS(TBenchItem)
RTL_IMPLEMENT_CLASS(TBenchForm)

// The binary form of ACount components named Item1..ItemN, each with its own Width, made once
// per size from its text (the library's writer walks the owner's list for each component it
// stores, which would make a large form slow to set up).
const rtl::TBytes& FormOf(int ACount) {
  static std::map<int, rtl::TBytes> Forms;
  if (auto It = Forms.find(ACount); It != Forms.end())
    return It->second;
  rtl::RegisterClasses({TBenchItem::StaticClass(), TBenchForm::StaticClass()});
  std::string Text = "object Form1: TBenchForm\n";
  for (int I = 1; I <= ACount; ++I)
    Text += "  object Item" + std::to_string(I) + ": TBenchItem\n    Width = " + std::to_string(I) +
            "\n  end\n";
  Text += "end\n";
  return Forms[ACount] = rtl::ObjectTextToBinary(Text);
}

void BM_Rtl_FormLoad(benchmark::State& AState) {
  const int Count = static_cast<int>(AState.range(0)) * 1000;
  const rtl::TBytes& Form = FormOf(Count);
  for (auto _ : AState) {
    rtl::TComponent* Root = rtl::ReadComponentFromBinary(Form);
    AState.PauseTiming();
    const int Loaded = Root->ComponentCount();
    Root->Free();
    AState.ResumeTiming();
    if (Loaded != Count) {
      AState.SkipWithError(("loaded " + std::to_string(Loaded) + " components").c_str());
      break;
    }
  }
  kxbench::SetValuesPerIteration(AState, AState.range(0));
  AState.counters["components"] = double(Count);
}
BENCHMARK(BM_Rtl_FormLoad)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kxbench::Configure);

} // namespace
