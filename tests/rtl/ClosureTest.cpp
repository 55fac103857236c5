/*
 * Checks closures that bind a member function to an object: calling, comparing and the round trip
 * through an untyped method. TTarget keeps a running total for each object, so a result also tells
 * which object was called.
 */
#include <gtest/gtest.h>

#include "rtl/Closure.h"
#include "rtl/Object.h"
#include "rtl/Rtti.h"

namespace {

class TTarget : public rtl::TObject {
  RTL_CLASS(TTarget, rtl::TObject)
public:
  int Add(int A) { return FTotal += A; }
  int Twice(int A) { return 2 * A; }
  int Peek(int) const { return FTotal; }
  void Click(rtl::TObject* ASender) { FSender = ASender; }
  int FTotal = 0;
  rtl::TObject* FSender = nullptr;
};
RTL_IMPLEMENT_CLASS(TTarget)

using TIntEvent = rtl::TClosure<int(int)>;

TEST(ClosureTest, CallsTheBoundMemberOnTheBoundObject) {
  TTarget A, B;
  TIntEvent AddA = TIntEvent::Bind<&TTarget::Add>(&A);
  TIntEvent AddB = rtl::MakeClosure<&TTarget::Add>(&B);
  // A's total goes 3, then 3 + 4 = 7, while B's own total starts from 0 and gives 1.
  EXPECT_EQ(AddA(3), 3);
  EXPECT_EQ(AddA(4), 7);
  EXPECT_EQ(AddB(1), 1);
  EXPECT_EQ(TIntEvent::Bind<&TTarget::Peek>(&A)(0), 7);

  rtl::TNotifyEvent Click = rtl::TNotifyEvent::Bind<&TTarget::Click>(&A);
  Click(&B);
  EXPECT_EQ(A.FSender, &B);
  static_assert(sizeof(TIntEvent) == 2 * sizeof(void*), "a closure is two words");
}

TEST(ClosureTest, ComparesByFunctionAndObject) {
  TTarget A, B;
  const auto AddA = TIntEvent::Bind<&TTarget::Add>(&A);
  EXPECT_EQ(AddA, TIntEvent::Bind<&TTarget::Add>(&A));
  EXPECT_NE(AddA, TIntEvent::Bind<&TTarget::Add>(&B));
  // Same object and same signature, so just the function differs here.
  EXPECT_NE(AddA, TIntEvent::Bind<&TTarget::Twice>(&A));

  TIntEvent None;
  EXPECT_FALSE(None.Assigned());
  EXPECT_TRUE(AddA.Assigned());
  EXPECT_EQ(None, TIntEvent(nullptr));
}

TEST(ClosureTest, UntypedMethodRoundTrips) {
  TTarget A;
  const auto AddA = TIntEvent::Bind<&TTarget::Add>(&A);
  rtl::TMethod M = AddA.Method();
  // The object is stored as a TObject pointer, so the expected address takes the same cast before
  // it becomes void.
  EXPECT_EQ(M.Data, static_cast<void*>(static_cast<rtl::TObject*>(&A)));
  EXPECT_TRUE(M.Assigned());
  EXPECT_EQ(TIntEvent::FromMethod(M), AddA);
  EXPECT_EQ(TIntEvent::FromMethod(M)(5), 5);
  EXPECT_FALSE(rtl::TMethod{}.Assigned());
}

} // namespace
