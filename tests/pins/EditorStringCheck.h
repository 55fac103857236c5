// The check the editor-string fuzz target runs on each input, and the pins tests on the kept
// inputs: texts typed into the pins of two forms of pin boxes, as a property editor does.
//
// An input is a list of lines, each one text typed into one pin. The line's first byte picks
// the pin and the root handed to SetEditorString: (byte % 16) is the pin, in the order
// Form1.Box1.Out, .In, .Multi, .State, Form1.Box2..., Form1.Box3..., Form2.Box1...; an even
// (byte / 16) passes Form1 as the root, an odd one Form2. So '@' to 'O' are the sixteen pins
// with Form1, 'P' to '_' the same with Form2. The rest of the line is the text.
//
// After every text a pin accepts, the text it then shows, typed into it again with the same
// root, must change no connection of either form, and must be accepted again (the disconnected
// text typed into a sink answers whether it was connected: false; a "( n Links )" summary names
// no pin and is refused). Once the forms are freed, no pin, placeholder or link may be left.
// Answers an empty string, or what went wrong.
#pragma once

#include <string>
#include <string_view>

namespace kxtest {

std::string CheckEditorStrings(std::string_view AInput);

} // namespace kxtest
