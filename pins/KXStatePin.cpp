/*
 * Answers, for a pin that shares its value through a link, whether and with which stream type it
 * can connect to another pin. The direction of the negotiation follows the other pin's type,
 * because the sending side must run FindConnectionID. Questions about existing connections go to
 * the link, under a hold taken for that one call.
 */
#include "KXStatePin.h"

#include "KXSourcePin.h"
#include "KXStateDispatcher.h"
#include "detail/KXDelivery.h"
#include "rtl/Rtti.h"

namespace kx {

bool TKXStatePin::CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                                  TKXFormatConverterClass& AConverterClass, bool AUseConverters) {
  if (!AOtherPin || AOtherPin == this)
    return false;
  // A designed form and a running one never share a value (converters belong to neither).
  if (!KXConverterOf(this) && !KXConverterOf(AOtherPin) &&
      OwnerInDesigning(false) != AOtherPin->OwnerInDesigning(false))
    return false;
  // A source is the sender, so it negotiates towards this pin. The converter it finds lands in
  // locals and is dropped, and the caller's AConverter and AConverterClass keep their values.
  if (AOtherPin->GetPinType() == ptSource) {
    TKXConverterRef Converter;
    TKXFormatConverterClass ConverterClass = nullptr;
    return AOtherPin->FindConnectionID(this, Converter, ConverterClass, AUseConverters) != KXNULLID;
  }
  return FindConnectionID(AOtherPin, AConverter, AConverterClass, AUseConverters) != KXNULLID;
}

bool TKXStatePin::DirectDependsOn(TKXBasicPin* AOtherPin) { return IsConnectedTo(AOtherPin); }
bool TKXStatePin::DependsOn(TKXBasicPin* AOtherPin) { return IsConnectedTo(AOtherPin); }

TGUID TKXStatePin::GetConnectionID(TKXBasicPin* AOtherPin) {
  return IsConnectedByStateTo(AOtherPin) ? GetStateSubmitID(AOtherPin) : KXNULLID;
}

bool TKXStatePin::IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) {
  if (!AOtherPin)
    return true;
  // "Finds one": a type that is not the null one, the converter it may name being discarded.
  auto Finds = [AUseConverters](TKXBasicPin* AFrom, TKXBasicPin* ATo) {
    TKXConverterRef Converter;
    TKXFormatConverterClass ConverterClass = nullptr;
    return AFrom->FindConnectionID(ATo, Converter, ConverterClass, AUseConverters) != KXNULLID;
  };
  // Between two state pins one workable direction is enough; with a sink or a source only the
  // direction in which data can flow counts.
  switch (AOtherPin->GetPinType()) {
  case ptState:
    return Finds(this, AOtherPin) || Finds(AOtherPin, this);
  case ptSink:
  case ptMultiSink:
    return Finds(this, AOtherPin);
  case ptSource:
    return Finds(AOtherPin, this);
  default:
    return false;
  }
}

// The hold keeps the link from being destroyed while NewConnection runs, even if its last member
// leaves meanwhile.
void TKXStatePin::UpdateStateValue() {
  if (TKXLinkRef Link = LinkRef())
    Link->NewConnection(this);
}

// Each call takes its own hold, so membership may change between this count and a later GetPin.
Integer TKXStatePin::GetPinCount() {
  TKXLinkRef Link = LinkRef();
  return Link ? Link->GetPinCount() : 0;
}

TKXBasicPin* TKXStatePin::GetPin(Integer AIndex) {
  TKXLinkRef Link = LinkRef();
  return Link ? Link->GetPin(AIndex) : nullptr;
}

void TKXStatePin::RegisterMembers(rtl::TClassBuilder<TKXStatePin>&) {}

RTL_IMPLEMENT_CLASS(TKXStatePin)

} // namespace kx
