// Not API: the delivery core that source pins and multi-sink pins share: the immutable delivery
// list senders walk without the pin's lock, the scope of one delivery with its closing steps,
// and the order maintenance of the records.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "../KXLock.h"
#include "../KXPin.h"
#include "../KXPinEntry.h"
#include "KXAgreedStream.h"
#include "KXThreadStack.h"

namespace kx {

class TKXFormatConverter;

// The format converter owning APin, or nullptr.
TKXFormatConverter* KXConverterOf(TKXBasicPin* APin);
// True when APin takes data of stream type AIID (its RequestInterface answers S_OK).
bool KXAccepts(TKXBasicPin* APin, const TGUID& AIID);
// The delivery-order maintenance of ReorderChangedData on any record list; the caller holds the
// write lock of the pin that owns AEntries. True while some level is still above 0 (the next
// delivery must reorder again).
bool KXReorderChangedData(TKXPinEntryList& AEntries);

namespace detail {

// The message of a delivery nested too deeply.
extern const char* const KXDependsOnItself;

// The sends in progress on the calling thread (deliveries and new-link sends), one entry per send:
// the sending pin. A send nests only in sends of its own thread: two threads sending through one
// pin at once are no nesting.
extern constinit thread_local TKXThreadStack<const TKXBasicPin*> GKXThreadSends;
// Whether ASender has more than ALimit sends in progress on the calling thread.
inline bool KXNestedDeeperThan(const TKXBasicPin* ASender, int32_t ALimit) {
  return GKXThreadSends.Count > size_t(ALimit) && GKXThreadSends.Of(ASender) > ALimit;
}

// Ends a guard granted by TKXDestroyLock::Enter, also when the receiver throws: every delivery
// (a pin's, a link's) holds one around each receiver call.
class TKXGuardScope {
public:
  explicit TKXGuardScope(TKXDestroyLock* ALock) : FLock(ALock) {}
  ~TKXGuardScope() { FLock->Leave(); }
  TKXGuardScope(const TKXGuardScope&) = delete;
  TKXGuardScope& operator=(const TKXGuardScope&) = delete;

private:
  TKXDestroyLock* FLock;
};

// Tells KXStreamOf, for the length of one submit call, the receiver's interface of the agreed
// type; the outer delivery's comes back after (a receiver may send on).
class TKXAgreedStreamScope {
public:
  explicit TKXAgreedStreamScope(const TKXAgreedStream& AAgreed)
      : FOuter(std::exchange(GKXAgreedStream, &AAgreed)) {}
  ~TKXAgreedStreamScope() { GKXAgreedStream = FOuter; }
  TKXAgreedStreamScope(const TKXAgreedStreamScope&) = delete;
  TKXAgreedStreamScope& operator=(const TKXAgreedStreamScope&) = delete;

private:
  const TKXAgreedStream* FOuter;
};

// One receiver as the records had it when the list was made.
struct TKXDeliveryTarget {
  TKXBasicPin* RealPin = nullptr;
  TKXBasicPin* ConnectionPin = nullptr;
  // ConnectionPin as the submit function gets it, the agreed type (ConnectedID), and the
  // interface of that type, looked up when the list was made.
  TKXAgreedStream Agreed;
  TKXSubmit Submit; // unassigned: the receiver takes no type of the sender's
  // What Submit does when it only hands the operation on: then called instead, with the agreed
  // interface (never without one).
  TKXPassOn PassOn = nullptr;
  // A converter input that an earlier target shares: served once, by that target (the converter
  // sends to all its receivers itself), unless the delivery is to this receiver alone.
  bool Shared = false;
  // Keeps a converter in between alive while a delivery runs into it.
  TKXConverterRef Converter;
  // ConnectionPin's destroy lock; the reference keeps it alive for the guard of each delivery.
  rtl::TIntf<IKXDestroyLock> GuardRef;
  TKXDestroyLock* Guard = nullptr;
};

// The records of a pin copied for delivery: never changed once made, shared by every sender
// until the records change, and freed by its last holder.
class TKXDeliveryList {
public:
  // The published list of ARecords, made from the records when there is none, with a hold for
  // the caller. Takes the lock of AOwner (the pin or link whose lock guards the records) only to
  // make the list. ASenderTypes: the stream types of the pin whose submit functions the records
  // hold, guarded by AOwner's lock, for their pass-ons (none without).
  static TKXDeliveryList* Hold(TKXObject& AOwner, TKXPinEntryList& ARecords,
                               const TKXPinStreamType* ASenderTypes = nullptr);
  // Ends a hold of Hold. True for the last one: the caller then deletes the list, with its
  // references to converters, outside the pin's locks when HasConverters.
  [[nodiscard]] static bool Drop(TKXPinEntryList& ARecords, TKXDeliveryList* AList);
  // The publication of ARecords ends (they changed).
  static void Unpublish(TKXPinEntryList& ARecords);

