// How pins are named: a small form built in code (a knob, a gauge, a label fed through a
// converter, a mixer whose inputs are a pin list), then what a property editor shows for every
// pin, the candidates it offers one sink, and the form as it is stored, with the connections
// under the names the next load resolves.
//
//   build/examples/example_naming
#include <cstdio>

#include "pins/KXEditorStrings.h"
#include "pins/KXPinList.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"
#include "rtl/Rtti.h"
#include "stdtypes/KXStdTypes.h"

namespace {

using namespace kx;

// A component that publishes one float source: "Knob1.Angle".
class TKnob : public rtl::TComponent {
  RTL_CLASS(TKnob, rtl::TComponent)
public:
  explicit TKnob(rtl::TComponent* AOwner)
      : rtl::TComponent(AOwner), Angle(rtl::Create<TKXFloatSourcePin>(this)) {}
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Angle);
    rtl::TComponent::BeforeDestruction();
  }
  TKXFloatSourcePin* GetAngle() const { return Angle; }
  static void RegisterMembers(rtl::TClassBuilder<TKnob>& C) {
    C.Published("Angle", &TKnob::GetAngle);
  }
  TKXFloatSourcePin* Angle;
};

// A float sink ("Gauge1.Angle") and a string sink ("Label1.Caption").
class TGauge : public rtl::TComponent {
  RTL_CLASS(TGauge, rtl::TComponent)
public:
  explicit TGauge(rtl::TComponent* AOwner)
      : rtl::TComponent(AOwner), Angle(rtl::Create<TKXFloatSinkPin>(this)),
        Caption(rtl::Create<TKXStringSinkPin>(this)) {}
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Caption);
    rtl::FreeAndNil(Angle);
    rtl::TComponent::BeforeDestruction();
  }
  TKXFloatSinkPin* GetAngle() const { return Angle; }
  TKXStringSinkPin* GetCaption() const { return Caption; }
  static void RegisterMembers(rtl::TClassBuilder<TGauge>& C) {
    C.Published("Angle", &TGauge::GetAngle);
    C.Published("Caption", &TGauge::GetCaption);
  }
  TKXFloatSinkPin* Angle;
  TKXStringSinkPin* Caption;
};

// A pin list of float sinks ("Mixer1.Inputs"): members are shown by their given names and
// stored by position ("Inputs._Pin0").
class TMixer : public rtl::TComponent {
  RTL_CLASS(TMixer, rtl::TComponent)
public:
  explicit TMixer(rtl::TComponent* AOwner)
      : rtl::TComponent(AOwner), Inputs(rtl::Create<TKXTypedPinList<TKXFloatSinkPin>>(this, true)) {
  }
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Inputs);
    rtl::TComponent::BeforeDestruction();
  }
  TKXPinList* GetInputs() const { return Inputs; }
  static void RegisterMembers(rtl::TClassBuilder<TMixer>& C) {
    C.Published("Inputs", &TMixer::GetInputs);
  }
  TKXTypedPinList<TKXFloatSinkPin>* Inputs;
};

class TNamingForm : public rtl::TComponent {
  RTL_CLASS(TNamingForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

RTL_IMPLEMENT_CLASS(TKnob)
RTL_IMPLEMENT_CLASS(TGauge)
RTL_IMPLEMENT_CLASS(TMixer)
RTL_IMPLEMENT_CLASS(TNamingForm)

template <class T>
T* Make(rtl::TComponent* AOwner, const char* AName) {
  T* C = rtl::Create<T>(AOwner);
  C->SetName(AName);
  return C;
}

void Show(const char* AWhat, TKXBasicPin* APin) {
  std::printf("  %-24s stored as %-26s shows %s\n", AWhat, APin->GetFullIdentName(true).c_str(),
              APin->GetEditorString().c_str());
}

} // namespace

int main() {
  TKXStdTypesUnit Unit;
  rtl::RegisterClasses({TKnob::StaticClass(), TGauge::StaticClass(), TMixer::StaticClass(),
                        TNamingForm::StaticClass()});

  rtl::TOwned<TNamingForm> Form(Make<TNamingForm>(nullptr, "Form1"));
  TKnob* Knob = Make<TKnob>(Form.get(), "Knob1");
  TGauge* Gauge = Make<TGauge>(Form.get(), "Gauge1");
  TMixer* Mixer = Make<TMixer>(Form.get(), "Mixer1");
  Mixer->Inputs->AddNamed(rtl::Create<TKXFloatSinkPin>(Mixer), "Left");
  Mixer->Inputs->Add(rtl::Create<TKXFloatSinkPin>(Mixer));

  Gauge->Angle->Connect(Knob->Angle);
  Gauge->Caption->Connect(Knob->Angle); // through the float-to-string converter
  Mixer->Inputs->GetPin(0)->Connect(Knob->Angle);
  // A sink told, as a user types it, the name of a pin that does not exist: it waits for it.
  Mixer->Inputs->GetPin(1)->SetEditorString(Form.get(), "Knob2.Angle");

  std::printf("Every pin, its stored name and what an editor shows for it:\n");
  Show("the knob's source", Knob->Angle);
  Show("the gauge's float sink", Gauge->Angle);
  Show("the gauge's string sink", Gauge->Caption);
  Show("the mixer's first input", Mixer->Inputs->GetPin(0));
  Show("the mixer's second input", Mixer->Inputs->GetPin(1));
  std::printf("  (shown names of the list's members: %s, %s)\n",
              Mixer->Inputs->GetPin(0)->GetFullName(false).c_str(),
              Mixer->Inputs->GetPin(1)->GetFullName(false).c_str());

  std::printf("\nWhat an editor offers the gauge's float sink:\n");
  rtl::TStringList Candidates;
  KXGetPinsValueList(&Candidates, Gauge->Angle, ".", TKXPinValueFilters{});
  for (int I = 0; I < Candidates.Count(); ++I)
    std::printf("  %s\n", Candidates.Strings(I).c_str());

  std::printf("\nWhat is still waiting for a pin:\n");
  for (const TKXUnresolvedReference& R : KXUnresolvedReferences())
    std::printf("  %s, named by %s\n", R.IdentName.c_str(), R.CreatedFrom.c_str());

  std::printf("\nThe form as stored:\n%s", rtl::WriteComponentToText(Form.get()).c_str());
  return 0;
}
