// Forms compiled into the program: the text form tests/rtl/forms/ResourceTestForm.txt is turned
// into its binary form at build time by kxform and registered in the resource table.
#include <gtest/gtest.h>

#include "SampleComponents.h"
#include "rtl/Resources.h"

namespace {

using namespace sample;

// Finds form data by class name in the resource table and loads it into components. Lookups ignore
// case, a later registration under the same name wins, and an instance whose class has no form
// data stays as it was and yields false. The registering test uses a name of its own, which no
// other test here reads.
TEST(ResourceTest, TheEmbeddedFormIsRegisteredUnderItsUpperCaseClassName) {
  const auto Data = rtl::FindFormResource("TRESOURCETESTFORM");
  ASSERT_TRUE(Data.has_value());
  ASSERT_GE(Data->size(), 4u);
  EXPECT_TRUE(rtl::IsBinaryForm(*Data));
  EXPECT_TRUE(rtl::FindFormResource("TResourceTestForm").has_value()); // case is ignored
  EXPECT_FALSE(rtl::FindFormResource("TNOSUCHFORM").has_value());
  const auto Names = rtl::FormResourceNames();
  EXPECT_NE(std::find(Names.begin(), Names.end(), "TRESOURCETESTFORM"), Names.end());
}

TEST(ResourceTest, InitInheritedComponentReadsTheFormOfTheInstancesClass) {
  // This also registers TResourceTestChild, the class of the component the form is expected to
  // bring in.
  RegisterSampleClasses();
  rtl::TOwned<TResourceTestForm> Form(rtl::Create<TResourceTestForm>(nullptr));
  ASSERT_TRUE(rtl::InitInheritedComponent(Form.get()));
  EXPECT_EQ(Form->Name(), "ResourceForm");
  EXPECT_EQ(Form->Caption, "Loaded from the resource table");
  EXPECT_EQ(Form->Size, 7);
  ASSERT_EQ(Form->ComponentCount(), 1);
  auto* Child = rtl::ObjectCast<TResourceTestChild>(Form->Components(0));
  ASSERT_NE(Child, nullptr);
  EXPECT_EQ(Child->Name(), "Child1");
  EXPECT_EQ(Child->Size, 3);
  EXPECT_FALSE(Form->ComponentState().Contains(rtl::csLoading));
}

TEST(ResourceTest, AClassWithoutAFormResourceIsLeftAlone) {
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  EXPECT_FALSE(rtl::InitInheritedComponent(Form.get()));
  EXPECT_EQ(Form->ComponentCount(), 0);
  EXPECT_EQ(Form->Name(), "");
}

TEST(ResourceTest, RegisteredBytesAreFoundAgainAndReplaceEarlierOnes) {
  // The lookup below must return the address of Second itself: the table refers to the caller's
  // bytes, so they are static and outlive the call.
  static const uint8_t First[] = {'T', 'P', 'F', '0'};
  static const uint8_t Second[] = {'T', 'P', 'F', '0', 0};
  rtl::RegisterFormResource("TResourceTestScratch", First);
  rtl::RegisterFormResource("TRESOURCETESTSCRATCH", Second);
  const auto Data = rtl::FindFormResource("tresourcetestscratch");
  ASSERT_TRUE(Data.has_value());
  EXPECT_EQ(Data->data(), Second);
  // Five bytes, not four: names differing in case share one entry.
  EXPECT_EQ(Data->size(), 5u);
}

} // namespace
