// The state-link operations every pin kind inherits from TKXBasicPin: joining a link, joining
// two pins in one, leaving, and the queries about the link.
//
// None of them holds the pin's own lock while it calls another pin or the link: members are
// called with a keep-alive guard only, and the link takes its lock inside its own operations.
#include "KXBasicPin.h"
#include "KXFormatConverter.h"
#include "KXNotifier.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "rtl/Rtti.h"

namespace kx {

namespace {
// APin leaves ALink: the others hear of it (both ways) before its record goes.
void LeaveLink(TKXBasicPin* APin, TKXStateDispatcher* ALink) {
  KXNotifyDisconnected(APin, ALink);
  for (TKXKeptMember& M : ALink->KeepMembers()) {
    if (M.Pin == APin)
      continue;
    APin->BeforeDisconnectFrom(M.Pin);
    M.Pin->BeforeDisconnectFrom(APin);
  }
  ALink->RemovePin(APin);
  KXNotifyChangePin(APin);
}
} // namespace

void TKXBasicPin::LeaveStateLink() {
  if (TKXLinkRef Link = LinkRef())
    LeaveLink(this, Link.Get());
}

TKXBasicPin* TKXBasicPin::GetConnectedAfterForPin(TKXBasicPin* AOtherPin) {
  TKXLinkRef Link = LinkRef();
  return Link ? Link->GetConnectedAfterForPin(AOtherPin) : nullptr;
}

bool TKXBasicPin::IsConnectedByStateTo(TKXBasicPin* AOtherPin) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  TKXLinkRef Link = LinkRef();
  return Link && Link->IsConnectedTo(AOtherPin);
}

bool TKXBasicPin::IsConnectedByStateToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  TKXLinkRef Link = LinkRef();
  return Link && Link->IsConnectedTo(AOtherPin) &&
         Link->GetConnectedAfterForPin(AOtherPin) == ANotifyAfterPin;
}

bool TKXBasicPin::CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                                  bool AUseConverters) {
  if (!ANotifyAfterPin)
    return CanConnectTo(AOtherPin, AUseConverters);
  TKXLinkRef Link = LinkRef();
  return Link && Link->CanConnectAfter(AOtherPin, ANotifyAfterPin, AUseConverters);
}

bool TKXBasicPin::CanConnectToStateInt(TKXStateDispatcher* ADispatcher, TKXConverterRef&,
                                       TKXFormatConverterClass&, bool AUseConverters) {
  return CanExchangeWithMembers(ADispatcher, AUseConverters, false);
}

bool TKXBasicPin::CanExchangeWithMembers(TKXStateDispatcher* ADispatcher, bool AUseConverters,
                                         bool ASendersOnly) {
  if (!ADispatcher)
    return false;
  if (IsConnectedToState(ADispatcher))
    return true;
  // Every member counted must exchange a stream type with this pin (an empty link takes any pin).
  for (TKXKeptMember& M : ADispatcher->KeepMembers()) {
    if (M.Pin == this)
      continue;
    if (ASendersOnly) {
      const TKXPinType Type = M.Pin->GetPinType();
      if (Type == ptSink || Type == ptMultiSink)
        continue;
    }
    TKXConverterRef Converter;
    TKXFormatConverterClass ConverterClass = nullptr;
    if (!CanConnectToInt(M.Pin, Converter, ConverterClass, AUseConverters))
      return false;
  }
  return true;
}

bool TKXBasicPin::ConnectToStateAfter(TKXStateDispatcher* ADispatcher,
                                      TKXBasicPin* ANotifyAfterPin) {
  if (ADispatcher && IsConnectedToState(ADispatcher))
    return false;
  // The caller hands over a live link; the hold keeps it so while this pin leaves its own.
  TKXLinkRef Hold(ADispatcher);
  // Only the link is left: a source keeps its receivers.
  LeaveStateLink();
  if (!ADispatcher || !CanConnectToState(ADispatcher))
    return false;
  if (!ADispatcher->AddPinAfter(this, this, ANotifyAfterPin))
    return false;
  UpdateStateValue();
  KXNotifyConnected(this, ADispatcher);
  KXNotifyChangePin(this);
  return true;
}

