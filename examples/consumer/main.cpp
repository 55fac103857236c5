// Built against the installed library: a float source feeds a string sink through the converter
// the library inserts, and the program prints what the sink got.
#include <cstdio>

#include "stdtypes/KXStdTypes.h"

namespace {

class TDisplay : public rtl::TObject {
public:
  void TextChanged(kx::TKXPin*, const rtl::String& AValue, bool) { Last = AValue; }
  rtl::String Last;
};

} // namespace

int main() {
  kx::TKXStdTypesUnit Unit;
  TDisplay Display;
  rtl::TOwned<kx::TKXFloatSourcePin> Angle(rtl::Create<kx::TKXFloatSourcePin>(nullptr));
  rtl::TOwned<kx::TKXStringSinkPin> Label(rtl::Create<kx::TKXStringSinkPin>(
      nullptr, kx::TKXStringChangeEvent::Bind<&TDisplay::TextChanged>(&Display)));
  if (!Label->Connect(Angle.get()))
    return 1;
  Angle->SetValue(45.0f);
  std::printf("The string sink shows \"%s\"\n", Display.Last.c_str());
  return Display.Last == "45" ? 0 : 1;
}
