// A registered component that publishes one pin of each kind, for forms that store connections
// (the persistence tests and the form-stream fuzz target load it by class name).
#pragma once

#include "TestStreams.h"
#include "pins/KXMultiSinkPin.h"

namespace kxtest {

// A multi-sink taking Alpha integers; it keeps only the last one.
class TBoxMultiSink : public TKXMultiSinkPin, public IAlphaData {
  RTL_CLASS(TBoxMultiSink, TKXMultiSinkPin)
public:
  using TKXMultiSinkPin::TKXMultiSinkPin;
  KX_PIN_STREAM_FORWARDS
  TKXNotifyResult DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                               TKXNotifyState) override {
    if (auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance())) {
      Last = Op->Value;
      if (OnData)
        OnData(this, Op->Value);
    }
    return {};
  }
  std::atomic<int> Last{0};
  std::function<void(TBoxMultiSink*, int)> OnData; // runs after recording
  static void RegisterMembers(rtl::TClassBuilder<TBoxMultiSink>& C) { C.Interface<IAlphaData>(); }
};

// Out (source), In (sink), Multi (multi-sink) and State (state pin), all of Alpha integers,
// named after their properties.
class TPinBox : public rtl::TComponent {
  RTL_CLASS(TPinBox, rtl::TComponent)
public:
  explicit TPinBox(rtl::TComponent* AOwner);
  void BeforeDestruction() override;

  TIntSource* Out = nullptr;
  TIntSink* In = nullptr;
  TBoxMultiSink* Multi = nullptr;
  TIntStatePin* State = nullptr;

  TIntSource* GetOut() const { return Out; }
  TIntSink* GetIn() const { return In; }
  TBoxMultiSink* GetMulti() const { return Multi; }
  TIntStatePin* GetState() const { return State; }
  static void RegisterMembers(rtl::TClassBuilder<TPinBox>& C) {
    C.Published("Out", &TPinBox::GetOut);
    C.Published("In", &TPinBox::GetIn);
    C.Published("Multi", &TPinBox::GetMulti);
    C.Published("State", &TPinBox::GetState);
  }
};

// A root for forms of pin boxes.
class TPinForm : public rtl::TComponent {
  RTL_CLASS(TPinForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

// AComponent named AName, for building forms in code.
template <class T>
T* NamedComponent(T* AComponent, const char* AName) {
  AComponent->SetName(AName);
  return AComponent;
}

// Registers TPinBox and TPinForm for reading by class name (once; any thread).
void RegisterStreamedPins();

} // namespace kxtest
