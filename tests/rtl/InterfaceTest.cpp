// Reference-counted interfaces, queries by identifier, and objects that opt out of counting.
#include <gtest/gtest.h>

#include "rtl/Interface.h"
#include "rtl/Rtti.h"

namespace {

struct IGreeter : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{5B3F7C10-0D41-4E38-9A1D-2C6E0B7F4A01}");
  virtual std::string Greet() = 0;
};

struct ICounter : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{5B3F7C10-0D41-4E38-9A1D-2C6E0B7F4A02}");
  virtual int Next() = 0;
};

// TGreeter neither inherits nor registers this interface, so its identifier serves for queries
// that must fail.
struct IUnused : rtl::IInterface {
  static constexpr rtl::TGUID IID = RTL_GUID("{5B3F7C10-0D41-4E38-9A1D-2C6E0B7F4A03}");
};

// Counts BeforeDestruction calls on TGreeter objects, which lets a test see that an object is gone
// without touching it.
int GFreed = 0;

// IGreeter and ICounter each bring their own IInterface base, so the three counting and query
// methods are overridden once here to serve both.
class TGreeter : public rtl::TInterfacedObject, public IGreeter, public ICounter {
  RTL_CLASS(TGreeter, rtl::TInterfacedObject)
public:
  // One count for the object: every interface reaches the same counter.
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return TInterfacedObject::QueryInterface(AIID, AObj);
  }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }

  std::string Greet() override { return "hello"; }
  int Next() override { return ++FCount; }
  void BeforeDestruction() override { ++GFreed; }

  // Registers the interfaces with the class information, which the tests query through Supports
  // and ImplementsInterface.
  static void RegisterMembers(rtl::TClassBuilder<TGreeter>& C) {
    C.Interface<IGreeter>();
    C.Interface<ICounter>();
  }

private:
  int FCount = 0;
};
RTL_IMPLEMENT_CLASS(TGreeter)

// Lifetime decided by its owner: counting answers 1 and never frees.
class TUncounted : public rtl::TObject, public IGreeter {
  RTL_CLASS(TUncounted, rtl::TObject)
public:
  // There is no TInterfacedObject to forward to here, so the query goes through the free function
  // with the object itself.
  rtl::HRESULT QueryInterface(const rtl::TGUID& AIID, void** AObj) override {
    return rtl::QueryObjectInterface(this, AIID, AObj);
  }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
  std::string Greet() override { return "uncounted"; }
  static void RegisterMembers(rtl::TClassBuilder<TUncounted>& C) { C.Interface<IGreeter>(); }
};
RTL_IMPLEMENT_CLASS(TUncounted)

class InterfaceTest : public ::testing::Test {
protected:
  // GFreed is a global that outlives each test, so it is set back before the next one counts.
  void SetUp() override { GFreed = 0; }
};

TEST_F(InterfaceTest, LastReleaseFreesTheObject) {
  {
    rtl::TIntf<IGreeter> G = rtl::MakeIntf<TGreeter, IGreeter>();
    // A plain pointer that adds no reference, so the count stays 1. It may be used only while some
    // TIntf still holds the object.
    auto* Obj = static_cast<TGreeter*>(G.Get());
    EXPECT_EQ(Obj->RefCount(), 1);
    {
      rtl::TIntf<IGreeter> Copy = G;
      EXPECT_EQ(Obj->RefCount(), 2);
      // Moving hands over Copy's reference: the count stays at 2 and Copy becomes empty. At the
      // end of the block only Moved releases, which brings the count back to 1.
      rtl::TIntf<IGreeter> Moved = std::move(Copy);
      EXPECT_EQ(Obj->RefCount(), 2);
      EXPECT_FALSE(Copy);
    }
    EXPECT_EQ(Obj->RefCount(), 1);
    EXPECT_EQ(GFreed, 0);
  }
  EXPECT_EQ(GFreed, 1);
}

TEST_F(InterfaceTest, SupportsFindsDeclaredInterfacesOnly) {
  rtl::TIntf<IGreeter> G = rtl::MakeIntf<TGreeter, IGreeter>();
  rtl::TIntf<ICounter> C = rtl::Supports<ICounter>(G);
  ASSERT_TRUE(C);
  EXPECT_EQ(C->Next(), 1);
  // One reference from G and one from C, counted together although they are different interfaces.
  EXPECT_EQ(static_cast<TGreeter*>(G.Get())->RefCount(), 2);

  EXPECT_FALSE(rtl::Supports<IUnused>(G));
  // Starts as a non-null value so that the check below shows a failed query setting the pointer to
  // null.
  void* Raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(G->QueryInterface(IUnused::IID, &Raw), rtl::E_NOINTERFACE);
  EXPECT_EQ(Raw, nullptr);

  auto* Obj = static_cast<TGreeter*>(G.Get());
  // The temporary reference is released at the end of the statement; G still holds the object, so
  // nothing is freed.
  EXPECT_TRUE(rtl::Supports<IGreeter>(static_cast<rtl::TObject*>(Obj)));
  EXPECT_TRUE(Obj->ClassType()->ImplementsInterface(ICounter::IID));
  EXPECT_FALSE(rtl::Supports<IGreeter>(static_cast<rtl::TObject*>(nullptr)));
  // Both references must go before the count reaches zero: C leaves G as the last holder, and G's
  // release then frees the object.
  C.Reset();
  G.Reset();
  EXPECT_EQ(GFreed, 1);
}

TEST_F(InterfaceTest, UncountedObjectsSurviveTheirReferences) {
  // Create returns a plain pointer that the test owns. _Release does nothing for this class, so
  // the Free at the end is what ends the object's life.
  auto* Obj = rtl::Create<TUncounted>();
  {
    rtl::TIntf<IGreeter> G = rtl::Supports<IGreeter>(Obj);
    ASSERT_TRUE(G);
    EXPECT_EQ(G->Greet(), "uncounted");
  }
  EXPECT_EQ(Obj->ClassName(), "TUncounted"); // still alive
  Obj->Free();
}

TEST_F(InterfaceTest, ReferencesTakenDuringConstructionDoNotFreeTheObject) {
  class TSelfReferencing : public TGreeter {
  public:
    // Self takes and drops a reference before MakeIntf has returned its own. If the count stood at
    // zero here, that release would bring it back to zero and destroy the object in the middle of
    // its construction.
    void AfterConstruction() override {
      { rtl::TIntf<IGreeter> Self(static_cast<IGreeter*>(this)); }
      TGreeter::AfterConstruction();
    }
  };
  rtl::TIntf<IGreeter> G = rtl::MakeIntf<TSelfReferencing, IGreeter>();
  // Zero shows that the inner release destroyed nothing, so G refers to a live object in the call
  // that follows.
  EXPECT_EQ(GFreed, 0);
  EXPECT_EQ(G->Greet(), "hello");
}

} // namespace
