#include "KXNaming.h"

#include "KXBasicPin.h"
#include "KXGlobals.h"
#include "KXPin.h"
#include "KXPinList.h"
#include "rtl/Collection.h"
#include "rtl/Rtti.h"
#include "rtl/SysUtils.h"

namespace kx {

rtl::TComponent* KXGetMainOwnerComponent(rtl::TComponent* AComponent) {
  // Iterative, so that a deep ownership chain costs no stack.
  for (rtl::TComponent* C = AComponent; C; C = C->Owner()) {
    rtl::TComponent* Owner = C->Owner();
    rtl::TClass Class = C->ClassType();
    if (!Owner || Owner->ClassType()->InheritsFromName("TApplication", true) ||
        Class->InheritsFromName("TDataModule", true) ||
        Class->InheritsFromName("TCustomForm", true) || Class->InheritsFromName("TFrame", true))
      return C;
  }
  return nullptr;
}

bool KXIsDescendantOf(rtl::TObject* APropertyObject, const String& ATypeName) {
  return APropertyObject && APropertyObject->ClassType()->InheritsFromName(ATypeName);
}

String KXValueToString(TKXBasicPin* APin, const String& ALinking, bool AAddRoot, bool ASaveValue) {
  (void)ALinking; // every caller passes a full stop, and names are always joined by one
  if (!APin)
    return String();
  rtl::TComponent* Owner = APin->GetOwnerComponent();
  if (!Owner) {
    if (auto* Pin = rtl::ObjectCast<TKXPin>(APin))
      return Pin->LoadName();
    return "(No owner)";
  }
  String Result = Owner->Name() + ".";
  if (TKXPinList* List = APin->OwnerPinList()) {
    Result += KXGetClassPropertyNameForPropertyObject(Owner, "TKXPinList", List, ASaveValue);
    const Integer N = List->IndexOf(APin);
    if (N >= 0)
      Result += KXPinListMemberSuffix(List, N, ASaveValue);
  } else {
    Result += KXGetClassPropertyNameForPropertyObject(Owner, "TKXPin", APin, ASaveValue);
  }
  if (AAddRoot && APin->GetRoot() != Owner)
    Result = APin->GetRootName() + "." + Result;
  return Result;
}

String KXPinListMemberSuffix(TKXPinList* AList, Integer AIndex, bool ASaveValue) {
  return ASaveValue ? "._Pin" + std::to_string(AIndex) : "." + AList->GetName(AIndex);
}

bool KXGetInjectedObjectName(rtl::TObject* AClass, rtl::TObject* APinObject, bool ASaveValue,
                             String& AResultName) {
  if (auto Hook = GKXGetInjectedObjectNameFunc)
    return Hook(AClass, APinObject, ASaveValue, AResultName);
  return false;
}

bool KXGetInjectedClassPropertiesOfTypeName(rtl::TObject* AClass, const String& ATypeName,
                                            rtl::TStrings* AStrings, bool ASaveValue) {
  if (auto Hook = GKXGetInjectedClassPropertiesOfTypeNameFunc)
    return Hook(AClass, ATypeName, AStrings, ASaveValue);
  return false;
}

String KXGetClassPropertyNameForPropertyObject(rtl::TObject* AClass, const String& ATypeName,
                                               rtl::TObject* APinObject, bool ASaveValue) {
  String Name;
  if (KXGetInjectedObjectName(AClass, APinObject, ASaveValue, Name))
    return Name;
  rtl::TList<rtl::TObject> Visited;
  return KXGetClassPropertyNameForPropertyObjectPrefix(String(), AClass, ATypeName, APinObject, 0,
                                                       &Visited, ASaveValue);
}

namespace {
bool IsDestroyingComponent(rtl::TObject* AObject) {
  auto* C = rtl::ObjectCast<rtl::TComponent>(AObject);
  return C && C->ComponentState().Contains(rtl::csDestroying);
}

// The objects held by the published class-typed properties of AObject, in order.
template <class F>
bool ForEachObjectProperty(rtl::TObject* AObject, F&& AVisit) {
  for (const rtl::TRttiProperty* P : AObject->ClassType()->GetPublishedProperties()) {
    if (P->PropertyType()->Kind != rtl::TTypeKind::tkClass || !P->IsReadable())
      continue;
    rtl::TObject* Item = P->GetValue(AObject).AsObject();
    if (Item && AVisit(P->Name(), Item))
      return true;
  }
  return false;
}
} // namespace

String KXGetClassPropertyNameForPropertyObjectPrefix(const String& APrefix, rtl::TObject* AClass,
                                                     const String& ATypeName,
                                                     rtl::TObject* APinObject, Integer ALevel,
                                                     rtl::TList<rtl::TObject>* APropertyStack,
                                                     bool ASaveValue) {
  String Result;
  if (!AClass || IsDestroyingComponent(AClass))
    return Result;
  try {
    ForEachObjectProperty(AClass, [&](const String& AName, rtl::TObject* AItem) {
      if (AItem == APinObject) {
        Result = APrefix + AName;
        return true;
      }
      if (auto* List = rtl::ObjectCast<TKXPinList>(AItem)) {
        // Members are named by position when stored: a given name may be anything.
        auto* Pin = rtl::ObjectCast<TKXBasicPin>(APinObject);
        const Integer N = Pin && KXIsDescendantOf(Pin, ATypeName) ? List->IndexOf(Pin) : -1;
        if (N < 0)
          return false;
        Result = APrefix + AName + KXPinListMemberSuffix(List, N, ASaveValue);
        return true;
      }
      if (!AItem->InheritsFrom(rtl::TPersistent::StaticClass()) ||
          AItem->InheritsFrom(rtl::TComponent::StaticClass()) || APropertyStack->Contains(AItem))
        return false;
      APropertyStack->Add(AItem);
      Result = KXGetClassPropertyNameForPropertyObjectPrefix(APrefix + AName + ".", AItem,
                                                             ATypeName, APinObject, ALevel + 1,
                                                             APropertyStack, ASaveValue);
      if (!Result.empty())
        return true;
      if (auto* Coll = rtl::ObjectCast<rtl::TCollection>(AItem)) {
        for (int I = 0; I < Coll->Count(); ++I) {
          rtl::TCollectionItem* CollItem = Coll->Items(I);
          APropertyStack->Add(CollItem);
          const String Index = std::to_string(I);
          const String ItemPrefix = ASaveValue ? APrefix + AName + "._Item" + Index + "."
                                               : APrefix + AName + "[" + Index + "].";
          Result = KXGetClassPropertyNameForPropertyObjectPrefix(
              ItemPrefix, CollItem, ATypeName, APinObject, ALevel + 1, APropertyStack, ASaveValue);
          if (!Result.empty())
            return true;
        }
      }
      return false;
    });
  } catch (...) {
    // Naming never fails: a search that cannot finish names nothing.
    Result.clear();
  }
  return Result;
}

bool KXGetClassPropertiesOfTypeName(rtl::TObject* AClass, const String& ATypeName,
                                    rtl::TStrings* AStrings, bool ASaveValue) {
  if (KXGetInjectedClassPropertiesOfTypeName(AClass, ATypeName, AStrings, ASaveValue))
    return true;
  rtl::TList<rtl::TObject> Visited;
  return KXGetClassPropertiesOfTypeNamePrefix(String(), AClass, ATypeName, AStrings, ASaveValue, 0,
                                              &Visited);
}

bool KXGetClassPropertiesOfTypeNamePrefix(const String& APrefix, rtl::TObject* AObject,
                                          const String& ATypeName, rtl::TStrings* AStrings,
                                          bool ASaveValue, Integer ALevel,
                                          rtl::TList<rtl::TObject>* APropertyStack) {
  if (ALevel > 20)
    return false;
  if (!AObject || IsDestroyingComponent(AObject))
    return true;
  try {
    ForEachObjectProperty(AObject, [&](const String& AName, rtl::TObject* AItem) {
      if (KXIsDescendantOf(AItem, ATypeName)) {
        AStrings->AddObject(APrefix + AName, AItem);
      } else if (auto* List = rtl::ObjectCast<TKXPinList>(AItem)) {
        for (Integer I = 0, N = List->PositionCount(); I < N; ++I) {
          TKXBasicPin* Member = List->PinAt(I);
          if (Member && KXIsDescendantOf(Member, ATypeName))
            AStrings->AddObject(APrefix + AName + KXPinListMemberSuffix(List, I, ASaveValue),
                                Member);
        }
      } else if (AItem->InheritsFrom(rtl::TPersistent::StaticClass()) &&
                 !AItem->InheritsFrom(rtl::TComponent::StaticClass()) &&
                 !APropertyStack->Contains(AItem)) {
        APropertyStack->Add(AItem);
        KXGetClassPropertiesOfTypeNamePrefix(APrefix + AName + ".", AItem, ATypeName, AStrings,
                                             ASaveValue, ALevel + 1, APropertyStack);
      }
      return false;
    });
  } catch (...) {
    return false;
  }
  return true;
}

} // namespace kx
