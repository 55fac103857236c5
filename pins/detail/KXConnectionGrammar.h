// Not API: the stored forms of connections (peer lists, a sink's source, state data) as the
// pin kinds read and write them, shared by their streaming sources.
//
// Reading is split in two so that a malformed entry changes nothing: the Read* functions only
// parse (raising EReadError), and Resolve/CheckKinds turn the parsed names into pins afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "../KXBasicPin.h"
#include "../KXPinEntry.h"
#include "rtl/Filer.h"

namespace kx {
class TKXSourcePin;
} // namespace kx

namespace kx::detail {

// A name part that a stream gives as free text (a binding's display name) is at most this long.
inline constexpr size_t KXMaxNamePartLength = 1024;
// Longer stored names are refused as malformed: no pin name comes near it, and a hostile stream
// must not make the registries compare megabytes per lookup. Room for a root's and a component's
// name (identifiers, at most 255 bytes each) before a part, so that every name saved loads.
inline constexpr size_t KXMaxStoredNameLength = 2 * 256 + KXMaxNamePartLength;

// One stored reference, relocated by the reading pin's form name, not yet resolved.
struct TKXStoredRef {
  String Ident;
  String Disp;
  String After;        // empty: no after pin
  uint64_t Offset = 0; // where the reference begins, for errors
};

// What a writer stores of one peer.
struct TKXPeerNames {
  String Ident;
  String Disp;
  String After; // empty: no after pin
};

// Refuses AName, read at AAt, when it is longer than ALimit, saying what was expected (AWhat).
void CheckStoredLength(rtl::TReader& AReader, const String& AName, uint64_t AAt, const char* AWhat,
                       size_t ALimit);
// An identifier or a string naming a pin or a link: not empty, at most KXMaxStoredNameLength.
String ReadStoredIdent(rtl::TReader& AReader, const char* AWhat);
String ReadStoredString(rtl::TReader& AReader, const char* AWhat);

// The list of a source or multi-sink pin: ( item ... ), item = ident | (ident [after] ['disp']).
// Names are relocated through APin's ApplyFormName (the caller holds APin's write lock).
std::vector<TKXStoredRef> ReadPeerList(rtl::TReader& AReader, TKXBasicPin& APin);
// The same for a reader that is not a pin (a pin list): ARelocate applies its form name.
using TKXRelocate = std::function<void(String&)>;
std::vector<TKXStoredRef> ReadPeerList(rtl::TReader& AReader, const TKXRelocate& ARelocate);
void WritePeerList(rtl::TWriter& AWriter, const std::vector<TKXPeerNames>& APeers);
// The names of APeer (and its after pin) as stored.
TKXPeerNames PeerNames(TKXBasicPin* APeer, TKXBasicPin* AAfter);

// What the records of a source or multi-sink pin store, one peer each in order; the caller
// holds the lock of the records' pin, which keeps their pins listed (names take no lock).
std::vector<TKXPeerNames> PeerNamesOf(const TKXPinEntryList& ARecords);
// Editor helpers over the same records (under the same lock): the peer at AIndex by its display
// name, with root when its root differs from AOwnRoot; whether some peer is named APinName with
// root, or without it when of the root named AOwnRootName.
String LinkStrOf(const TKXPinEntryList& ARecords, Integer AIndex, rtl::TComponent* AOwnRoot);
bool RecordsLinkTo(const TKXPinEntryList& ARecords, const String& APinName,
                   const String& AOwnRootName);

// A sink's source: ident | (ident, 'disp') | ((ident, after)) | (((ident, 'disp'), after)).
// Ident is empty for the identifier nil (the source went while the form was saved).
TKXStoredRef ReadSinkValue(rtl::TReader& AReader, TKXBasicPin& APin);
TKXStoredRef ReadSinkValue(rtl::TReader& AReader, const TKXRelocate& ARelocate);
void WriteSinkValue(rtl::TWriter& AWriter, const TKXPeerNames& ASource);

// State data: 'LinkName' | ('LinkName', member ...); the members are skipped.
String ReadStateData(rtl::TReader& AReader);

// Raises EReadError when a reference names a real pin of a kind it cannot connect to (another
// kind's placeholder accepts anything). Looks up only: creates nothing.
void CheckKinds(rtl::TReader& AReader, TKXBasicPin& APin, const std::vector<TKXStoredRef>& ARefs,
                std::initializer_list<TKXPinType> APeerKinds);
// The pin a stored name stands for, or a new placeholder of kind AType; nullptr for no name.
TKXBasicPin* Resolve(TKXBasicPin& APin, TKXPinType AType, const String& AIdent,
                     const String& ADisp);

// Puts the records of AStored's pins first, in AStored's order; the others keep theirs after
// them. True when the order changed. Under the lock of the list's pin.
bool OrderAsStored(TKXPinEntryList& AList, const std::vector<TKXBasicPin*>& AStored);
// Each converter of ASource serves its receivers in the order ASource keeps them: a source
// reordered as stored (its list read, a placeholder claimed) has its converters follow, since a
// converter's output lists the receivers in the order they joined it. Takes no lock while
// another is held.
void OrderConverterOutputs(TKXSourcePin& ASource);

} // namespace kx::detail
