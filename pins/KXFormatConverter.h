// TKXFormatConverter: a component with one input sink pin and one output source pin that turns
// data of one stream type into another. Source pins create converters where a receiver takes
// none of their types, and hold them by reference; the last release destroys the converter.
#pragma once

#include <atomic>

#include "KXLock.h"
#include "KXStreamTypes.h"
#include "rtl/Component.h"

namespace kx {

class TKXSinkPin;
class TKXSourcePin;

class TKXFormatConverter : public rtl::TComponent, public IKXFormatConverter {
  RTL_CLASS(TKXFormatConverter, rtl::TComponent)
public:
  // Converters are never owned by a component; AOwner is accepted for the class-reference
  // constructor and ignored.
  explicit TKXFormatConverter(rtl::TComponent* AOwner = nullptr);
  ~TKXFormatConverter() override;
  void BeforeDestruction() override;

  rtl::HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t _AddRef() override;
  int32_t _Release() override;
  TKXFormatConverter* GetInstance() override { return this; }

  TKXSinkPin* InputPin() const { return FInputPin; }
  TKXSourcePin* OutputPin() const { return FOutputPin; }
  // The lock converter classes give their pins as owner lock.
  const rtl::TIntf<IKXLock>& Lock() const { return FLock; }
  // True for a converter that, given a value on a new link, only keeps it converted as its
  // output's current value; the source that made the link then has the output deliver it to the
  // new receiver alone. Other converters send such a value on to all their receivers.
  virtual bool KeepsNewLinkValue() const { return false; }

  static void RegisterMembers(rtl::TClassBuilder<TKXFormatConverter>& C);

protected:
  // Stores the pins (owned from now on) and makes the output a function of the input.
  void CreateEx(TKXSinkPin* AInputPin, TKXSourcePin* AOutputPin);

private:
  rtl::TIntf<IKXLock> FLock;
  std::atomic<int32_t> FRefCount{0};
  TKXSinkPin* FInputPin = nullptr;
  TKXSourcePin* FOutputPin = nullptr;
};

} // namespace kx
