// libFuzzer target: texts typed into the pins of two forms, as a property editor does
// (tests/pins/EditorStringCheck.h says how an input picks the pins). A crash, a leak, a sanitizer
// report, a shown text that typed back changes a connection or is refused, or a pin,
// placeholder or link left once the forms are freed stops the run.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "EditorStringCheck.h"
#include "pins/KXGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static kx::TKXPinsUnit Unit; // for the whole run
  const std::string Failure =
      kxtest::CheckEditorStrings(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (!Failure.empty()) {
    std::fprintf(stderr, "editor string check failed: %s\n", Failure.c_str());
    std::abort();
  }
  return 0;
}
