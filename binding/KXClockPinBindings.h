// Clock bindings: a pulse received calls a method of the component (clock sink bindings), and
// an event of the component sends a pulse (the clock source binding).
//
// Threads and lifetime as every binding (KXPinBinding.h). The clock source binding installs
// itself as its component's event handler, replacing whatever handler was there; it takes that
// handler out again when it is freed or moves to another component, so the component is never
// left calling a freed binding.
#pragma once

#include "KXPinBinding.h"
#include "rtl/Closure.h"

namespace kx {

class TKXClockSinkPinBinding : public TKXSinkPinBinding {
  RTL_CLASS(TKXClockSinkPinBinding, TKXSinkPinBinding)
public:
  using TKXSinkPinBinding::TKXSinkPinBinding;
  void MakePin() override;
  // One pulse: lets the holder attach a component that was still missing, then calls the
  // bound method with no arguments. Nothing while the component is missing; errors of the
  // method reach the sender of the pulse.
  void DoClock(TKXPin* Sender);
};

class TKXClockMultiSinkPinBinding : public TKXClockSinkPinBinding {
  RTL_CLASS(TKXClockMultiSinkPinBinding, TKXClockSinkPinBinding)
public:
  using TKXClockSinkPinBinding::TKXClockSinkPinBinding;
  void MakePin() override;
};

class TKXClockSourcePinBinding : public TKXBasicPinBinding {
  RTL_CLASS(TKXClockSourcePinBinding, TKXBasicPinBinding)
public:
  using TKXBasicPinBinding::TKXBasicPinBinding;

  void MakePin() override;
  // Attaches the component and makes this binding the handler of its event property named
  // PropertyName (a public or published property of the notify-event type); a name that is no
  // such property hooks nothing.
  void SetComponent(rtl::TComponent* AComponent) override;
  // Adds the handler after the pin's entry: its method name in the root, or nil.
  void ReadBinding(rtl::TReader* Reader) override;
  void WriteBinding(rtl::TWriter* Writer) override;
  String GetPinNameExtention() override;
  rtl::TValue GetMethodValue() override;
  // Raises EConvertError for a method value that is not a notify event.
  void SetMethodValue(const rtl::TValue& AValue) override;

  // The component's event: one pulse, then the binding's own handler (not the one the
  // component had before it was hooked).
  void DoClick(rtl::TObject* ASender);

  // The handler called after each pulse; restored from the stored form or set by code.
  rtl::TNotifyEvent OnClick;

  static void RegisterMembers(rtl::TClassBuilder<TKXClockSourcePinBinding>& C);

protected:
  void Attach() override;
  void Detach() override;

private:
  // The event property of AComponent this binding hooks, or nullptr.
  const rtl::TRttiProperty* EventProperty(rtl::TComponent* AComponent) const;
  // Takes this binding out of the event of the component it hooked, if it is still there.
  void Unhook();
  rtl::TNotifyEvent Handler() {
    return rtl::TNotifyEvent::Bind<&TKXClockSourcePinBinding::DoClick>(this);
  }
};

} // namespace kx
