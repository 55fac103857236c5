/*
 * Implements the string-list source and state bindings, whose pins are sent a list object instead
 * of being set to a value, and expands the class macros for all eight kinds. A poll reads the
 * property and hands its list to the pin; in the state binding, FValueText links Update and
 * DoChange and decides whether a poll sends.
 */
#include "KXTypedPinBindings.h"

#include "rtl/Rtti.h"

namespace kx {

void TKXStringListSourcePinBinding::MakePin() {
  FPin = rtl::Create<TKXStringListSourcePin>(FComponent);
}

void TKXStringListSourcePinBinding::Update() {
  if (!FComponent)
    return;
  if (rtl::TStrings* List = detail::TKXStringListKind::Read(ReadProperty()))
    static_cast<TKXStringListSourcePin*>(GetPin())->Send(List);
}

void TKXStringListStatePinBinding::MakePin() {
  FPin = rtl::Create<TKXStringListStatePin>(
      FComponent, TKXStringListChangeEvent::Bind<&TKXStringListStatePinBinding::DoChange>(this));
}

void TKXStringListStatePinBinding::Update() {
  if (!FComponent)
    return;
  rtl::TStrings* List = detail::TKXStringListKind::Read(ReadProperty());
  if (!List)
    return;
  String Text = List->Text();
  // FValueText starts out empty, so a list with empty text is not sent by the first poll.
  if (Text == FValueText)
    return;
  FValueText = std::move(Text);
  static_cast<TKXStringListStatePin*>(GetPin())->Send(List);
}

// The remembered text is the arrived list's, not one read back: if the setter alters the lines,
// the next poll sees a difference and sends.
void TKXStringListStatePinBinding::DoChange(TKXPin*, rtl::TStrings* AValue, bool) {
  if (!AValue)
    return;
  WriteProperty(detail::TKXStringListKind::Write(AValue));
  // What arrived is what the next poll will find: it is not sent back.
  FValueText = AValue->Text();
}

// Every Kind passed in needs all four classes declared under these pasted names.
#define KX_IMPLEMENT_BINDING_FAMILY(Kind)                                                          \
  RTL_IMPLEMENT_CLASS(TKX##Kind##SourcePinBinding)                                                 \
  RTL_IMPLEMENT_CLASS(TKX##Kind##SinkPinBinding)                                                   \
  RTL_IMPLEMENT_CLASS(TKX##Kind##MultiSinkPinBinding)                                              \
  RTL_IMPLEMENT_CLASS(TKX##Kind##StatePinBinding)

KX_IMPLEMENT_BINDING_FAMILY(Boolean)
KX_IMPLEMENT_BINDING_FAMILY(String)
KX_IMPLEMENT_BINDING_FAMILY(Integer)
KX_IMPLEMENT_BINDING_FAMILY(Int64)
KX_IMPLEMENT_BINDING_FAMILY(Real)
KX_IMPLEMENT_BINDING_FAMILY(Single)
KX_IMPLEMENT_BINDING_FAMILY(DateTime)
KX_IMPLEMENT_BINDING_FAMILY(StringList)

} // namespace kx
