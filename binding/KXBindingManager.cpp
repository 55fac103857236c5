#include "KXBindingManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "KXPinBinding.h"
#include "KXPropertyAccess.h"
#include "pins/KXNaming.h"
#include "pins/KXPinRegistry.h"
#include "rtl/Rtti.h"
#include "rtl/Strings.h"
#include "rtl/SysUtils.h"

namespace kx {

namespace {

void ReportToStandardError(const String& AMessage) {
  std::fprintf(stderr, "kxbinding: %s\n", AMessage.c_str());
}

std::atomic<TKXBindingReportProc> GReportProc{nullptr};

// "Form1.KXPinBindingManager1", for reports.
String ManagerPath(const TKXPinBindingManager* AManager) {
  const rtl::TComponent* Owner = AManager->Owner();
  return (Owner && !Owner->Name().empty() ? Owner->Name() + "." : String()) + AManager->Name();
}

// The name of the component AHolder binds, also while it waits for it.
const String& HolderComponentName(TKXBasicComponentPinBindings* AHolder) {
  static const String None;
  if (auto* Waiting = rtl::ObjectCast<TKXLoadingComponentPinBindings>(AHolder))
    return Waiting->ComponentName();
  rtl::TComponent* C = AHolder->GetComponent();
  return C ? C->Name() : None;
}

// Pins are found by their save names and by their display names, one tried after the other, so
// two pins of one component sharing a name (of either kind) are linked in each other's place and
// come back swapped from a stored form. A binding whose save or display name another binding of
// its component already has takes the name with the first free number from 2 after it. Bindings
// are read and written in order, so a form read again gives every pin the names it was saved
// with.
void GiveUniqueNames(TKXComponentPinBindingsList* AList, const String& AComponentName,
                     TKXBasicPinBinding* ABinding) {
  std::vector<const String*> Taken;
  for (int I = 0; I < AList->Count(); ++I) {
    // Raw: looking must not move a waiting holder to its component.
    TKXBasicComponentPinBindings* Holder = AList->Items(I);
    const auto& Bindings = *Holder->PinBindings();
    // The binding's own holder counts whatever its component is called now: reading the binding
    // may have renamed it (a state link that sets its Name).
    if (HolderComponentName(Holder) != AComponentName &&
        std::find(Bindings.begin(), Bindings.end(), ABinding) == Bindings.end())
      continue;
    for (TKXBasicPinBinding* B : Bindings)
      if (B != ABinding) {
        Taken.push_back(&B->PinSaveName());
        Taken.push_back(&B->PinName());
      }
  }
  auto IsTaken = [&](const String& AName) {
    return std::any_of(Taken.begin(), Taken.end(), [&](const String* T) { return *T == AName; });
  };
  auto Free = [&](const String& AName) {
    if (!IsTaken(AName))
      return AName;
    for (int N = 2;; ++N)
      if (String Numbered = AName + std::to_string(N); !IsTaken(Numbered))
        return Numbered;
  };
  ABinding->Rename(Free(ABinding->PinSaveName()), Free(ABinding->PinName()));
}

} // namespace

TKXBindingReportProc KXSetBindingReportProc(TKXBindingReportProc AProc) {
  return GReportProc.exchange(AProc, std::memory_order_acq_rel);
}

void KXReportBindingProblem(const String& AMessage) {
  TKXBindingReportProc Proc = GReportProc.load(std::memory_order_acquire);
  (Proc ? Proc : &ReportToStandardError)(AMessage);
}

TKXPinBindingManager::TKXPinBindingManager(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner),
      FComponentPinBindingsList(std::make_unique<TKXComponentPinBindingsList>()) {}

TKXPinBindingManager::~TKXPinBindingManager() = default;

void TKXPinBindingManager::BeforeDestruction() {
  // Out of the member first, so that notifications raised while the holders go (and those of
  // the inherited destruction) find no list and are ignored.
  std::unique_ptr<TKXComponentPinBindingsList> List = std::move(FComponentPinBindingsList);
  List.reset();
  inherited::BeforeDestruction();
}

void TKXPinBindingManager::Loaded() {
  inherited::Loaded();
  if (!FComponentPinBindingsList)
    return;
  for (int I = 0; I < FComponentPinBindingsList->Count(); ++I) {
    auto* Waiting =
        rtl::ObjectCast<TKXLoadingComponentPinBindings>(FComponentPinBindingsList->GetItem(I));
    if (!Waiting)
      continue;
    KXReportBindingProblem(
        ManagerPath(this) + ": component \"" + Waiting->ComponentName() +
        "\" named in Bindings at byte offset " + std::to_string(Waiting->StreamOffset()) +
        " is not in " + (Waiting->Root() ? Waiting->Root()->Name() : String("the form")) +
        "; its " + std::to_string(Waiting->PinBindings()->Count()) + " binding(s) wait for it");
  }
}

TKXBasicPinBinding* TKXPinBindingManager::GetBinding(rtl::TComponent* AComponent,
                                                     const String& APropertyName) {
  if (!FComponentPinBindingsList)
    return nullptr;
  for (int I = 0; I < FComponentPinBindingsList->Count(); ++I) {
    TKXBasicComponentPinBindings* Holder = FComponentPinBindingsList->GetItem(I);
    if (Holder->GetComponent() != AComponent)
      continue;
    for (TKXBasicPinBinding* B : *Holder->PinBindings())
      if (B->PropertyName() == APropertyName)
        return B;
  }
  return nullptr;
}

TKXBasicPinBinding* TKXPinBindingManager::AddBinding(rtl::TComponent* AComponent,
                                                     const String& APropertyName,
                                                     TKXBasicPinBindingClass AClass,
                                                     const String& ADisplayName) {
  const String ComponentName = AComponent ? AComponent->Name() : String();
  TKXBasicPinBinding* B =
      AClass.Create(nullptr, Owner(), AComponent, ComponentName, APropertyName, ADisplayName);
  FComponentPinBindingsList->AddBinding(this, AComponent, B);
  GiveUniqueNames(FComponentPinBindingsList.get(), ComponentName, B);
  return B;
}

void TKXPinBindingManager::RemoveBinding(rtl::TComponent* AComponent, const String& APropertyName) {
  if (FComponentPinBindingsList)
    FComponentPinBindingsList->RemoveBinding(this, AComponent, APropertyName);
}

void TKXPinBindingManager::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  TKXComponentPinBindingsList* List = FComponentPinBindingsList.get();
  if (!List)
    return;
  if (Operation == rtl::opInsert) {
    for (int I = 0; I < List->Count(); ++I)
      List->GetItem(I)->ComponentAdded();
    return;
  }
  for (int I = List->Count() - 1; I >= 0; --I) {
    if (I >= List->Count()) // a binding freed by an earlier removal may have taken holders
      continue;
    if (List->GetItem(I)->GetComponent() == AComponent)
      List->Delete(I);
  }
}

