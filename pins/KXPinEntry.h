// Connection records of source and multi-sink pins, and the small inline vector a delivery
// snapshot lives in.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "KXStreamTypes.h"
#include "KXTypes.h"

namespace kx {

// One connection of a source (or multi-sink) pin.
struct TKXPinEntry {
  TKXBasicPin* ConnectionPin = nullptr; // the pin data is handed to (receiver or converter input)
  TKXBasicPin* RealPin = nullptr;       // the receiver as connected
  TKXBasicPin* NotifyAfterPin = nullptr; // served after this receiver of the same source
  TGUID ConnectedID{};                  // agreed stream type towards ConnectionPin
  TKXSubmit SubmitFunction;             // the sending function for ConnectedID
  Integer ModificationLevel = 0;        // recent changes reported; orders delivery
};

// Owns its records; pointers to records stay valid while the record exists (reordering moves
// pointers, not records). Guarded by the lock of the pin that holds it.
class TKXPinEntryList {
public:
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TKXPinEntry* Items(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  // Appends a new record; the caller fills it.
  TKXPinEntry* Add() {
    FItems.push_back(std::make_unique<TKXPinEntry>());
    return FItems.back().get();
  }
  void Remove(TKXPinEntry* AEntry) {
    auto It = std::find_if(FItems.begin(), FItems.end(),
                           [&](const auto& P) { return P.get() == AEntry; });
    if (It != FItems.end())
      FItems.erase(It);
  }
  void Delete(Integer AIndex) { FItems.erase(FItems.begin() + AIndex); }
  void Clear() { FItems.clear(); }
  // The first record whose receiver is APin, or nullptr.
  TKXPinEntry* GetItemByPin(const TKXBasicPin* APin) const {
    for (const auto& P : FItems)
      if (P->RealPin == APin)
        return P.get();
    return nullptr;
  }
  bool Contains(const TKXPinEntry* AEntry) const {
    for (const auto& P : FItems)
      if (P.get() == AEntry)
        return true;
    return false;
  }
  std::vector<std::unique_ptr<TKXPinEntry>>& Raw() { return FItems; }

private:
  std::vector<std::unique_ptr<TKXPinEntry>> FItems;
};

// A vector that keeps its first N elements inline, so the usual small delivery snapshot costs
// no allocation.
template <class T, size_t N>
class TKXInlineVector {
public:
  TKXInlineVector() = default;
  TKXInlineVector(const TKXInlineVector&) = delete;
  TKXInlineVector& operator=(const TKXInlineVector&) = delete;
  ~TKXInlineVector() { Clear(); }

  void Reserve(size_t ACount) {
    if (ACount > N && FHeap.capacity() < ACount - N)
      FHeap.reserve(ACount - N);
  }
  template <class... A>
  T& EmplaceBack(A&&... AArgs) {
    if (FInline < N) {
      T* P = new (&FStorage[FInline]) T(std::forward<A>(AArgs)...);
      ++FInline;
      return *P;
    }
    return FHeap.emplace_back(std::forward<A>(AArgs)...);
  }
  size_t Size() const { return FInline + FHeap.size(); }
  T& operator[](size_t AIndex) {
    return AIndex < N ? *std::launder(reinterpret_cast<T*>(&FStorage[AIndex]))
                      : FHeap[AIndex - N];
  }
  void Clear() {
    for (size_t I = 0; I < FInline; ++I)
      std::launder(reinterpret_cast<T*>(&FStorage[I]))->~T();
    FInline = 0;
    FHeap.clear();
  }

private:
  struct alignas(T) TSlot {
    unsigned char Bytes[sizeof(T)];
  };
  TSlot FStorage[N];
  size_t FInline = 0;
  std::vector<T> FHeap;
};

} // namespace kx
