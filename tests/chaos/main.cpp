// Test main of the chaos run: the bindings unit (and with it every layer below) is initialised
// once for the whole run.
#include <gtest/gtest.h>

#include "../binding/TestComponents.h"
#include "ChaosBox.h"

namespace {
class TChaosUnitEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    kx::KXPinBindingManagerInitialize();
    bindingtest::RegisterTestClasses();
    kxtest::RegisterChaosClasses();
  }
  void TearDown() override { kx::KXPinBindingManagerFinalize(); }
};
} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TChaosUnitEnvironment);
  return RUN_ALL_TESTS();
}
