/*
 * Runs the shared form round trip with a snapshot of the pin, placeholder and link counts.
 */
#include "PinFormCheck.h"

#include "FormRoundTrip.h"
#include "StreamedPins.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"

namespace kxtest {

namespace {

// Default construction reads the live counts, so each new object is a snapshot of that moment.
struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  bool operator==(const TCounts&) const = default;
};

} // namespace

std::string CheckPinForm(std::string_view AText) {
  RegisterStreamedPins();
  TFormRoundTrip How;
  How.Counted = "pins, placeholders or links";
  return CheckFormRoundTrip<TCounts>(AText, How);
}

} // namespace kxtest
