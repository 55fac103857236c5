// Reaching a property by a dotted path ("Fill.Color") through run-time type information.
#pragma once

#include <string_view>

namespace rtl {
class TObject;
class TRttiProperty;
} // namespace rtl

namespace ui::detail {

struct TPropertyTarget {
  rtl::TObject* Instance = nullptr;
  const rtl::TRttiProperty* Property = nullptr;
  explicit operator bool() const { return Property != nullptr; }
};

// Every name but the last must be a public or published property that holds an object, and the
// last one a public or published property of that object; names match exactly. Empty when a name
// matches nothing, an object on the way is nil, or the path is empty.
TPropertyTarget ResolvePropertyPath(rtl::TObject* AInstance, std::string_view APath);

} // namespace ui::detail
