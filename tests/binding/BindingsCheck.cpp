#include "BindingsCheck.h"

#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace bindingtest {

using namespace kx;

namespace {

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
  TQuietReports() : FPrevious(KXSetBindingReportProc(&IgnoreReport)) {}
  ~TQuietReports() { KXSetBindingReportProc(FPrevious); }
  TQuietReports(const TQuietReports&) = delete;
  TQuietReports& operator=(const TQuietReports&) = delete;

private:
  TKXBindingReportProc FPrevious;
};

rtl::TComponent* TryRead(const rtl::TBytes& ABinary) {
  try {
    return rtl::ReadComponentFromBinary(ABinary);
  } catch (const rtl::EReadError&) {
    return nullptr;
  }
}

// The manager's object in the text of a saved form, with its Bindings.
String ManagerText(const rtl::TBytes& ABinary) {
  const String Text = rtl::ObjectBinaryToText(ABinary);
  const size_t From = Text.find("object Manager1: TKXPinBindingManager");
  if (From == String::npos)
    return {};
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
  rtl::TBytes Binary;
  try {
    Binary = rtl::ObjectTextToBinary(BindingsForm(ABindings));
  } catch (const rtl::EReadError&) {
    return {};
  }
  const TCounts Before;
  rtl::TComponent* Root = TryRead(Binary);
  if (!Root)
    return TCounts() == Before ? std::string()
                               : "a refused form left pins, placeholders, links or a monitor";
  if (GKXPinBindingManagerIdleMonitor)
    GKXPinBindingManagerIdleMonitor->Poll();
  rtl::TBytes Saved;
  try {
    Saved = rtl::WriteComponentToBinary(Root);
  } catch (const rtl::EWriteError&) {
    // A name read from the form may break the writer's limits (a pin name composed of long
    // parts, say): the form's fault, not a lost binding.
  }
  Root->Free();
  if (!(TCounts() == Before))
    return "freeing the loaded form left pins, placeholders, links or a monitor";
  if (Saved.empty())
    return {};
  rtl::TComponent* Again = nullptr;
  try {
    Again = rtl::ReadComponentFromBinary(Saved);
  } catch (const rtl::EReadError& E) {
    return std::string("a saved form does not load: ") + E.what();
  }
  rtl::TBytes SavedAgain;
  try {
    SavedAgain = rtl::WriteComponentToBinary(Again);
  } catch (const rtl::EWriteError& E) {
    Again->Free();
    return std::string("a form loaded from a save does not save: ") + E.what();
  }
  Again->Free();
  if (!(TCounts() == Before))
    return "freeing the reloaded form left pins, placeholders, links or a monitor";
  const String First = ManagerText(Saved), Second = ManagerText(SavedAgain);
  if (First != Second)
    return "the bindings saved again differ:\n" + First + "\nthen\n" + Second;
  return {};
}

} // namespace bindingtest
