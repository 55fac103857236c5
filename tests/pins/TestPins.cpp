/*
 * Builds a component whose pins sit at several depths: in a field, in nested holders and in
 * collection items. The component owns the pins, but the holders and the collection have no owner,
 * so teardown takes two stages: BeforeDestruction frees the pins, then the destructor frees the
 * objects that named them.
 */
#include "TestPins.h"

namespace kxtest {

TPinComponent::TPinComponent(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  OutputPin = rtl::Create<TTestPin>(this);
  Settings = rtl::Create<TPinHolder>();
  Settings->Pin = rtl::Create<TTestPin>(this);
  Settings->Inner = rtl::Create<TPinHolder>();
  Settings->Inner->Pin = rtl::Create<TTestPin>(this);
  Coll = rtl::Create<rtl::TCollection>(TPinItem::StaticClass());
  for (int I = 0; I < 2; ++I)
    static_cast<TPinItem*>(Coll->Add())->Pin = rtl::Create<TTestPin>(this);
}

void TPinComponent::BeforeDestruction() {
  Destroying();
  // Pins go first, while the objects that name them are still whole.
  rtl::FreeAndNil(OutputPin);
  if (Settings) {
    rtl::FreeAndNil(Settings->Pin);
    rtl::FreeAndNil(Settings->Inner->Pin);
  }
  // A null Coll ends the loop before Count is called.
  for (int I = 0; Coll && I < Coll->Count(); ++I)
    rtl::FreeAndNil(static_cast<TPinItem*>(Coll->Items(I))->Pin);
  rtl::TComponent::BeforeDestruction();
}

TPinComponent::~TPinComponent() {
  if (Settings) {
    // Inner goes first because it is reached through Settings.
    rtl::FreeObject(Settings->Inner);
    rtl::FreeObject(Settings);
  }
  rtl::FreeObject(Coll);
}

RTL_IMPLEMENT_CLASS(TTestPin)
RTL_IMPLEMENT_CLASS(TAlphaSink)
RTL_IMPLEMENT_CLASS(TGammaSink)
RTL_IMPLEMENT_CLASS(TPinHolder)
RTL_IMPLEMENT_CLASS(TPinItem)
RTL_IMPLEMENT_CLASS(TPinComponent)
RTL_IMPLEMENT_CLASS(TCustomForm)
RTL_IMPLEMENT_CLASS(TFrame)
RTL_IMPLEMENT_CLASS(TDataModule)

} // namespace kxtest
