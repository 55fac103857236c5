// Test main of the standard types: the unit is initialised once for the whole run.
#include <gtest/gtest.h>

#include "stdtypes/KXStdTypes.h"

namespace {
class TStdTypesUnitEnvironment : public ::testing::Environment {
public:
  void SetUp() override { kx::KXStdTypesInitialize(); }
  void TearDown() override { kx::KXStdTypesFinalize(); }
};
} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TStdTypesUnitEnvironment);
  return RUN_ALL_TESTS();
}
