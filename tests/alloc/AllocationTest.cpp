// Hot paths that must not allocate. This binary replaces the global allocation functions to
// count allocations per thread, so it stays apart from the other suites (whose sanitizer checks
// of new/delete pairing the replacement would blunt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "pins/KXLock.h"
#include "pins/KXPins.h"
#include "pins/KXSinkPin.h"
#include "pins/KXSourcePin.h"
#include "stdtypes/KXStdTypes.h"

namespace {
thread_local std::size_t GAllocations = 0;

void* Allocate(std::size_t ASize) {
  ++GAllocations;
  return std::malloc(ASize ? ASize : 1);
}
} // namespace

// Kept out of line: inlined into callers, the pairing of new with free misleads the compiler's
// mismatched-deallocation check.
[[gnu::noinline]] void* operator new(std::size_t ASize) {
  if (void* P = Allocate(ASize))
    return P;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t ASize) {
  if (void* P = Allocate(ASize))
    return P;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t ASize, const std::nothrow_t&) noexcept {
  return Allocate(ASize);
}
[[gnu::noinline]] void* operator new[](std::size_t ASize, const std::nothrow_t&) noexcept {
  return Allocate(ASize);
}
[[gnu::noinline]] void operator delete(void* APtr) noexcept { std::free(APtr); }
[[gnu::noinline]] void operator delete[](void* APtr) noexcept { std::free(APtr); }
[[gnu::noinline]] void operator delete(void* APtr, std::size_t) noexcept { std::free(APtr); }
[[gnu::noinline]] void operator delete[](void* APtr, std::size_t) noexcept { std::free(APtr); }
[[gnu::noinline]] void operator delete(void* APtr, const std::nothrow_t&) noexcept {
  std::free(APtr);
}
[[gnu::noinline]] void operator delete[](void* APtr, const std::nothrow_t&) noexcept {
  std::free(APtr);
}

namespace {

using kx::IKXLockSection;
using kx::TKXLock;

static_assert(std::is_nothrow_move_constructible_v<IKXLockSection>);
static_assert(!std::is_copy_constructible_v<IKXLockSection>);

TEST(AllocationTest, TakingAndGivingBackSectionsDoesNotAllocate) {
  kx::TKXPinsUnit Unit;
  auto Lock = TKXLock::New();
  auto First = TKXLock::New();
  TKXLock* L = Lock->Instance();
  auto Exercise = [&] {
    IKXLockSection W = L->NewWriteSection(First->Instance()); // first hold
    IKXLockSection R = Lock->ReadLock();                      // re-entrant
    IKXLockSection S = Lock->StopLock();
    IKXLockSection U = Lock->UnlockAllLockInOrder(First.Get());
    kx::IKXDestroyLockSection G;
  };
  Exercise();
  const std::size_t Before = GAllocations;
  for (int I = 0; I < 10; ++I)
    Exercise();
  EXPECT_EQ(GAllocations, Before);
}

struct TCounter : rtl::TObject {
  int Calls = 0;
  float Last = 0;
  void Changed(kx::TKXPin*, float AValue, bool) {
    ++Calls;
    Last = AValue;
  }
};

TEST(AllocationTest, TypedDeliveryAllocatesOnlyTheOperation) {
  kx::TKXStdTypesUnit Unit;
  TCounter Counter;
  rtl::TOwned<kx::TKXFloatSourcePin> Source(rtl::Create<kx::TKXFloatSourcePin>(nullptr));
  std::vector<rtl::TOwned<kx::TKXFloatSinkPin>> Sinks;
  for (int I = 0; I < 3; ++I) {
    Sinks.emplace_back(rtl::Create<kx::TKXFloatSinkPin>(
        nullptr, kx::TKXFloatChangeEvent::Bind<&TCounter::Changed>(&Counter)));
    ASSERT_TRUE(Sinks.back()->Connect(Source.get()));
  }
  Source->SetValue(1.0f); // the first delivery on this thread sets up its guard bookkeeping
  const std::size_t Before = GAllocations;
  constexpr int KSends = 100;
  for (int I = 0; I < KSends; ++I)
    Source->SetValue(float(I + 2));
  // At most the operation of each send; the thread's operation cache usually has its memory.
  EXPECT_LE(GAllocations - Before, std::size_t(KSends));
  EXPECT_EQ(Counter.Calls, 3 * (KSends + 1) + 3);
  EXPECT_EQ(Counter.Last, float(KSends + 1));
}

} // namespace
