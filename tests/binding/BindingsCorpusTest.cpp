// Inputs of the Bindings fuzz target kept in the repository (seeds, and inputs that once
// crashed or broke a round trip) run through the fuzz target's check in the normal suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BindingsCheck.h"
#include "TestComponents.h"
#include "binding/KXPinBinding.h"
#include "binding/KXPinBindingManager.h"
#include "rtl/FormText.h"

namespace bindingtest {
namespace {

using namespace kx;

TEST(BindingsCorpus, EveryKeptInputPassesTheFuzzCheck) {
  const std::filesystem::path Dir =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
      "corpus" / "bindings";
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(CheckBindings(Text), "") << E.path();
    ++Files;
  }
  EXPECT_GT(Files, 0u) << Dir << " is missing";
}

// The seeds are forms the manager loads, so that the fuzzer starts from bindings that work.
TEST(BindingsCorpus, EverySeedLoadsBindings) {
  const std::filesystem::path Dir =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
      "corpus" / "bindings";
  struct TQuiet {
    TKXBindingReportProc Previous = KXSetBindingReportProc([](const String&) {});
    ~TQuiet() { KXSetBindingReportProc(Previous); }
  } Quiet;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    if (!E.path().filename().string().starts_with("seed-"))
      continue;
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), {});
    rtl::TOwned<rtl::TComponent> Form;
    ASSERT_NO_THROW(Form.reset(rtl::ReadComponentFromText(BindingsForm(Text)))) << E.path();
    auto* Manager = static_cast<TKXPinBindingManager*>(Form->FindComponent("Manager1"));
    ASSERT_NE(Manager, nullptr);
    EXPECT_EQ(Manager->PinBindings()->Count() > 0, Text != "()\n") << E.path();
  }
}

// An empty stored display name is none: the pin goes by its save name.
TEST(BindingsCorpus, EmptyDisplayNameIsTheSaveName) {
  static const bool Registered = (RegisterTestClasses(), true);
  (void)Registered;
  for (const char* Component : {"Panel1", "Panel3"}) {
    const std::string Text = std::string("(") + Component +
                             " (Count TKXIntegerSourcePinBinding '' nil)"
                             " (Limit TKXIntegerSinkPinBinding '' nil))";
    rtl::TOwned<rtl::TComponent> Form(rtl::ReadComponentFromText(BindingsForm(Text)));
    auto* Manager = static_cast<TKXPinBindingManager*>(Form->FindComponent("Manager1"));
    for (const char* Property : {"Count", "Limit"}) {
      TKXBasicPinBinding* B = Manager->GetBinding(Form->FindComponent(Component), Property);
      ASSERT_NE(B, nullptr) << Component << "." << Property;
      EXPECT_EQ(B->PinName(), B->PinSaveName());
    }
    EXPECT_EQ(CheckBindings(Text), "") << Text;
  }
}

// Pins are found by their save and display names: two pins of one component sharing a name
// would be linked in each other's place. The later binding takes a numbered name,
// which a save keeps, whether the component's bindings come in one group or in several.
TEST(BindingsCorpus, PinsOfOneComponentGetNamesOfTheirOwn) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Names; // save name and display name of each binding, in order
  };
  const TCase Cases[] = {
      {"(Panel2 (Cownt TKXIntegerSinkPinBinding 'CountInputPin' nil)"
       " Panel2 (Count TKXIntegerMultiSinkPinBinding 'CountInputPin' nil))",
       {"CowntInputPin", "CountInputPin", "CountInputPin2", "CountInputPin2"}},
      {"(Panel3 (Count TKXIntegerSinkPinBinding 'Shared' nil)"
       " (Limit TKXIntegerSinkPinBinding 'Shared' nil))",
       {"CountInputPin", "Shared", "LimitInputPin", "Shared2"}},
      {"(Panel1 (Count TKXIntegerSinkPinBinding 'CountInputPin' nil)"
       " (Count TKXIntegerSinkPinBinding 'CountInputPin' nil)"
       " (Count TKXIntegerMultiSinkPinBinding '' nil))",
       {"CountInputPin", "CountInputPin", "CountInputPin2", "CountInputPin2", "CountInputPin3",
        "CountInputPin3"}},
      // A save name equal to another pin's display name is a shared name too.
      {"(Panel3 (Count TKXIntegerSinkPinBinding 'LimitInputPin' nil)"
       " (Limit TKXIntegerSinkPinBinding 'LimitInputPin' nil))",
       {"CountInputPin", "LimitInputPin", "LimitInputPin2", "LimitInputPin2"}},
  };
  static const bool Registered = (RegisterTestClasses(), true);
  (void)Registered;
  for (const TCase& Case : Cases) {
    rtl::TOwned<rtl::TComponent> Form(rtl::ReadComponentFromText(BindingsForm(Case.Text)));
    auto* Manager = static_cast<TKXPinBindingManager*>(Form->FindComponent("Manager1"));
    std::vector<std::string> Names;
    for (int I = 0; I < Manager->PinBindings()->Count(); ++I)
      for (TKXBasicPinBinding* B : *Manager->PinBindings()->GetItem(I)->PinBindings()) {
        Names.push_back(B->PinSaveName());
        Names.push_back(B->PinName());
      }
    EXPECT_EQ(Names, Case.Names) << Case.Text;
    EXPECT_EQ(CheckBindings(Case.Text), "") << Case.Text;
  }
}

} // namespace
} // namespace bindingtest
