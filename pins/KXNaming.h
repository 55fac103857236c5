// How pins are named: the full name of a pin is its root's name (when the root is not the
// owner), its owner's name and the path of the property that holds it, joined by full stops.
// The ident form (stored in forms) writes collection items as "._Item<n>" and pin-list members
// as "._Pin<n>"; the display form writes "[<n>]" and the member's name.
#pragma once

#include <array>

#include "KXTypes.h"
#include "rtl/Component.h"
#include "rtl/List.h"
#include "rtl/Strings.h"

namespace kx {

// The root of a component: itself when it has no owner, when its owner is the application,
// when it is a data module, a form or a frame; otherwise the root of its owner.
rtl::TComponent* KXGetMainOwnerComponent(rtl::TComponent* AComponent);

// True when the object's class or an ancestor is named ATypeName (exactly).
bool KXIsDescendantOf(rtl::TObject* APropertyObject, const String& ATypeName);

// Composes a pin's name; ALinking is always a full stop. ASaveValue chooses the ident form.
String KXValueToString(TKXBasicPin* APin, const String& ALinking, bool AAddRoot, bool ASaveValue);

// The four names KXValueToString composes, from one search of the owner's properties: index
// (AAddRoot ? 2 : 0) + (ASaveValue ? 1 : 0).
using TKXPinNames = std::array<String, 4>;
TKXPinNames KXPinNames(TKXBasicPin* APin);

// A name made while its pin is not reachable yet lacks a part (an empty segment); a whole one
// does not.
bool KXIsWholeName(const String& AName);

// The property path of APinObject inside AClass: the naming hook's answer when it has one,
// otherwise a depth-first search of published object properties (nested persistent objects and
// collection items, never other components); empty when not found or when the search fails.
String KXGetClassPropertyNameForPropertyObject(rtl::TObject* AClass, const String& ATypeName,
                                               rtl::TObject* APinObject, bool ASaveValue);
String KXGetClassPropertyNameForPropertyObjectPrefix(const String& APrefix, rtl::TObject* AClass,
                                                     const String& ATypeName,
                                                     rtl::TObject* APinObject, Integer ALevel,
                                                     rtl::TList<rtl::TObject>* APropertyStack,
                                                     bool ASaveValue);

// How a pin-list member's name ends after the list's path: "._Pin<n>" stored, or a full stop
// and the member's name ("Pin [<n>]" without one) shown.
String KXPinListMemberSuffix(TKXPinList* AList, Integer AIndex, bool ASaveValue);

// The naming hooks, when installed; false otherwise.
bool KXGetInjectedObjectName(rtl::TObject* AClass, rtl::TObject* APinObject, bool ASaveValue,
                             String& AResultName);
bool KXGetInjectedClassPropertiesOfTypeName(rtl::TObject* AClass, const String& ATypeName,
                                            rtl::TStrings* AStrings, bool ASaveValue);

// Lists every pin of class family ATypeName reachable from AClass, with its property path
// (AddObject of path and pin). Nested objects are searched to a depth of 20.
bool KXGetClassPropertiesOfTypeName(rtl::TObject* AClass, const String& ATypeName,
                                    rtl::TStrings* AStrings, bool ASaveValue);
bool KXGetClassPropertiesOfTypeNamePrefix(const String& APrefix, rtl::TObject* AObject,
                                          const String& ATypeName, rtl::TStrings* AStrings,
                                          bool ASaveValue, Integer ALevel,
                                          rtl::TList<rtl::TObject>* APropertyStack);

} // namespace kx
