// TKXStatePin: a pin that shares its value with the other members of its state link instead of
// sending it one way. A change at one member goes to every other member; a member joining a link
// receives the link's value (TKXStateDispatcher::NewConnection).
//
// Lifetime: owned by whoever made it, as every pin; freeing it leaves its link, which dissolves
// when one member would remain. Threads: any thread may send, join or leave; the pin holds no
// lock of its own while it calls other members.
#pragma once

#include "KXPin.h"

namespace kx {

class TKXStatePin : public TKXPin {
  RTL_CLASS(TKXStatePin, TKXPin)
public:
  using TKXPin::TKXPin;

  // Overrides, in the order of the base slots.
  bool CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                       TKXFormatConverterClass& AConverterClass, bool AUseConverters) override;
  TKXPinType GetPinType() override { return ptState; }
  bool DirectDependsOn(TKXBasicPin* AOtherPin) override;
  // The type a link to AOtherPin carries; none when AOtherPin is not a member of this pin's link.
  TGUID GetConnectionID(TKXBasicPin* AOtherPin) override;
  bool DependsOn(TKXBasicPin* AOtherPin) override;
  bool IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) override;
  // The link's value comes to this pin, and this pin's to the others, as a new member's does.
  void UpdateStateValue() override;
  // Joins the link of that name, else connects to the pin shown so (KXEditorStrings.cpp).
  bool SetEditorString(rtl::TComponent* ARoot, const String& AValue) override;
  // Connects by state to the pin listed under APinName (also with this pin's root name in
  // front); an empty name leaves the link. True when connected, also when it was already.
  bool TryLinkTo(rtl::TComponent* ARoot, const String& APinName);

  // Slots the state pin adds: the members of its link (0 and none without one).
  virtual Integer GetPinCount();
  virtual TKXBasicPin* GetPin(Integer AIndex);

  Integer PinCount() { return GetPinCount(); }

  static void RegisterMembers(rtl::TClassBuilder<TKXStatePin>& C);
};

} // namespace kx
