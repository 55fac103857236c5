// kxform: converts form streams between their binary form and their text form, and generates
// the C++ sources that embed forms as resources. Run `kxform --help` for the commands.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/KXPinBindingManager.h"
#include "kxform/PinGraph.h"
#include "kxform/Printable.h"
#include "rtl/Filer.h"
#include "rtl/FormText.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "rtl/Unicode.h"

namespace {

using kxform::Printable;

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1; // a file cannot be read or written, holds no valid form, or check
                               // found a problem
constexpr int ExitUsage = 2;

const char* const Usage = R"(Usage: kxform <command> [arguments] [options]

Converts the form streams of the KX component framework between their binary form
(files that begin with the signature TPF0, or with a resource header before it)
and their text form (object ... end).

Commands:
  totext   INPUT OUTPUT          binary form -> text form
  tobinary INPUT OUTPUT          text form -> binary form
  print    INPUT                 show a form, binary or text, as text on standard output
  tocpp    INPUT OUTPUT [--name NAME]
                                 write a C++ source that embeds the form (binary or text)
                                 in a program's resource table, under NAME (by default the
                                 upper-case class name of the form's root, e.g. TFORM1)
  check    FORM...               list the stored pin references of the forms that name no
                                 pin of these forms, and the binding classes that nobody
                                 registered; exit status 1 when there is any
  dot      FORM... [-o OUTPUT]   draw the pin graph of the forms for Graphviz (dot -Tsvg):
                                 components as clusters, pins as nodes, connections as
                                 edges from sender to receiver, a format converter where
                                 the kinds of data of the two ends are known and differ,
                                 a state link as one node its members share, and the
                                 references that name no pin apart, in red
  help                           show this text (also -h, --help)

Options:
  --codepage CP      the form's 8-bit text is in the Windows code page CP rather than
                     UTF-8, as in forms of older tools: single-byte 874, 1250 to 1258,
                     or double-byte 932 (Japanese), 936 (Simplified Chinese), 949
                     (Korean), 950 (Traditional Chinese). It applies to a text form that
                     is not UTF-8 throughout, and to the 8-bit strings and names of a
                     binary form (vaString, vaLString). Text is written as UTF-8, which
                     --codepage reads too; a binary form gets its strings in CP where
                     every character has bytes there (else as UTF-16). So binary -> text
                     -> binary with the same --codepage both ways gives the same bytes;
                     bytes that are no character of CP are refused, never changed.
                     Every command takes it.
  --resource NAME    (tobinary) begin the binary form with a resource header named NAME,
                     as binary form files on disk do; NAME is stored as given (#N for a
                     numbered resource). totext and print read such a header and report
                     its name and flags on standard error, since the text form does not
                     hold them: tobinary with that --resource (and --resource-flags, when
                     they are not the usual 0x1030) writes the same bytes again.
  --resource-flags N (tobinary, with --resource) the header's memory flags, a number such
                     as 0x1030 (moveable, pure, discardable: the default) or $1030

INPUT and OUTPUT may be "-" for standard input and standard output. An output file is
written only when the whole conversion succeeds.

check and dot read only what the forms store, binary or text; they create no component.
A pin is known to exist when the form stores data of it: a property of the pin (Form,
State, SinkPins, SourcePin, StateConverter, e.g. Edit1.TextPin.SinkPins makes
Form1.Edit1.TextPin), a position of a stored pin list (Form1.Edit1.Pins._Pin0), or an
entry of a binding manager's Bindings (Form1.Edit1.TextStatePin: the bound component,
then the property name and the extension of the binding class, OutputPin, InputPin or
StatePin). A reference is fine when it names such a pin of one of the forms given on
the same command line, after the form name that the pin stored is replaced by the root
name. Connected pins always store data, so a reference to a connected pin always finds
it; a reference to another form is fine only when that form is given too. Each problem
is one line: the file, the byte offset (binary) or line (text), the component and the
property that hold it, and the binding in a Bindings property.

Exit status: 0 on success, 1 when a file cannot be read or written or does not hold a
valid form (the message names the byte offset, and the line for text), or when check
finds a problem; 2 on a usage error.

Examples:
  kxform tobinary Unit1.txt Unit1.frm
  kxform totext Unit1.frm Unit1.txt
  kxform print Unit1.frm
  kxform check Unit1.txt
  kxform dot Unit1.txt -o Unit1.dot && dot -Tsvg Unit1.dot -o Unit1.svg
  kxform totext --codepage 1252 Old.dfm Old.txt
  kxform tobinary --codepage 1252 --resource TFORM1 Old.txt Old.dfm
  kxform print --codepage 936 Chinese.dfm
)";

