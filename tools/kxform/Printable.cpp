// Text from files and command lines made safe to print or to write into generated files.
#include "Printable.h"

#include <cstdio>

#include "rtl/Unicode.h"

namespace kxform {

std::string Printable(std::string_view AText) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string R;
  size_t I = 0;
  while (I < AText.size()) {
    const size_t Start = I;
    char32_t C = 0;
    // A byte that fails to decode is escaped on its own, and decoding is tried again from the next
    // one.
    if (!rtl::DecodeUTF8(AText, I, C)) {
      const unsigned char B = static_cast<unsigned char>(AText[I++]);
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
      continue;
    }
    if (C < 0x20 || C == 0x7F) {
      // C is below 0x80 here, so two digits are enough: a line feed becomes \x0A and the result
      // stays on one line.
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

} // namespace kxform
