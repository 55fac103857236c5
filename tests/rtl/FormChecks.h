// The properties the form-stream fuzz targets check, shared with the regression test that runs
// the saved fuzz inputs (fuzz/corpus) in the normal suite.
//
// Each check feeds one input to the reader or the parser. Refusing it with EReadError is fine;
// anything else must hold:
// - binary: an accepted form converts to text and back to the same bytes, and so does a form
//   file with a resource header, and a form whose 8-bit text is read in code page 1252; a
//   component tree read from it writes out, reads back and writes out again to the same bytes;
//   a read into an existing root that fails leaves the root without components and not loading;
// - text: accepted text converts to binary, to text and to binary again with the same bytes
//   and the same text, also when read in code page 1252, and its binary passes the binary
//   checks.
// A check answers an empty string when all held, else what failed.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sample {

std::string CheckBinaryForm(std::span<const uint8_t> AData);
std::string CheckTextForm(std::string_view AText);

} // namespace sample