void TKXPinBindingManager::DefineProperties(rtl::TFiler* Filer) {
  Filer->DefineProperty("Bindings",
                        rtl::TReaderProc::Bind<&TKXPinBindingManager::ReadBindings>(this),
                        rtl::TWriterProc::Bind<&TKXPinBindingManager::WriteBindings>(this),
                        FComponentPinBindingsList && FComponentPinBindingsList->Count() > 0);
}

void TKXPinBindingManager::ReadBindings(rtl::TReader* Reader) {
  TKXComponentPinBindingsList* List = FComponentPinBindingsList.get();
  rtl::TComponent* Root = Owner();
  const int First = List->Count();
  try {
    Reader->ReadListBegin();
    while (Reader->NextValue() == rtl::vaIdent) {
      const uint64_t GroupOffset = Reader->Position();
      const String AComponentName = Reader->ReadIdent();
      if (!AComponentName.empty() && !rtl::IsValidIdent(AComponentName)) {
        // No component can ever carry the name, and the pins of a group waiting for it would
        // be named like pins of real components ("Form1.Panel1" under Form1 makes
        // "Form1.Form1.Panel1...", which a reference to Panel1's pin also finds).
        KXReportBindingProblem(
            ManagerPath(this) + ": \"" + AComponentName + "\" named in Bindings at byte offset " +
            std::to_string(GroupOffset) + " is not a component name; its bindings are skipped");
        while (Reader->NextValue() == rtl::vaList)
          Reader->SkipValue();
        continue;
      }
      rtl::TComponent* AComponent = KXGetComponentByName(Root, AComponentName);
      TKXBasicComponentPinBindings* ABindings;
      if (AComponent) {
        ABindings = rtl::Create<TKXComponentPinBindings>(this, AComponent);
      } else {
        auto* Waiting =
            rtl::Create<TKXLoadingComponentPinBindings>(this, List, Root, AComponentName);
        Waiting->SetStreamOffset(GroupOffset);
        ABindings = Waiting;
      }
      List->Add(ABindings);
      while (Reader->NextValue() == rtl::vaList) {
        const uint64_t EntryOffset = Reader->Position();
        Reader->ReadListBegin();
        const String APropertyName = Reader->ReadIdent();
        const String AClassName = Reader->ReadIdent();
        const TKXBasicPinBindingClass AClass = KXGetBindingClassByName(AClassName);
        if (!AClass) {
          // The rest of the entry belongs to a class nobody knows: skipped whole, so that the
          // bindings around it still load.
          KXReportBindingProblem(ManagerPath(this) + ": binding class \"" + AClassName + "\" of " +
                                 AComponentName + "." + APropertyName + " at byte offset " +
                                 std::to_string(EntryOffset) +
                                 " is not registered; the binding is skipped");
          while (!Reader->EndOfList())
            Reader->SkipValue();
          Reader->ReadListEnd();
          continue;
        }
        TKXBasicPinBinding* B =
            AClass.Create(ABindings, Root, AComponent, AComponentName, APropertyName, String());
        ABindings->PinBindings()->Add(B);
        B->ReadBinding(Reader);
        GiveUniqueNames(List, AComponentName, B);
        Reader->ReadListEnd();
      }
      // A group whose every entry was skipped keeps nothing.
      if (ABindings->PinBindings()->Count() == 0)
        List->Delete(List->IndexOf(ABindings));
    }
    Reader->ReadListEnd();
  } catch (...) {
    // Nothing half-read stays: the holders of this read go with their bindings and pins.
    while (List->Count() > First)
      List->Delete(List->Count() - 1);
    throw;
  }
  KXPinNamesChanged();
}

