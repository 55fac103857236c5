// Not API: what the source and multi-sink pins share to deliver and to keep their delivery
// order: the snapshot of the records a delivery walks, and the checks and order maintenance
// around it.
#pragma once

#include "../KXPinEntry.h"
#include "../KXSourcePin.h"
#include "KXInlineVector.h"

namespace kx {

class TKXFormatConverter;

// The format converter owning APin, or nullptr.
TKXFormatConverter* KXConverterOf(TKXBasicPin* APin);
// One peer of a delivery, copied from its record. The references keep a converter in between
// alive and let the delivery skip a peer that another thread destroys meanwhile.
struct TKXNotifyPinEntry {
  TKXPinEntry Entry;
  TKXConverterRef Converter;
  rtl::TIntf<IKXDestroyLock> Guard; // the destroy lock of Entry.ConnectionPin
};
using TKXNotifySnapshot = TKXInlineVector<TKXNotifyPinEntry, 8>;
// Copies AEntries into ASnapshot (under the caller's hold of their pin's lock); a converter input
// that several records share keeps its submit function on the first record only, since the
// converter serves all its peers itself.
void KXTakeSnapshot(TKXPinEntryList& AEntries, TKXNotifySnapshot& ASnapshot);

// True when APin takes data of stream type AIID (its RequestInterface answers S_OK).
bool KXAccepts(TKXBasicPin* APin, const TGUID& AIID);
// The delivery-order maintenance of ReorderChangedData on any record list; the caller holds the
// write lock of the pin that owns AEntries. True while some level is still above 0 (the next
// delivery must reorder again).
bool KXReorderChangedData(TKXPinEntryList& AEntries);

} // namespace kx
