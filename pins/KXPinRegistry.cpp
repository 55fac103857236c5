#include "KXPinRegistry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <utility>

#include "KXBasicPin.h"
#include "KXGlobals.h"
#include "KXNaming.h"
#include "KXUnloadedPin.h"

namespace kx {

namespace {
std::atomic<uint64_t> GPinNamesGeneration{1};
} // namespace

void KXPinNamesChanged() { GPinNamesGeneration.fetch_add(1, std::memory_order_acq_rel); }
uint64_t KXPinNamesGeneration() { return GPinNamesGeneration.load(std::memory_order_acquire); }

String KXWithoutFirstSegment(const String& AName) {
  const size_t Dot = AName.find('.');
  return Dot == String::npos ? AName : AName.substr(Dot + 1);
}

TKXBasicPinList::TKXBasicPinList(bool AOwnsPins) : FOwnsPins(AOwnsPins) {}

TKXBasicPinList::~TKXBasicPinList() {
  if (!FOwnsPins)
    return;
  // Each pin is taken out before it is freed: freeing it tells the registries, which must not
  // find it here any more.
  for (;;) {
    TKXBasicPin* Last = nullptr;
    for (size_t I = FItems.size(); I-- > 0;)
      if (FItems[I]) {
        Last = FItems[I];
        break;
      }
    if (!Last)
      break;
    Take(Last);
    Last->Free();
  }
}

Integer TKXBasicPinList::Add(TKXBasicPin* APin) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  if (auto It = FPositions.find(APin); It != FPositions.end())
    return Integer(It->second);
  FPositions.emplace(APin, FItems.size());
  FItems.push_back(APin);
  if (APin->HearsEveryPinDeletion())
    FHearing.push_back(APin);
  // Named when a lookup first needs it: a pin is made before its owner holds and names it. A
  // converter's pins are never named: their owner may still be in the making on another thread.
  if (!APin->OwnedByConverter())
    FPending.insert(APin);
  return Integer(FItems.size() - 1);
}

bool TKXBasicPinList::Take(TKXBasicPin* APin) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  auto It = FPositions.find(APin);
  if (It == FPositions.end())
    return false;
  FItems[It->second] = nullptr;
  FPositions.erase(It);
  if (APin->HearsEveryPinDeletion())
    std::erase(FHearing, APin);
  Unindex(APin);
  ++FHoles;
  if (FHoles > 32 && FHoles * 2 > FItems.size())
    Compact();
  return true;
}

void TKXBasicPinList::Compact() {
  size_t Kept = 0;
  for (TKXBasicPin* P : FItems)
    if (P) {
      FPositions[P] = Kept;
      FItems[Kept++] = P;
    }
  FItems.resize(Kept);
  FHoles = 0;
}

bool TKXBasicPinList::Remove(TKXBasicPin* APin) {
  if (!Take(APin))
    return false;
  // Outside the section: a pin that goes disconnects, taking its peers' locks.
  if (FOwnsPins)
    APin->Free();
  return true;
}

bool TKXBasicPinList::Extract(TKXBasicPin* APin) { return Take(APin); }

bool TKXBasicPinList::Contains(TKXBasicPin* APin) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  return FPositions.count(APin) != 0;
}

Integer TKXBasicPinList::IndexOf(TKXBasicPin* APin) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  if (FHoles)
    Compact();
  auto It = FPositions.find(APin);
  return It == FPositions.end() ? -1 : Integer(It->second);
}

Integer TKXBasicPinList::Count() {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  return Integer(FPositions.size());
}

TKXBasicPin* TKXBasicPinList::GetItem(Integer AIndex) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  if (AIndex < 0)
    return nullptr;
  if (FHoles)
    Compact();
  return size_t(AIndex) < FItems.size() ? FItems[size_t(AIndex)] : nullptr;
}

std::vector<TKXBasicPin*> TKXBasicPinList::Pins() {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  std::vector<TKXBasicPin*> Result;
  Result.reserve(FPositions.size());
  for (TKXBasicPin* P : FItems)
    if (P)
      Result.push_back(P);
  return Result;
}

std::vector<TKXPinRef> TKXBasicPinList::Refs(bool ALastFirst) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  std::vector<TKXPinRef> Result;
  Result.reserve(FPositions.size());
  for (TKXBasicPin* P : FItems)
    if (P)
      Result.push_back({P, rtl::TIntf<IKXDestroyLock>(P->DestroyLockIntf())});
  if (ALastFirst)
    std::reverse(Result.begin(), Result.end());
  return Result;
}

std::vector<TKXPinRef> TKXBasicPinList::HearingRefs() {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  std::vector<TKXPinRef> Result;
  Result.reserve(FHearing.size());
  for (auto It = FHearing.rbegin(); It != FHearing.rend(); ++It)
    Result.push_back({*It, rtl::TIntf<IKXDestroyLock>((*It)->DestroyLockIntf())});
  return Result;
}

void TKXBasicPinList::Unindex(TKXBasicPin* APin) {
  if (auto It = FKeys.find(APin); It != FKeys.end()) {
    for (const String& Key : It->second)
      if (auto Named = FByName.find(Key); Named != FByName.end()) {
        std::erase(Named->second, APin);
        if (Named->second.empty())
          FByName.erase(Named);
      }
    FKeys.erase(It);
  }
  FPending.erase(APin);
}

