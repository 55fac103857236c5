/*
 * Keeps an ordered list of items and, in each item, a pointer back to its collection. An item
 * enters through InsertItem once it is constructed and leaves through RemoveItem, which its own
 * destruction triggers, so Delete and Clear simply free items. Changes are reported through
 * Changed, which stays silent while an update is open, so BeginUpdate and EndUpdate must pair up.
 */
#include "Collection.h"

#include <algorithm>

#include "Component.h"
#include "List.h"
#include "Rtti.h"

namespace rtl {

TCollectionItem::TCollectionItem(TCollection* ACollection) : FCollection(ACollection) {}

TCollectionItem::~TCollectionItem() {
  // Deleted without Free: still leave no dangling pointer in the collection.
  if (FCollection) {
    auto& L = FCollection->FItems;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
}

void TCollectionItem::AfterConstruction() {
  TPersistent::AfterConstruction();
  // Until now the pointer only named the target; InsertItem sets it again once the item is listed.
  if (TCollection* C = std::exchange(FCollection, nullptr))
    C->InsertItem(this);
}

void TCollectionItem::BeforeDestruction() {
  SetCollection(nullptr);
  TPersistent::BeforeDestruction();
}

void TCollectionItem::SetCollection(TCollection* AValue) {
  if (FCollection == AValue)
    return;
  if (FCollection)
    FCollection->RemoveItem(this);
  if (AValue)
    AValue->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  const auto& L = FCollection->FItems;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

void TCollectionItem::SetIndex(int AValue) {
  const int Cur = Index();
  if (Cur < 0 || Cur == AValue)
    return;
  auto& L = FCollection->FItems;
  if (AValue < 0 || AValue >= static_cast<int>(L.size()))
    ThrowListIndexError(AValue);
  // AValue is the final position: with A B C D, moving A to 2 leaves B C D, then gives B C A D.
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + AValue, this);
  NamePathsChanged();
  FCollection->Changed();
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

String TCollectionItem::GetNamePath() const {
  if (!FCollection)
    return ClassName();
  return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TCollection::TCollection(TClass AItemClass) : FItemClass(AItemClass) {}

TCollection::~TCollection() {
  // Freed without Free: items must still go.
  for (TCollectionItem* Item : std::exchange(FItems, {})) {
    // With the link cut, the item's BeforeDestruction does not call back into this half-destroyed
    // collection.
    Item->FCollection = nullptr;
    Item->Free();
  }
}

void TCollection::BeforeDestruction() {
  ++FUpdateCount; // no Update calls while the collection goes
  Clear();
  TPersistent::BeforeDestruction();
}

TCollectionItem* TCollection::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    ThrowListIndexError(AIndex);
  return FItems[size_t(AIndex)];
}

TCollectionItem* TCollection::Add() {
  if (!FItemClass || !FItemClass->InheritsFrom(TCollectionItem::StaticClass()))
    throw EConvertError("The item class of " + ClassName() + " is not a collection item class");
  // The new item lists itself in AfterConstruction, so pushing it here would list it twice.
  return static_cast<TCollectionItem*>(FItemClass->CreateInstance(this));
}

TCollectionItem* TCollection::Insert(int AIndex) {
  // AIndex equal to Count appends: Add has grown the list by the time SetIndex runs, and the item
  // is already in place.
  if (AIndex < 0 || AIndex > Count())
    ThrowListIndexError(AIndex);
  TCollectionItem* Item = Add();
  Item->SetIndex(AIndex);
  return Item;
}

void TCollection::Delete(int AIndex) { Items(AIndex)->Free(); }

void TCollection::Clear() {
  if (FItems.empty())
    return;
  BeginUpdate();
  // Free takes the item out of FItems through BeforeDestruction, which is what ends the loop.
  while (!FItems.empty())
    FItems.back()->Free();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int AID) const {
  for (TCollectionItem* Item : FItems)
    if (Item->FID == AID)
      return Item;
  return nullptr;
}

void TCollection::Assign(TPersistent* ASource) {
  auto* Source = ObjectCast<TCollection>(ASource);
  if (!Source) {
    TPersistent::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* Item : Source->FItems)
      Add()->Assign(Item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::EndUpdate() {
  // Updates nest: Assign raises the count to 1, its Clear to 2 and back to 1, and the last
  // EndUpdate reports once. A surplus call at 0 does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0)
    Update(nullptr);
}

String TCollection::GetNamePath() const {
  if (TPersistent* Owner = GetOwner())
    return Owner->GetNamePath() + "." + ClassName();
  return ClassName();
}

void TCollection::InsertItem(TCollectionItem* AItem) {
  FItems.push_back(AItem);
  AItem->FCollection = this;
  // An ID is not handed out again; an item that leaves and comes back gets a new one.
  AItem->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* AItem) {
  // Items are usually freed from the last: search from the back.
  auto It = std::find(FItems.rbegin(), FItems.rend(), AItem);
  if (It != FItems.rend()) {
    // The items after it move up a place.
    if (It != FItems.rbegin())
      NamePathsChanged();
    // A reverse iterator's base lies one place further on: for B in A B C it is C, so stepping
    // once more yields B itself.
    FItems.erase(std::next(It).base());
  }
  AItem->FCollection = nullptr;
  Changed();
}

void TCollection::RegisterMembers(TClassBuilder<TCollection>& C) {
  C.Public("Count", &TCollection::Count);
}

RTL_IMPLEMENT_CLASS(TCollectionItem)
RTL_IMPLEMENT_CLASS(TCollection)
RTL_IMPLEMENT_CLASS(TOwnedCollection)

} // namespace rtl
