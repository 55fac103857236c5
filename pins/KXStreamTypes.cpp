/*
 * Recycles the memory of operations per thread, keeps the process-wide registries of stream types
 * and converters, and edits a pin's list of supported types. A freed operation block goes into the
 * freeing thread's cache, and the next operation of that size class made there takes it out again.
 * Both registries sit behind one shared mutex: lookups share it, anything that may add or change
 * an entry takes it exclusively. The pin lists have no lock here and rely on their caller's.
 */
#include "KXStreamTypes.h"

#include <cassert>
#include <mutex>
#include <shared_mutex>

#include "rtl/Rtti.h"

namespace kx {

std::atomic<uint32_t> GKXOperationID{0};

// --- operation memory ---

namespace {
// Blocks by size class of 16 bytes up to 128, a few per class; larger operations use the heap.
// Under the address sanitizer every operation uses the heap, so that a use after free is found.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t KOperationClasses = 0;
#else
constexpr size_t KOperationClasses = 8;
#endif
constexpr size_t KOperationGrain = 16;
constexpr int KOperationDepth = 8;

struct TOperationBlocks {
  void* Blocks[KOperationDepth];
  int Count;
};
// Plain data, so that reaching it costs no initialisation check; TOperationCacheOwner gives the
// blocks back to the heap when the thread ends, and from then on nothing is kept.
thread_local constinit TOperationBlocks GOperationBlocks[KOperationClasses + 1] = {};
// Set when the thread's blocks have been given back. An operation freed later in thread exit must
// go to the heap, since nobody would empty the cache again.
thread_local constinit bool GOperationCacheGone = false;
// A plain flag, so that later frees need not touch GOperationCacheOwner, whose destructor makes
// access to it dearer.
thread_local constinit bool GOperationCacheOwned = false;

struct TOperationCacheOwner {
  bool Registered = false;
  ~TOperationCacheOwner() {
    GOperationCacheGone = true;
    for (TOperationBlocks& B : GOperationBlocks)
      while (B.Count > 0)
        ::operator delete(B.Blocks[--B.Count]);
  }
};
thread_local TOperationCacheOwner GOperationCacheOwner;

// Sizes 1 to 16 give class 0, 17 gives 1, 128 gives 7, and 129 gives 8, which is past the last
// class. Size 0 is handled apart because 0 - 1 would wrap to a huge number.
size_t OperationClass(size_t ASize) { return ASize == 0 ? 0 : (ASize - 1) / KOperationGrain; }
} // namespace

void* TKXNotifyOperation::operator new(size_t ASize) {
  const size_t C = OperationClass(ASize);
  // With no classes, as under the address sanitizer, this holds for every size.
  if (C >= KOperationClasses)
    return ::operator new(ASize);
  TOperationBlocks& B = GOperationBlocks[C];
  if (B.Count > 0)
    return B.Blocks[--B.Count];
  // Allocates the full size of the class, not ASize, so the block can later serve any size of that
  // class: 40 bytes fall in class 2 and get 48.
  return ::operator new((C + 1) * KOperationGrain);
}

// The block joins the cache of the thread that frees it, which need not be the one that allocated
// it. ASize must lie in the class used for the allocation, or a later operation could be given too
// short a block. A full class, holding 8 blocks, sends further ones to the heap.
void TKXNotifyOperation::operator delete(void* APtr, size_t ASize) noexcept {
  const size_t C = OperationClass(ASize);
  if (C < KOperationClasses && !GOperationCacheGone) {
    TOperationBlocks& B = GOperationBlocks[C];
    if (B.Count < KOperationDepth) {
      // Writing to the owner constructs it for this thread and so schedules its destructor;
      // without that the cached blocks would leak at thread end.
      if (!GOperationCacheOwned) {
        // First use: the thread gives the blocks back at its end.
        GOperationCacheOwner.Registered = GOperationCacheOwned = true;
      }
      B.Blocks[B.Count++] = APtr;
      return;
    }
  }
  ::operator delete(APtr);
}

namespace {
// Registration happens at start-up, lookups for every connection afterwards; the lock only makes
// a late registration safe against a concurrent lookup.
struct TRegistries {
  std::shared_mutex Guard;
  std::vector<TKXStreamTypeEntry> StreamTypes;
  std::vector<TKXTypeConverterEntry> ConverterTypes;
};
// Built on first call, so registrations made by static initialisers of other units find it ready
// whatever their order.
TRegistries& Registries() {
  static TRegistries R;
  return R;
}

Integer FindEntry(const std::vector<TKXStreamTypeEntry>& ATypes, const TGUID& AID) {
  for (size_t I = 0; I < ATypes.size(); ++I)
    if (ATypes[I].ID == AID)
      return static_cast<Integer>(I);
  return -1;
}

// The caller holds Guard exclusively, because a missing type is appended and that may move the
// whole vector. Entries are only appended until the registries are cleared, so an index stays
// valid that long.
Integer EntryIndexLocked(TRegistries& R, const TGUID& AID) {
  Integer I = FindEntry(R.StreamTypes, AID);
  if (I < 0) {
    R.StreamTypes.push_back(TKXStreamTypeEntry{AID, String(), {}, nullptr});
    I = static_cast<Integer>(R.StreamTypes.size()) - 1;
  }
  return I;
}

// The pair has a direction: a converter from A to B is not found when asking for B to A.
Integer ConverterIndexLocked(const TRegistries& R, const TGUID& AIn, const TGUID& AOut) {
  for (size_t I = 0; I < R.ConverterTypes.size(); ++I)
    if (R.ConverterTypes[I].InputID == AIn && R.ConverterTypes[I].OutputID == AOut)
      return static_cast<Integer>(I);
  return -1;
}
} // namespace

Integer _KXGetEntryIndex(const TGUID& AStreamTypeID) {
  TRegistries& R = Registries();
  // Exclusive even for a known type, as the lookup may append and a shared lock cannot be
  // upgraded.
  std::unique_lock Lock(R.Guard);
  return EntryIndexLocked(R, AStreamTypeID);
}

void KXRegisterStream(const TGUID& AStreamTypeID, const String& AName) {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  // Uses the Locked helper because _KXGetEntryIndex would take Guard a second time, which a
  // shared_mutex does not allow.
  R.StreamTypes[size_t(EntryIndexLocked(R, AStreamTypeID))].Name = AName;
}

void KXRegisterDefaultHandler(const TGUID& AStreamTypeID, TKXGlobalSubmit ASendFunction) {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  R.StreamTypes[size_t(EntryIndexLocked(R, AStreamTypeID))].SendFunction = ASendFunction;
}

void KXRegisterTypeConverter(const TGUID& AInputID, const TGUID& AOutputID,
                             TKXFormatConverterClass AConverterClass) {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  const Integer I = ConverterIndexLocked(R, AInputID, AOutputID);
  if (I >= 0)
    R.ConverterTypes[size_t(I)].ConverterClass = AConverterClass;
  else
    R.ConverterTypes.push_back({AInputID, AOutputID, AConverterClass});
}

Integer _KXGetTypeConverterEntryIndex(const TGUID& AInputID, const TGUID& AOutputID) {
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  return ConverterIndexLocked(R, AInputID, AOutputID);
}

TKXFormatConverterClass KXGetConverter(const TGUID& AInputID, const TGUID& AOutputID) {
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  const Integer I = ConverterIndexLocked(R, AInputID, AOutputID);
  return I >= 0 ? R.ConverterTypes[size_t(I)].ConverterClass : nullptr;
}

String KXGetStreamGUIDFromID(const TGUID& AID) { return AID.ToString(); }

String KXGetStreamTypeFromID(const TGUID& AStreamTypeID) {
  if (AStreamTypeID == KXNULLID)
    return "NIL ID";
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  const Integer I = FindEntry(R.StreamTypes, AStreamTypeID);
  // A type entered only through its default handler or _KXGetEntryIndex is found here and yields
  // its empty name, not the GUID text.
  if (I >= 0)
    return R.StreamTypes[size_t(I)].Name;
  return KXGetStreamGUIDFromID(AStreamTypeID);
}

// The copy is made under the lock, so the caller can walk it, and even register types meanwhile,
// without holding Guard.
std::vector<TKXStreamTypeEntry> KXStreamTypes() {
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  return R.StreamTypes;
}

std::vector<TKXTypeConverterEntry> KXConverterTypes() {
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  return R.ConverterTypes;
}

TKXGlobalSubmit KXGetDefaultHandler(const TGUID& AStreamTypeID) {
  TRegistries& R = Registries();
  std::shared_lock Lock(R.Guard);
  const Integer I = FindEntry(R.StreamTypes, AStreamTypeID);
  // An unknown type and a known one without a handler both give nullptr.
  return I >= 0 ? R.StreamTypes[size_t(I)].SendFunction : nullptr;
}

void KXClearStreamRegistries() {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  R.StreamTypes.clear();
  R.ConverterTypes.clear();
}

// Replacing keeps the entry's place and thus its preference; a new type goes to the end, where it
// becomes the most preferred.
void TKXPinStreamType::AddType(const TGUID& AID, TKXSubmit ASubmitFunction, TKXPassOn APassOn) {
  const Integer I = IndexOf(AID);
  if (I >= 0)
    Types[size_t(I)] = {AID, ASubmitFunction, APassOn};
  else
    Types.push_back({AID, ASubmitFunction, APassOn});
}

// Later entries move down by one, so indexes taken before are stale, while the order of preference
// among the rest stays. An unlisted ID is ignored.
void TKXPinStreamType::RemoveType(const TGUID& AID) {
  const Integer I = IndexOf(AID);
  if (I >= 0)
    Types.erase(Types.begin() + I);
}

void TKXPinStreamType::SwapPosition(Integer AIndex1, Integer AIndex2) {
  assert(AIndex1 >= 0 && AIndex1 < GetLength() && AIndex2 >= 0 && AIndex2 < GetLength() &&
         "SwapPosition outside the list");
  std::swap(Types[size_t(AIndex1)], Types[size_t(AIndex2)]);
}

Integer TKXPinStreamType::IndexOf(const TGUID& AID) const {
  for (size_t I = 0; I < Types.size(); ++I)
    if (Types[I].ID == AID)
      return static_cast<Integer>(I);
  return -1;
}

void TKXNotifyOperation::RegisterMembers(rtl::TClassBuilder<TKXNotifyOperation>& C) {
  C.Interface<IKXNotifyOperation>();
}

RTL_IMPLEMENT_CLASS(TKXNotifyOperation)

} // namespace kx
