/*
 * Keeps a process-wide table from upper-case names to form bytes and loads a component from the
 * entry named after its class. One mutex guards registration and lookup; the table holds only
 * views of the bytes.
 */
#include "Resources.h"

#include <map>
#include <mutex>

#include "ComponentStreaming.h"
#include "SysUtils.h"

namespace rtl {

namespace {
struct TResourceTable {
  std::mutex Guard;
  std::map<String, std::span<const uint8_t>> ByName; // upper-case names
};
// Constructed on first use, so that generated sources may register from their static
// initialisers in any order.
TResourceTable& Table() {
  static TResourceTable T;
  return T;
}
} // namespace

void RegisterFormResource(std::string_view AName, std::span<const uint8_t> AData) {
  TResourceTable& T = Table();
  std::lock_guard Lock(T.Guard);
  T.ByName[UpperCase(AName)] = AData;
}

std::optional<std::span<const uint8_t>> FindFormResource(std::string_view AName) {
  TResourceTable& T = Table();
  std::lock_guard Lock(T.Guard);
  auto It = T.ByName.find(UpperCase(AName));
  if (It == T.ByName.end())
    return std::nullopt;
  // The view is copied out under the lock, so a later registration of the same name does not
  // change what the caller holds.
  return It->second;
}

std::vector<String> FormResourceNames() {
  TResourceTable& T = Table();
  std::lock_guard Lock(T.Guard);
  std::vector<String> Names;
  for (const auto& Entry : T.ByName)
    Names.push_back(Entry.first);
  return Names;
}

bool InitInheritedComponent(TComponent* AInstance) {
  const auto Data = FindFormResource(AInstance->ClassName());
  if (!Data)
    return false;
  // The table's lock is already released here, so reading may itself look up resources.
  ReadComponentFromBinary(*Data, AInstance);
  return true;
}

} // namespace rtl
