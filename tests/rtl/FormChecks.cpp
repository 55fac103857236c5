/*
 * Puts one input through the form conversions and returns a message for the first property that
 * fails. CheckTextForm parses text to binary and passes the result to CheckBinaryForm, which tries
 * the text round trip, the form file conversions and the component reader in turn. An EReadError
 * on the first reading of an input counts as a refusal, but on data converted from an accepted
 * input it counts as a failure. Exceptions that no inner handler takes end in the outer handlers
 * of the two public functions, which turn them into a message.
 */
#include "FormChecks.h"

#include <optional>

#include "SampleComponents.h"

namespace sample {

namespace {

std::string CheckComponents(std::span<const uint8_t> AData) {
  // A new root made from the stream's class.
  rtl::TOwned<rtl::TComponent> Root;
  try {
    Root.reset(rtl::ReadComponentFromBinary(AData));
  } catch (const rtl::EReadError&) {
  }
  // First is compared with a second write and not with AData, because the input may store a value
  // in another kind than the writer picks.
  if (Root) {
    rtl::TBytes First;
    try {
      First = rtl::WriteComponentToBinary(Root.get());
    } catch (const std::exception& E) {
      return std::string("writing a component tree that was read failed: ") + E.what();
    }
    rtl::TOwned<rtl::TComponent> Again;
    try {
      Again.reset(rtl::ReadComponentFromBinary(First));
    } catch (const std::exception& E) {
      return std::string("a written component tree does not read back: ") + E.what();
    }
    const rtl::TBytes Second = rtl::WriteComponentToBinary(Again.get());
    if (First != Second)
      return "write -> read -> write changed the bytes";
    try {
      rtl::ObjectBinaryToText(First);
    } catch (const std::exception& E) {
      return std::string("a written component tree has no text form: ") + E.what();
    }
  }

  // An existing root: a failed read must leave it as it was.
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  try {
    rtl::ReadComponentFromBinary(AData, Form.get());
  } catch (const rtl::EReadError&) {
    // Compares with zero rather than an earlier count, so it relies on a new TSampleForm having no
    // components.
    if (Form->ComponentCount() != 0)
      return "a failed read left components in the root";
    if (Form->ComponentState().Contains(rtl::csLoading))
      return "a failed read left the root loading";
  }
  return std::string();
}

// A binary form file (with a resource header, or read in a code page) that converts to text
// converts back to the same bytes.
std::string CheckBinaryFormFile(std::span<const uint8_t> AData, rtl::TCodePage ACodePage) {
  std::optional<rtl::TFormResourceHeader> Header;
  std::string Text;
  try {
    Text = rtl::BinaryFormFileToText(AData, &Header, ACodePage);
  } catch (const rtl::EReadError&) {
    return std::string();
  }
  rtl::TBytes Back;
  try {
    // The header taken from the input goes back in, so that its bytes can match too; an input
    // without one passes null.
    Back = rtl::TextToBinaryFormFile(Text, Header ? &*Header : nullptr, ACodePage);
  } catch (const rtl::EFilerError& E) {
    return "the text of an accepted binary form file (code page " + std::to_string(ACodePage) +
           ") does not convert back: " + E.what();
  }
  // The size test must come first: this form of std::equal walks the whole of Back and would run
  // past the end of AData if Back were longer.
  if (Back.size() != AData.size() || !std::equal(Back.begin(), Back.end(), AData.begin()))
    return "binary form file -> text -> binary form file (code page " + std::to_string(ACodePage) +
           ") changed the bytes";
  return std::string();
}

// Text read in a code page converts to binary, to text and to binary again with the same bytes.
std::string CheckTextInCodePage(std::string_view AText, rtl::TCodePage ACodePage) {
  rtl::TBytes Binary;
  try {
    Binary = rtl::ObjectTextToBinary(AText, ACodePage);
  } catch (const rtl::EReadError&) {
    return std::string();
  }
  try {
    const std::string Text = rtl::ObjectBinaryToText(Binary, ACodePage);
    // Compares binaries, not texts: AText may be 8-bit, while the text written from the binary is
    // UTF-8.
    if (rtl::ObjectTextToBinary(Text, ACodePage) != Binary)
      return "text -> binary -> text -> binary in code page " + std::to_string(ACodePage) +
             " changed the bytes";
  } catch (const rtl::EReadError& E) {
    return "text read in code page " + std::to_string(ACodePage) +
           " does not convert back and forth: " + E.what();
  }
  return std::string();
}

} // namespace

std::string CheckBinaryForm(std::span<const uint8_t> AData) {
  RegisterSampleClasses();
  try {
    std::string Text;
    bool Converted = false;
    try {
      Text = rtl::ObjectBinaryToText(AData);
      Converted = true;
    } catch (const rtl::EReadError&) {
    }
    // A flag rather than an empty Text marks the refusal, and a refused input still goes on to the
    // checks below.
    if (Converted) {
      rtl::TBytes Back;
      try {
        Back = rtl::ObjectTextToBinary(Text);
      } catch (const rtl::EReadError& E) {
        return std::string("the text of an accepted binary form does not parse: ") + E.what();
      }
      if (Back.size() != AData.size() || !std::equal(Back.begin(), Back.end(), AData.begin()))
        return "binary -> text -> binary changed the bytes";
    }
    if (rtl::HasResourceHeader(AData))
      if (std::string F = CheckBinaryFormFile(AData, rtl::cpUTF8); !F.empty())
        return F;
    // Runs with or without a resource header, since 1252 can accept 8-bit strings that the UTF-8
    // conversion above refuses.
    if (std::string F = CheckBinaryFormFile(AData, 1252); !F.empty())
      return F;
    return CheckComponents(AData);
  } catch (const std::exception& E) {
    return std::string("unexpected exception: ") + E.what();
  }
}

std::string CheckTextForm(std::string_view AText) {
  RegisterSampleClasses();
  try {
    rtl::TBytes Binary;
    try {
      Binary = rtl::ObjectTextToBinary(AText);
    } catch (const rtl::EReadError&) {
      // Refused text ends here, so the 1252 pass below sees just text that also parses without a
      // code page.
      return std::string();
    }
    std::string Text, TextAgain;
    rtl::TBytes BinaryAgain;
    try {
      Text = rtl::ObjectBinaryToText(Binary);
      BinaryAgain = rtl::ObjectTextToBinary(Text);
      TextAgain = rtl::ObjectBinaryToText(BinaryAgain);
    } catch (const rtl::EReadError& E) {
      return std::string("parsed text does not convert back and forth: ") + E.what();
    }
    if (BinaryAgain != Binary)
      return "text -> binary -> text -> binary changed the bytes";
    if (TextAgain != Text)
      return "binary -> text -> binary -> text changed the text";
    if (std::string F = CheckTextInCodePage(AText, 1252); !F.empty())
      return F;
    return CheckBinaryForm(Binary);
  } catch (const std::exception& E) {
    return std::string("unexpected exception: ") + E.what();
  }
}

} // namespace sample