void TKXPinBindingManager::WriteBindings(rtl::TWriter* Writer) {
  TKXComponentPinBindingsList* List = FComponentPinBindingsList.get();
  Writer->WriteListBegin();
  for (int I = 0; List && I < List->Count(); ++I) {
    TKXBasicComponentPinBindings* Holder = List->GetItem(I);
    // A holder still waiting for its component writes the name it was read with, so that the
    // bindings survive a store of a form that lacks the component.
    rtl::TComponent* C = Holder->GetComponent();
    if (C)
      Writer->WriteIdent(C->Name());
    else if (auto* Waiting = rtl::ObjectCast<TKXLoadingComponentPinBindings>(Holder))
      Writer->WriteIdent(Waiting->ComponentName());
    else
      continue; // a holder of no component has nothing a reader could attach
    for (TKXBasicPinBinding* B : *Holder->PinBindings()) {
      Writer->WriteListBegin();
      Writer->WriteIdent(B->PropertyName());
      Writer->WriteIdent(B->ClassName());
      B->WriteBinding(Writer);
      Writer->WriteListEnd();
    }
  }
  Writer->WriteListEnd();
}

void TKXPinBindingManager::RegisterMembers(rtl::TClassBuilder<TKXPinBindingManager>&) {}

TKXPinBindingManager* KXGetManager(rtl::TComponent* ARoot) {
  if (!ARoot)
    return nullptr;
  auto FirstIn = [](rtl::TComponent* AOwner) -> TKXPinBindingManager* {
    for (int I = 0; I < AOwner->ComponentCount(); ++I)
      if (auto* M = rtl::ObjectCast<TKXPinBindingManager>(AOwner->Components(I)))
        return M;
    return nullptr;
  };
  if (TKXPinBindingManager* M = FirstIn(ARoot))
    return M;
  return ARoot->Owner() ? FirstIn(ARoot->Owner()) : nullptr;
}

bool KXGetInjectedObjectNameImpl(rtl::TObject* AClass, rtl::TObject* PinObject, bool SaveValue,
                                 String& ResultName) {
  auto* Component = rtl::ObjectCast<rtl::TComponent>(AClass);
  if (!Component)
    return false;
  TKXPinBindingManager* AManager = KXGetManager(Component);
  TKXComponentPinBindingsList* List = AManager ? AManager->PinBindings() : nullptr;
  if (!List)
    return false;
  for (int I = 0; I < List->Count(); ++I) {
    TKXBasicComponentPinBindings* Holder = List->GetItem(I);
    if (Holder->GetComponent() != Component)
      continue;
    for (TKXBasicPinBinding* B : *Holder->PinBindings())
      if (B->GetPin() == PinObject) {
        ResultName = SaveValue ? B->PinSaveName() : B->PinName();
        return true;
      }
  }
  return false;
}

bool KXGetInjectedClassPropertiesOfTypeNameImpl(rtl::TObject* AClass, const String& TypeName,
                                                rtl::TStrings* AStrings, bool) {
  auto* Component = rtl::ObjectCast<rtl::TComponent>(AClass);
  TKXPinBindingManager* AManager = Component ? KXGetManager(Component) : nullptr;
  TKXComponentPinBindingsList* List = AManager ? AManager->PinBindings() : nullptr;
  if (!List)
    return false;
  for (int I = 0; I < List->Count(); ++I)
    for (TKXBasicPinBinding* B : *List->GetItem(I)->PinBindings()) {
      TKXPin* Pin = B->GetPin();
      if (KXIsDescendantOf(Pin, TypeName))
        AStrings->AddObject(Pin->GetName(), Pin);
    }
  return false;
}

RTL_IMPLEMENT_CLASS(TKXPinBindingManager)

} // namespace kx
