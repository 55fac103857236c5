/*
 * Builds a box that owns four pins, frees them ahead of the inherited teardown, and registers the
 * box and form classes for loading by name.
 */
#include "StreamedPins.h"

namespace kxtest {

TPinBox::TPinBox(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  Out = rtl::Create<TIntSource>(this, std::vector<rtl::TGUID>{IAlphaData::IID});
  In = rtl::Create<TIntSink>(this);
  Multi = rtl::Create<TBoxMultiSink>(this);
  State = rtl::Create<TIntStatePin>(this);
}

void TPinBox::BeforeDestruction() {
  Destroying();
  rtl::FreeAndNil(State);
  rtl::FreeAndNil(Multi);
  rtl::FreeAndNil(In);
  rtl::FreeAndNil(Out);
  rtl::TComponent::BeforeDestruction();
}

void RegisterStreamedPins() {
  // The initialiser of a static local runs once, even when several threads arrive together.
  static const bool Done = [] {
    rtl::RegisterClasses({TPinBox::StaticClass(), TPinForm::StaticClass()});
    return true;
  }();
  (void)Done;
}

RTL_IMPLEMENT_CLASS(TBoxMultiSink)
RTL_IMPLEMENT_CLASS(TPinBox)
RTL_IMPLEMENT_CLASS(TPinForm)

} // namespace kxtest
