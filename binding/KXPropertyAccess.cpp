/*
 * Gives access to properties, methods and owned components by name. Each property or method call
 * builds a TKXPropertyPath, uses it once and drops it, so no decided steps carry over to the next
 * call; the component and sub-object lookups work without a path.
 */
#include "KXPropertyAccess.h"

#include <utility>
#include <vector>

#include "detail/KXPropertyPath.h"

namespace kx {

rtl::TValue KXGetPropValue(rtl::TObject* Instance, const String& PropName) {
  return detail::TKXPropertyPath(PropName).Get(Instance);
}

void KXSetPropValue(rtl::TObject* Instance, const String& PropName, const rtl::TValue& Value) {
  detail::TKXPropertyPath(PropName).Set(Instance, Value);
}

void KXSetCompPropValue(rtl::TComponent* Instance, const String& PropName,
                        const rtl::TValue& Value) {
  // A null Instance counts as not writable, so it too ends here.
  if (detail::KXComponentWritable(Instance))
    KXSetPropValue(Instance, PropName, Value);
}

void KXCallMethod(rtl::TObject* Instance, const String& MethodName) {
  detail::TKXPropertyPath(MethodName).Call(Instance);
}

rtl::TComponent* KXGetComponentByName(rtl::TComponent* AComponent, const String& AName) {
  if (!AComponent)
    return nullptr;
  if (AComponent->Name() == AName)
    return AComponent;
  // Depth first without recursion, so a deep ownership tree cannot exhaust the stack: each
  // entry is a component whose owned components are being walked, with the next index.
  std::vector<std::pair<rtl::TComponent*, int>> Stack{{AComponent, 0}};
  while (!Stack.empty()) {
    auto& [Owner, Next] = Stack.back();
    if (Next >= Owner->ComponentCount()) {
      Stack.pop_back();
      continue;
    }
    // Next is advanced before the push below, because emplace_back may move the entries and leave
    // Owner and Next dangling. If A owns B and C, and B owns D, the names are tested in the order
    // A, B, D, C.
    rtl::TComponent* Child = Owner->Components(Next++);
    if (Child->Name() == AName)
      return Child;
    Stack.emplace_back(Child, 0);
  }
  return nullptr;
}

rtl::TObject* KXGetSubObject(rtl::TObject* AObject, const String& AObjectName) {
  if (!AObject)
    return nullptr;
  const rtl::TRttiProperty* P = detail::KXSubObjectProperty(AObject->ClassType(), AObjectName);
  return P ? P->GetValue(AObject).AsObject() : nullptr;
}

} // namespace kx
