#include "Guid.h"

#include <cstdio>

#include "Exception.h"

namespace rtl {

String TGUID::ToString() const {
  char Buf[39];
  std::snprintf(Buf, sizeof Buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(D1),
                unsigned(D2), unsigned(D3), D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
  return Buf;
}

void TGUID::ThrowInvalid(std::string_view AText) {
  throw EConvertError("'" + String(AText) + "' is not a valid GUID value");
}

size_t TGUIDHash::operator()(const TGUID& AGuid) const noexcept {
  // FNV-1a over the bytes: cheap and spreads the small differences between related GUIDs.
  uint64_t H = 1469598103934665603ull;
  for (uint8_t B : AGuid.Bytes()) {
    H ^= B;
    H *= 1099511628211ull;
  }
  return static_cast<size_t>(H);
}

} // namespace rtl
