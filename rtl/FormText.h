// The text form of form streams, and conversion between it and the binary form.
//
//   object Form1: TForm1
//     Caption = 'Form1'                     strings in single quotes, '' for a quote, #nnn
//     ClientWidth = 381                     for a code point; adjacent pieces join, and
//     Margins.Rect = '(20,20,20,20)'        'a' + 'b' continues a string on the next line
//     Anchors = [akLeft, akTop]             sets
//     Duration = 0.5                        vaExtended; 1.5s vaSingle, 1.5f vaDouble,
//     Fill.Color = claWhite                 1.5d vaDate, 1.5c vaCurrency; +INF, -NAN
//     Bindings = (                          lists: one item per line, or separated by commas
//       NumberBox1
//       'ValueOutputPin')
//     Points = <                            collections: items with their properties
//       item
//         Offset = 1.0
//       end>
//     Data = {                              binary data in hexadecimal
//       0A0B0C}
//     object Button1: TButton               owned components, inside their parent's record;
//     end                                   "inherited" and "inline" records too
//   end
//
// The writer stores every value in its canonical form: integers in the smallest kind, strings
// in the kind TWriter::WriteString chooses, identifiers as written. A binary value in any other
// encoding shows its kind as a cast, which the parser honours: Int16(5), Int32(5), Int64(5),
// String('é'), LString('abc'), WString('abc'), UTF8String('abc'), Ident('two words'). So
// binary -> text -> binary reproduces the bytes, and text in the writer's layout (two spaces
// per level, strings longer than 64 characters split over lines) survives text -> binary ->
// text unchanged.
//
// Text is UTF-8 (a leading byte-order mark is skipped). Forms of older tools are 8-bit text in a
// single-byte Windows code page, given as ACodePage: text that is not well-formed UTF-8 is then
// read in that code page, and the 8-bit strings and names of the binary form (Filer.h) are in
// it, both ways. Text is always written as UTF-8, so that binary -> text -> binary with the same
// code page both ways reproduces the bytes.
//
// Malformed text raises EReadError whose message says what was expected, the byte offset (in the
// text as given) and the line; a binary form that cannot be converted raises EReadError with its
// byte offset. Bytes that are not UTF-8 where UTF-8 is expected raise EEncodingError.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Component.h"
#include "Filer.h"
#include "Streams.h"
#include "Unicode.h"

namespace rtl {

// Converts one binary form (signature and root record) starting at AInput's position to text,
// written to AOutput; AInput is left after the form.
void ObjectBinaryToText(TStream* AInput, TStream* AOutput, TCodePage ACodePage = cpUTF8);
// Converts one text form starting at AInput's position to the binary form, written to AOutput;
// AInput is left after the form's final "end".
void ObjectTextToBinary(TStream* AInput, TStream* AOutput, TCodePage ACodePage = cpUTF8);

// The same for a whole buffer, which must hold exactly one form (text may end in white space).
String ObjectBinaryToText(std::span<const uint8_t> ABinary, TCodePage ACodePage = cpUTF8);
TBytes ObjectTextToBinary(std::string_view AText, TCodePage ACodePage = cpUTF8);

// True when AData begins with the binary form's signature "TPF0".
bool IsBinaryForm(std::span<const uint8_t> AData);

// --- Binary forms as files on disk -------------------------------------------------------------
// Such a file may begin with a resource header (TFormResourceHeader in Filer.h) whose size
// covers the rest of the file.

// True when AData begins as a resource header does (the byte FF).
bool HasResourceHeader(std::span<const uint8_t> AData);
// The text of a binary form file, which holds one form, with or without a resource header; the
// header goes to AHeader when given (empty without one), and the form is then the file's last
// Size bytes. The header's size must match the data. Offsets in messages are those of the file.
String BinaryFormFileToText(std::span<const uint8_t> AFile,
                            std::optional<TFormResourceHeader>* AHeader = nullptr,
                            TCodePage ACodePage = cpUTF8);
// The binary form file of a text form: with a resource header of AHeader's name and flags when
// AHeader is given (its Size is ignored: the header gets the form's).
TBytes TextToBinaryFormFile(std::string_view AText, const TFormResourceHeader* AHeader = nullptr,
                            TCodePage ACodePage = cpUTF8);

// Component trees to and from text forms (ComponentStreaming.h has the binary versions).
TComponent* ReadComponentFromText(std::string_view AText, TComponent* ARoot = nullptr);
String WriteComponentToText(TComponent* ARoot);

} // namespace rtl
