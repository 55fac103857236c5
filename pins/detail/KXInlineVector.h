// Not API: the small vector the pin core's delivery snapshots and observer copies live in.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kx {

// A vector that keeps its first N elements inline, so the usual small delivery snapshot costs
// no allocation.
template <class T, size_t N>
class TKXInlineVector {
public:
  TKXInlineVector() = default;
  TKXInlineVector(const TKXInlineVector&) = delete;
  TKXInlineVector& operator=(const TKXInlineVector&) = delete;
  ~TKXInlineVector() { Clear(); }

  void Reserve(size_t ACount) {
    if (ACount > N && FHeap.capacity() < ACount - N)
      FHeap.reserve(ACount - N);
  }
  template <class... A>
  T& EmplaceBack(A&&... AArgs) {
    if (FInline < N) {
      T* P = new (&FStorage[FInline]) T(std::forward<A>(AArgs)...);
      ++FInline;
      return *P;
    }
    return FHeap.emplace_back(std::forward<A>(AArgs)...);
  }
  size_t Size() const { return FInline + FHeap.size(); }
  T& operator[](size_t AIndex) {
    return AIndex < N ? *std::launder(reinterpret_cast<T*>(&FStorage[AIndex])) : FHeap[AIndex - N];
  }
  void Clear() {
    for (size_t I = 0; I < FInline; ++I)
      std::launder(reinterpret_cast<T*>(&FStorage[I]))->~T();
    FInline = 0;
    FHeap.clear();
  }

private:
  struct alignas(T) TSlot {
    unsigned char Bytes[sizeof(T)];
  };
  TSlot FStorage[N];
  size_t FInline = 0;
  std::vector<T> FHeap;
};

} // namespace kx
