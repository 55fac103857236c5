// Connection records of source and multi-sink pins.
#pragma once

#include <algorithm>
#include <memory>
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

} // namespace kx
