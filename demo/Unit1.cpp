#include "Unit1.h"

TForm1* Form1 = nullptr;

void TForm1::RegisterMembers(rtl::TClassBuilder<TForm1>& C) {
  // Public, not published: the stored form names the components by their records, and the
  // fields are not stored again.
  C.Public("Circle1", &TForm1::Circle1, &TForm1::Circle1);
  C.Public("FloatAnimation1", &TForm1::FloatAnimation1, &TForm1::FloatAnimation1);
  C.Public("NumberBox1", &TForm1::NumberBox1, &TForm1::NumberBox1);
  C.Public("Edit1", &TForm1::Edit1, &TForm1::Edit1);
  C.Public("Edit2", &TForm1::Edit2, &TForm1::Edit2);
  C.Public("Label1", &TForm1::Label1, &TForm1::Label1);
  C.Public("Label2", &TForm1::Label2, &TForm1::Label2);
  C.Public("Rectangle1", &TForm1::Rectangle1, &TForm1::Rectangle1);
  C.Public("ColorKeyAnimation1", &TForm1::ColorKeyAnimation1, &TForm1::ColorKeyAnimation1);
  C.Public("Button1", &TForm1::Button1, &TForm1::Button1);
  C.Public("Button2", &TForm1::Button2, &TForm1::Button2);
  C.Public("KXPinBindingManager1", &TForm1::KXPinBindingManager1, &TForm1::KXPinBindingManager1);
}

RTL_IMPLEMENT_CLASS(TForm1)
