/*
 * Makes the test components reachable by name: each RegisterMembers hands the class builder the
 * fields, accessors and methods behind the names, and the panel creates, swaps and frees the
 * sub-objects it exposes. Some names occur twice, in a class and its ancestor or as both property
 * and method, with different results behind them. RegisterTestClasses passes on the panels, the
 * form and the item; the two font classes are not in its list.
 */
#include "TestComponents.h"

namespace bindingtest {

void TTestFont::RegisterMembers(rtl::TClassBuilder<TTestFont>& C) {
  C.Published("Size", &TTestFont::Size, &TTestFont::SetSize);
}

void TTestBigFont::RegisterMembers(rtl::TClassBuilder<TTestBigFont>& C) {
  // Reads twice the inherited FSize and has no setter: a fresh font gives 24 here, where the
  // ancestor's Size gives 12.
  C.Published("Size", &TTestBigFont::DoubleSize);
}

void TTestItem::RegisterMembers(rtl::TClassBuilder<TTestItem>& C) {
  C.Published("Color", &TTestItem::Color, &TTestItem::Color);
}

TTestPanel::TTestPanel(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FFont(rtl::Create<TTestFont>()),
      FItems(rtl::Create<rtl::TOwnedCollection>(this, TTestItem::StaticClass())),
      FLines(rtl::Create<rtl::TStringList>()) {}

TTestPanel::~TTestPanel() {
  rtl::FreeObject(FFont);
  rtl::FreeObject(FItems);
  rtl::FreeObject(FLines);
}

// The panel owns AFont from here on and frees it in its destructor or at the next replacement.
// Pointers got earlier from Font() are dead afterwards.
void TTestPanel::ReplaceFont(TTestFont* AFont) {
  rtl::FreeObject(FFont);
  FFont = AFont;
}

void TTestPanel::SetLimit(int32_t AValue) {
  // Checked before the store, so a refused value leaves Limit as it was: 100 is taken, 101 throws.
  if (AValue > 100)
    throw rtl::Exception("Limit above 100");
  Limit = AValue;
}

void TTestPanel::RegisterMembers(rtl::TClassBuilder<TTestPanel>& C) {
  C.Published("Value", &TTestPanel::Value, &TTestPanel::Value);
  C.Published("Text", &TTestPanel::Text, &TTestPanel::Text).Type(rtl::CaptionType());
  C.Published("Enabled", &TTestPanel::Enabled, &TTestPanel::Enabled);
  C.Published("Count", &TTestPanel::Count, &TTestPanel::Count);
  C.Published("Big", &TTestPanel::Big, &TTestPanel::Big);
  C.Published("Angle", &TTestPanel::Angle, &TTestPanel::Angle).Type(rtl::RealType());
  C.Published("When", &TTestPanel::When, &TTestPanel::When).Type(rtl::DateTimeType());
  C.Published("Limit", &TTestPanel::Limit, &TTestPanel::SetLimit);
  C.Published("Version", &TTestPanel::Version);
  C.Published("Font", &TTestPanel::Font);
  C.Public("Spare", &TTestPanel::Spare);
  C.Published("Items", &TTestPanel::Items);
  // Setting Lines copies into the list already held, so the panel keeps its own object.
  C.Published("Lines", &TTestPanel::Lines, &TTestPanel::SetLines);
  C.Published("OnClick", &TTestPanel::OnClick, &TTestPanel::OnClick);
  C.Method<&TTestPanel::Start>("Start");
  C.Method<&TTestPanel::Shift>("Shift", {"ABy"});
  C.Method<&TTestPanel::Describe>("Describe");
  C.Method<&TTestPanel::ValueMethod>("Value");
}

void TTestSecretPanel::RegisterMembers(rtl::TClassBuilder<TTestSecretPanel>& C) {
  // Starts at 99 while the inherited Value starts at 0, so a result shows which of the two was
  // reached.
  C.Property(rtl::TMemberVisibility::mvProtected, "Value", &TTestSecretPanel::FHiddenValue,
             &TTestSecretPanel::FHiddenValue);
  C.Property(rtl::TMemberVisibility::mvPrivate, "Font", &TTestSecretPanel::FHiddenFont);
}

void TTestForm::RegisterMembers(rtl::TClassBuilder<TTestForm>& C) {
  C.Method<&TTestForm::ButtonClick>("ButtonClick", {"Sender"});
  C.Method<&TTestForm::Unrelated>("Unrelated", {"AValue"});
}

RTL_IMPLEMENT_CLASS(TTestFont)
RTL_IMPLEMENT_CLASS(TTestBigFont)
RTL_IMPLEMENT_CLASS(TTestItem)
RTL_IMPLEMENT_CLASS(TTestPanel)
RTL_IMPLEMENT_CLASS(TTestSecretPanel)
RTL_IMPLEMENT_CLASS(TTestForm)

void RegisterTestClasses() {
  rtl::RegisterClasses({TTestPanel::StaticClass(), TTestSecretPanel::StaticClass(),
                        TTestForm::StaticClass(), TTestItem::StaticClass()});
}

} // namespace bindingtest