// An error already reported; carries the exit status.
struct TExit {
  int Status;
};

[[noreturn]] void UsageError(const std::string& AMessage) {
  std::cerr << "kxform: " << AMessage << "\n\n" << Usage;
  throw TExit{ExitUsage};
}

[[noreturn]] void Fail(const std::string& AMessage) {
  std::cerr << "kxform: " << AMessage << "\n";
  throw TExit{ExitFailure};
}

std::string DisplayName(const std::string& AFile) {
  return AFile == "-" ? std::string("standard input") : Printable(AFile);
}

rtl::TBytes ReadInput(const std::string& AFile) {
  if (AFile == "-") {
    std::cin >> std::noskipws;
    std::string Data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return rtl::TBytes(Data.begin(), Data.end());
  }
  try {
    return rtl::ReadFileBytes(AFile);
  } catch (const rtl::EFOpenError& E) {
    Fail(E.Message());
  }
}

void WriteOutput(const std::string& AFile, const void* AData, size_t ASize) {
  if (AFile == "-") {
    if (ASize && std::fwrite(AData, 1, ASize, stdout) != ASize)
      Fail("cannot write to standard output");
    std::fflush(stdout);
    return;
  }
  rtl::TMemoryStream Stream;
  Stream.Write(AData, ASize);
  try {
    Stream.SaveToFile(AFile);
  } catch (const rtl::EFOpenError& E) {
    Fail(E.Message());
  }
}

std::string_view AsText(const rtl::TBytes& AData) {
  return {reinterpret_cast<const char*>(AData.data()), AData.size()};
}

// What a file holds, judged by its first bytes.
enum class TInputKind { Binary, HeadedBinary, Text, UTF16Text, Other };

TInputKind KindOf(const rtl::TBytes& AData) {
  if (rtl::IsBinaryForm(AData))
    return TInputKind::Binary;
  // A UTF-16 byte-order mark, which would otherwise pass for the start of a resource header.
  if (AData.size() >= 2 &&
      ((AData[0] == 0xFF && AData[1] == 0xFE) || (AData[0] == 0xFE && AData[1] == 0xFF)))
    return TInputKind::UTF16Text;
  if (rtl::HasResourceHeader(AData))
    return TInputKind::HeadedBinary;
  std::string_view T = AsText(AData);
  if (T.substr(0, 3) == "\xEF\xBB\xBF")
    T.remove_prefix(3);
  const size_t First = T.find_first_not_of(" \t\r\n");
  if (First == std::string_view::npos)
    return TInputKind::Other;
  T.remove_prefix(First);
  for (const char* Word : {"object", "inherited", "inline"}) {
    const size_t N = std::strlen(Word);
    if (T.size() > N && rtl::SameText(T.substr(0, N), Word) &&
        std::strchr(" \t\r\n", T[N]) != nullptr)
      return TInputKind::Text;
  }
  return TInputKind::Other;
}

[[noreturn]] void FailUTF16(const std::string& AInput) {
  Fail(DisplayName(AInput) +
       " is UTF-16 text (it begins with a UTF-16 byte-order mark); kxform "
       "reads text forms in UTF-8, or in an 8-bit code page with --codepage: convert it first, "
       "e.g. iconv -f UTF-16 -t UTF-8");
}

std::string HexFlags(uint16_t AFlags) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "0x%04X", AFlags);
  return Buf;
}

// AText as one word of a shell command line: quoted unless it is plain.
std::string ShellWord(const std::string& AText) {
  if (!AText.empty() &&
      AText.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                              "0123456789_.-") == std::string::npos)
    return AText;
  std::string R = "'";
  for (char C : AText)
    R += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return R + "'";
}

// Tells where the resource header of a binary input went, since the text form cannot hold it.
void ReportHeader(const std::string& AInput, const rtl::TFormResourceHeader& AHeader) {
  std::string Options = "--resource " + ShellWord(Printable(AHeader.Name));
  if (AHeader.Flags != rtl::DefaultResourceFlags)
    Options += " --resource-flags " + HexFlags(AHeader.Flags);
  std::cerr << "kxform: " << DisplayName(AInput) << " has a resource header (name "
            << Printable(AHeader.Name) << ", flags " << HexFlags(AHeader.Flags)
            << ") that the text form does not hold; kxform tobinary " << Options
            << " writes it again\n";
}

