#include "Component.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

#include "List.h"
#include "Rtti.h"
#include "SysUtils.h"

namespace rtl {

namespace {

// FNV-1a of the name folded to ASCII lower case, as names compare, with a final mix: the table
// takes the low bits, which FNV alone leaves poorly spread for names that differ in their last
// characters (Button1, Button2, ...).
size_t FoldedHash(std::string_view AName) noexcept {
  uint64_t H = 14695981039346656037ull;
  for (char C : AName)
    H = (H ^ uint8_t(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C)) * 1099511628211ull;
  H ^= H >> 33;
  H *= 0xff51afd7ed558ccdull;
  H ^= H >> 33;
  return size_t(H);
}

struct TNotificationClasses {
  std::mutex Lock;
  std::vector<TClass> Classes; // guarded by Lock; a handful
};
TNotificationClasses& NotificationClasses() {
  static TNotificationClasses Registry;
  return Registry;
}

} // namespace

struct TComponent::TOwnedIndex {
  // Every owned component with a name, by the folded hash of that name: open addressing with
  // linear probing, at most three quarters full, so that a name costs no allocation of its own
  // and the table stays small. A slot refers to the component, whose FName is the key: a
  // component leaves the table before its name changes and comes back after. Two may share a
  // name folded (a notification handler that renames a component while another one moves in
  // can arrange it); FindName then answers the first in ownership order.
  struct TSlot {
    size_t Hash = 0;
    TComponent* Component = nullptr; // nullptr: empty
  };
  std::vector<TSlot> Slots; // empty, or a power of two long
  size_t Named = 0;
  // The owned components that hear this component's notifications, in ownership order (by
  // FOwnerIndex). A component stays here until it leaves, even once it could no longer act:
  // telling it is harmless.
  std::vector<TComponent*> Listeners;

  size_t Mask() const { return Slots.size() - 1; }

  // Room for one more name, so that the AddName after it cannot fail.
  void ReserveName() {
    if ((Named + 1) * 4 <= Slots.size() * 3)
      return;
    std::vector<TSlot> Old(std::max<size_t>(16, Slots.size() * 2));
    Old.swap(Slots);
    Named = 0;
    for (const TSlot& S : Old)
      if (S.Component)
        Place(S);
  }
  void AddName(TComponent* AComponent) noexcept {
    assert(!AComponent->FName.empty() && (Named + 1) * 4 <= Slots.size() * 3);
    Place({FoldedHash(AComponent->FName), AComponent});
  }
  // Under the component's current name.
  void RemoveName(TComponent* AComponent) noexcept {
    if (Slots.empty())
      return;
    size_t Hole = FoldedHash(AComponent->FName) & Mask();
    while (Slots[Hole].Component != AComponent) {
      if (!Slots[Hole].Component)
        return; // not listed
      Hole = (Hole + 1) & Mask();
    }
    // Close the hole: a later entry of the run moves into it unless its home slot lies
    // after the hole (cyclically), where a lookup would no longer pass the hole.
    for (size_t J = (Hole + 1) & Mask(); Slots[J].Component; J = (J + 1) & Mask()) {
      const size_t Home = Slots[J].Hash & Mask();
      if (((J - Home) & Mask()) >= ((J - Hole) & Mask())) {
        Slots[Hole] = Slots[J];
        Hole = J;
      }
    }
    Slots[Hole] = TSlot();
    --Named;
  }
  TComponent* FindName(std::string_view AName) const noexcept {
    if (Slots.empty())
      return nullptr;
    const size_t Hash = FoldedHash(AName);
    TComponent* Found = nullptr;
    for (size_t I = Hash & Mask(); Slots[I].Component; I = (I + 1) & Mask()) {
      TComponent* C = Slots[I].Component;
      if (Slots[I].Hash == Hash && SameText(C->FName, AName) &&
          (!Found || C->FOwnerIndex < Found->FOwnerIndex))
        Found = C;
    }
    return Found;
  }

private:
  void Place(const TSlot& ASlot) noexcept {
    size_t I = ASlot.Hash & Mask();
    while (Slots[I].Component)
      I = (I + 1) & Mask();
    Slots[I] = ASlot;
    ++Named;
  }
};

void RegisterNotificationClass(TClass AClass) {
  if (!AClass)
    return;
  TNotificationClasses& R = NotificationClasses();
  std::lock_guard<std::mutex> Hold(R.Lock);
  if (std::find(R.Classes.begin(), R.Classes.end(), AClass) == R.Classes.end())
    R.Classes.push_back(AClass);
}

bool IsNotificationClass(TClass AClass) {
  TNotificationClasses& R = NotificationClasses();
  std::lock_guard<std::mutex> Hold(R.Lock);
  for (TClass C = AClass; C; C = C->ClassParent())
    if (std::find(R.Classes.begin(), R.Classes.end(), C) != R.Classes.end())
      return true;
  return false;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {}

TComponent::~TComponent() {
  // Normally BeforeDestruction has done all of this; a component deleted without Free still
  // must not leave dangling pointers behind in its owner or its peers.
  if (!FComponentState.Contains(csDestroying)) {
    FComponentState += csDestroying;
    for (TComponent* C : FFreeNotifies)
      C->RemoveNotification(this);
    FFreeNotifies.clear();
    while (!FComponents.empty()) {
      TComponent* C = FComponents.back();
      Release(C);
      C->Free();
    }
    if (FOwner && FInserted)
      FOwner->Release(this);
  }
}

void TComponent::AfterConstruction() {
  TPersistent::AfterConstruction();
  if (FOwner) {
    TComponent* Owner = std::exchange(FOwner, nullptr);
    Owner->InsertComponent(this);
  }
}

void TComponent::BeforeDestruction() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner)
    FOwner->RemoveComponent(this);
  TPersistent::BeforeDestruction();
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying))
    return;
  FComponentState += csDestroying;
  for (TComponent* C : FComponents)
    C->Destroying();
}

