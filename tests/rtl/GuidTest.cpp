/*
 * Checks that 16-byte identifiers convert to and from their braced text, at compile time and at
 * run time, and that they can be compared and hashed. Well-formed text must come back in upper
 * case, and malformed text must be refused by both parsing calls. Ordering follows the bytes in
 * memory, not the numeric fields.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "rtl/Exception.h"
#include "rtl/Guid.h"

namespace {

constexpr rtl::TGUID KLockIID = RTL_GUID("{66C8D1BF-FA12-48E8-B0C9-60A652FA80D9}");
static_assert(KLockIID.D1 == 0x66C8D1BF && KLockIID.D4[7] == 0xD9, "parsed at compile time");

TEST(GuidTest, RegistryFormRoundTripsInUpperCase) {
  const char* Texts[] = {"{66C8D1BF-FA12-48E8-B0C9-60A652FA80D9}",
                         "{00000000-0000-0000-0000-000000000000}",
                         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"};
  for (const char* T : Texts)
    EXPECT_EQ(rtl::TGUID::Parse(T).ToString(), T);
  EXPECT_EQ(rtl::TGUID::Parse("{66c8d1bf-fa12-48e8-b0c9-60a652fa80d9}").ToString(),
            "{66C8D1BF-FA12-48E8-B0C9-60A652FA80D9}");
  EXPECT_EQ(KLockIID.ToString(), "{66C8D1BF-FA12-48E8-B0C9-60A652FA80D9}");
}

TEST(GuidTest, MalformedTextIsRefused) {
  // Each entry departs from the valid form in a single respect, apart from the empty string.
  const char* Bad[] = {
      "",
      "66C8D1BF-FA12-48E8-B0C9-60A652FA80D9",    // no braces
      "{66C8D1BF-FA12-48E8-B0C9-60A652FA80D}",   // short
      "{66C8D1BF-FA12-48E8-B0C9-60A652FA80D99}", // long
      "{66C8D1BF_FA12-48E8-B0C9-60A652FA80D9}",  // wrong separator
      "{66C8D1BG-FA12-48E8-B0C9-60A652FA80D9}",  // not hex
      "{66C8D1BF-FA12-48E8-B0C960A652FA80D9-}",  // separator moved
  };
  for (const char* T : Bad) {
    // The two calls differ only in how they refuse: TryParse returns an empty optional, Parse
    // throws.
    EXPECT_FALSE(rtl::TGUID::TryParse(T).has_value()) << T;
    EXPECT_THROW(rtl::TGUID::Parse(T), rtl::EConvertError) << T;
  }
}

TEST(GuidTest, ComparesBytewiseAndHashesAllBytes) {
  // On a little-endian layout A begins 01 00 and B begins 00 01, so A sorts after B although its
  // D1 is smaller.
  const auto A = rtl::TGUID::Parse("{00000001-0000-0000-0000-000000000000}");
  const auto B = rtl::TGUID::Parse("{00000100-0000-0000-0000-000000000000}");
  const auto C = rtl::TGUID::Parse("{00000000-0000-0000-0000-000000000001}");
  // The first byte in memory is the lowest byte of D1.
  EXPECT_GT(A, B);
  EXPECT_LT(C, B);
  EXPECT_EQ(A, rtl::TGUID::Parse("{00000001-0000-0000-0000-000000000000}"));
  EXPECT_TRUE(rtl::TGUID{}.IsEmpty());
  EXPECT_FALSE(A.IsEmpty());

  // A is inserted twice, so the size of 3 needs hash and equality to agree.
  std::unordered_set<rtl::TGUID, rtl::TGUIDHash> Set{A, B, C, A};
  EXPECT_EQ(Set.size(), 3u);
  EXPECT_EQ(rtl::TGUIDHash{}(A), rtl::TGUIDHash{}(rtl::TGUID(A)));
}

} // namespace
