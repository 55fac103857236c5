// Loading and closing a form whose pins are wired by name. The root owns N/2 components, each
// with an integer source and an integer sink; each sink names the next component's source
// (defined later in the stream) and each source names the previous component's sink (defined
// earlier), so half the references wait in placeholders until their pin is read. The argument
// is N in thousands (BM_Pins_FormLoad/20 loads 20,000 pins) and a "value" is a thousand pins, so
// ns_per_value stays flat while loading (and closing) is linear.
#include <map>
#include <string>

#include "BenchSupport.h"
#include "pins/KXUnloadedPin.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"
#include "rtl/Rtti.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using namespace kx;

class TBenchPinBox : public rtl::TComponent {
  RTL_CLASS(TBenchPinBox, rtl::TComponent)
public:
  explicit TBenchPinBox(rtl::TComponent* AOwner)
      : rtl::TComponent(AOwner), Out(rtl::Create<TKXIntegerSourcePin>(this)),
        In(rtl::Create<TKXIntegerSinkPin>(this)) {}
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(In);
    rtl::FreeAndNil(Out);
    rtl::TComponent::BeforeDestruction();
  }
  TKXIntegerSourcePin* GetOut() const { return Out; }
  TKXIntegerSinkPin* GetIn() const { return In; }
  static void RegisterMembers(rtl::TClassBuilder<TBenchPinBox>& C) {
    C.Published("Out", &TBenchPinBox::GetOut);
    C.Published("In", &TBenchPinBox::GetIn);
  }

  TKXIntegerSourcePin* Out;
  TKXIntegerSinkPin* In;
};

class TBenchPinForm : public rtl::TComponent {
  RTL_CLASS(TBenchPinForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

RTL_IMPLEMENT_CLASS(TBenchPinBox)
RTL_IMPLEMENT_CLASS(TBenchPinForm)

// The binary form of APins pins, made once per size from its text.
const rtl::TBytes& PinFormOf(int APins) {
  static std::map<int, rtl::TBytes> Forms;
  if (auto It = Forms.find(APins); It != Forms.end())
    return It->second;
  rtl::RegisterClasses({TBenchPinBox::StaticClass(), TBenchPinForm::StaticClass()});
  const int Boxes = APins / 2;
  std::string Text = "object Form1: TBenchPinForm\n";
  for (int I = 1; I <= Boxes; ++I) {
    Text += "  object Box" + std::to_string(I) + ": TBenchPinBox\n";
    if (I > 1)
      Text += "    Out.Form = Form1\n    Out.SinkPins = (\n      Form1.Box" +
              std::to_string(I - 1) + ".In)\n";
    if (I < Boxes)
      Text +=
          "    In.Form = Form1\n    In.SourcePin = Form1.Box" + std::to_string(I + 1) + ".Out\n";
    Text += "  end\n";
  }
  Text += "end\n";
  return Forms[APins] = rtl::ObjectTextToBinary(Text);
}

// Loads the form and checks that every reference found its pin.
rtl::TComponent* LoadChecked(benchmark::State& AState, const rtl::TBytes& AForm, int APins) {
  rtl::TComponent* Root = rtl::ReadComponentFromBinary(AForm);
  auto* Last = static_cast<TBenchPinBox*>(Root->FindComponent("Box2"));
  if (Root->ComponentCount() != APins / 2 || !Last || Last->In->GetSourcePin() == nullptr ||
      !KXUnresolvedReferences().empty())
    AState.SkipWithError("the form did not load wired");
  return Root;
}

void BM_Pins_FormLoad(benchmark::State& AState) {
  kxbench::EnsureUnit();
  const int Pins = static_cast<int>(AState.range(0)) * 1000;
  const rtl::TBytes& Form = PinFormOf(Pins);
  for (auto _ : AState) {
    rtl::TComponent* Root = LoadChecked(AState, Form, Pins);
    AState.PauseTiming();
    Root->Free();
    AState.ResumeTiming();
  }
  kxbench::SetValuesPerIteration(AState, AState.range(0));
  AState.counters["pins"] = double(Pins);
}
BENCHMARK(BM_Pins_FormLoad)
    ->Arg(1)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kxbench::Configure);

void BM_Pins_FormClose(benchmark::State& AState) {
  kxbench::EnsureUnit();
  const int Pins = static_cast<int>(AState.range(0)) * 1000;
  const rtl::TBytes& Form = PinFormOf(Pins);
  for (auto _ : AState) {
    AState.PauseTiming();
    rtl::TComponent* Root = LoadChecked(AState, Form, Pins);
    AState.ResumeTiming();
    Root->Free();
  }
  kxbench::SetValuesPerIteration(AState, AState.range(0));
  AState.counters["pins"] = double(Pins);
}
BENCHMARK(BM_Pins_FormClose)
    ->Arg(1)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(kxbench::Configure);

} // namespace