TComponent* TComponent::Components(int AIndex) const {
  if (AIndex < 0 || AIndex >= ComponentCount())
    ThrowListIndexError(AIndex);
  return FComponents[size_t(AIndex)];
}

int TComponent::ComponentIndex() const { return FOwner && FInserted ? FOwnerIndex : -1; }

TComponent* TComponent::FindComponent(std::string_view AName) const {
  return AName.empty() || !FOwned ? nullptr : FOwned->FindName(AName);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& ACurName,
                                const String& ANewName) const {
  if (AComponent && !SameText(ACurName, ANewName) && !ANewName.empty()) {
    TComponent* Other = FindComponent(ANewName);
    if (Other && Other != AComponent)
      throw EComponentError("A component named " + ANewName + " already exists");
  }
}

namespace {
std::atomic<uint64_t> GNamePathsGeneration{1};
} // namespace

uint64_t NamePathsGeneration() { return GNamePathsGeneration.load(std::memory_order_acquire); }
void NamePathsChanged() { GNamePathsGeneration.fetch_add(1, std::memory_order_acq_rel); }

void TComponent::SetName(const String& ANewName) {
  if (FName == ANewName)
    return;
  if (!ANewName.empty() && !IsValidIdent(ANewName))
    throw EComponentError("'" + ANewName + "' is not a valid component name");
  if (FOwner)
    FOwner->ValidateRename(this, FName, ANewName);
  String NewName = ANewName;
  // Whatever can fail comes before the owner's index changes.
  TOwnedIndex* Index = FOwner && FInserted ? FOwner->FOwned.get() : nullptr;
  if (Index && !NewName.empty())
    Index->ReserveName();
  if (Index && !FName.empty())
    Index->RemoveName(this);
  // A first name changes no path that anyone could have indexed.
  if (!FName.empty())
    NamePathsChanged();
  FName.swap(NewName);
  if (Index && !FName.empty())
    Index->AddName(this);
}

void TComponent::Adopt(TComponent* AComponent) {
  if (!FOwned)
    FOwned = std::make_unique<TOwnedIndex>();
  // A component that cannot act on notifications now may come to later (ListenToOwner).
  const bool Listens = !AComponent->FComponents.empty() || !AComponent->FFreeNotifies.empty() ||
                       IsNotificationClass(AComponent->ClassType());
  if (!AComponent->FName.empty())
    FOwned->ReserveName();
  FComponents.push_back(AComponent);
  if (Listens) {
    try {
      FOwned->Listeners.push_back(AComponent);
    } catch (...) {
      FComponents.pop_back();
      throw;
    }
  }
  if (!AComponent->FName.empty())
    FOwned->AddName(AComponent);
  AComponent->FOwner = this;
  AComponent->FInserted = true;
  AComponent->FOwnerIndex = static_cast<int>(FComponents.size()) - 1;
  AComponent->FListening = Listens;
}

