// A window built from the GUI controls in code: a number box, a turning circle and a button that
// stops and restarts the turn. Everything is also reachable by name, as a stored form sets it.
//
//   build/examples/example_controls [--screenshot FILE]
//
// With --screenshot the window is saved to FILE as a PNG picture after about a second and the
// program ends. Without a display, run it under a virtual one: xvfb-run -a example_controls ...
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/Controls.h"

namespace {

class TDemoForm : public ui::TForm {
  RTL_CLASS(TDemoForm, ui::TForm)
public:
  explicit TDemoForm(rtl::TComponent* AOwner) : ui::TForm(AOwner) {
    SetCaption("Controls");
    SetClientWidth(381);
    SetClientHeight(260);

    auto* Circle = Add<ui::TCircle>("Circle1", 56, 64, 113, 89);
    Circle->Fill()->SetKind(ui::TBrushKind::bkGradient);
    auto* Points = Circle->Fill()->Gradient()->Points();
    Points->Clear();
    Points->AddPoint(0xFF3560C5, 0);
    Points->AddPoint(0xFF5E62BF, 0.22f);
    Points->AddPoint(ui::claWhite, 1);
    Circle->Fill()->Gradient()->StartPosition()->SetPointText("(0.5,0)");
    Circle->Fill()->Gradient()->StopPosition()->SetPointText("(0.5,1)");

    FTurn = rtl::Create<ui::TFloatAnimation>(this);
    FTurn->SetName("FloatAnimation1");
    FTurn->SetParent(Circle);
    FTurn->SetPropertyName("RotationAngle");
    FTurn->SetStopValue(90);
    FTurn->SetDuration(0.5f);
    FTurn->SetAutoReverse(true);
    FTurn->SetLoop(true);
    FTurn->SetEnabled(true);

    auto* Caption = Add<ui::TLabel>("Label1", 224, 60, 120, 25);
    Caption->SetText("Angle:");
    auto* Box = Add<ui::TNumberBox>("NumberBox1", 224, 88, 73, 26);
    Box->SetMax(360);
    Box->SetValue(90);
    Box->SetTabOrder(0);

    auto* Button = Add<ui::TButton>("Button1", 48, 200, 121, 33);
    Button->SetText("Stop turning");
    Button->SetTabOrder(1);
    Button->OnClick = rtl::MakeClosure<&TDemoForm::ButtonClick>(this);
    FButton = Button;
    for (ui::TTextControl* C :
         {static_cast<ui::TTextControl*>(Caption), static_cast<ui::TTextControl*>(Box),
          static_cast<ui::TTextControl*>(Button)})
      C->Font()->SetSize(14);
  }

private:
  template <class T>
  T* Add(const char* AName, float AX, float AY, float AWidth, float AHeight) {
    T* C = rtl::Create<T>(this);
    C->SetName(AName);
    C->Position()->SetPoint(AX, AY);
    C->Size()->SetSize(AWidth, AHeight);
    C->SetParent(this);
    return C;
  }

  void ButtonClick(rtl::TObject*) {
    if (FTurn->Running()) {
      FTurn->StopAtCurrent();
      FButton->SetText("Turn again");
    } else {
      FTurn->Start();
      FButton->SetText("Stop turning");
    }
  }

  ui::TFloatAnimation* FTurn;
  ui::TButton* FButton;
};

RTL_IMPLEMENT_CLASS(TDemoForm)

} // namespace

int main(int argc, char** argv) {
  rtl::TOwned<ui::TApplication> App(rtl::Create<ui::TApplication>(nullptr));
  App->Initialize(argc, argv); // takes Qt's own options (-platform ...) out of argv

  const char* Screenshot = nullptr;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--screenshot") == 0 && I + 1 < argc) {
      Screenshot = argv[++I];
    } else {
      std::fprintf(stderr, "usage: %s [--screenshot FILE]\n", argv[0]);
      return 2;
    }
  }

  TDemoForm* Form = nullptr;
  App->CreateForm(Form);
  bool Saved = true;
  if (Screenshot)
    QTimer::singleShot(1250, [&] {
      Saved = ui::CaptureWindow(Form, Screenshot);
      if (!Saved)
        std::fprintf(stderr, "could not write the picture to %s\n", Screenshot);
      App->Terminate();
    });
  const int Result = App->Run();
  return Saved ? Result : 1;
}
