// The round trip that the form checks of the fuzz targets share: a text form is converted to a
// binary one (a text the converter refuses is no case), read (a read that fails must leave the
// registries as they were), saved and freed, then the save is read (it must load),
// optionally saved again and compared, and freed. After each free the registries must be as
// they were before the first read: TCounts takes their counts when constructed and compares
// with ==.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {

struct TFormRoundTrip {
  // What the counts stand for, for the messages: "pins, placeholders or links".
  const char* Counted = "";
  // Runs on the form first read, before it is saved.
  std::function<void(rtl::TComponent*)> AfterRead;
  // When set, the reloaded form is saved again and the two saves are compared: a message when
  // they differ in a way that matters, else empty.
  std::function<std::string(const rtl::TBytes&, const rtl::TBytes&)> CompareSaves;
};

namespace detail {

// A saved form as text for a failure report, or why it is none.
inline std::string SavedText(const rtl::TBytes& ABinary) {
  try {
    return rtl::ObjectBinaryToText(ABinary);
  } catch (const rtl::EReadError& E) {
    return std::string("(no form: ") + E.what() + ")";
  }
}

} // namespace detail

// Empty when every promise held, else what broke.
template <class TCounts>
std::string CheckFormRoundTrip(std::string_view AText, const TFormRoundTrip& AHow) {
  rtl::TBytes Binary;
  try {
    Binary = rtl::ObjectTextToBinary(AText);
  } catch (const rtl::EReadError&) {
    return {};
  }
  const std::string Left = std::string(" left ") + AHow.Counted;
  const TCounts Before;
  rtl::TComponent* Root = nullptr;
  try {
    Root = rtl::ReadComponentFromBinary(Binary);
  } catch (const rtl::Exception&) {
    // Refused, or failed by an error a receiver raised and the send passed on (a binding that
    // calls a method with arguments it does not take): either way nothing may stay.
    return TCounts() == Before ? std::string() : "a refused form" + Left;
  }
  if (AHow.AfterRead)
    AHow.AfterRead(Root);
  rtl::TBytes Saved;
  try {
    Saved = rtl::WriteComponentToBinary(Root);
  } catch (const rtl::EWriteError&) {
    // A name read from the form may break the writer's limits (an identifier of a form of
    // older tools, a pin name composed of long parts): the form's fault, not a lost connection.
  }
  Root->Free();
  if (!(TCounts() == Before))
    return "freeing the loaded form" + Left;
  if (Saved.empty())
    return {};
  rtl::TComponent* Again = nullptr;
  try {
    Again = rtl::ReadComponentFromBinary(Saved);
  } catch (const rtl::Exception& E) {
    return std::string("a saved form does not load: ") + E.what() + "; saved:\n" +
           detail::SavedText(Saved);
  }
  rtl::TBytes SavedAgain;
  if (AHow.CompareSaves) {
    try {
      SavedAgain = rtl::WriteComponentToBinary(Again);
    } catch (const rtl::EWriteError& E) {
      Again->Free();
      return std::string("a form loaded from a save does not save: ") + E.what();
    }
  }
  Again->Free();
  if (!(TCounts() == Before))
    return "freeing the reloaded form" + Left;
  return AHow.CompareSaves ? AHow.CompareSaves(Saved, SavedAgain) : std::string();
}

} // namespace kxtest