// The text of a file holding either form. A binary form's resource header goes to AHeader.
std::string ToText(const std::string& AInput, const rtl::TBytes& AData, rtl::TCodePage ACodePage,
                   std::optional<rtl::TFormResourceHeader>& AHeader) {
  const TInputKind Kind = KindOf(AData);
  if (Kind == TInputKind::UTF16Text)
    FailUTF16(AInput);
  if (Kind == TInputKind::Binary || Kind == TInputKind::HeadedBinary)
    return rtl::BinaryFormFileToText(AData, &AHeader, ACodePage);
  return rtl::ObjectBinaryToText(rtl::ObjectTextToBinary(AsText(AData), ACodePage), ACodePage);
}

// The class name of the root of a binary form.
std::string RootClassName(const rtl::TBytes& ABinary) {
  rtl::TPointerStream Stream(ABinary);
  rtl::TReader Reader(&Stream);
  Reader.ReadSignature();
  rtl::TFilerFlags Flags;
  int32_t ChildPos;
  Reader.ReadPrefix(Flags, ChildPos);
  return Reader.ReadStr();
}

std::string CppSource(const std::string& AInput, const std::string& AName,
                      const rtl::TBytes& ABinary) {
  std::string Source = "// Generated by kxform from " + DisplayName(AInput) +
                       "; do not edit.\n"
                       "// The binary form of the file, registered as the form resource " +
                       AName +
                       ".\n"
                       "#include \"rtl/Resources.h\"\n\n"
                       "namespace {\n\n"
                       "const uint8_t Data[] = {";
  char Buf[8];
  for (size_t I = 0; I < ABinary.size(); ++I) {
    if (I % 16 == 0)
      Source += "\n   ";
    std::snprintf(Buf, sizeof Buf, " 0x%02X,", ABinary[I]);
    Source += Buf;
  }
  Source += "\n};\n\n"
            "const rtl::TFormResourceRegistration Registration(\"" +
            AName +
            "\", Data);\n\n"
            "} // namespace\n";
  return Source;
}

// The command line after the command: files, and the options each command takes.
struct TArguments {
  std::vector<std::string> Files;
  std::optional<std::string> Name;
  rtl::TCodePage CodePage = rtl::cpUTF8;
  std::optional<rtl::TFormResourceHeader> Resource;
  std::optional<std::string> Output; // -o
};

rtl::TCodePage ParseCodePage(const std::string& AText) {
  const char* const Expected = "--codepage takes one of 874, 1250 to 1258 (single-byte Windows "
                               "code pages), 932, 936, 949, 950 (double-byte ones) or 65001 "
                               "(UTF-8, the default)";
  unsigned Value = 0;
  const auto R = std::from_chars(AText.data(), AText.data() + AText.size(), Value);
  if (R.ec != std::errc() || R.ptr != AText.data() + AText.size() || Value > 0xFFFF ||
      !rtl::IsKnownCodePage(static_cast<rtl::TCodePage>(Value)))
    UsageError(Expected + std::string(", not '") + Printable(AText) + "'");
  return static_cast<rtl::TCodePage>(Value);
}

uint16_t ParseFlags(const std::string& AText) {
  std::string_view Digits = AText;
  int Base = 10;
  if (Digits.substr(0, 2) == "0x" || Digits.substr(0, 2) == "0X") {
    Digits.remove_prefix(2);
    Base = 16;
  } else if (Digits.substr(0, 1) == "$") {
    Digits.remove_prefix(1);
    Base = 16;
  }
  unsigned Value = 0;
  const auto R = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, Base);
  if (Digits.empty() || R.ec != std::errc() || R.ptr != Digits.data() + Digits.size() ||
      Value > 0xFFFF)
    UsageError("--resource-flags takes a 16-bit number such as 0x1030, not '" + Printable(AText) +
               "'");
  return static_cast<uint16_t>(Value);
}

