#include "KXStreamTypes.h"

#include <cassert>
#include <mutex>
#include <shared_mutex>

#include "rtl/Rtti.h"

namespace kx {

std::atomic<uint32_t> GKXOperationID{0};

namespace {
// Registration happens at start-up, lookups for every connection afterwards; the lock only makes
// a late registration safe against a concurrent lookup.
struct TRegistries {
  std::shared_mutex Guard;
  std::vector<TKXStreamTypeEntry> StreamTypes;
  std::vector<TKXTypeConverterEntry> ConverterTypes;
};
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

Integer EntryIndexLocked(TRegistries& R, const TGUID& AID) {
  Integer I = FindEntry(R.StreamTypes, AID);
  if (I < 0) {
    R.StreamTypes.push_back(TKXStreamTypeEntry{AID, String(), {}, nullptr});
    I = static_cast<Integer>(R.StreamTypes.size()) - 1;
  }
  return I;
}

Integer ConverterIndexLocked(const TRegistries& R, const TGUID& AIn, const TGUID& AOut) {
  for (size_t I = 0; I < R.ConverterTypes.size(); ++I)
    if (R.ConverterTypes[I].InputID == AIn && R.ConverterTypes[I].OutputID == AOut)
      return static_cast<Integer>(I);
  return -1;
}
} // namespace

Integer _KXGetEntryIndex(const TGUID& AStreamTypeID) {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  return EntryIndexLocked(R, AStreamTypeID);
}

void KXRegisterStream(const TGUID& AStreamTypeID, const String& AName) {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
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
  if (I >= 0)
    return R.StreamTypes[size_t(I)].Name;
  return KXGetStreamGUIDFromID(AStreamTypeID);
}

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
  return I >= 0 ? R.StreamTypes[size_t(I)].SendFunction : nullptr;
}

void KXClearStreamRegistries() {
  TRegistries& R = Registries();
  std::unique_lock Lock(R.Guard);
  R.StreamTypes.clear();
  R.ConverterTypes.clear();
}

void TKXPinStreamType::AddType(const TGUID& AID, TKXSubmit ASubmitFunction) {
  const Integer I = IndexOf(AID);
  if (I >= 0)
    Types[size_t(I)].SubmitFunction = ASubmitFunction;
  else
    Types.push_back({AID, ASubmitFunction});
}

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