  // Lists in existence, for tests of their lifetime.
  static int32_t Live() { return TInterlocked::Read(GLive); }

  std::vector<TKXDeliveryTarget> Targets;
  bool HasConverters = false;

private:
  TKXDeliveryList(const TKXPinEntryList& ARecords, const TKXPinStreamType* ASenderTypes);
  ~TKXDeliveryList() { TInterlocked::Decrement(GLive); }

  friend class TKXDelivery;
  static std::atomic<int32_t> GLive;
  static void LockPublishing(TKXPinEntryList& ARecords);
  static void UnlockPublishing(TKXPinEntryList& ARecords);

  int32_t FHolders = 0; // guarded by the records' publishing word
};

// Keeps the operation of one send alive until the send ends. An operation handed over with no
// reference (made by rtl::Create and passed straight to Notify) has nobody else to free it: the
// send takes its first reference and frees it at the end. One the caller holds stays the
// caller's, and its count is not touched (no counter change on the common path).
class TKXOperationHold {
public:
  explicit TKXOperationHold(IKXNotifyOperation* AOperation) {
    // A count of 0 means no reference anywhere: no other thread can change it meanwhile.
    if (AOperation && AOperation->Instance()->RefCount() == 0)
      FHeld = AOperation;
  }
  TKXOperationHold(const TKXOperationHold&) = delete;
  TKXOperationHold& operator=(const TKXOperationHold&) = delete;

private:
  rtl::TIntf<IKXNotifyOperation> FHeld;
};

// One delivery of a source pin, a multi-sink pin or a state link's member, from construction to
// destruction: lets go of the owner locks, counts the sender's nesting depth on the thread
// (refusing a delivery nested too deeply, as a pin that depends on itself makes), holds the
// delivery list, and on its way out maintains the order when due, counts down and drops the list
// outside the pin's locks. On the sending thread's stack.
class TKXDelivery {
public:
  // ALockOwner: the pin or link whose lock guards ARecords; ASender: the pin sending (the entry
  // of its sends in GKXThreadSends); AInDisconnect: set while the sender is disconnecting (the
  // order is then left alone); AOwner, AInputOwner: locks let go of until the delivery ends (either
  // may be nullptr). AHeld: a hold on the records' list that the caller took (under ALockOwner's
  // lock, together with what decided the records were current); by default the delivery takes one,
  // and ASenderTypes are the sender's stream types for the pass-ons of a list it makes.
  TKXDelivery(TKXObject& ALockOwner, TKXPinEntryList& ARecords, const TKXBasicPin* ASender,
              const bool& AInDisconnect, TKXLock* AOwner, TKXLock* AInputOwner,
              TKXDeliveryList* AHeld = nullptr, const TKXPinStreamType* ASenderTypes = nullptr);
  ~TKXDelivery();
  TKXDelivery(const TKXDelivery&) = delete;
  TKXDelivery& operator=(const TKXDelivery&) = delete;

  // Delivers AOperation to every target in order (to AOnly alone when given) and answers what the
  // receivers answered, together. Each receiver gets AState, the last one of the list with
  // nsLastIteration added (also when AOnly selects another). A receiver being destroyed by another
  // thread is skipped; one that reports a change is served later next time, unless the records keep
  // their order. A value sent as a new link's (nsNewLink) into a converter that keeps it is handed
  // on by the converter's output to the receivers behind it.
  // APassOn: the sender's submit functions only hand this send on, so a receiver with a pass-on
  // is called through it.
  TKXNotifyResult Run(TKXBasicPin* AOnly, IKXNotifyOperation* AOperation,
                      TKXNotifyState AState = {}, bool APassOn = false);

private:
  void MarkChanged(TKXBasicPin* AReceiver);
  void HandOnNewLinkValue(const TKXDeliveryTarget& AInput, TKXBasicPin* AOnly);

  // Most pins have no owner lock: an empty optional costs less to make and end than a section.
  std::optional<IKXLockSection> FInputUnlocked;
  std::optional<IKXLockSection> FOwnerUnlocked;
  TKXObject& FLockOwner;
  TKXPinEntryList& FRecords;
  const TKXBasicPin* FSender;
  const bool& FInDisconnect;
  TKXDeliveryList* FList = nullptr;
};

} // namespace detail
} // namespace kx
