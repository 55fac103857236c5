#include "KXComponentPinBindings.h"

#include "KXBindingManager.h"
#include "KXPinBinding.h"
#include "KXPropertyAccess.h"
#include "pins/KXPinRegistry.h"
#include "rtl/Rtti.h"

namespace kx {

void TKXBasicComponentPinBindings::BeforeDestruction() {
  FPinBindings.Clear();
  inherited::BeforeDestruction();
}

void TKXBasicComponentPinBindings::ComponentAdded() {
  // By index: a binding's reaction may change the list.
  for (int I = 0; I < FPinBindings.Count(); ++I)
    FPinBindings[I]->ComponentAdded();
}

TKXComponentPinBindings::TKXComponentPinBindings(TKXPinBindingManager* AManager,
                                                 rtl::TComponent* AComponent)
    : TKXBasicComponentPinBindings(AManager), FComponent(AComponent) {
  if (FComponent)
    FComponent->FreeNotification(AManager);
}

void TKXComponentPinBindings::BeforeDestruction() {
  // The bindings go first: a clock source binding still reads its component's event to take
  // itself out of it.
  FPinBindings.Clear();
  // Another holder of the same component still needs the notification; a component on its way
  // out drops its links itself.
  if (FComponent && FManager && !FComponent->ComponentState().Contains(rtl::csDestroying)) {
    bool Shared = false;
    if (TKXComponentPinBindingsList* List = FManager->PinBindings())
      for (TKXBasicComponentPinBindings* H : *List)
        Shared = Shared || (H != this && H->ClassType() == StaticClass() &&
                            static_cast<TKXComponentPinBindings*>(H)->FComponent == FComponent);
    if (!Shared)
      FManager->RemoveFreeNotification(FComponent);
  }
  inherited::BeforeDestruction();
}

TKXLoadingComponentPinBindings::TKXLoadingComponentPinBindings(TKXPinBindingManager* AManager,
                                                               TKXComponentPinBindingsList* AOwner,
                                                               rtl::TComponent* ARoot,
                                                               const String& AComponentName)
    : TKXBasicComponentPinBindings(AManager), FRoot(ARoot), FComponentName(AComponentName),
      FOwner(AOwner) {}

rtl::TComponent* TKXLoadingComponentPinBindings::GetComponent() {
  TKXBasicComponentPinBindings* Instance = GetInstance();
  return Instance == this ? nullptr : Instance->GetComponent();
}

TKXBasicComponentPinBindings* TKXLoadingComponentPinBindings::GetInstance() {
  rtl::TComponent* AComponent = KXGetComponentByName(FRoot, FComponentName);
  // A component on its way out is no component to attach to.
  if (!AComponent || AComponent->ComponentState().Contains(rtl::csDestroying))
    return this;
  const int AOwnerIndex = FOwner ? FOwner->IndexOf(this) : -1;
  if (AOwnerIndex < 0)
    return this;
  auto* AItem = rtl::Create<TKXComponentPinBindings>(FManager, AComponent);
  for (TKXBasicPinBinding* B : FPinBindings) {
    B->SetBindings(AItem);
    AItem->PinBindings()->Add(B);
  }
  // Neither list frees anything here: the bindings moved, and this holder is freed below.
  FPinBindings.SetOwnsObjects(false);
  FPinBindings.Clear();
  FOwner->SetItem(AOwnerIndex, AItem);
  for (int I = 0; I < AItem->PinBindings()->Count(); ++I)
    (*AItem->PinBindings())[I]->SetComponent(AComponent);
  KXPinNamesChanged();
  Free();
  return AItem;
}

TKXBasicComponentPinBindings* TKXComponentPinBindingsList::GetItem(int AIndex) {
  return Items(AIndex)->GetInstance();
}

void TKXComponentPinBindingsList::AddBinding(TKXPinBindingManager* AManager,
                                             rtl::TComponent* AComponent,
                                             TKXBasicPinBinding* AItem) {
  TKXBasicComponentPinBindings* Holder = nullptr;
  for (int I = 0; I < Count() && !Holder; ++I)
    if (GetItem(I)->GetComponent() == AComponent)
      Holder = GetItem(I);
  if (!Holder) {
    Holder = rtl::Create<TKXComponentPinBindings>(AManager, AComponent);
    Add(Holder);
  }
  AItem->SetBindings(Holder);
  Holder->PinBindings()->Add(AItem);
  // The naming hook answers for this pin from now on.
  KXPinNamesChanged();
}

void TKXComponentPinBindingsList::RemoveBinding(TKXPinBindingManager*, rtl::TComponent* AComponent,
                                                const String& APropertyName) {
  for (int I = 0; I < Count(); ++I) {
    TKXBasicComponentPinBindings* Holder = GetItem(I);
    if (Holder->GetComponent() != AComponent)
      continue;
    TKXPinBindings* Bindings = Holder->PinBindings();
    for (int J = 0; J < Bindings->Count(); ++J) {
      if ((*Bindings)[J]->PropertyName() != APropertyName)
        continue;
      Bindings->Delete(J);
      if (Bindings->Count() == 0)
        Delete(IndexOf(Holder));
      return;
    }
    return;
  }
}

RTL_IMPLEMENT_CLASS(TKXBasicComponentPinBindings)
RTL_IMPLEMENT_CLASS(TKXComponentPinBindings)
RTL_IMPLEMENT_CLASS(TKXLoadingComponentPinBindings)

} // namespace kx
