// Pin bindings: a pin for one property, event or method of a component that knows nothing of
// pins. A binding creates and owns its pin; source bindings read their property when polled and
// hand the value to their source pin, sink bindings write what their pin receives into the
// property, state bindings do both through a state pin (KXTypedPinBindings.h), and clock
// bindings turn events into pulses and pulses into method calls (KXClockPinBindings.h).
//
// Threads: no binding takes a lock. Polls and received values run on the thread that owns the
// component (the GUI thread); the pins lock themselves.
//
// Lifetime: made through a binding class reference or rtl::Create (never plain new: naming and
// making the pin need the most derived class) and freed with Free(), which disconnects the
// pin, leaves the idle monitor and frees the pin, in that order. The bound component and the
// root are not owned; the component must outlive the binding, or its holder frees the binding
// when told that the component goes. While the component is missing (a stored binding whose
// component does not exist yet) polls, received values and pulses reach nothing.
#pragma once

#include "detail/KXPropertyPath.h"
#include "pins/KXPin.h"
#include "rtl/Filer.h"

namespace kx {

class TKXBasicComponentPinBindings;

class TKXBasicPinBinding : public rtl::TObject {
  RTL_CLASS(TKXBasicPinBinding, rtl::TObject)
public:
  // AComponent may be nullptr (missing: only AComponentName and ARoot are known). An empty
  // ADisplayName gives the pin the property name followed by the pin name extension.
  TKXBasicPinBinding(TKXBasicComponentPinBindings* ABindings, rtl::TComponent* ARoot,
                     rtl::TComponent* AComponent, const String& AComponentName,
                     const String& APropertyName, const String& ADisplayName);
  ~TKXBasicPinBinding() override;

  // Names the pin, then makes it at once when the component is known.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // The virtual interface, in slot order.
  virtual void MakePin() = 0;
  // Attaches the binding to its component once it is known: the pin gets it as owner, and the
  // component name is no longer needed.
  virtual void SetComponent(rtl::TComponent* AComponent);
  // A component was inserted into the root; nothing in the bindings of this unit.
  virtual void ComponentAdded();
  // The binding's share of its stored entry: the pin's display name, then the pin's own
  // connection entry.
  virtual void ReadBinding(rtl::TReader* Reader);
  virtual void WriteBinding(rtl::TWriter* Writer);
  virtual String GetPinNameExtention();
  // The pin, made first if there is none yet. While the component is missing the pin is given
  // the root and the name "<root>.<component>.<pin name>", by which other pins can link to it.
  virtual TKXPin* GetPin();
  // The event handler the binding itself carries; none in the base.
  virtual rtl::TValue GetMethodValue();
  virtual void SetMethodValue(const rtl::TValue& AValue);

  const String& PropertyName() const { return FPropertyName; }
  const String& PinName() const { return FPinName; }
  const String& PinSaveName() const { return FPinSaveName; }
  TKXPin* Pin() { return GetPin(); }
  rtl::TComponent* GetComponent() const { return FComponent; }
  rtl::TComponent* Root() const { return FRoot; }
  // The bound component's name while it is missing; empty once it is attached.
  const String& ComponentName() const { return FComponentName; }
  TKXBasicComponentPinBindings* Bindings() const { return FBindings; }
  // Gives the pin other save and display names (the manager keeps them unique per component).
  void Rename(const String& ASaveName, const String& APinName);
  // A holder taking over the binding from another (a waiting holder being replaced).
  void SetBindings(TKXBasicComponentPinBindings* ABindings) { FBindings = ABindings; }

protected:
  // After naming, before the pin is made: a monitor binding joins the idle monitor, a clock
  // source binding hooks its component's event. Detach undoes it; it runs after the pin is
  // disconnected and before it is freed, and when making the pin fails.
  virtual void Attach() {}
  virtual void Detach() {}

  // The property at the bound path of the component: the empty value while it is missing.
  rtl::TValue ReadProperty();
  // Writes into the property at the bound path; nothing while the component is missing or
  // being destroyed, and a failed write is dropped.
  void WriteProperty(const rtl::TValue& AValue);
  // Calls the method at the bound path; nothing while the component is missing.
  void CallMethod();

  rtl::TComponent* FRoot;
  String FComponentName;
  TKXBasicComponentPinBindings* FBindings;
  rtl::TComponent* FComponent;
  String FPinName;
  String FPinSaveName;
  String FPropertyName;
  TKXPin* FPin = nullptr; // owned

private:
  String FDisplayName; // given at construction; FPinName is derived from it once named
  // The bound path, resolved once and kept while the objects along it keep their classes.
  detail::TKXPropertyPath FPath;
};

// A binding that reads its property on every idle poll; a member of the idle monitor for its
// whole life.
class TKXMonitorPinBinding : public TKXBasicPinBinding {
  RTL_CLASS(TKXMonitorPinBinding, TKXBasicPinBinding)
public:
  using TKXBasicPinBinding::TKXBasicPinBinding;
  // One poll: reads the property and hands the value to the pin, which sends only a change.
  // Nothing here; nothing while the component is missing. Errors of the read reach the caller.
  virtual void Update();

protected:
  void Attach() override;
  void Detach() override;
};

class TKXSourcePinBinding : public TKXMonitorPinBinding {
  RTL_CLASS(TKXSourcePinBinding, TKXMonitorPinBinding)
public:
  using TKXMonitorPinBinding::TKXMonitorPinBinding;
  String GetPinNameExtention() override;
};

class TKXStatePinBinding : public TKXMonitorPinBinding {
  RTL_CLASS(TKXStatePinBinding, TKXMonitorPinBinding)
public:
  using TKXMonitorPinBinding::TKXMonitorPinBinding;
  String GetPinNameExtention() override;
};

class TKXSinkPinBinding : public TKXBasicPinBinding {
  RTL_CLASS(TKXSinkPinBinding, TKXBasicPinBinding)
public:
  using TKXBasicPinBinding::TKXBasicPinBinding;
  String GetPinNameExtention() override;
};

class TKXMultiSinkPinBinding : public TKXSinkPinBinding {
  RTL_CLASS(TKXMultiSinkPinBinding, TKXSinkPinBinding)
public:
  using TKXSinkPinBinding::TKXSinkPinBinding;
};

} // namespace kx
