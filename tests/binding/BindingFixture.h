// A form with two panels, and bindings and pins made for one test and freed after it, the last
// made first.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"

namespace bindingtest {

using namespace kx;

// Records what an owner callback of a typed pin receives.
template <class TArg>
struct TValueLog : rtl::TObject {
  std::vector<std::decay_t<TArg>> Values;
  void Changed(TKXPin*, TArg AValue, bool) { Values.push_back(AValue); }
  TKXChangeEvent<TArg> Event() {
    return TKXChangeEvent<TArg>::template Bind<&TValueLog::Changed>(this);
  }
};

// Records the text of each list received.
struct TListLog : rtl::TObject {
  std::vector<std::string> Texts;
  void Changed(TKXPin*, rtl::TStrings* AValue, bool) { Texts.push_back(AValue->Text()); }
  TKXStringListChangeEvent Event() {
    return TKXStringListChangeEvent::Bind<&TListLog::Changed>(this);
  }
};

struct TPulseLog : rtl::TObject {
  int Pulses = 0;
  void Clock(TKXPin*) { ++Pulses; }
  TKXClockEvent Event() { return TKXClockEvent::Bind<&TPulseLog::Clock>(this); }
};

class TBindingFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Form.reset(rtl::Create<TTestForm>(nullptr));
    Form->SetName("Form1");
    Panel1 = rtl::Create<TTestPanel>(Form.get());
    Panel1->SetName("Panel1");
    Panel2 = rtl::Create<TTestPanel>(Form.get());
    Panel2->SetName("Panel2");
  }
  void TearDown() override {
    for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
      (*It)->Free();
    Objects.clear();
    Form.reset();
  }

  // A binding of class T; AComponentName defaults to the component's name.
  template <class T>
  T* Bind(rtl::TComponent* AComponent, const String& AProperty, const String& ADisplay = {},
          TKXBasicComponentPinBindings* AHolder = nullptr, const String& AComponentName = {}) {
    return Keep(
        rtl::Create<T>(AHolder, Form.get(), AComponent,
                       AComponentName.empty() && AComponent ? AComponent->Name() : AComponentName,
                       AProperty, ADisplay));
  }
  TKXBasicPinBinding* Bind(TKXBasicPinBindingClass AClass, rtl::TComponent* AComponent,
                           const String& AProperty, const String& ADisplay = {}) {
    return Keep(AClass.Create(nullptr, Form.get(), AComponent,
                              AComponent ? AComponent->Name() : String(), AProperty, ADisplay));
  }
  // A free-standing pin of class T (no owner).
  template <class T, class... A>
  T* MakePin(A&&... AArgs) {
    return Keep(rtl::Create<T>(nullptr, std::forward<A>(AArgs)...));
  }
  template <class T>
  T* Keep(T* AObject) {
    Objects.push_back(AObject);
    return AObject;
  }
  // Frees an object made here before the test ends.
  void Release(rtl::TObject* AObject) {
    std::erase(Objects, AObject);
    AObject->Free();
  }

  rtl::TOwned<TTestForm> Form;
  TTestPanel* Panel1 = nullptr;
  TTestPanel* Panel2 = nullptr;
  std::vector<rtl::TObject*> Objects;
};

} // namespace bindingtest
