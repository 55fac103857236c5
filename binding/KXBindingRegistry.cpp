/*
 * Maps binding class names to code that can construct them, through one process-wide list of rows.
 * Both register functions funnel into AddRow, which appends to that list. A lookup by name walks
 * it and hands back a class reference, whose Create calls the constructor function stored inside.
 * The list pointer starts null and must be set before rows are added; a lookup made earlier just
 * finds nothing.
 */
#include "KXBindingRegistry.h"

#include <cassert>

#include "KXPinBinding.h"

namespace kx {

TKXRegisteredBindings* GKXRegisteredBindings = nullptr;

const String& TKXBasicPinBindingClass::ClassName() const {
  // Returned by reference, so the empty name needs storage that outlives the call.
  static const String None;
  return FClass ? FClass->ClassName() : None;
}

TKXBasicPinBinding*
TKXBasicPinBindingClass::Create(TKXBasicComponentPinBindings* ABindings, rtl::TComponent* ARoot,
                                rtl::TComponent* AComponent, const String& AComponentName,
                                const String& APropertyName, const String& ADisplayName) const {
  assert(FConstruct && "Create called on an empty binding class reference");
  // With NDEBUG the assert is gone, and this test alone keeps a null function pointer from being
  // called.
  if (!FConstruct)
    return nullptr;
  return FConstruct(ABindings, ARoot, AComponent, AComponentName, APropertyName, ADisplayName);
}

TKXRegisteredBinding::TKXRegisteredBinding(const rtl::TTypeInfo* APropertyType,
                                           TKXBindingReadWriteMode AMode,
                                           TKXBasicPinBindingClass ABindingClass,
                                           std::string_view AMethodName,
                                           const String& AFriendlyName)
    : FPropertyType(APropertyType), FMode(AMode), FBindingClass(ABindingClass),
      FFriendlyName(AFriendlyName) {
  // An unknown method name is not an error: the row is still made, with an empty parameter list.
  if (!AMethodName.empty() && ABindingClass)
    if (const rtl::TRttiMethod* M = ABindingClass.ClassInfo()->FindMethod(AMethodName))
      FMethodParameters = M->GetParameters();
}

namespace {
void AddRow(const rtl::TTypeInfo* APropertyType, TKXBindingReadWriteMode AMode,
            TKXBasicPinBindingClass AClass, std::string_view AMethodName,
            const String& AFriendlyName) {
  assert(GKXRegisteredBindings && "binding classes are registered while the unit is initialised");
  assert(AClass && "a registry row names a binding class");
  if (!GKXRegisteredBindings || !AClass)
    return;
  rtl::TOwned<TKXRegisteredBinding> Row(
      rtl::Create<TKXRegisteredBinding>(APropertyType, AMode, AClass, AMethodName, AFriendlyName));
  // The list owns its rows, so the local owner lets go only once Add has returned; if Add throws,
  // the row is still freed.
  GKXRegisteredBindings->Add(Row.get());
  Row.release();
}
} // namespace

void KXRegisterPinBinding(const rtl::TTypeInfo* APropertyType, TKXBindingReadWriteMode AMode,
                          TKXBasicPinBindingClass AClass, const String& AFriendlyName) {
  AddRow(APropertyType, AMode, AClass, {}, AFriendlyName);
}

void KXRegisterEventPinBinding(TKXBindingReadWriteMode AMode, TKXBasicPinBindingClass AClass,
                               std::string_view AMethodName, const String& AFriendlyName) {
  // The null property type is what marks an event row.
  AddRow(nullptr, AMode, AClass, AMethodName, AFriendlyName);
}

TKXBasicPinBindingClass KXGetBindingClassByName(std::string_view AName) {
  if (!GKXRegisteredBindings)
    return {};
  // Several rows may share a class, and stopping at the first is enough because only the class
  // reference is returned, not the row's mode or type.
  for (const TKXRegisteredBinding* Row : *GKXRegisteredBindings)
    if (Row->BindingClass().ClassName() == AName)
      return Row->BindingClass();
  return {};
}

RTL_IMPLEMENT_CLASS(TKXRegisteredBinding)

} // namespace kx
