// The check the pin-form fuzz target runs on each input, and the persistence tests on the kept
// inputs: a text form of pin boxes that reads either fails with EReadError or loads, saves, and
// loads again from what it saved; once the roots are freed the registries of pins and links are
// as they were. Answers an empty string, or what went wrong.
#pragma once

#include <string>
#include <string_view>

namespace kxtest {

std::string CheckPinForm(std::string_view AText);

} // namespace kxtest
