/*
 * Composes the names of pins and lists the pins that can be reached through an object's published
 * properties. Both name builders go through LocalNames, which joins the owner's name to a property
 * path and leaves the root's name to be put in front by its caller. Path searches and listings ask
 * an installed hook first and otherwise walk run-time type information recursively, with one list
 * of visited objects per search so that cyclic references end. The class table used for root
 * finding is kept between calls and needs no lock, as its entries are single atomic words.
 */
#include "KXNaming.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "KXBasicPin.h"
#include "KXGlobals.h"
#include "KXPin.h"
#include "KXPinList.h"
#include "rtl/Collection.h"
#include "rtl/Rtti.h"
#include "rtl/SysUtils.h"

namespace kx {

namespace {
// The flags fit the three low bits that the alignment of a class leaves free. KXClassKnown is set
// in every computed answer, so callers must test the other bits and not compare the whole value
// with zero.
enum : uintptr_t { KXApplicationClass = 1, KXRootClass = 2, KXClassKnown = 4 };

// What a class is to root finding (KXApplicationClass, KXRootClass), asked for every owner of
// every pin name made or checked. Classes never change, so the answer is kept in a small table
// indexed by the class; each word holds the class and its answer together, so a reader sees
// either a whole entry or another class's, and a race only costs asking again.
uintptr_t RootKindOf(rtl::TClass AClass) {
  static std::array<std::atomic<uintptr_t>, 256> Known{};
  static_assert(alignof(rtl::TClassInfo) >= 8, "the low three bits of a class hold its answer");
  const auto Key = reinterpret_cast<uintptr_t>(AClass);
  // Classes whose addresses are a multiple of 4096 apart share a slot and replace each other:
  // 0x1000 and 0x2000 both give index 0. That costs a new computation, not a wrong answer, because
  // the stored class is compared below.
  std::atomic<uintptr_t>& Slot = Known[(Key >> 4) % Known.size()];
  // An unused slot is zero and so cannot match a class. Relaxed order is enough because class and
  // answer travel in one word and no other data depends on it.
  if (const uintptr_t Entry = Slot.load(std::memory_order_relaxed); (Entry & ~uintptr_t(7)) == Key)
    return Entry & 7;
  uintptr_t Kind = KXClassKnown;
  if (AClass->InheritsFromName("TApplication", true))
    Kind |= KXApplicationClass;
  if (AClass->InheritsFromName("TDataModule", true) ||
      AClass->InheritsFromName("TCustomForm", true) || AClass->InheritsFromName("TFrame", true))
    Kind |= KXRootClass;
  Slot.store(Key | Kind, std::memory_order_relaxed);
  return Kind;
}
} // namespace

rtl::TComponent* KXGetMainOwnerComponent(rtl::TComponent* AComponent) {
  // Iterative, so that a deep ownership chain costs no stack.
  for (rtl::TComponent* C = AComponent; C; C = C->Owner()) {
    rtl::TComponent* Owner = C->Owner();
    // The application test looks at the owner, the root-class test at the component itself. For a
    // button on a frame on a form, the button passes neither test, then the frame stops the walk,
    // so the frame is the root and not the form.
    if (!Owner || (RootKindOf(Owner->ClassType()) & KXApplicationClass) ||
        (RootKindOf(C->ClassType()) & KXRootClass))
      return C;
  }
  // Reached only for a null AComponent, as a component without an owner is returned inside the
  // loop.
  return nullptr;
}

bool KXIsDescendantOf(rtl::TObject* APropertyObject, const String& ATypeName) {
  return APropertyObject && APropertyObject->ClassType()->InheritsFromName(ATypeName);
}

namespace {
// The names of APin without its root, display and ident form; whether the root goes before them.
struct TKXLocalNames {
  String Display, Ident;
  bool AddRoot = false;
};

// With an owner, only the requested forms are filled, because each one costs a property search.
TKXLocalNames LocalNames(TKXBasicPin* APin, bool ADisplay, bool AIdent, bool ARooted) {
  TKXLocalNames Names;
  rtl::TComponent* Owner = APin->GetOwnerComponent();
  // Without an owner there is no path to search: both forms get the same text whatever was asked
  // for, and AddRoot stays false.
  if (!Owner) {
    auto* Pin = rtl::ObjectCast<TKXPin>(APin);
    Names.Display = Names.Ident = Pin ? Pin->LoadName() : String("(No owner)");
    return Names;
  }
  const String Head = Owner->Name() + ".";
  TKXPinList* List = APin->OwnerPinList();
  const Integer N = List ? List->IndexOf(APin) : -1;
  // For a pin in a list the search looks for the list, not the pin, and the member's suffix is
  // added here. If the search finds nothing, the path part stays empty, which KXIsWholeName can
  // detect afterwards.
  auto Path = [&](bool ASaveValue) {
    String Result = Head;
    if (List) {
      Result += KXGetClassPropertyNameForPropertyObject(Owner, "TKXPinList", List, ASaveValue);
      if (N >= 0)
        Result += KXPinListMemberSuffix(List, N, ASaveValue);
    } else {
      Result += KXGetClassPropertyNameForPropertyObject(Owner, "TKXPin", APin, ASaveValue);
    }
    return Result;
  };
  if (ADisplay)
    Names.Display = Path(false);
  if (AIdent)
    Names.Ident = Path(true);
  Names.AddRoot = ARooted && APin->GetRoot() != Owner;
  return Names;
}
} // namespace

String KXValueToString(TKXBasicPin* APin, const String& ALinking, bool AAddRoot, bool ASaveValue) {
  (void)ALinking; // every caller passes a full stop, and names are always joined by one
  if (!APin)
    return String();
  TKXLocalNames Names = LocalNames(APin, !ASaveValue, ASaveValue, AAddRoot);
  String& Result = ASaveValue ? Names.Ident : Names.Display;
  if (Names.AddRoot) // asked only when AAddRoot
    Result = APin->GetRootName() + "." + Result;
  // Result is a reference into the local Names, so a plain return would copy the string.
  return std::move(Result);
}

TKXPinNames KXPinNames(TKXBasicPin* APin) {
  if (!APin)
    return {};
  TKXLocalNames Names = LocalNames(APin, true, true, true);
  // When no root is added, the last two names equal the first two.
  const String Root = Names.AddRoot ? APin->GetRootName() + "." : String();
  return {Names.Display, Names.Ident, Root + Names.Display, Root + Names.Ident};
}

// An owner Form1 whose path was not found gives "Form1.", and a list member in that case
// "Form1.._Pin2"; both are rejected.
bool KXIsWholeName(const String& AName) {
  return !AName.empty() && AName.front() != '.' && AName.back() != '.' &&
         AName.find("..") == String::npos;
}

String KXPinListMemberSuffix(TKXPinList* AList, Integer AIndex, bool ASaveValue) {
  // Appended rather than prefixed: g++ 12 warns wrongly of overlap on a prefix at -O3.
  String Suffix = ASaveValue ? "._Pin" : ".";
  Suffix += ASaveValue ? std::to_string(AIndex) : AList->GetName(AIndex);
  return Suffix;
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
  // A hook that returns true settles the name, even if it left it empty.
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
      // Identity is tested before anything else, so a property that holds the object itself is
      // found whatever its type, components included.
      if (AItem == APinObject) {
        Result = APrefix + AName;
        return true;
      }
      if (auto* List = rtl::ObjectCast<TKXPinList>(AItem)) {
        // Members are named by position when stored: a given name may be anything.
        auto* Pin = rtl::ObjectCast<TKXBasicPin>(APinObject);
        const Integer N = Pin && KXIsDescendantOf(Pin, ATypeName) ? List->IndexOf(Pin) : -1;
        // Goes on to the next property; a list without the pin is not searched any deeper.
        if (N < 0)
          return false;
        Result = APrefix + AName + KXPinListMemberSuffix(List, N, ASaveValue);
        return true;
      }
      if (!AItem->InheritsFrom(rtl::TPersistent::StaticClass()) ||
          AItem->InheritsFrom(rtl::TComponent::StaticClass()) || APropertyStack->Contains(AItem))
        return false;
      // Added before descending and not removed afterwards: a reference back to this object ends
      // there, and an object reachable by two paths is searched through the first only.
      APropertyStack->Add(AItem);
      Result = KXGetClassPropertyNameForPropertyObjectPrefix(APrefix + AName + ".", AItem,
                                                             ATypeName, APinObject, ALevel + 1,
                                                             APropertyStack, ASaveValue);
      if (!Result.empty())
        return true;
      // The collection's own properties have been searched by now; its items follow in index
      // order.
      if (auto* Coll = rtl::ObjectCast<rtl::TCollection>(AItem)) {
        for (int I = 0; I < Coll->Count(); ++I) {
          rtl::TCollectionItem* CollItem = Coll->Items(I);
          APropertyStack->Add(CollItem);
          const String Index = std::to_string(I);
          // For item 2 of a property Items, a property Pin becomes "Items._Item2.Pin" stored and
          // "Items[2].Pin" shown.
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
  // The top object is level 0, so levels 0 to 20 are searched. The recursive call below ignores
  // this result, so a branch cut off here does not make the whole listing fail.
  if (ALevel > 20)
    return false;
  if (!AObject || IsDestroyingComponent(AObject))
    return true;
  try {
    ForEachObjectProperty(AObject, [&](const String& AName, rtl::TObject* AItem) {
      // An object of the wanted type is listed and not entered, so objects inside it are not
      // listed through it.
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
      // Unlike the search for one name, the listing does not stop at a match.
      return false;
    });
  } catch (...) {
    // Entries added before the exception stay in AStrings.
    return false;
  }
  return true;
}

} // namespace kx
