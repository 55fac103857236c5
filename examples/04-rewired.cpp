// The demonstration window with other wiring, changed in its form file only
// (04-rewired-form.txt): the number box drives the rotation alone, the first edit box's text
// goes one way to the label and the second edit box, and the second button stops the rotation
// instead of the colour animation. The program is the demonstration's tour, run headless.
//
//   build/examples/example_rewired [PICTURE.png]
#include <cstdlib>

#include "FormFields.h"
#include "Tour.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kx::TKXPinBindingManagerUnit Unit;
  rtl::TOwned<ui::TApplication> Application(rtl::Create<ui::TApplication>(nullptr));
  Application->Initialize(argc, argv);
  rtl::RegisterClass(TForm1::StaticClass());
  Application->CreateForm(Form1);
  KXAssignComponentFields(Form1);
  Application->SetAlwaysActive(true);
  return KXRunTour(Application.get(), Form1, argc > 1 ? argv[1] : "rewired.png", stdout);
}
