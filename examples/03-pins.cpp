// Pins at work: a float source feeds a float sink directly and a string sink through the
// converter the library inserts by itself; a clock source drives a clock sink.
//
//   build/examples/example_pins
#include <cstdio>

#include "stdtypes/KXStdTypes.h"

namespace {

// The owner of the receiving pins: what a component would do with the values it gets.
class TDisplay : public rtl::TObject {
public:
  void AngleChanged(kx::TKXPin*, float AValue, bool AOnConnect) {
    std::printf("  float sink: %g%s\n", double(AValue), AOnConnect ? " (on connect)" : "");
  }
  void TextChanged(kx::TKXPin*, const rtl::String& AValue, bool AOnConnect) {
    std::printf("  string sink: \"%s\"%s\n", AValue.c_str(), AOnConnect ? " (on connect)" : "");
  }
  void Tick(kx::TKXPin*) { std::printf("  clock sink: pulse\n"); }
};

} // namespace

int main() {
  kx::TKXStdTypesUnit Unit; // registers the standard stream types and converters

  TDisplay Display;
  rtl::TOwned<kx::TKXFloatSourcePin> Angle(rtl::Create<kx::TKXFloatSourcePin>(nullptr));
  rtl::TOwned<kx::TKXFloatSinkPin> Rotation(rtl::Create<kx::TKXFloatSinkPin>(
      nullptr, kx::TKXFloatChangeEvent::Bind<&TDisplay::AngleChanged>(&Display)));
  rtl::TOwned<kx::TKXStringSinkPin> Label(rtl::Create<kx::TKXStringSinkPin>(
      nullptr, kx::TKXStringChangeEvent::Bind<&TDisplay::TextChanged>(&Display)));

  std::printf("Connecting a float source to a float sink and to a string sink\n");
  Angle->Send(15.0f);
  Rotation->Connect(Angle.get());
  Label->Connect(Angle.get());
  std::printf("  the string sink is fed through: %s\n",
              Label->GetFormatConverter()->GetInstance()->ClassName().c_str());

  std::printf("Setting the source to 45, then 45 again, then 12.5\n");
  Angle->SetValue(45.0f);
  Angle->SetValue(45.0f); // unchanged: nothing is sent
  Angle->SetValue(12.5f);

  std::printf("A clock source driving a clock sink\n");
  rtl::TOwned<kx::TKXClockSourcePin> Button(rtl::Create<kx::TKXClockSourcePin>(nullptr));
  rtl::TOwned<kx::TKXClockSinkPin> Start(rtl::Create<kx::TKXClockSinkPin>(
      nullptr, kx::TKXClockEvent::Bind<&TDisplay::Tick>(&Display)));
  Start->Connect(Button.get());
  Button->Clock();

  std::printf("Done\n");
  return 0;
}
