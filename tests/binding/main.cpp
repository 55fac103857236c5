// Test main of the bindings: the unit (and with it the standard types and the pin core) is
// initialised once for the whole run.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "binding/KXPinBindingManager.h"

namespace {
class TBindingUnitEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    kx::KXPinBindingManagerInitialize();
    bindingtest::RegisterTestClasses();
  }
  void TearDown() override { kx::KXPinBindingManagerFinalize(); }
};
} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TBindingUnitEnvironment);
  return RUN_ALL_TESTS();
}
