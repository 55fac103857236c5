// Not API: the receiver interface a delivery looked up when its connection was agreed, handed to
// KXStreamOf through the thread so that the typed submit routines answer without a query.
#pragma once

#include "../KXStreamTypes.h"

namespace kx::detail {

struct TKXAgreedStream {
  const IKXStream* Handler = nullptr; // the receiver as the submit routine gets it
  TGUID ID{};                         // the agreed stream type
  void* Stream = nullptr;             // Handler's interface of that type, or nullptr
};
// Set by a delivery around each submit call to the receiver's record, and put back after it.
extern constinit thread_local const TKXAgreedStream* GKXAgreedStream;

// The interface of stream type AIID that the running delivery found for AHandler, or nullptr.
inline void* KXAgreedStreamOf(const IKXStream* AHandler, const TGUID& AIID) {
  const TKXAgreedStream* A = GKXAgreedStream;
  return A && A->Handler == AHandler && A->ID == AIID ? A->Stream : nullptr;
}

} // namespace kx::detail
