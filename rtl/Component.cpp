#include "Component.h"

#include <algorithm>

#include "List.h"
#include "Rtti.h"
#include "SysUtils.h"

namespace rtl {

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
      FComponents.pop_back();
      C->FOwner = nullptr;
      C->FInserted = false;
      C->Free();
    }
    if (FOwner && FInserted) {
      auto& Siblings = FOwner->FComponents;
      Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), this), Siblings.end());
    }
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

int TComponent::ComponentIndex() const {
  if (!FOwner)
    return -1;
  const auto& L = FOwner->FComponents;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty())
    return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName))
      return C;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& ACurName,
                                const String& ANewName) const {
  if (AComponent && !SameText(ACurName, ANewName) && !ANewName.empty()) {
    TComponent* Other = FindComponent(ANewName);
    if (Other && Other != AComponent)
      throw EComponentError("A component named " + ANewName + " already exists");
  }
}

void TComponent::SetName(const String& ANewName) {
  if (FName == ANewName)
    return;
  if (!ANewName.empty() && !IsValidIdent(ANewName))
    throw EComponentError("'" + ANewName + "' is not a valid component name");
  if (FOwner)
    FOwner->ValidateRename(this, FName, ANewName);
  FName = ANewName;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner)
    AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  AComponent->FInserted = true;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this)
    return;
  // Everything this component owns, AComponent included, hears of the removal first.
  Notification(AComponent, opRemove);
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                    FComponents.end());
  AComponent->FOwner = nullptr;
  AComponent->FInserted = false;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* C = FComponents.back();
    // Siblings that are all going away need not hear of each other; a component that asked for
    // free notifications is removed the announced way, since someone listens for it.
    if (C->FComponentState.Contains(csFreeNotification))
      RemoveComponent(C);
    else {
      FComponents.pop_back();
      C->FOwner = nullptr;
      C->FInserted = false;
    }
    C->Free();
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent)
    RemoveFreeNotification(AComponent);
  // From the last to the first; a component that removes others in its handler shortens the
  // list, so the index is kept within the current count.
  int I = ComponentCount() - 1;
  while (I >= 0) {
    FComponents[size_t(I)]->Notification(AComponent, AOperation);
    --I;
    if (I >= ComponentCount())
      I = ComponentCount() - 1;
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
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) ==
        FFreeNotifies.end()) {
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
