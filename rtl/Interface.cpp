/*
 * Keeps the reference count of self-freeing objects and answers interface queries through class
 * information. Construction holds one count, which AfterConstruction drops or leaves for
 * CreateReferenced to hand over. After that, _Release frees at 0.
 */
#include "Interface.h"

#include <utility>

#include "Rtti.h"

namespace rtl {

HRESULT TInterfacedObject::QueryInterface(const TGUID& AIID, void** AObj) {
  return QueryObjectInterface(this, AIID, AObj);
}

int32_t TInterfacedObject::_Release() {
  int32_t Count;
  if (SingleThreaded()) {
    Count = FRefCount.load(std::memory_order_relaxed) - 1;
    FRefCount.store(Count, std::memory_order_relaxed);
  } else {
    // Acquire-release ordering lets the freeing thread see what other threads wrote before their
    // releases.
    Count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  }
  if (Count == 0)
    Free();
  return Count;
}

void TInterfacedObject::AfterConstruction() {
  TObject::AfterConstruction();
  if (std::exchange(FHandOverFirstReference, false))
    return;
  // Reaching 0 here frees nothing, unlike in _Release: the object waits for its first reference.
  if (SingleThreaded())
    FRefCount.store(FRefCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  else
    FRefCount.fetch_sub(1, std::memory_order_release);
}

HRESULT QueryObjectInterface(TObject* AObject, const TGUID& AIID, void** AObj) {
  IInterface* Unknown = nullptr;
  void* P = AObject ? AObject->ClassType()->GetInterface(AObject, AIID, &Unknown) : nullptr;
  if (!P) {
    // Every interfaced object answers IInterface itself.
    if (AIID == IInterface::IID && AObject)
      if (auto* I = dynamic_cast<IInterface*>(AObject)) {
        I->_AddRef();
        *AObj = I;
        return S_OK;
      }
    *AObj = nullptr;
    return E_NOINTERFACE;
  }
  // P is untyped, so the reference is counted through Unknown.
  Unknown->_AddRef();
  *AObj = P;
  return S_OK;
}

RTL_IMPLEMENT_CLASS(TInterfacedObject)

} // namespace rtl
