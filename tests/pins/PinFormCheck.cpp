#include "PinFormCheck.h"

#include "StreamedPins.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {

namespace {

struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  bool operator==(const TCounts&) const = default;
};

// Reads a binary form into a new root; nullptr when the stream is refused.
rtl::TComponent* TryRead(const rtl::TBytes& ABinary) {
  try {
    return rtl::ReadComponentFromBinary(ABinary);
  } catch (const rtl::EReadError&) {
    return nullptr;
  }
}

// A saved form as text for a failure report, or why it is none.
std::string SavedText(const rtl::TBytes& ABinary) {
  try {
    return rtl::ObjectBinaryToText(ABinary);
  } catch (const rtl::EReadError& E) {
    return std::string("(no form: ") + E.what() + ")";
  }
}

} // namespace

std::string CheckPinForm(std::string_view AText) {
  RegisterStreamedPins();
  rtl::TBytes Binary;
  try {
    Binary = rtl::ObjectTextToBinary(AText);
  } catch (const rtl::EReadError&) {
    return {};
  }
  const TCounts Before;
  rtl::TComponent* Root = TryRead(Binary);
  if (!Root)
    return TCounts() == Before ? std::string() : "a refused form left pins, placeholders or links";
  rtl::TBytes Saved;
  try {
    Saved = rtl::WriteComponentToBinary(Root);
  } catch (const rtl::EWriteError&) {
    // A name read from the form may break the writer's limits (an identifier of a form of
    // older tools, say): the form's fault, not a lost connection.
  }
  Root->Free();
  if (!(TCounts() == Before))
    return "freeing the loaded form left pins, placeholders or links";
  if (Saved.empty())
    return {};
  rtl::TComponent* Again = nullptr;
  try {
    Again = rtl::ReadComponentFromBinary(Saved);
  } catch (const rtl::EReadError& E) {
    return std::string("a saved form does not load: ") + E.what() + "; saved:\n" + SavedText(Saved);
  }
  Again->Free();
  if (!(TCounts() == Before))
    return "freeing the reloaded form left pins, placeholders or links";
  return {};
}

} // namespace kxtest
