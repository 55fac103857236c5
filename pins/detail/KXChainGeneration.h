// Not API: a count of the changes to what chains agree their stream types from (a pin's records,
// a sink's source, the inputs an output's type follows).
//
// A type is agreed by walking the chain without holding any pin's lock, then stored under the
// lock of the pin that keeps it. The walk may have seen a chain that changed meanwhile; the type
// is stored only when the count did not move since the walk began, and agreed again otherwise. A
// change made after the type is stored re-agrees the chain itself.
#pragma once

#include <atomic>
#include <cstdint>

namespace kx::detail {

inline std::atomic<uint64_t> GKXChainGeneration{0};

inline void KXChainChanged() { GKXChainGeneration.fetch_add(1, std::memory_order_seq_cst); }
inline uint64_t KXChainGeneration() { return GKXChainGeneration.load(std::memory_order_seq_cst); }

// The inputs that some output's type follows, in the whole process. While there is none, the
// type of a connection depends on its two ends alone, and a new receiver changes no other
// receiver's type: only its own connection is agreed again.
inline std::atomic<int64_t> GKXFollowedInputs{0};

inline bool KXAnyInputFollowed() { return GKXFollowedInputs.load(std::memory_order_seq_cst) != 0; }

} // namespace kx::detail