void TComponent::Release(TComponent* AComponent) noexcept {
  const size_t At = size_t(AComponent->FOwnerIndex);
  if (AComponent->FListening) {
    auto& L = FOwned->Listeners;
    auto It = std::lower_bound(
        L.begin(), L.end(), AComponent,
        [](const TComponent* A, const TComponent* B) { return A->FOwnerIndex < B->FOwnerIndex; });
    if (It != L.end() && *It == AComponent)
      L.erase(It);
  }
  if (!AComponent->FName.empty())
    FOwned->RemoveName(AComponent);
  FComponents.erase(FComponents.begin() + std::ptrdiff_t(At));
  for (size_t I = At; I < FComponents.size(); ++I)
    FComponents[I]->FOwnerIndex = static_cast<int>(I);
  AComponent->FOwner = nullptr;
  AComponent->FInserted = false;
  AComponent->FOwnerIndex = -1;
  AComponent->FListening = false;
}

void TComponent::ListenToOwner() {
  if (FListening || !FOwner || !FInserted)
    return;
  auto& L = FOwner->FOwned->Listeners;
  L.insert(std::lower_bound(L.begin(), L.end(), this,
                            [](const TComponent* A, const TComponent* B) {
                              return A->FOwnerIndex < B->FOwnerIndex;
                            }),
           this);
  FListening = true;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  ValidateRename(AComponent, String(), AComponent->FName);
  if (!AComponent->FName.empty())
    NamePathsChanged();
  if (AComponent->FOwner)
    AComponent->FOwner->RemoveComponent(AComponent);
  // Owning a component, this one has something to pass on from its own owner.
  ListenToOwner();
  Adopt(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this)
    return;
  // The components of this one that can act, AComponent included, hear of the removal first.
  Notification(AComponent, opRemove);
  // A handler may have taken it out already.
  if (AComponent->FOwner != this)
    return;
  if (AComponent->FInserted)
    Release(AComponent);
  else
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* C = FComponents.back();
    // Siblings that are all going away need not hear of each other; a component that asked for
    // free notifications is removed the announced way, since someone listens for it.
    if (C->FComponentState.Contains(csFreeNotification))
      RemoveComponent(C);
    else
      Release(C);
    C->Free();
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent)
    RemoveFreeNotification(AComponent);
  if (!FOwned)
    return;
  // From the last to the first; a component that removes others in its handler shortens the
  // list, so the index is kept within the current count.
  const auto& L = FOwned->Listeners;
  int I = static_cast<int>(L.size()) - 1;
  while (I >= 0) {
    L[size_t(I)]->Notification(AComponent, AOperation);
    --I;
    if (I >= static_cast<int>(L.size()))
      I = static_cast<int>(L.size()) - 1;
  }
}

void TComponent::GetChildren(TGetChildProc AProc, TComponent* ARoot) {
  if (!ARoot)
    return;
  // By index: a callback that changes the owner's list leaves no dangling iterator behind.
  for (int I = 0; I < ARoot->ComponentCount(); ++I) {
    TComponent* C = ARoot->FComponents[size_t(I)];
    if (C->HasParent() ? C->GetParentComponent() == this : this == ARoot)
      AProc(C);
  }
}

void TComponent::SetDesigning(bool AValue, bool ASetChildren) {
  if (AValue)
    FComponentState += csDesigning;
  else
    FComponentState -= csDesigning;
  if (ASetChildren)
    for (TComponent* C : FComponents)
      C->SetDesigning(AValue, true);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      // Linked, this one drops the link when its owner removes AComponent.
      ListenToOwner();
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState += csFreeNotification;
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent)
    return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* C = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    C->RemoveNotification(this);
    C->Notification(this, opRemove);
  }
}

void TComponent::RegisterMembers(TClassBuilder<TComponent>& C) {
  // The object record of a form stream carries the name; it is not stored again as a property.
  C.Published("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  C.Published("Tag", &TComponent::Tag, &TComponent::SetTag).DefaultValue(int32_t(0));
  C.Public("Owner", &TComponent::Owner);
  C.Public("ComponentCount", &TComponent::ComponentCount);
}

TComponent* CreateComponent(TClass AClass, TComponent* AOwner) {
  if (!AClass || !AClass->InheritsFrom(TComponent::StaticClass()))
    throw EConvertError((AClass ? AClass->ClassName() : String("nil")) +
                        " is not a component class");
  return static_cast<TComponent*>(AClass->CreateInstance(AOwner));
}

RTL_IMPLEMENT_CLASS(TComponent)

} // namespace rtl
