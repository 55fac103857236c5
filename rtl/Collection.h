// TCollection and TCollectionItem: an owned, ordered list of items of one class, reached by a
// zero-based index. The collection frees its items; an item freed on its own leaves its
// collection.
#pragma once

#include <vector>

#include "Persistent.h"

namespace rtl {

class TCollection;

class TCollectionItem : public TPersistent {
  RTL_CLASS(TCollectionItem, TPersistent)
public:
  using TCreateArg = TCollection*;

  // The collection takes the item in AfterConstruction (use rtl::Create or TCollection::Add).
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item into another collection (nullptr: out of any).
  void SetCollection(TCollection* AValue);
  // Position in the collection, -1 outside one.
  int Index() const;
  // Moves the item within its collection; an index out of range raises EListError.
  void SetIndex(int AValue);
  // Unique within its collection for the collection's lifetime.
  int ID() const { return FID; }
  virtual String GetDisplayName() const { return ClassName(); }
  TPersistent* GetOwner() const override;
  String GetNamePath() const override;

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
  RTL_CLASS(TCollection, TPersistent)
public:
  explicit TCollection(TClass AItemClass);
  ~TCollection() override;
  void BeforeDestruction() override;

  TClass ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TCollectionItem* Items(int AIndex) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int AIndex);
  void Delete(int AIndex);
  void Clear();
  TCollectionItem* FindItemID(int AID) const;

  // Copies the items of another collection: clears, adds one item per source item and assigns
  // it from the source item.
  void Assign(TPersistent* ASource) override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  String GetNamePath() const override;

  static void RegisterMembers(TClassBuilder<TCollection>& C);

protected:
  // An item was added, changed or removed (nullptr: many at once); called outside updates.
  virtual void Update(TCollectionItem*) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* AItem);
  void RemoveItem(TCollectionItem* AItem);

  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// A collection that reports an owner (the object whose property holds it).
class TOwnedCollection : public TCollection {
  RTL_CLASS(TOwnedCollection, TCollection)
public:
  TOwnedCollection(TPersistent* AOwner, TClass AItemClass)
      : TCollection(AItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

private:
  TPersistent* FOwner;
};

} // namespace rtl
