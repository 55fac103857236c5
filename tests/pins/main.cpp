// Test main of the pin core: the unit is initialised once for the whole run, as a program does.
#include <gtest/gtest.h>

#include "pins/KXGlobals.h"

namespace {
class TPinsUnitEnvironment : public ::testing::Environment {
public:
  void SetUp() override { kx::KXPinsInitialize(); }
  void TearDown() override { kx::KXPinsFinalize(); }
};
} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TPinsUnitEnvironment);
  return RUN_ALL_TESTS();
}
