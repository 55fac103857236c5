// The check the Bindings fuzz target runs on each input, and the binding tests on the kept
// inputs. The input is the text of a binding manager's Bindings value; it is placed in a form
// of test panels (Panel1 and Panel2 before the manager, Panel3 after it) and read through the
// form stream as a stored form is. The form either fails with EReadError, leaving no pin,
// placeholder, link or idle monitor behind, or it loads, polls once, saves, and loads again
// from what it saved, and the second save stores the same Bindings as the first; once the
// forms are freed nothing of them is left. Answers an empty string, or what went wrong.
#pragma once

#include <string>
#include <string_view>

namespace bindingtest {

std::string CheckBindings(std::string_view ABindings);

// The form the check reads, with ABindings as the manager's Bindings.
std::string BindingsForm(std::string_view ABindings);

} // namespace bindingtest
