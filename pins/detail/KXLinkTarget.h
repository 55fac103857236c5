// Not API: a member of a state link as a delivery through the link sees it.
#pragma once

#include "../KXLock.h"
#include "../KXTypes.h"

namespace kx::detail {

// The destroy lock of the connection pin is referenced, so the delivery can ask for a guard after
// the member is gone (the guard is then refused).
struct TKXLinkTarget {
  TKXBasicPin* RealPin = nullptr;
  TKXBasicPin* ConnectionPin = nullptr;
  rtl::TIntf<IKXDestroyLock> Guard;
};

} // namespace kx::detail
