// The demonstration program: one window whose controls are wired by its stored form alone.
//
//   kxdemo                   opens the window; close it to end
//   kxdemo --tour shot.png   runs a scripted tour headless (Qt's offscreen platform), prints
//                            what each step changed and saves a picture of the window
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FormFields.h"
#include "Tour.h"
#include "Unit1.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"

namespace {

int Usage(const char* AProgram) {
  std::fprintf(stderr, "usage: %s [--tour PICTURE.png]\n", AProgram);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  const char* TourShot = nullptr;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--tour") == 0 && I + 1 < argc)
      TourShot = argv[++I];
    else if (std::strncmp(argv[I], "-platform", 9) == 0 && I + 1 < argc)
      ++I; // Qt's own option, taken by the application object
    else
      return Usage(argv[0]);
  }
  // The tour needs no display.
  if (TourShot && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The units first: pin core, standard types, then the binding manager with its naming hooks
  // and registry. Held until every form is gone.
  kx::TKXPinBindingManagerUnit Unit;
  int Result = 0;
  {
    rtl::TOwned<ui::TApplication> Application(rtl::Create<ui::TApplication>(nullptr));
    Application->Initialize(argc, argv);
    rtl::RegisterClass(TForm1::StaticClass());
    // Loads the form from its resource: the components in stream order, the binding manager
    // last, whose bindings connect their pins and hook the idle.
    Application->CreateForm(Form1);
    KXAssignComponentFields(Form1);
    if (TourShot) {
      // No window gets the focus offscreen: treat the application as in front.
      Application->SetAlwaysActive(true);
      Result = KXRunTour(Application.get(), Form1, TourShot, stdout);
    } else {
      std::printf("kxdemo: the window is open; close it to end.\n");
      std::fflush(stdout);
      Result = Application->Run();
    }
    Form1 = nullptr;
  } // the application frees the form, and with it the manager, every binding and pin
  if (kx::GKXPinBindingManagerIdleMonitor || (kx::GKXPins && kx::GKXPins->Count() > 0)) {
    std::fprintf(stderr, "kxdemo: %d pins or the idle hook outlived the window\n",
                 kx::GKXPins ? kx::GKXPins->Count() : 0);
    return Result ? Result : 1;
  }
  if (TourShot)
    std::printf("Closed: the idle hook is removed and every pin is freed\n");
  return Result;
}