// AAllowed lists the options the command takes.
TArguments ParseArguments(const std::vector<std::string>& AArgs,
                          std::initializer_list<std::string_view> AAllowed) {
  const std::string& Command = AArgs[0];
  TArguments A;
  std::optional<uint16_t> Flags;
  for (size_t I = 1; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    if (Arg == "-o" && std::find(AAllowed.begin(), AAllowed.end(), Arg) != AAllowed.end()) {
      if (I + 1 >= AArgs.size())
        UsageError("-o needs a file name");
      A.Output = AArgs[++I];
      continue;
    }
    if (Arg.size() < 3 || Arg.substr(0, 2) != "--") {
      A.Files.push_back(Arg);
      continue;
    }
    if (std::find(AAllowed.begin(), AAllowed.end(), Arg) == AAllowed.end()) {
      if (Arg == "--name" || Arg == "--codepage" || Arg == "--resource" ||
          Arg == "--resource-flags")
        UsageError(Command + " does not take " + Arg +
                   (Arg == "--resource" || Arg == "--resource-flags"
                        ? " (only tobinary writes a binary form file)"
                        : ""));
      UsageError("unknown option '" + Printable(Arg) + "'");
    }
    if (I + 1 >= AArgs.size())
      UsageError(Arg + " needs a value");
    const std::string& Value = AArgs[++I];
    if (Arg == "--name") {
      if (!rtl::IsValidIdent(Value))
        UsageError("the resource name '" + Printable(Value) + "' is not an identifier");
      A.Name = Value;
    } else if (Arg == "--codepage") {
      A.CodePage = ParseCodePage(Value);
    } else if (Arg == "--resource") {
      A.Resource.emplace();
      A.Resource->Name = Value;
    } else if (Arg == "--resource-flags") {
      Flags = ParseFlags(Value);
    }
  }
  if (Flags) {
    if (!A.Resource)
      UsageError("--resource-flags goes with --resource NAME");
    A.Resource->Flags = *Flags;
  }
  if (A.Resource) {
    // Refuse a name the header cannot hold now, rather than as a fault of the input.
    try {
      rtl::TMemoryStream Scratch;
      rtl::TWriter Writer(&Scratch);
      Writer.SetCodePage(A.CodePage);
      Writer.WriteResourceHeader(*A.Resource);
    } catch (const rtl::EWriteError& E) {
      UsageError("--resource: " + E.Message());
    }
  }
  return A;
}

