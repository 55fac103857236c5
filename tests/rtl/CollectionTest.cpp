/*
 * Checks collections, the owning object list and the counter that tells when name paths may have
 * moved. TPoint counts its live instances in GItemsAlive, so a test can tell an object that was
 * freed from one that was merely taken out of a container. The tests share that counter, so each
 * must free its items or compare with a count taken at its start.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rtl/Collection.h"
#include "rtl/Component.h"
#include "rtl/List.h"
#include "rtl/Rtti.h"
#include "rtl/Strings.h"

namespace {

int GItemsAlive = 0;

class TPoint : public rtl::TCollectionItem {
  RTL_CLASS(TPoint, rtl::TCollectionItem)
public:
  explicit TPoint(rtl::TCollection* ACollection) : TCollectionItem(ACollection) { ++GItemsAlive; }
  ~TPoint() override { --GItemsAlive; }
  // Collection assignment copies the items through this; a source of another class is left to the
  // base class.
  void Assign(rtl::TPersistent* ASource) override {
    if (auto* P = rtl::ObjectCast<TPoint>(ASource))
      X = P->X;
    else
      TCollectionItem::Assign(ASource);
  }
  int X = 0;
};
RTL_IMPLEMENT_CLASS(TPoint)

TEST(CollectionTest, ItemsAreCreatedFreedAndReachedByIndex) {
  {
    rtl::TOwned<rtl::TCollection> Coll(rtl::Create<rtl::TCollection>(TPoint::StaticClass()));
    auto* A = static_cast<TPoint*>(Coll->Add());
    auto* B = static_cast<TPoint*>(Coll->Add());
    // Inserting at 0 gives the order C, A, B, so A moves to index 1 and the valid indexes are 0 to
    // 2.
    auto* C = static_cast<TPoint*>(Coll->Insert(0));
    EXPECT_EQ(Coll->Count(), 3);
    EXPECT_EQ(Coll->Items(0), C);
    EXPECT_EQ(A->Index(), 1);
    EXPECT_EQ(B->Collection(), Coll.get());
    EXPECT_NE(A->ID(), B->ID());
    EXPECT_EQ(Coll->FindItemID(B->ID()), B);
    EXPECT_THROW(Coll->Items(3), rtl::EListError);
    EXPECT_THROW(Coll->Items(-1), rtl::EListError);

    A->Free(); // an item freed on its own leaves the collection
    EXPECT_EQ(Coll->Count(), 2);
    EXPECT_EQ(Coll->Items(1), B);
    // After A is gone the order is C, B; this makes it B, C. Delete(0) then frees B and leaves C
    // as the one item alive.
    B->SetIndex(0);
    EXPECT_EQ(Coll->Items(0), B);
    EXPECT_THROW(B->SetIndex(5), rtl::EListError);
    Coll->Delete(0);
    EXPECT_EQ(GItemsAlive, 1);
  }
  EXPECT_EQ(GItemsAlive, 0);
}

TEST(CollectionTest, AssignCopiesItemByItem) {
  rtl::TOwned<rtl::TCollection> From(rtl::Create<rtl::TCollection>(TPoint::StaticClass()));
  rtl::TOwned<rtl::TCollection> To(rtl::Create<rtl::TCollection>(TPoint::StaticClass()));
  static_cast<TPoint*>(From->Add())->X = 7;
  static_cast<TPoint*>(From->Add())->X = 9;
  // An item that is already there must be replaced: two items are expected afterwards, not three.
  To->Add();
  To->Assign(From.get());
  ASSERT_EQ(To->Count(), 2);
  EXPECT_EQ(static_cast<TPoint*>(To->Items(1))->X, 9);

  rtl::TOwned<rtl::TStringList> Strings(rtl::Create<rtl::TStringList>());
  EXPECT_THROW(To->Assign(Strings.get()), rtl::EConvertError);
}

TEST(ObjectListTest, OwnershipCanBeSwitchedOffAndOn) {
  rtl::TObjectList<TPoint> List(true);
  rtl::TOwned<rtl::TCollection> Coll(rtl::Create<rtl::TCollection>(TPoint::StaticClass()));
  const int Before = GItemsAlive;
  auto* Kept = rtl::Create<TPoint>(nullptr);
  auto* Freed = rtl::Create<TPoint>(nullptr);
  List.Add(Kept);
  List.Add(Freed);
  // Ownership counts at the moment of removal, not of adding: Kept was added while the list owned
  // its objects, yet Remove leaves it alive.
  List.SetOwnsObjects(false);
  List.Remove(Kept); // not freed
  List.SetOwnsObjects(true);
  List.Delete(0); // freed
  EXPECT_EQ(GItemsAlive, Before + 1);
  EXPECT_EQ(List.IndexOf(Kept), -1);
  EXPECT_THROW(List.Delete(0), rtl::EListError);
  List.Add(Kept);
  EXPECT_EQ(List.Extract(Kept), Kept); // extracted, not freed
  EXPECT_EQ(GItemsAlive, Before + 1);
  List.Add(Kept);
  List.Clear();
  EXPECT_EQ(GItemsAlive, Before);
}

} // namespace

// Whoever indexes objects by their name paths learns from the generation when a path may have
// moved; loading (first names, appended items) leaves it alone.
TEST(NamePathsTest, TheGenerationRisesOnlyWhenAPathMayMove) {
  using rtl::NamePathsGeneration;
  rtl::TOwned<rtl::TComponent> Root(rtl::Create<rtl::TComponent>(nullptr));
  // The generation is a global counter that other tests may have raised, so it is compared with an
  // earlier reading and not with a fixed number.
  uint64_t Seen = NamePathsGeneration();
  Root->SetName("Form1");
  auto* Child = rtl::Create<rtl::TComponent>(Root.get());
  Child->SetName("Edit1");
  rtl::TOwned<rtl::TCollection> Coll(rtl::Create<rtl::TCollection>(TPoint::StaticClass()));
  auto* First = Coll->Add();
  Coll->Add();
  EXPECT_EQ(NamePathsGeneration(), Seen) << "a first name or an appended item moves no path";

  struct TCase {
    const char* What;
    std::function<void()> Change;
  };
  // Child passes from Root to Other in the second case and is then freed with Other.
  rtl::TOwned<rtl::TComponent> Other(rtl::Create<rtl::TComponent>(nullptr));
  // The cases run in this order on the same objects: moving First to index 1 puts the other item
  // at 0, so freeing that one shifts First.
  const TCase Cases[] = {
      {"a rename", [&] { Child->SetName("Edit2"); }},
      {"another owner", [&] { Other->InsertComponent(Child); }},
      {"an item moved", [&] { First->SetIndex(1); }},
      {"an item before others freed", [&] { Coll->Items(0)->Free(); }},
  };
  for (const TCase& C : Cases) {
    Seen = NamePathsGeneration();
    C.Change();
    EXPECT_GT(NamePathsGeneration(), Seen) << C.What;
  }
}