bool TKXBasicPin::AttachThroughConverter(TKXStateDispatcher* ALink, TKXBasicPin* ASinkPin,
                                         TKXBasicPin* ANotifyAfterPin, TKXConverterRef AConverter,
                                         TKXFormatConverterClass AConverterClass) {
  bool Made = false;
  if (!AConverter) {
    if (!AConverterClass || !AConverterClass->InheritsFrom(TKXFormatConverter::StaticClass()))
      return false;
    auto* Created = static_cast<TKXFormatConverter*>(AConverterClass->CreateInstance(nullptr));
    AConverter = TKXConverterRef(static_cast<IKXFormatConverter*>(Created));
    Made = true;
  }
  TKXFormatConverter* C = AConverter->GetInstance();
  TKXSinkPin* Input = C->InputPin();
  TKXSourcePin* Output = C->OutputPin();
  if (!Input || !Output)
    return false;
  // Listed before its record exists: a member leaving meanwhile finds it to let go of.
  if (Made)
    ALink->AddFormatConverter(AConverter);
  // The after pin orders the member within the link; the converter's output has no receiver of
  // that name.
  // The member gets the link's value through the converter once it is in: the output sends
  // nothing of its own on the new connection.
  if (!Output->ConnectWithoutValue(ASinkPin, nullptr) ||
      !ALink->AddPinAfter(Input, ASinkPin, ANotifyAfterPin)) {
    if (Output->IsConnectedTo(ASinkPin))
      Output->DisconnectFrom(ASinkPin);
    ALink->RemoveFormatConverter(AConverter);
    return false;
  }
  return true;
}

bool TKXBasicPin::ConnectByStateAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  TKXConverterRef Converter;
  TKXFormatConverterClass ConverterClass = nullptr;
  if (!CanConnectToInt(AOtherPin, Converter, ConverterClass, true))
    return false;
  const bool NeedsConverter = Converter || ConverterClass;

  if (TKXLinkRef Link = LinkRef()) {
    if (!NeedsConverter) {
      // The other pin joins, and receives the link's value as it does.
      const bool Joined = AOtherPin->ConnectToStateAfter(Link.Get(), ANotifyAfterPin);
      if (Joined)
        KXNotifyChangePin(this);
      return Joined;
    }
    AOtherPin->LeaveStateLink();
    if (!AttachThroughConverter(Link.Get(), AOtherPin, ANotifyAfterPin, Converter, ConverterClass))
      return false;
    AOtherPin->UpdateStateValue();
    KXNotifyConnected(AOtherPin, Link.Get());
    KXNotifyChangePin(AOtherPin);
    KXNotifyChangePin(this);
    return true;
  }

  if (TKXLinkRef Link = AOtherPin->LinkRef()) {
    const bool Joined = ConnectToState(Link.Get());
    if (Joined)
      KXNotifyChangePin(AOtherPin);
    return Joined;
  }

  // Neither has a link: a new one, named after this pin's root.
  TKXStateDispatcher* Made = CreateDispatcher(GetRoot());
  if (!Made)
    return false;
  TKXLinkRef Link(Made);
  if (!Link->AddPin(this, this)) {
    // Another thread linked this pin meanwhile.
    Link->DropIfUnused();
    return false;
  }
  bool OtherJoined;
  if (NeedsConverter) {
    AOtherPin->LeaveStateLink();
    OtherJoined =
        AttachThroughConverter(Link.Get(), AOtherPin, ANotifyAfterPin, Converter, ConverterClass);
  } else {
    // A sink takes its data from a link or from a source, never from both.
    AOtherPin->IntStateDisconnect();
    OtherJoined = Link->AddPinAfter(AOtherPin, AOtherPin, ANotifyAfterPin);
  }
  if (!OtherJoined) {
    // The link would keep a single member: taking this pin out again destroys it.
    Link->RemovePin(this);
    return false;
  }
  UpdateStateValue();
  KXNotifyConnected(AOtherPin, Link.Get());
  KXNotifyConnected(this, Link.Get());
  KXNotifyChangePin(AOtherPin);
  KXNotifyChangePin(this);
  return true;
}

void TKXBasicPin::Disconnect() { LeaveStateLink(); }

// Other leaves the link alone; this pin stays with the remaining members (a link of two
// dissolves, leaving both without one).
void TKXBasicPin::DisconnectFrom(TKXBasicPin* AOtherPin) {
  if (!AOtherPin || AOtherPin == this)
    return;
  TKXLinkRef Link = LinkRef();
  if (!Link || !Link->IsConnectedTo(AOtherPin))
    return;
  LeaveLink(AOtherPin, Link.Get());
  KXNotifyChangePin(this);
}

TKXStateDispatcher* TKXBasicPin::CreateDispatcher(rtl::TComponent* AOwner) {
  return TKXStateDispatcher::Create(AOwner);
}

TKXStateDispatcher* TKXBasicPin::CreateNamedDispatcher(const String& AName, bool ADesignTime) {
  return TKXStateDispatcher::CreateNamed(AName, ADesignTime);
}

} // namespace kx
