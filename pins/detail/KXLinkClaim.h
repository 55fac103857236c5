// Not API: the section inside which a pin's state link (FDispatcher) is set, cleared, and read
// to take a hold on the link. A leaf: nothing is waited for while it is held.
#pragma once

#include <mutex>

namespace kx::detail {

std::mutex& KXLinkClaim();

} // namespace kx::detail
