// Text from files and command lines made safe to print or to write into generated files.
#pragma once

#include <string>
#include <string_view>

namespace kxform {

// AText with what would not show as itself, or could act on a terminal or a compiler, escaped:
// control characters and malformed bytes as \xNN, invisible and direction-changing characters
// as \u{NNNN}.
std::string Printable(std::string_view AText);

} // namespace kxform
