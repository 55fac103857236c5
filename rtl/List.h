// TList and TObjectList: index-checked lists of object pointers.
//
// TObjectList frees the objects it removes or holds at its end while OwnsObjects is set; the
// setting may be switched at any time and applies from then on.
#pragma once

#include <algorithm>
#include <vector>

#include "Exception.h"
#include "Object.h"

namespace rtl {

[[noreturn]] void ThrowListIndexError(int64_t AIndex);

template <class T>
class TList {
public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  virtual ~TList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  T* Items(int AIndex) const {
    Check(AIndex, Count());
    return FItems[size_t(AIndex)];
  }
  T* operator[](int AIndex) const { return Items(AIndex); }
  void SetItem(int AIndex, T* AItem) {
    Check(AIndex, Count());
    FItems[size_t(AIndex)] = AItem;
  }
  int Add(T* AItem) {
    FItems.push_back(AItem);
    return Count() - 1;
  }
  void Insert(int AIndex, T* AItem) {
    Check(AIndex, Count() + 1);
    FItems.insert(FItems.begin() + AIndex, AItem);
  }
  // First index of AItem, or -1.
  int IndexOf(const T* AItem) const {
    auto It = std::find(FItems.begin(), FItems.end(), AItem);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
  }
  bool Contains(const T* AItem) const { return IndexOf(AItem) >= 0; }
  virtual void Delete(int AIndex) {
    Check(AIndex, Count());
    FItems.erase(FItems.begin() + AIndex);
  }
  // Removes the first occurrence; returns its former index or -1.
  int Remove(const T* AItem) {
    const int I = IndexOf(AItem);
    if (I >= 0)
      Delete(I);
    return I;
  }
  // Removes without freeing, also from an owning list.
  T* Extract(const T* AItem) {
    const int I = IndexOf(AItem);
    if (I < 0)
      return nullptr;
    T* Item = FItems[size_t(I)];
    FItems.erase(FItems.begin() + I);
    return Item;
  }
  void Exchange(int AIndex1, int AIndex2) {
    Check(AIndex1, Count());
    Check(AIndex2, Count());
    std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
  }
  void Move(int ACurIndex, int ANewIndex) {
    Check(ACurIndex, Count());
    Check(ANewIndex, Count());
    T* Item = FItems[size_t(ACurIndex)];
    FItems.erase(FItems.begin() + ACurIndex);
    FItems.insert(FItems.begin() + ANewIndex, Item);
  }
  virtual void Clear() { FItems.clear(); }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

protected:
  static void Check(int AIndex, int ALimit) {
    if (AIndex < 0 || AIndex >= ALimit)
      ThrowListIndexError(AIndex);
  }
  std::vector<T*> FItems;
};

template <class T = TObject>
class TObjectList : public TList<T> {
public:
  explicit TObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TObjectList() override { Clear(); }

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }

  void Delete(int AIndex) override {
    T* Item = this->Items(AIndex);
    TList<T>::Delete(AIndex);
    if (FOwnsObjects)
      FreeObject(Item);
  }
  // Frees from the last to the first, each removed before it is freed, so code run by Free
  // never meets a freed object in the list.
  void Clear() override {
    while (this->Count() > 0)
      Delete(this->Count() - 1);
  }

private:
  bool FOwnsObjects;
};

} // namespace rtl
