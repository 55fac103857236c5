// What a property editor shows of a pin and offers it: each pin's GetEditorString and
// SetEditorString (declared with the pin classes, defined in KXEditorStrings.cpp) and the lists
// of candidate pins a pin could be connected to.
//
// Texts: "(Disconnected)" for a pin without connections, "( <n> Links )" for several, else the
// one peer by its shown name (with its root's name in front only when it is of another root),
// or the name of a state link of more than two members. Typed back into the pin with the same
// root, a text it shows keeps its connections and is accepted; a "( <n> Links )" summary names
// no pin and is refused, and "(Disconnected)" typed into a sink answers whether it was
// connected.
//
// Thread contract: any thread; the lists are built from the components' published properties,
// so the component tree must not change meanwhile (forms are edited on one thread). No lock is
// held while a candidate is asked whether it fits.
#pragma once

#include "KXTypes.h"
#include "rtl/Component.h"
#include "rtl/Strings.h"
#include "rtl/Types.h"

namespace kx {

enum TKXPinValueFilter : uint8_t {
  // List every compatible pin (converters counted), not only those it can connect to now.
  pvoFullList,
  // Name candidates as stored (list members by "._Pin<n>").
  pvoSaveValue,
  // With pvoFullList: leave out the pins this one directly depends on.
  pvoExcludeDirectDependency,
};
using TKXPinValueFilters = rtl::TSet<TKXPinValueFilter>;

inline constexpr const char* KXDisconnectedText = "(Disconnected)";

// One line per candidate of APin's root ("<component><sep><property>"), with the candidate as
// the line's object. False when the published pins of some component could not be listed (the
// others are still listed).
bool KXGetPinsValueList(rtl::TStrings* AList, TKXBasicPin* APin, const String& ASeparator,
                        TKXPinValueFilters AFilters);
// The same from the root of AOwnerComponent, each line prefixed by ARootName and the separator.
bool KXGetPinsValueListSingle(rtl::TStrings* AList, rtl::TComponent* AOwnerComponent,
                              TKXBasicPin* APin, TKXPinValueFilters AFilters,
                              const String& ARootName, const String& ASeparator);
// The same over the components AOwnerComponent owns, and theirs, in order.
bool KXGetPinsValueListSingleRoot(rtl::TStrings* AList, rtl::TComponent* AOwnerComponent,
                                  TKXBasicPin* APin, TKXPinValueFilters AFilters,
                                  const String& ARootName, const String& ASeparator);

} // namespace kx
