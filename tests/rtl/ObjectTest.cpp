// Class information, construction from class references, and the construction and destruction
// hooks around C++ constructors and destructors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Object.h"
#include "rtl/Rtti.h"

namespace {

// Checks class references, checked casts and the object life cycle on small classes whose hooks
// and destructors append to one shared event list. A test creates an object, directly or through
// its class reference, and compares the list with the exact order expected. The list is global, so
// the fixture empties it before a test; otherwise entries of an earlier test would spoil the
// comparison.
std::vector<std::string> GEvents;

class TShape : public rtl::TObject {
  RTL_CLASS(TShape, rtl::TObject)
public:
  TShape() = default;
  ~TShape() override { GEvents.push_back("~TShape"); }
  // The hooks must reach the most derived override, which constructors and destructors cannot.
  void AfterConstruction() override { GEvents.push_back("after:" + Describe()); }
  void BeforeDestruction() override { GEvents.push_back("before:" + Describe()); }
  // The hooks in TShape call this virtual, so the logged text shows which override they reached: a
  // TCircle logs "after:circle", though TShape holds the hook bodies.
  virtual std::string Describe() const { return "shape"; }
};

class TCircle : public TShape {
  RTL_CLASS(TCircle, TShape)
public:
  ~TCircle() override { GEvents.push_back("~TCircle"); }
  std::string Describe() const override { return "circle"; }
};

class TAbstractThing : public rtl::TObject {
  RTL_CLASS(TAbstractThing, rtl::TObject)
public:
  virtual void Run() = 0;
};

class TFailing : public rtl::TObject {
  RTL_CLASS(TFailing, rtl::TObject)
public:
  ~TFailing() override { GEvents.push_back("~TFailing"); }
  // Throws when the C++ constructor has already finished, so the object is complete and its
  // destructor must still run.
  void AfterConstruction() override { throw rtl::Exception("refused"); }
};

RTL_IMPLEMENT_CLASS(TShape)
RTL_IMPLEMENT_CLASS(TCircle)
RTL_IMPLEMENT_CLASS(TAbstractThing)
RTL_IMPLEMENT_CLASS(TFailing)

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override { GEvents.clear(); }
};

TEST_F(ObjectTest, ClassInfoNamesParentsAndAncestry) {
  rtl::TClass C = TCircle::StaticClass();
  EXPECT_EQ(C->ClassName(), "TCircle");
  EXPECT_EQ(C->ClassParent(), TShape::StaticClass());
  EXPECT_EQ(C->ClassParent()->ClassParent(), rtl::TObject::StaticClass());
  EXPECT_EQ(rtl::TObject::StaticClass()->ClassParent(), nullptr);
  EXPECT_TRUE(C->InheritsFrom(TShape::StaticClass()));
  EXPECT_TRUE(C->InheritsFrom(C));
  EXPECT_FALSE(TShape::StaticClass()->InheritsFrom(C));
  EXPECT_TRUE(C->InheritsFromName("TShape"));
  EXPECT_FALSE(C->InheritsFromName("tshape"));
  EXPECT_TRUE(C->InheritsFromName("tshape", true));

  rtl::TOwned<TShape> Obj(rtl::Create<TCircle>());
  EXPECT_EQ(Obj->ClassName(), "TCircle");
  EXPECT_EQ(Obj->ClassType(), C);
  EXPECT_TRUE(Obj->Is<TShape>());
  EXPECT_EQ(rtl::ObjectCast<TCircle>(Obj.get()), Obj.get());
  // A cast to an unrelated class gives null and does not throw.
  EXPECT_EQ(rtl::ObjectCast<TFailing>(Obj.get()), nullptr);
}

TEST_F(ObjectTest, HooksReachTheMostDerivedClassInOrder) {
  TShape* Obj = rtl::Create<TCircle>();
  Obj->Free();
  EXPECT_EQ(GEvents,
            (std::vector<std::string>{"after:circle", "before:circle", "~TCircle", "~TShape"}));
}

TEST_F(ObjectTest, ClassReferenceCreatesTheClassItNames) {
  rtl::TClass C = TCircle::StaticClass();
  rtl::TOwned<rtl::TObject> Obj(C->CreateInstance());
  EXPECT_EQ(Obj->ClassType(), C);
  // Obj is still alive here, so no destruction entries are in the list yet.
  EXPECT_EQ(GEvents, std::vector<std::string>{"after:circle"});

  EXPECT_TRUE(TAbstractThing::StaticClass()->IsAbstract());
  EXPECT_THROW(TAbstractThing::StaticClass()->CreateInstance(), rtl::EAbstractError);
}

TEST_F(ObjectTest, OwningPointerFreesThroughTheHooks) {
  { rtl::TOwned<TShape> Obj = rtl::MakeOwned<TCircle>(); }
  // The inner block has ended the owner's life, so the destruction entries are already present.
  EXPECT_EQ(GEvents,
            (std::vector<std::string>{"after:circle", "before:circle", "~TCircle", "~TShape"}));
}

TEST_F(ObjectTest, FailedAfterConstructionDeletesWithoutBeforeDestruction) {
  EXPECT_THROW(rtl::Create<TFailing>(), rtl::Exception);
  EXPECT_THROW(TFailing::StaticClass()->CreateInstance(), rtl::Exception);
  // One entry for each of the two failed creations, by template and by class reference.
  EXPECT_EQ(GEvents, (std::vector<std::string>{"~TFailing", "~TFailing"}));
}

TEST_F(ObjectTest, FreeAndNilClearsTheVariableFirst) {
  TShape* Obj = rtl::Create<TShape>();
  rtl::FreeAndNil(Obj);
  EXPECT_EQ(Obj, nullptr);
  rtl::FreeAndNil(Obj); // nothing left to free
  // The three are after:shape, before:shape and ~TShape; the second FreeAndNil met null and added
  // nothing.
  EXPECT_EQ(GEvents.size(), 3u);
}

} // namespace
