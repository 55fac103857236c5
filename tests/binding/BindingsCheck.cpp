/*
 * Wraps a Bindings text in a small form and runs it through the shared form round trip.
 * CheckBindings supplies what is particular to bindings: the counts to compare for leftovers, a
 * poll after reading, and a comparison of the manager's text in the two saves.
 */
#include "BindingsCheck.h"

#include "../pins/FormRoundTrip.h"
#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "rtl/FormText.h"

namespace bindingtest {

using namespace kx;

namespace {

// Constructing one takes the snapshot, as the initializers read the live globals. A member added
// here joins the comparison by itself through the defaulted operator.
struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  bool Monitor = GKXPinBindingManagerIdleMonitor != nullptr;
  bool operator==(const TCounts&) const = default;
};

// Bindings name components and classes that do not exist: reported, not printed, here.
void IgnoreReport(const String&) {}

class TQuietReports {
public:
  // Setting the report procedure returns the one it replaces, which the destructor puts back on
  // every way out.
  TQuietReports() : FPrevious(KXSetBindingReportProc(&IgnoreReport)) {}
  ~TQuietReports() { KXSetBindingReportProc(FPrevious); }
  TQuietReports(const TQuietReports&) = delete;
  TQuietReports& operator=(const TQuietReports&) = delete;

private:
  TKXBindingReportProc FPrevious;
};

// The manager's object in the text of a saved form, with its Bindings.
String ManagerText(const rtl::TBytes& ABinary) {
  const String Text = rtl::ObjectBinaryToText(ABinary);
  const size_t From = Text.find("object Manager1: TKXPinBindingManager");
  if (From == String::npos)
    return {};
  // The two spaces matter: they match the end of an object directly inside the form, not the
  // form's own unindented end.
  const size_t To = Text.find("\n  end\n", From);
  return Text.substr(From, To == String::npos ? String::npos : To - From);
}

} // namespace

std::string BindingsForm(std::string_view ABindings) {
  return "object Form1: TTestForm\n"
         "  object Panel1: TTestPanel\n  end\n"
         "  object Panel2: TTestPanel\n  end\n"
         "  object Manager1: TKXPinBindingManager\n    Bindings = " +
         std::string(ABindings) +
         "\n  end\n"
         "  object Panel3: TTestPanel\n  end\n"
         "end\n";
}

std::string CheckBindings(std::string_view ABindings) {
  static const bool Registered = (RegisterTestClasses(), true);
  (void)Registered;
  const TQuietReports Quiet;
  kxtest::TFormRoundTrip How;
  How.Counted = "pins, placeholders, links or a monitor";
  How.AfterRead = [](rtl::TComponent*) {
    if (GKXPinBindingManagerIdleMonitor)
      GKXPinBindingManagerIdleMonitor->Poll();
  };
  // Only the manager's text decides; a difference elsewhere in the form is not reported here.
  How.CompareSaves = [](const rtl::TBytes& ASaved, const rtl::TBytes& ASavedAgain) {
    const String First = ManagerText(ASaved), Second = ManagerText(ASavedAgain);
    return First == Second ? std::string()
                           : "the bindings saved again differ:\n" + First + "\nthen\n" + Second;
  };
  return kxtest::CheckFormRoundTrip<TCounts>(BindingsForm(ABindings), How);
}

} // namespace bindingtest
