// A tour of the host framework: components with published properties, reached by name through
// run-time type information, with an event handler bound to a method of the form, and a poll
// that runs whenever the message loop goes idle.
//
//   build/examples/example_components
#include <cstdio>

#include "rtl/Rtl.h"

namespace {

class TCounter : public rtl::TComponent {
  RTL_CLASS(TCounter, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;

  int32_t Value() const { return FValue; }
  void SetValue(int32_t AValue) { FValue = AValue; }
  rtl::TNotifyEvent OnChange;

  // The value goes up before the event fires, so a handler reads the new one. SetValue fires
  // nothing; only Step does.
  void Step() {
    ++FValue;
    if (OnChange.Assigned())
      OnChange(this);
  }

  // These names are what main looks up. OnChange is registered as a property too, so a handler can
  // be assigned through SetValue like a plain value.
  static void RegisterMembers(rtl::TClassBuilder<TCounter>& C) {
    C.Published("Value", &TCounter::Value, &TCounter::SetValue);
    C.Published("OnChange", &TCounter::OnChange, &TCounter::OnChange);
    C.Method<&TCounter::Step>("Step");
  }

private:
  int32_t FValue = 0;
};

class TDemoForm : public rtl::TComponent {
  RTL_CLASS(TDemoForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  // The cast is unchecked: the sender must be a component whose class registers a Value property,
  // as TCounter does.
  void CounterChange(rtl::TObject* ASender) {
    auto* C = static_cast<rtl::TComponent*>(ASender);
    std::printf("  %s changed: Value = %s\n", C->Name().c_str(),
                C->ClassType()->FindProperty("Value")->GetValue(C).AsString().c_str());
  }
  static void RegisterMembers(rtl::TClassBuilder<TDemoForm>& C) {
    C.Method<&TDemoForm::CounterChange>("CounterChange", {"Sender"});
  }
};

RTL_IMPLEMENT_CLASS(TCounter)
RTL_IMPLEMENT_CLASS(TDemoForm)

intptr_t IdlePoll(int32_t ACode, uintptr_t AWParam, intptr_t ALParam);
// The hook is a plain function without an object of its own, so it finds its handle and the form
// through these two globals.
rtl::HHOOK GHook = 0;
TDemoForm* GForm = nullptr;

intptr_t IdlePoll(int32_t ACode, uintptr_t AWParam, intptr_t ALParam) {
  std::printf("  idle: form has %d components\n", GForm->ComponentCount());
  // Passes the call on, so that other idle hooks in the chain run as well.
  return rtl::CallNextHook(GHook, ACode, AWParam, ALParam);
}

} // namespace

int main() {
  // Must come before the FindClass calls below, which look the classes up by name.
  rtl::RegisterClasses({TCounter::StaticClass(), TDemoForm::StaticClass()});

  std::printf("Creating a form and two counters by class name\n");
  // Created without an owner and held by TOwned. The counters get the form as their owner, which
  // is how Components and FindComponent reach them.
  rtl::TOwned<TDemoForm> Form(
      static_cast<TDemoForm*>(rtl::CreateComponent(rtl::FindClass("TDemoForm"), nullptr)));
  Form->SetName("Form1");
  GForm = Form.get();
  for (const char* Name : {"Counter1", "Counter2"}) {
    rtl::TComponent* C = rtl::CreateComponent(rtl::FindClass("TCounter"), Form.get());
    C->SetName(Name);
  }

  std::printf("Binding OnChange of each counter to TDemoForm.CounterChange by name\n");
  const rtl::TRttiMethod* Handler = Form->ClassType()->FindMethod("CounterChange");
  for (int I = 0; I < Form->ComponentCount(); ++I) {
    rtl::TComponent* C = Form->Components(I);
    // A TMethod pairs the code address, found on the class, with the object to call it on, here
    // the form.
    C->ClassType()
        ->FindProperty("OnChange")
        ->SetValue(C, rtl::TMethod{Handler->CodeAddress(), static_cast<rtl::TObject*>(Form.get())});
  }

  std::printf("Setting Counter2.Value to 41 and calling Step by name\n");
  rtl::TComponent* Counter2 = Form->FindComponent("Counter2");
  // Setting 41 prints nothing; the Step that follows makes it 42, and the handler prints "Counter2
  // changed: Value = 42".
  Counter2->ClassType()->FindProperty("Value")->SetValue(Counter2, rtl::TValue(int32_t(41)));
  Counter2->ClassType()->FindMethod("Step")->Invoke(Counter2, {});

  std::printf("Running a headless message loop with an idle hook\n");
  rtl::TMessageLoop Loop;
  GHook = rtl::SetForegroundIdleHook(&IdlePoll, rtl::GetCurrentThreadId());
  // Only queued here: Step runs inside ProcessMessages and takes Counter1 from 0 to 1. The lambda
  // holds Form by reference, so Form must outlive the loop run.
  Loop.Post([&] {
    rtl::TComponent* Counter1 = Form->FindComponent("Counter1");
    Counter1->ClassType()->FindMethod("Step")->Invoke(Counter1, {});
  });
  Loop.ProcessMessages();
  // Removed while the form still exists, because IdlePoll reads GForm.
  rtl::UnhookForegroundIdle(GHook);
  std::printf("Done\n");
  return 0;
}
