// Small pins and components made for the tests of the pin core.
#pragma once

#include <string>
#include <vector>

#include "pins/KXPins.h"
#include "rtl/Collection.h"
#include "rtl/Rtti.h"

namespace kxtest {

using namespace kx;

// Stream interfaces of two made-up data kinds.
struct IAlphaStream : IKXStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{0A1F0000-0000-4000-8000-00000000A001}");
};
struct IBetaStream : IKXStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{0A1F0000-0000-4000-8000-00000000B002}");
};
struct IGammaStream : IKXStream {
  static constexpr rtl::TGUID IID = RTL_GUID("{0A1F0000-0000-4000-8000-00000000C003}");
};

// A stream pin of a chosen kind. It lists the stream types it is given and accepts the
// interfaces its class declares.
class TTestPin : public TKXStreamPin {
  RTL_CLASS(TTestPin, TKXStreamPin)
public:
  TTestPin(rtl::TComponent* AOwner, TKXPinType AType = ptSource)
      : TKXStreamPin(AOwner), FType(AType) {}
  TKXPinType GetPinType() override { return FType; }

private:
  TKXPinType FType;
};

// A sink that takes Alpha data.
class TAlphaSink : public TTestPin, public IAlphaStream {
  RTL_CLASS(TAlphaSink, TTestPin)
public:
  explicit TAlphaSink(rtl::TComponent* AOwner) : TTestPin(AOwner, ptSink) {}
  KX_PIN_STREAM_FORWARDS
  static void RegisterMembers(rtl::TClassBuilder<TAlphaSink>& C) { C.Interface<IAlphaStream>(); }
};

// A sink that takes Gamma data.
class TGammaSink : public TTestPin, public IGammaStream {
  RTL_CLASS(TGammaSink, TTestPin)
public:
  explicit TGammaSink(rtl::TComponent* AOwner) : TTestPin(AOwner, ptSink) {}
  KX_PIN_STREAM_FORWARDS
  static void RegisterMembers(rtl::TClassBuilder<TGammaSink>& C) { C.Interface<IGammaStream>(); }
};

// A nested persistent object and a collection item that hold pins.
class TPinHolder : public rtl::TPersistent {
  RTL_CLASS(TPinHolder, rtl::TPersistent)
public:
  TTestPin* Pin = nullptr;
  TPinHolder* Inner = nullptr;
  TPinHolder* GetInner() const { return Inner; }
  TTestPin* GetPin() const { return Pin; }
  static void RegisterMembers(rtl::TClassBuilder<TPinHolder>& C) {
    C.Published("Inner", &TPinHolder::GetInner);
    C.Published("Pin", &TPinHolder::GetPin);
  }
};

class TPinItem : public rtl::TCollectionItem {
  RTL_CLASS(TPinItem, rtl::TCollectionItem)
public:
  using rtl::TCollectionItem::TCollectionItem;
  TTestPin* Pin = nullptr;
  TTestPin* GetPin() const { return Pin; }
  static void RegisterMembers(rtl::TClassBuilder<TPinItem>& C) {
    C.Published("Pin", &TPinItem::GetPin);
  }
};

// A component exposing pins through published properties, directly, in a nested object, twice
// through two properties, and in a collection.
class TPinComponent : public rtl::TComponent {
  RTL_CLASS(TPinComponent, rtl::TComponent)
public:
  explicit TPinComponent(rtl::TComponent* AOwner);
  ~TPinComponent() override;
  void BeforeDestruction() override;

  TTestPin* OutputPin = nullptr;
  TPinHolder* Settings = nullptr;
  rtl::TCollection* Coll = nullptr;

  TTestPin* GetOutputPin() const { return OutputPin; }
  TPinHolder* GetSettings() const { return Settings; }
  TPinHolder* GetAlias() const { return Settings; }
  rtl::TCollection* GetColl() const { return Coll; }
  static void RegisterMembers(rtl::TClassBuilder<TPinComponent>& C) {
    C.Published("OutputPin", &TPinComponent::GetOutputPin);
    C.Published("Alias", &TPinComponent::GetAlias);
    C.Published("Settings", &TPinComponent::GetSettings);
    C.Published("Coll", &TPinComponent::GetColl);
  }
};

// Roots of several kinds.
class TCustomForm : public rtl::TComponent {
  RTL_CLASS(TCustomForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};
class TFrame : public rtl::TComponent {
  RTL_CLASS(TFrame, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};
class TDataModule : public rtl::TComponent {
  RTL_CLASS(TDataModule, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

template <class T>
T* Named(T* AComponent, const char* AName) {
  AComponent->SetName(AName);
  return AComponent;
}

} // namespace kxtest
