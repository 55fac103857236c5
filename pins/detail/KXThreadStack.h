// Not API: what the calling thread is in the middle of, one entry per call: the destroy-lock
// guards it holds (a thread that destroys or disconnects a pin from inside a call one of its own
// guards covers must not wait for that guard: it would wait for itself), and the sends in progress
// on it (a pin sending again from inside its own send nests, however many other threads send).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

class TKXDestroyLock;

namespace detail {

// Entries nest like the calls they cover, so the one ended is nearly always on top: pushing and
// popping are a store and a compare, and the usual depth fits without a heap allocation. Plain
// data, so that a delivery reaches it without a thread-local initialisation check.
template <class T>
struct TKXThreadStack {
  static constexpr size_t KInline = 16;
  T Inline[KInline];
  size_t Count;
  // Entries beyond the inline ones; allocated when first needed, freed when empty again.
  std::vector<T>* Overflow;

  void Push(T AEntry) {
    if (Count < KInline)
      Inline[Count++] = AEntry;
    else
      PushOverflow(AEntry);
  }
  // Ends one entry of AEntry: the top one, or else the latest one.
  void Pop(T AEntry) {
    if (Count - 1 < KInline && Inline[Count - 1] == AEntry)
      --Count;
    else
      PopOther(AEntry);
  }
  // The entries of AEntry.
  int32_t Of(T AEntry) {
    int32_t N = 0;
    for (size_t I = 0; I < Count; ++I)
      N += At(I) == AEntry ? 1 : 0;
    return N;
  }

private:
  T& At(size_t AIndex) { return AIndex < KInline ? Inline[AIndex] : (*Overflow)[AIndex - KInline]; }
  void PushOverflow(T AEntry) {
    if (!Overflow)
      Overflow = new std::vector<T>();
    Overflow->push_back(AEntry);
    ++Count;
  }
  void PopOther(T AEntry) {
    size_t I = Count - 1;
    while (I > 0 && At(I) != AEntry)
      --I;
    At(I) = At(Count - 1);
    if (--Count >= KInline)
      Overflow->pop_back();
    // Freed as soon as it is empty: the pops from the inline part never look at it.
    if (Count <= KInline && Overflow) {
      delete Overflow;
      Overflow = nullptr;
    }
  }
};

// The destroy-lock guards the calling thread holds.
using TKXThreadGuards = TKXThreadStack<const TKXDestroyLock*>;
extern constinit thread_local TKXThreadGuards GKXThreadGuards;

} // namespace detail
} // namespace kx
