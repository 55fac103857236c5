/*
 * Joins a converter's two pins, making the input a function source of the output, and tears them
 * down when the last reference goes: both are disconnected before either is deleted.
 */
#include "KXFormatConverter.h"

#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "rtl/Rtti.h"

namespace kx {

TKXFormatConverter::TKXFormatConverter(rtl::TComponent*)
    : rtl::TComponent(nullptr), FLock(TKXLock::New()) {}

void TKXFormatConverter::CreateEx(TKXSinkPin* AInputPin, TKXSourcePin* AOutputPin) {
  FInputPin = AInputPin;
  FOutputPin = AOutputPin;
  if (FOutputPin && FInputPin)
    FOutputPin->FunctionSources().Add(FInputPin);
}

rtl::HRESULT TKXFormatConverter::QueryInterface(const TGUID& AIID, void** AObj) {
  return rtl::QueryObjectInterface(this, AIID, AObj);
}

int32_t TKXFormatConverter::_AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TKXFormatConverter::_Release() {
  // fetch_sub returns the old count, so 1 gives 0 here and frees the object; after that only the
  // local Count may be read.
  const int32_t Count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (Count == 0)
    Free();
  return Count;
}

void TKXFormatConverter::BeforeDestruction() {
  {
    // Gives up this thread's holds so that threads waiting for the lock can proceed during the
    // disconnect; the block's end restores them.
    IKXLockSection Unlocked = FLock->UnlockAll();
    if (FInputPin)
      FInputPin->Disconnect();
  }
  {
    // Threads still delivering through the converter pass without waiting for it.
    IKXLockSection Stopped = FLock->StopLock();
    // Repeated because the lock was open during the first pass.
    if (FInputPin)
      FInputPin->Disconnect();
    if (FOutputPin)
      FOutputPin->Disconnect();
    rtl::FreeAndNil(FInputPin);
    rtl::FreeAndNil(FOutputPin);
  }
  rtl::TComponent::BeforeDestruction();
}

TKXFormatConverter::~TKXFormatConverter() {
  // Already null once BeforeDestruction has run.
  rtl::FreeAndNil(FInputPin);
  rtl::FreeAndNil(FOutputPin);
}

void TKXFormatConverter::RegisterMembers(rtl::TClassBuilder<TKXFormatConverter>& C) {
  C.Interface<IKXFormatConverter>();
}

RTL_IMPLEMENT_CLASS(TKXFormatConverter)

} // namespace kx
