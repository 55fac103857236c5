// libFuzzer target: the Bindings value of a binding manager, read in a form of test panels
// (tests/binding/BindingsCheck.h). An input may be refused with EReadError; a crash, a leak, a
// sanitizer report, a saved form that does not load or stores other bindings, or a pin,
// placeholder, link or idle monitor left once the form is freed stops the run.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "BindingsCheck.h"
#include "binding/KXPinBindingManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static kx::TKXPinBindingManagerUnit Unit; // for the whole run
  const std::string Failure =
      bindingtest::CheckBindings(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (!Failure.empty()) {
    std::fprintf(stderr, "bindings check failed: %s\n", Failure.c_str());
    std::abort();
  }
  return 0;
}
