#include "KXPinBindingManager.h"

#include <mutex>

#include "stdtypes/KXStdTypes.h"

namespace kx {

namespace {
// Guards GUnitCount. Held alone: initialising the
// standard types under it takes their own unit lock, which never waits for this one.
std::mutex GUnitGuard;
int GUnitCount = 0;
} // namespace

void KXPinBindingManagerInitialize() {
  std::lock_guard Lock(GUnitGuard);
  if (GUnitCount++ > 0)
    return;
  KXStdTypesInitialize();
}

void KXPinBindingManagerFinalize() {
  std::lock_guard Lock(GUnitGuard);
  if (GUnitCount == 0 || --GUnitCount > 0)
    return;
  KXStdTypesFinalize();
}

} // namespace kx
