// Connection records of source and multi-sink pins.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "KXStreamTypes.h"
#include "KXTypes.h"
#include "detail/KXChainGeneration.h"
#include "detail/KXRelaxed.h"
#include "detail/KXSpinGuard.h"

namespace kx {

namespace detail {
class TKXDeliveryList;
}

// One connection of a source (or multi-sink) pin.
struct TKXPinEntry {
  TKXBasicPin* ConnectionPin = nullptr;  // the pin data is handed to (receiver or converter input)
  TKXBasicPin* RealPin = nullptr;        // the receiver as connected
  TKXBasicPin* NotifyAfterPin = nullptr; // served after this receiver of the same source
  TGUID ConnectedID{};                   // agreed stream type towards ConnectionPin
  TKXSubmit SubmitFunction;              // the sending function for ConnectedID
  Integer ModificationLevel = 0;         // recent changes reported; orders delivery
};

// Owns its records; pointers to records stay valid while the record exists (reordering moves
// pointers, not records). Guarded by the lock of the pin that holds it.
//
// Deliveries do not read the records: they walk an immutable copy (the delivery list) that the
// first delivery after a change makes and publishes, and that senders on any thread share
// without the pin's lock. Adding, removing and clearing records drop the published copy; whoever
// changes a record's fields or the order through Raw() calls Changed() once done, still under
// the pin's lock.
class TKXPinEntryList {
public:
  TKXPinEntryList() = default;
  ~TKXPinEntryList() { Changed(); }
  TKXPinEntryList(const TKXPinEntryList&) = delete;
  TKXPinEntryList& operator=(const TKXPinEntryList&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TKXPinEntry* Items(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  // Appends a new record; the caller fills it and then calls Changed().
  TKXPinEntry* Add() {
    FItems.push_back(std::make_unique<TKXPinEntry>());
    detail::KXChainChanged();
    Changed();
    return FItems.back().get();
  }
  void Remove(TKXPinEntry* AEntry) {
    auto It = std::find_if(FItems.begin(), FItems.end(),
                           [&](const auto& P) { return P.get() == AEntry; });
    if (It != FItems.end()) {
      FItems.erase(It);
      detail::KXChainChanged();
      Changed();
    }
  }
  void Delete(Integer AIndex) {
    FItems.erase(FItems.begin() + AIndex);
    detail::KXChainChanged();
    Changed();
  }
  void Clear() {
    FItems.clear();
    detail::KXChainChanged();
    Changed();
  }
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
  // Moves the first record of APin to just before the first record of APlace; true when the
  // order changed.
  bool MoveBefore(const TKXBasicPin* APin, const TKXBasicPin* APlace) {
    auto Of = [&](const TKXBasicPin* P) {
      return std::find_if(FItems.begin(), FItems.end(),
                          [&](const auto& E) { return E->RealPin == P; });
    };
    auto From = Of(APin);
    if (From == FItems.end() || Of(APlace) == FItems.end() || From + 1 == Of(APlace))
      return false;
    auto Moved = std::move(*From);
    FItems.erase(From);
    FItems.insert(Of(APlace), std::move(Moved));
    Changed();
    return true;
  }
  std::vector<std::unique_ptr<TKXPinEntry>>& Raw() { return FItems; }

  // The records changed: the next delivery copies them afresh. The copy dropped here frees no
  // converter: a pin takes a converter off its own list (and releases it outside its locks) in
  // the same hold in which it removes the records that use it.
  void Changed();

  // The delivery order may be stale: a level is above 0, a receiver reported a change, a record
  // was added or an "after" pin replaced. Written under the pin's lock; a delivery looks at it
  // without the lock and reorders only when it is set (the delivery that sets it sees it).
  TKXRelaxed<bool> OrderDirty = true;
  // Deliveries follow the records' order as it is (a state link's member order): no levels are
  // raised and nothing is reordered. Set before the records are first delivered from.
  bool KeepsOrder = false;

private:
  friend class detail::TKXDeliveryList;
  std::vector<std::unique_ptr<TKXPinEntry>> FItems;
  // Guards FPublished and the holder counts of the delivery lists; held for a few instructions,
  // never while anything else is taken.
  detail::TKXSpinGuard FPublishing;
  detail::TKXDeliveryList* FPublished = nullptr; // counts as one holder
};

} // namespace kx
