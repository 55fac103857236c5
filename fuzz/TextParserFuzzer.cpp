// libFuzzer target: text forms. An input may be refused with EReadError; anything else that
// goes wrong (a crash, a leak, a sanitizer report, a failed round trip) stops the run.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "FormChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string Failure =
      sample::CheckTextForm(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (!Failure.empty()) {
    std::fprintf(stderr, "text form check failed: %s\n", Failure.c_str());
    std::abort();
  }
  return 0;
}
