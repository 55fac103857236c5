// libFuzzer target: text forms of components that publish pins. An input may be refused with
// EReadError; a crash, a leak, a sanitizer report, a saved form that does not load again or a
// registry left with pins, placeholders or links of freed forms stops the run.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "PinFormCheck.h"
#include "pins/KXGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static kx::TKXPinsUnit Unit; // for the whole run
  const std::string Failure =
      kxtest::CheckPinForm(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (!Failure.empty()) {
    std::fprintf(stderr, "pin form check failed: %s\n", Failure.c_str());
    std::abort();
  }
  return 0;
}
