#include "KXClockPinBindings.h"

#include "KXComponentPinBindings.h"
#include "rtl/Rtti.h"
#include "stdtypes/KXClockPins.h"

namespace kx {

void TKXClockSinkPinBinding::MakePin() {
  FPin = rtl::Create<TKXClockSinkPin>(FComponent,
                                      TKXClockEvent::Bind<&TKXClockSinkPinBinding::DoClock>(this));
}

void TKXClockSinkPinBinding::DoClock(TKXPin*) {
  // A waiting holder replaces itself here and attaches the component to this binding.
  if (FBindings)
    FBindings->GetInstance();
  CallMethod();
}

void TKXClockMultiSinkPinBinding::MakePin() {
  FPin = rtl::Create<TKXClockMultiSinkPin>(
      FComponent, TKXClockEvent::Bind<&TKXClockSinkPinBinding::DoClock>(this));
}

void TKXClockSourcePinBinding::MakePin() { FPin = rtl::Create<TKXClockSourcePin>(FComponent); }

const rtl::TRttiProperty*
TKXClockSourcePinBinding::EventProperty(rtl::TComponent* AComponent) const {
  if (!AComponent)
    return nullptr;
  const rtl::TRttiProperty* P = AComponent->ClassType()->FindPublicProperty(FPropertyName);
  // Only an event of the notify signature can call DoClick; any other handler type would be
  // called with arguments DoClick does not take.
  const rtl::TTypeInfo* Type = P ? P->PropertyType() : nullptr;
  if (!Type || Type->Kind != rtl::TTypeKind::tkMethod || !Type->Signature ||
      *Type->Signature != typeid(rtl::TNotifyEvent::TSignature) || !P->IsReadable() ||
      !P->IsWritable())
    return nullptr;
  return P;
}

void TKXClockSourcePinBinding::Unhook() {
  const rtl::TRttiProperty* P = EventProperty(FComponent);
  if (!P)
    return;
  const rtl::TValue Current = P->GetValue(FComponent);
  if (Current.AsMethod() == Handler().Method())
    P->SetValue(FComponent, rtl::TValue::FromMethod(P->PropertyType(), rtl::TMethod{}));
}

void TKXClockSourcePinBinding::SetComponent(rtl::TComponent* AComponent) {
  if (FComponent && FComponent != AComponent)
    Unhook();
  TKXBasicPinBinding::SetComponent(AComponent);
  if (const rtl::TRttiProperty* P = EventProperty(AComponent))
    P->SetValue(AComponent, rtl::TValue::FromMethod(P->PropertyType(), Handler().Method()));
}

void TKXClockSourcePinBinding::Attach() {
  if (FComponent)
    SetComponent(FComponent);
}

void TKXClockSourcePinBinding::Detach() {
  // Runs while the binding is being freed: an event property that raises is left as it is
  // rather than let the error escape from Free.
  try {
    Unhook();
  } catch (...) {
  }
}

void TKXClockSourcePinBinding::DoClick(rtl::TObject* ASender) {
  static_cast<TKXClockSourcePin*>(GetPin())->Clock();
  if (OnClick.Assigned())
    OnClick(ASender);
}

void TKXClockSourcePinBinding::ReadBinding(rtl::TReader* Reader) {
  TKXBasicPinBinding::ReadBinding(Reader);
  if (Reader->NextValue() == rtl::vaNil) {
    Reader->ReadValue();
    OnClick = {};
    return;
  }
  const String MethodName = Reader->ReadIdent();
  // A name the root has no method of, or a method of another signature, leaves the handler as
  // it was: calling a method through the wrong signature is undefined.
  const rtl::TMethod Method = Reader->FindMethodInstance(FRoot, MethodName);
  const rtl::TRttiMethod* Info = FRoot ? FRoot->ClassType()->FindMethod(MethodName) : nullptr;
  if (Method.Assigned() && Info && Info->Signature() == typeid(rtl::TNotifyEvent::TSignature))
    OnClick = rtl::TNotifyEvent::FromMethod(Method);
}

void TKXClockSourcePinBinding::WriteBinding(rtl::TWriter* Writer) {
  TKXBasicPinBinding::WriteBinding(Writer);
  // A handler that is no method of the root has no name to store: it is stored as none rather
  // than as an empty identifier, which no reader could take back.
  const String MethodName =
      OnClick.Assigned() ? Writer->FindMethodName(OnClick.Method()) : String();
  if (MethodName.empty())
    Writer->WriteValue(rtl::vaNil);
  else
    Writer->WriteIdent(MethodName);
}

String TKXClockSourcePinBinding::GetPinNameExtention() { return "OutputPin"; }

rtl::TValue TKXClockSourcePinBinding::GetMethodValue() { return rtl::TValue::From(OnClick); }

void TKXClockSourcePinBinding::SetMethodValue(const rtl::TValue& AValue) {
  OnClick = AValue.AsType<rtl::TNotifyEvent>();
}

void TKXClockSourcePinBinding::RegisterMembers(rtl::TClassBuilder<TKXClockSourcePinBinding>& C) {
  C.Published("OnClick", &TKXClockSourcePinBinding::OnClick, &TKXClockSourcePinBinding::OnClick);
  C.Method<&TKXClockSourcePinBinding::DoClick>("DoClick", {"ASender"});
}

RTL_IMPLEMENT_CLASS(TKXClockSinkPinBinding)
RTL_IMPLEMENT_CLASS(TKXClockMultiSinkPinBinding)
RTL_IMPLEMENT_CLASS(TKXClockSourcePinBinding)

} // namespace kx
