// Not API: the destroy-lock guards the calling thread holds, one entry per guard. A thread that
// destroys or disconnects a pin from inside a call that one of its own guards covers (a receiver
// that disconnects the sending pin) must not wait for that guard: it would wait for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

class TKXDestroyLock;

namespace detail {

// Guards nest like the calls they cover, so the one ended is nearly always on top: pushing and
// popping are a store and a compare, and the usual depth fits without a heap allocation. Plain
// data, so that a delivery reaches it without a thread-local initialisation check.
struct TKXThreadGuards {
  static constexpr size_t KInline = 16;
  const TKXDestroyLock* Inline[KInline];
  size_t Count;
  // Entries beyond the inline ones; allocated when first needed, freed when empty again.
  std::vector<const TKXDestroyLock*>* Overflow;

  void Push(const TKXDestroyLock* ALock) {
    if (Count < KInline)
      Inline[Count++] = ALock;
    else
      PushOverflow(ALock);
  }
  // Ends one guard of ALock: the top entry, or else the latest one of ALock.
  void Pop(const TKXDestroyLock* ALock) {
    if (Count - 1 < KInline && Inline[Count - 1] == ALock)
      --Count;
    else
      PopOther(ALock);
  }
  // The guards of ALock the thread holds.
  int32_t Of(const TKXDestroyLock* ALock);

private:
  const TKXDestroyLock*& At(size_t AIndex) {
    return AIndex < KInline ? Inline[AIndex] : (*Overflow)[AIndex - KInline];
  }
  void PushOverflow(const TKXDestroyLock* ALock);
  void PopOther(const TKXDestroyLock* ALock);
};

extern constinit thread_local TKXThreadGuards GKXThreadGuards;

} // namespace detail
} // namespace kx
