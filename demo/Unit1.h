// TForm1: the demonstration window. The class declares its twelve components and nothing else;
// their layout and every interaction between them come from the stored form (Unit1.txt,
// embedded in the program as the resource "TFORM1"), whose binding manager wires the controls
// through pins: the number box drives the circle's rotation and a label, the two edit boxes
// share one text, the two buttons start and stop the rectangle's colour animation.
//
// GUI thread only; made and owned by the application object (TApplication::CreateForm). The
// component fields are filled from the loaded form by KXAssignComponentFields (FormFields.h).
#pragma once

#include "binding/KXPinBindingManager.h"
#include "ui/Controls.h"

class TForm1 : public ui::TForm {
  RTL_CLASS(TForm1, ui::TForm)
public:
  explicit TForm1(rtl::TComponent* AOwner) : ui::TForm(AOwner) {}

  ui::TCircle* Circle1 = nullptr;
  ui::TFloatAnimation* FloatAnimation1 = nullptr;
  ui::TNumberBox* NumberBox1 = nullptr;
  ui::TEdit* Edit1 = nullptr;
  ui::TEdit* Edit2 = nullptr;
  ui::TLabel* Label1 = nullptr;
  ui::TLabel* Label2 = nullptr;
  ui::TRectangle* Rectangle1 = nullptr;
  ui::TColorKeyAnimation* ColorKeyAnimation1 = nullptr;
  ui::TButton* Button1 = nullptr;
  ui::TButton* Button2 = nullptr;
  kx::TKXPinBindingManager* KXPinBindingManager1 = nullptr;

  static void RegisterMembers(rtl::TClassBuilder<TForm1>& C);
};

// The form of the whole program.
extern TForm1* Form1;
