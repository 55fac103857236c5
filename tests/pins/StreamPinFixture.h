// The fixture of the connection tests: the made-up stream kinds registered, and pins owned by
// one component and freed after the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "TestStreams.h"

namespace kxtest {

inline constexpr rtl::TGUID KAlpha = IAlphaData::IID;
inline constexpr rtl::TGUID KGamma = IGammaData::IID;
inline constexpr rtl::TGUID KClock = IClockData::IID;

class TStreamPinFixture : public ::testing::Test {
protected:
  void SetUp() override {
    KXClearStreamRegistries();
    KXRegisterStream(KAlpha, "Alpha");
    KXRegisterStream(KGamma, "Gamma");
    Owner = rtl::Create<rtl::TComponent>(nullptr);
  }
  void TearDown() override {
    for (auto* P : Pins)
      rtl::FreeObject(P);
    Owner->Free();
    KXClearStreamRegistries();
  }
  template <class T, class... A>
  T* Make(A&&... AArgs) {
    T* P = rtl::Create<T>(Owner, std::forward<A>(AArgs)...);
    Pins.push_back(P);
    return P;
  }
  // The test frees APin itself (or has freed it).
  void Forget(TKXBasicPin* APin) { Pins.erase(std::find(Pins.begin(), Pins.end(), APin)); }

  rtl::TComponent* Owner = nullptr;
  std::vector<TKXBasicPin*> Pins;
};

} // namespace kxtest
