// Registered components the binding tests bind to: a panel with properties of every kind the
// bindings serve, sub-objects, a collection, a string list, an event and methods; a root form
// with handler methods.
#pragma once

#include <string>
#include <vector>

#include "rtl/Rtl.h"

namespace bindingtest {

class TTestFont : public rtl::TPersistent {
  RTL_CLASS(TTestFont, rtl::TPersistent)
public:
  float Size() const { return FSize; }
  void SetSize(float AValue) { FSize = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TTestFont>& C);

protected:
  float FSize = 12;
};

// Declares its own Size, which a path through it finds before the inherited one.
class TTestBigFont : public TTestFont {
  RTL_CLASS(TTestBigFont, TTestFont)
public:
  float DoubleSize() const { return FSize * 2; }
  static void RegisterMembers(rtl::TClassBuilder<TTestBigFont>& C);
};

class TTestItem : public rtl::TCollectionItem {
  RTL_CLASS(TTestItem, rtl::TCollectionItem)
public:
  using rtl::TCollectionItem::TCollectionItem;
  int32_t Color = 0;
  static void RegisterMembers(rtl::TClassBuilder<TTestItem>& C);
};

class TTestPanel : public rtl::TComponent {
  RTL_CLASS(TTestPanel, rtl::TComponent)
public:
  explicit TTestPanel(rtl::TComponent* AOwner);
  ~TTestPanel() override;

  float Value = 0;
  rtl::String Text;
  bool Enabled = false;
  int32_t Count = 0;
  int64_t Big = 0;
  double Angle = 0;
  double When = 0;
  int32_t Limit = 0; // the setter refuses values above 100
  rtl::TNotifyEvent OnClick;

  TTestFont* Font() const { return FFont; }
  // Frees the font held and holds AFont instead.
  void ReplaceFont(TTestFont* AFont);
  TTestFont* Spare() const { return nullptr; } // a sub-object property that holds nothing
  rtl::TOwnedCollection* Items() const { return FItems; }
  rtl::TStrings* Lines() const { return FLines; }
  void SetLines(rtl::TStrings* AValue) { FLines->Assign(AValue); }
  void SetLimit(int32_t AValue);
  int32_t Version() const { return 3; }

  void Start() { ++Started; }
  void Shift(int32_t ABy) { Count += ABy; }
  rtl::String Describe() { return Text + "!"; }
  int32_t ValueMethod() { return -1; } // registered as "Value": the property wins
  void Click() {
    if (OnClick.Assigned())
      OnClick(this);
  }
  int Started = 0;

  static void RegisterMembers(rtl::TClassBuilder<TTestPanel>& C);

private:
  TTestFont* FFont;
  rtl::TOwnedCollection* FItems;
  rtl::TStringList* FLines;
};

// Declares protected members named like published ones of its ancestor.
class TTestSecretPanel : public TTestPanel {
  RTL_CLASS(TTestSecretPanel, TTestPanel)
public:
  using TTestPanel::TTestPanel;
  static void RegisterMembers(rtl::TClassBuilder<TTestSecretPanel>& C);

private:
  float FHiddenValue = 99;
  TTestFont* FHiddenFont = nullptr;
};

class TTestForm : public rtl::TComponent {
  RTL_CLASS(TTestForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  void ButtonClick(rtl::TObject* ASender) { Clicks.push_back(ASender); }
  void Unrelated(int32_t) {}
  std::vector<rtl::TObject*> Clicks;
  static void RegisterMembers(rtl::TClassBuilder<TTestForm>& C);
};

// Registers the classes for form streams (idempotent).
void RegisterTestClasses();

} // namespace bindingtest
