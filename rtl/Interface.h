// Interfaces with reference counting.
//
// An interface is an abstract struct deriving from IInterface with a `static constexpr TGUID
// IID`. TIntf<I> is the intrusive smart pointer that holds one reference. TInterfacedObject
// implements the count (atomic) and frees itself when the last reference goes; classes whose
// lifetime is decided by an owner (pins) answer _AddRef and _Release with 1 instead.
#pragma once

#include <atomic>
#include <utility>

#include "Guid.h"
#include "Object.h"
#include "SingleThreaded.h"

namespace rtl {

struct IInterface {
  static constexpr TGUID IID = RTL_GUID("{00000000-0000-0000-C000-000000000046}");
  // S_OK and an added reference in *AObj, or E_NOINTERFACE and nullptr.
  virtual HRESULT QueryInterface(const TGUID& AIID, void** AObj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

protected:
  ~IInterface() = default; // never deleted through an interface
};

// Holds one reference to an interface.
template <class I>
class TIntf {
public:
  TIntf() = default;
  TIntf(std::nullptr_t) {}
  // Takes a new reference.
  TIntf(I* APtr) : FPtr(APtr) {
    if (FPtr)
      FPtr->_AddRef();
  }
  TIntf(const TIntf& AOther) : TIntf(AOther.FPtr) {}
  TIntf(TIntf&& AOther) noexcept : FPtr(std::exchange(AOther.FPtr, nullptr)) {}
  template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
  TIntf(const TIntf<J>& AOther) : TIntf(static_cast<I*>(AOther.Get())) {}
  ~TIntf() { Reset(); }

  TIntf& operator=(TIntf AOther) noexcept {
    std::swap(FPtr, AOther.FPtr);
    return *this;
  }

  // Adopts a reference already counted (the result of QueryInterface).
  static TIntf Adopt(I* APtr) {
    TIntf R;
    R.FPtr = APtr;
    return R;
  }
  // Gives up the reference without releasing it.
  I* Detach() { return std::exchange(FPtr, nullptr); }

  void Reset() {
    if (I* P = std::exchange(FPtr, nullptr))
      P->_Release();
  }
  I* Get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  I& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  bool Assigned() const { return FPtr != nullptr; }
  bool operator==(const TIntf& AOther) const { return FPtr == AOther.FPtr; }
  bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

private:
  I* FPtr = nullptr;
};

// Base of reference-counted objects. Starts at a count of 0; the first TIntf takes it to 1, and
// the release that brings it back to 0 frees the object (through Free, so BeforeDestruction
// runs). The interfaces it answers are those its class information declares.
class TInterfacedObject : public TObject, public IInterface {
  RTL_CLASS(TInterfacedObject, TObject)
public:
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t _AddRef() override {
    if (SingleThreaded()) {
      const int32_t Count = FRefCount.load(std::memory_order_relaxed) + 1;
      FRefCount.store(Count, std::memory_order_relaxed);
      return Count;
    }
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  int32_t _Release() override;
  int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }

  // The count is 1 while constructors and AfterConstruction run, so that they may hand out and
  // drop references without freeing the object; it drops to 0 when construction is done.
  void AfterConstruction() override;

protected:
  TInterfacedObject() : FRefCount(1) {}

private:
  template <class I, class T, class... A>
  friend TIntf<I> CreateReferenced(A&&... AArgs);

  std::atomic<int32_t> FRefCount;
  // Set by CreateReferenced: the construction's count becomes the first reference.
  bool FHandOverFirstReference = false;
};

// As rtl::Create followed by a TIntf<I>, handing the count that construction holds to the
// returned reference instead of dropping it and taking it again (an object made for every value
// sent saves two counter changes).
template <class I, class T, class... A>
TIntf<I> CreateReferenced(A&&... AArgs) {
  T* Obj = new T(std::forward<A>(AArgs)...);
  Obj->FHandOverFirstReference = true;
  try {
    Obj->AfterConstruction();
  } catch (...) {
    delete Obj;
    throw;
  }
  return TIntf<I>::Adopt(static_cast<I*>(Obj));
}

// The interface of an object by identifier, as an added reference; E_NOINTERFACE otherwise.
// Works for any framework object: its class information lists its interfaces.
HRESULT QueryObjectInterface(TObject* AObject, const TGUID& AIID, void** AObj);

// An object's interface I, or nullptr.
template <class I>
TIntf<I> Supports(TObject* AObject) {
  void* P = nullptr;
  if (AObject && QueryObjectInterface(AObject, I::IID, &P) == S_OK)
    return TIntf<I>::Adopt(static_cast<I*>(P));
  return nullptr;
}

// Another interface of the object behind an interface, or nullptr.
template <class I, class J>
TIntf<I> Supports(const TIntf<J>& AIntf) {
  void* P = nullptr;
  if (AIntf && AIntf->QueryInterface(I::IID, &P) == S_OK)
    return TIntf<I>::Adopt(static_cast<I*>(P));
  return nullptr;
}

template <class I>
bool Supports(TObject* AObject, TIntf<I>& AResult) {
  AResult = Supports<I>(AObject);
  return AResult.Assigned();
}

// Makes an interfaced object and returns its interface I, holding the first reference.
template <class T, class I, class... A>
TIntf<I> MakeIntf(A&&... AArgs) {
  return TIntf<I>(static_cast<I*>(Create<T>(std::forward<A>(AArgs)...)));
}

} // namespace rtl