int Run(const std::vector<std::string>& AArgs) {
  if (AArgs.empty())
    UsageError("no command given");
  const std::string& Command = AArgs[0];
  if (Command == "help" || Command == "-h" || Command == "--help") {
    std::cout << Usage;
    return ExitOk;
  }

  const auto Files = [&](const TArguments& A, size_t ACount, const char* AShape) {
    if (A.Files.size() != ACount)
      UsageError(Command + " takes " + AShape);
  };

  std::string Input; // named in messages about bad data
  rtl::TCodePage CodePage = rtl::cpUTF8;
  try {
    if (Command == "totext") {
      const TArguments A = ParseArguments(AArgs, {"--codepage"});
      Files(A, 2,
            "an input file and an output file (\"-\" for standard output; "
            "kxform print shows a form)");
      Input = A.Files[0];
      CodePage = A.CodePage;
      const rtl::TBytes Data = ReadInput(Input);
      switch (KindOf(Data)) {
      case TInputKind::UTF16Text:
        FailUTF16(Input);
      case TInputKind::Text:
        Fail(DisplayName(Input) +
             " is a text form, not a binary form; to convert it to binary use: kxform tobinary");
      case TInputKind::Other:
        Fail(DisplayName(Input) +
             " is not a binary form (it begins neither with TPF0 nor with a resource header, "
             "FF 0A 00); to convert a text form to binary use: kxform tobinary");
      default:
        break;
      }
      std::optional<rtl::TFormResourceHeader> Header;
      const std::string Text = rtl::BinaryFormFileToText(Data, &Header, CodePage);
      WriteOutput(A.Files[1], Text.data(), Text.size());
      if (Header)
        ReportHeader(Input, *Header);
    } else if (Command == "tobinary") {
      const TArguments A = ParseArguments(AArgs, {"--codepage", "--resource", "--resource-flags"});
      Files(A, 2, "an input file and an output file (\"-\" for standard output)");
      Input = A.Files[0];
      CodePage = A.CodePage;
      const rtl::TBytes Data = ReadInput(Input);
      const TInputKind Kind = KindOf(Data);
      if (Kind == TInputKind::UTF16Text)
        FailUTF16(Input);
      if (Kind == TInputKind::Binary || Kind == TInputKind::HeadedBinary)
        Fail(DisplayName(Input) + " is already a binary form (it begins with " +
             (Kind == TInputKind::Binary ? "TPF0" : "a resource header") +
             "); to convert it to text use: kxform totext");
      const rtl::TBytes Binary =
          rtl::TextToBinaryFormFile(AsText(Data), A.Resource ? &*A.Resource : nullptr, CodePage);
      WriteOutput(A.Files[1], Binary.data(), Binary.size());
    } else if (Command == "print") {
      const TArguments A = ParseArguments(AArgs, {"--codepage"});
      Files(A, 1, "one input file");
      Input = A.Files[0];
      CodePage = A.CodePage;
      std::optional<rtl::TFormResourceHeader> Header;
      const std::string Text = ToText(Input, ReadInput(Input), CodePage, Header);
      WriteOutput("-", Text.data(), Text.size());
      if (Header)
        ReportHeader(Input, *Header);
    } else if (Command == "tocpp") {
      const TArguments A = ParseArguments(AArgs, {"--name", "--codepage"});
      Files(A, 2, "an input file and an output file, and optionally --name NAME");
      Input = A.Files[0];
      CodePage = A.CodePage;
      const rtl::TBytes Data = ReadInput(Input);
      // The whole form must be valid, not only its header. A program reads its resources
      // as UTF-8: a form in a code page, and a form file's resource header, do not go in.
      std::optional<rtl::TFormResourceHeader> Header;
      const std::string Text = ToText(Input, Data, CodePage, Header);
      rtl::TBytes Binary;
      if (CodePage != rtl::cpUTF8)
        Binary = rtl::ObjectTextToBinary(Text);
      else if (Header)
        Binary.assign(Data.end() - Header->Size, Data.end());
      else if (KindOf(Data) == TInputKind::Binary)
        Binary = Data;
      else
        Binary = rtl::ObjectTextToBinary(AsText(Data));
      const std::string Resource = rtl::UpperCase(A.Name ? *A.Name : RootClassName(Binary));
      const std::string Source = CppSource(Input, Resource, Binary);
      WriteOutput(A.Files[1], Source.data(), Source.size());
    } else if (Command == "check" || Command == "dot") {
      const bool Dot = Command == "dot";
      const TArguments A = ParseArguments(AArgs, {"--codepage", "-o"});
      if (A.Files.empty())
        UsageError(Command + " takes one or more form files");
      if (!Dot && A.Output)
        UsageError("check does not take -o");
      const kx::TKXPinBindingManagerUnit Unit; // the binding registry
      std::vector<kxform::TForm> Forms;
      CodePage = A.CodePage;
      for (const std::string& File : A.Files) {
        Input = File;
        const rtl::TBytes Data = ReadInput(File);
        const TInputKind Kind = KindOf(Data);
        if (Kind == TInputKind::UTF16Text)
          FailUTF16(File);
        if (Kind == TInputKind::Other)
          Fail(DisplayName(File) + " holds no form (neither a binary form, which begins with "
                                   "TPF0 or a resource header, nor a text form, which begins "
                                   "with object)");
        Forms.push_back(kxform::ReadPinGraph(DisplayName(File), Data, CodePage));
        for (size_t I = 0; I + 1 < Forms.size(); ++I)
          if (Forms[I].Root == Forms.back().Root)
            Fail(DisplayName(File) + " and " + Forms[I].File + " both hold a form named " +
                 Printable(Forms.back().Root) + ": give forms with different root names");
      }
      Input.clear();
      if (Dot) {
        std::ostringstream Out;
        kxform::WriteDot(Forms, Out);
        const std::string Text = Out.str();
        WriteOutput(A.Output ? *A.Output : std::string("-"), Text.data(), Text.size());
      } else {
        const int Problems = kxform::CheckForms(Forms, std::cout);
        size_t Pins = 0;
        for (const kxform::TForm& F : Forms)
          Pins += F.Pins.size();
        if (Problems) {
          std::cout << "kxform check: " << Problems << " problem" << (Problems == 1 ? "" : "s")
                    << "\n";
          return ExitFailure;
        }
        std::cout << "kxform check: no problems (" << Pins << " pins, every reference names "
                  << "one of them, every binding class is registered)\n";
      }
    } else {
      UsageError("unknown command '" + Printable(Command) + "'");
    }
  } catch (const rtl::EEncodingError& E) {
    std::string Message = DisplayName(Input) + ": " + E.Message();
    if (CodePage == rtl::cpUTF8)
      Message += "; a form of an older tool holds 8-bit text in a Windows code page: name it "
                 "with --codepage (e.g. --codepage 1252)";
    Fail(Message);
  } catch (const rtl::EFilerError& E) {
    // Bad data: say which file, then what was expected and where.
    Fail(DisplayName(Input) + ": " + E.Message());
  } catch (const rtl::Exception& E) {
    Fail(E.Message());
  }
  return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    return Run(Args);
  } catch (const TExit& E) {
    return E.Status;
  } catch (const std::exception& E) {
    std::cerr << "kxform: " << E.what() << "\n";
    return ExitFailure;
  }
}
