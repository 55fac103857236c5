// kxform: converts form streams between their binary form and their text form, and generates
// the C++ sources that embed forms as resources. Run `kxform --help` for the commands.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "rtl/Filer.h"
#include "rtl/FormText.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "rtl/Unicode.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1; // a file cannot be read or written, or holds no valid form
constexpr int ExitUsage = 2;

const char* const Usage = R"(Usage: kxform <command> [arguments]

Converts the form streams of the KX component framework between their binary form
(files that begin with the signature TPF0) and their text form (object ... end).

Commands:
  totext   INPUT OUTPUT          binary form -> text form
  tobinary INPUT OUTPUT          text form -> binary form
  print    INPUT                 show a form, binary or text, as text on standard output
  tocpp    INPUT OUTPUT [--name NAME]
                                 write a C++ source that embeds the form (binary or text)
                                 in a program's resource table, under NAME (by default the
                                 upper-case class name of the form's root, e.g. TFORM1)
  help                           show this text (also -h, --help)

INPUT and OUTPUT may be "-" for standard input and standard output. An output file is
written only when the whole conversion succeeds.

Exit status: 0 on success, 1 when a file cannot be read or written or does not hold a
valid form (the message names the byte offset, and the line for text), 2 on a usage error.

Examples:
  kxform tobinary Unit1.txt Unit1.frm
  kxform totext Unit1.frm Unit1.txt
  kxform print Unit1.frm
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

// AText with what would not show as itself, or could act on a terminal or a compiler, escaped:
// control characters and malformed bytes as \xNN, invisible and direction-changing characters
// as \u{NNNN}. File names and names from files go through it before they are printed or
// written into generated source.
std::string Printable(std::string_view AText) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string R;
  size_t I = 0;
  while (I < AText.size()) {
    const size_t Start = I;
    char32_t C = 0;
    if (!rtl::DecodeUTF8(AText, I, C)) {
      const unsigned char B = static_cast<unsigned char>(AText[I++]);
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
      continue;
    }
    if (C < 0x20 || C == 0x7F) {
      R += "\\x";
      R += Hex[C >> 4];
      R += Hex[C & 15];
    } else if ((C >= 0x80 && C <= 0x9F) || C == 0xAD || (C >= 0x200B && C <= 0x200F) ||
               (C >= 0x2028 && C <= 0x202E) || (C >= 0x2060 && C <= 0x206F) || C == 0xFEFF) {
      char Buf[16];
      std::snprintf(Buf, sizeof Buf, "\\u{%04X}", static_cast<unsigned>(C));
      R += Buf;
    } else {
      R.append(AText.substr(Start, I - Start));
    }
  }
  return R;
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

// The binary form of a file holding either form.
rtl::TBytes ToBinary(const rtl::TBytes& AData) {
  if (rtl::IsBinaryForm(AData))
    return AData;
  return rtl::ObjectTextToBinary(AsText(AData));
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

int Run(const std::vector<std::string>& AArgs) {
  if (AArgs.empty())
    UsageError("no command given");
  const std::string& Command = AArgs[0];
  if (Command == "help" || Command == "-h" || Command == "--help") {
    std::cout << Usage;
    return ExitOk;
  }

  const auto Arguments = [&](size_t ACount, const char* AShape) {
    if (AArgs.size() != ACount + 1)
      UsageError(Command + " takes " + AShape);
  };

  std::string Input; // named in messages about bad data
  try {
    if (Command == "totext") {
      Arguments(2, "an input file and an output file (\"-\" for standard output; "
                   "kxform print shows a form)");
      Input = AArgs[1];
      const rtl::TBytes Data = ReadInput(Input);
      if (!rtl::IsBinaryForm(Data))
        Fail(DisplayName(AArgs[1]) +
             " is not a binary form (it does not begin with TPF0); to convert a text form "
             "to binary use: kxform tobinary");
      const std::string Text = rtl::ObjectBinaryToText(Data);
      WriteOutput(AArgs[2], Text.data(), Text.size());
    } else if (Command == "tobinary") {
      Arguments(2, "an input file and an output file (\"-\" for standard output)");
      Input = AArgs[1];
      const rtl::TBytes Data = ReadInput(Input);
      if (rtl::IsBinaryForm(Data))
        Fail(DisplayName(AArgs[1]) + " is already a binary form (it begins with TPF0)");
      const rtl::TBytes Binary = rtl::ObjectTextToBinary(AsText(Data));
      WriteOutput(AArgs[2], Binary.data(), Binary.size());
    } else if (Command == "print") {
      Arguments(1, "one input file");
      Input = AArgs[1];
      const rtl::TBytes Data = ReadInput(Input);
      const std::string Text = rtl::ObjectBinaryToText(ToBinary(Data));
      WriteOutput("-", Text.data(), Text.size());
    } else if (Command == "tocpp") {
      std::vector<std::string> Files;
      std::optional<std::string> Name;
      for (size_t I = 1; I < AArgs.size(); ++I) {
        if (AArgs[I] == "--name") {
          if (I + 1 >= AArgs.size())
            UsageError("--name needs a resource name");
          Name = AArgs[++I];
          if (!rtl::IsValidIdent(*Name))
            UsageError("the resource name '" + *Name + "' is not an identifier");
        } else {
          Files.push_back(AArgs[I]);
        }
      }
      if (Files.size() != 2)
        UsageError("tocpp takes an input file and an output file, and optionally --name NAME");
      Input = Files[0];
      const rtl::TBytes Data = ReadInput(Input);
      const rtl::TBytes Binary = ToBinary(Data);
      rtl::ObjectBinaryToText(Binary); // the whole form must be valid, not only its header
      const std::string Resource =
          rtl::UpperCase(Name ? *Name : RootClassName(Binary));
      const std::string Source = CppSource(Files[0], Resource, Binary);
      WriteOutput(Files[1], Source.data(), Source.size());
    } else {
      UsageError("unknown command '" + Command + "'");
    }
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