void TKXBasicPinList::UpdateIndex() {
  const uint64_t Paths = rtl::NamePathsGeneration();
  const uint64_t Pins = KXPinNamesGeneration();
  if (Paths != FNamePaths || Pins != FPinNames) {
    FNamePaths = Paths;
    FPinNames = Pins;
    FByName.clear();
    FKeys.clear();
    FPending.clear();
    for (TKXBasicPin* P : FItems)
      if (P && !P->OwnedByConverter())
        FPending.insert(P);
  }
  if (FPending.empty())
    return;
  std::unordered_set<TKXBasicPin*> Waiting;
  for (TKXBasicPin* P : FPending) {
    const std::array<String, 4> Names = P->GetFullNames();
    std::array<String, 4> Keys{Names[3], Names[1], Names[2], Names[0]};
    if (!KXIsWholeName(Keys[0]) || !KXIsWholeName(Keys[1])) {
      Waiting.insert(P);
      continue;
    }
    for (size_t I = 0; I < Keys.size(); ++I) {
      // One entry per distinct key: a name may serve as more than one of the four.
      if (std::find(Keys.begin(), Keys.begin() + I, Keys[I]) != Keys.begin() + I)
        continue;
      FByName[Keys[I]].push_back(P);
    }
    FKeys.emplace(P, std::move(Keys));
  }
  FPending.swap(Waiting);
}

template <class F>
TKXBasicPin* TKXBasicPinList::FirstWhere(std::initializer_list<const String*> AKeys, F&& AMatches) {
  UpdateIndex();
  TKXBasicPin* Best = nullptr;
  size_t BestAt = SIZE_MAX;
  auto Consider = [&](TKXBasicPin* P) {
    const size_t At = FPositions.at(P);
    if (At < BestAt && AMatches(P)) {
      Best = P;
      BestAt = At;
    }
  };
  for (const String* Key : AKeys)
    if (auto It = FByName.find(*Key); It != FByName.end())
      for (TKXBasicPin* P : It->second)
        Consider(P);
  for (TKXBasicPin* P : FPending)
    Consider(P);
  return Best;
}

bool TKXBasicPinList::IdentMatches(TKXBasicPin* APin, rtl::TComponent* ARoot, const String& AName,
                                   const String& AShort) {
  rtl::TComponent* PinRoot = APin->GetRoot();
  // One search for the names: a pin whose names are not whole yet makes them anew each time.
  const std::array<String, 4> Names = APin->GetFullNames();
  const String& Full = Names[3];
  // A pin of another root object that carries the same root name is a different form's pin.
  if (PinRoot && ARoot && PinRoot != ARoot)
    return ARoot->Name() != APin->GetRootName() && Full == AName;
  if ((!ARoot || ARoot->Name() == APin->GetRootName()) && Names[1] == AName)
    return true;
  return Full == AName || (!AShort.empty() && Full == AShort);
}

bool TKXBasicPinList::DisplayMatches(TKXBasicPin* APin, rtl::TComponent* ARoot,
                                     const String& AName) {
  rtl::TComponent* PinRoot = APin->GetRoot();
  if (PinRoot && ARoot && PinRoot != ARoot)
    return false;
  const std::array<String, 4> Names = APin->GetFullNames();
  return Names[0] == AName || Names[2] == AName;
}

TKXBasicPin* TKXBasicPinList::GetByIdentName(rtl::TComponent* ARoot, const String& AName,
                                             bool ARealOnly) {
  // A name with the root's name in front also finds a placeholder made from the name without
  // it. Any other first segment is a component's: the name without it names another component's
  // pin ("Panel2.Count" is not "Count").
  String Short;
  const String RootName = ARoot ? ARoot->Name() : String();
  if (!ARoot || (AName.size() > RootName.size() && AName.starts_with(RootName) &&
                 AName[RootName.size()] == '.'))
    Short = KXWithoutFirstSegment(AName);
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  // The name as given first: a pin it names exactly (a placeholder "Form1.B.Form1.Box1.Out",
  // typed as "B.Form1.Box1.Out") wins over an older pin that the name without its first
  // segment names (Form1.Box1.Out), or the text a pin shows would connect elsewhere typed back.
  if (TKXBasicPin* Exact = FirstWhere({&AName}, [&](TKXBasicPin* P) {
        return (!ARealOnly || P->GetIsRealPin()) && IdentMatches(P, ARoot, AName, String());
      }))
    return Exact;
  if (Short.empty())
    return nullptr;
  return FirstWhere({&Short}, [&](TKXBasicPin* P) {
    return (!ARealOnly || P->GetIsRealPin()) && IdentMatches(P, ARoot, AName, Short);
  });
}

TKXBasicPin* TKXBasicPinList::GetByDisplayName(rtl::TComponent* ARoot, const String& AName,
                                               bool ARealOnly) {
  TKXCriticalSectionGuard Guard(*GlobalStorageSection);
  return FirstWhere({&AName}, [&](TKXBasicPin* P) {
    return (!ARealOnly || P->GetIsRealPin()) && DisplayMatches(P, ARoot, AName);
  });
}

TKXBasicPin* TKXInternalPinList::GetByNameCreate(rtl::TComponent* ARoot, TKXPinType AType,
                                                 const String& AIdentName,
                                                 const String& ADisplayName,
                                                 const String& ACreatedFrom) {
  if (AIdentName.empty())
    return nullptr;
  if (TKXBasicPin* Found = GetByIdentName(ARoot, AIdentName))
    return Found;
  if (TKXBasicPin* Found = GetByDisplayName(ARoot, ADisplayName))
    return Found;
  // Made outside the section: a new pin is announced to observers under its own lock.
  return TKXUnloadedPin::Create(ARoot, AType, AIdentName, ADisplayName, ACreatedFrom);
}

} // namespace kx
