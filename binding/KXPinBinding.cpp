#include "KXPinBinding.h"

#include "KXComponentPinBindings.h"
#include "KXIdleMonitor.h"
#include "pins/KXPinRegistry.h"
#include "pins/detail/KXConnectionGrammar.h"
#include "rtl/Rtti.h"

namespace kx {

TKXBasicPinBinding::TKXBasicPinBinding(TKXBasicComponentPinBindings* ABindings,
                                       rtl::TComponent* ARoot, rtl::TComponent* AComponent,
                                       const String& AComponentName, const String& APropertyName,
                                       const String& ADisplayName)
    : FRoot(ARoot), FComponentName(AComponentName), FBindings(ABindings), FComponent(AComponent),
      FPropertyName(APropertyName), FDisplayName(ADisplayName), FPath(APropertyName) {}

TKXBasicPinBinding::~TKXBasicPinBinding() = default;

void TKXBasicPinBinding::AfterConstruction() {
  inherited::AfterConstruction();
  // The extension is the most derived class's, hence here rather than in the constructor.
  FPinSaveName = FPropertyName + GetPinNameExtention();
  FPinName = FDisplayName.empty() ? FPinSaveName : FDisplayName;
  Attach();
  try {
    if (FComponent)
      MakePin();
  } catch (...) {
    // rtl::Create deletes the object without BeforeDestruction: leave nothing behind that
    // points to it.
    Detach();
    rtl::FreeAndNil(FPin);
    throw;
  }
}

void TKXBasicPinBinding::BeforeDestruction() {
  if (FPin)
    FPin->Disconnect();
  Detach();
  rtl::FreeAndNil(FPin);
  inherited::BeforeDestruction();
}

void TKXBasicPinBinding::SetComponent(rtl::TComponent* AComponent) {
  FComponent = AComponent;
  if (FPin)
    FPin->SetOwnerComponent(AComponent);
  if (FComponent)
    FComponentName.clear();
  // The pin is now named through its owner rather than its load name.
  KXPinNamesChanged();
}

void TKXBasicPinBinding::ComponentAdded() {}

void TKXBasicPinBinding::ReadBinding(rtl::TReader* Reader) {
  // The name first: a pin made by GetPin below is named with the stored display name. An empty
  // one is none, as for a binding added without one: the pin goes by its save name, never by
  // the bare component path that two such pins would share.
  const uint64_t At = Reader->Position();
  String Stored = Reader->ReadString();
  detail::CheckStoredLength(*Reader, Stored, At, "a binding's display name",
                            detail::KXMaxNamePartLength);
  if (Stored.empty())
    Stored = FPinSaveName;
  if (Stored != FPinName) {
    FPinName = std::move(Stored);
    KXPinNamesChanged(); // the naming hook answers the new display name
  }
  GetPin()->ReadListEntry(Reader);
}

void TKXBasicPinBinding::WriteBinding(rtl::TWriter* Writer) {
  // What could not be read back is not written.
  if (FPinName.size() > detail::KXMaxNamePartLength)
    throw rtl::EWriteError("A binding's display name longer than " +
                           std::to_string(detail::KXMaxNamePartLength) +
                           " bytes cannot be stored: " + FPinName.substr(0, 32) + "...");
  Writer->WriteString(FPinName);
  GetPin()->WriteListEntry(Writer);
}

void TKXBasicPinBinding::Rename(const String& ASaveName, const String& APinName) {
  if (ASaveName == FPinSaveName && APinName == FPinName)
    return;
  FPinSaveName = ASaveName;
  FPinName = APinName;
  if (FPin && !FComponent)
    GetPin(); // a missing component's pin carries its name
  KXPinNamesChanged();
}

String TKXBasicPinBinding::GetPinNameExtention() { return "Unknown"; }

TKXPin* TKXBasicPinBinding::GetPin() {
  if (!FPin)
    MakePin();
  // Named on every call while the component is missing, so the name follows a display name
  // read after the pin was made.
  if (FPin && !FComponent)
    FPin->SetRootAndName(FRoot, (FRoot ? FRoot->Name() : String()) + "." + FComponentName + "." +
                                    FPinName);
  return FPin;
}

rtl::TValue TKXBasicPinBinding::GetMethodValue() { return {}; }

void TKXBasicPinBinding::SetMethodValue(const rtl::TValue&) {}

rtl::TValue TKXBasicPinBinding::ReadProperty() {
  return FComponent ? FPath.Get(FComponent) : rtl::TValue();
}

void TKXBasicPinBinding::WriteProperty(const rtl::TValue& AValue) {
  if (detail::KXComponentWritable(FComponent))
    FPath.Set(FComponent, AValue);
}

void TKXBasicPinBinding::CallMethod() {
  if (FComponent)
    FPath.Call(FComponent);
}

void TKXMonitorPinBinding::Update() {}

void TKXMonitorPinBinding::Attach() { TKXPinBindingManagerIdleMonitor::AddReff(this); }

void TKXMonitorPinBinding::Detach() { TKXPinBindingManagerIdleMonitor::RemoveReff(this); }

String TKXSourcePinBinding::GetPinNameExtention() { return "OutputPin"; }
String TKXStatePinBinding::GetPinNameExtention() { return "StatePin"; }
String TKXSinkPinBinding::GetPinNameExtention() { return "InputPin"; }

RTL_IMPLEMENT_CLASS(TKXBasicPinBinding)
RTL_IMPLEMENT_CLASS(TKXMonitorPinBinding)
RTL_IMPLEMENT_CLASS(TKXSourcePinBinding)
RTL_IMPLEMENT_CLASS(TKXStatePinBinding)
RTL_IMPLEMENT_CLASS(TKXSinkPinBinding)
RTL_IMPLEMENT_CLASS(TKXMultiSinkPinBinding)

} // namespace kx
