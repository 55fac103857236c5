// The binding registry: the process-wide list of binding classes, each row saying which
// property type (or, for clock rows, no type) a class serves, in which direction data flows and
// under which friendly name it is offered. Stored bindings name their class, which is found
// here by its exact class name.
//
// Threads and lifetime: the rows are added by the unit's initialisation (KXPinBindingManager.h)
// and freed by its finalisation; in between the registry is only read, without a lock, from any
// thread. Rows are never removed one by one.
#pragma once

#include <string_view>
#include <vector>

#include "pins/KXTypes.h"
#include "rtl/List.h"
#include "rtl/Rtti.h"

namespace kx {

class TKXBasicPinBinding;
class TKXBasicComponentPinBindings;

// The direction of a binding.
enum TKXBindingReadWriteMode : uint8_t {
  brwRead,        // reads the property and sends it from a source pin
  brwWrite,       // writes what its sink pin receives from one source
  brwMultiWrite,  // as brwWrite, from several sources
  brwReadWrite,   // reads and writes the property through a state pin
  brwClockSink,   // a pulse received calls a method
  brwClockSource, // an event sends a pulse
};

// A reference to a binding class: reports the class name stored in forms and constructs a
// binding of that class. Empty (false) when it names no class. Cheap to copy.
class TKXBasicPinBindingClass {
public:
  using TConstructFn = TKXBasicPinBinding* (*)(TKXBasicComponentPinBindings* ABindings,
                                               rtl::TComponent* ARoot, rtl::TComponent* AComponent,
                                               const String& AComponentName,
                                               const String& APropertyName,
                                               const String& ADisplayName);

  constexpr TKXBasicPinBindingClass() = default;

  // The reference to binding class T.
  template <class T>
  static TKXBasicPinBindingClass Of() {
    static_assert(std::is_base_of_v<TKXBasicPinBinding, T>, "binding classes derive from "
                                                            "TKXBasicPinBinding");
    return TKXBasicPinBindingClass(T::StaticClass(), &Construct<T>);
  }

  bool Assigned() const { return FClass != nullptr; }
  explicit operator bool() const { return Assigned(); }
  // The class information; nullptr when empty.
  rtl::TClass ClassInfo() const { return FClass; }
  // Empty when the reference is empty.
  const String& ClassName() const;
  // A new binding of the class (arguments as TKXBasicPinBinding's constructor), owned by the
  // caller, who frees it with Free(). Must not be called on an empty reference.
  TKXBasicPinBinding* Create(TKXBasicComponentPinBindings* ABindings, rtl::TComponent* ARoot,
                             rtl::TComponent* AComponent, const String& AComponentName,
                             const String& APropertyName, const String& ADisplayName) const;

  bool operator==(const TKXBasicPinBindingClass& AOther) const { return FClass == AOther.FClass; }

private:
  TKXBasicPinBindingClass(rtl::TClass AClass, TConstructFn AConstruct)
      : FClass(AClass), FConstruct(AConstruct) {}
  template <class T>
  static TKXBasicPinBinding* Construct(TKXBasicComponentPinBindings* ABindings,
                                       rtl::TComponent* ARoot, rtl::TComponent* AComponent,
                                       const String& AComponentName, const String& APropertyName,
                                       const String& ADisplayName) {
    return rtl::Create<T>(ABindings, ARoot, AComponent, AComponentName, APropertyName,
                          ADisplayName);
  }

  rtl::TClass FClass = nullptr;
  TConstructFn FConstruct = nullptr;
};

// One row of the registry.
class TKXRegisteredBinding : public rtl::TObject {
  RTL_CLASS(TKXRegisteredBinding, rtl::TObject)
public:
  // AMethodName, when not empty and a method of ABindingClass, gives the row that method's
  // parameter list.
  TKXRegisteredBinding(const rtl::TTypeInfo* APropertyType, TKXBindingReadWriteMode AMode,
                       TKXBasicPinBindingClass ABindingClass, std::string_view AMethodName,
                       const String& AFriendlyName);

  // nullptr for the clock rows.
  const rtl::TTypeInfo* PropertyType() const { return FPropertyType; }
  const std::vector<rtl::TRttiParameter>& MethodParameters() const { return FMethodParameters; }
  TKXBindingReadWriteMode Mode() const { return FMode; }
  TKXBasicPinBindingClass BindingClass() const { return FBindingClass; }
  const String& FriendlyName() const { return FFriendlyName; }

private:
  const rtl::TTypeInfo* FPropertyType;
  std::vector<rtl::TRttiParameter> FMethodParameters;
  TKXBindingReadWriteMode FMode;
  TKXBasicPinBindingClass FBindingClass;
  String FFriendlyName;
};

// The rows in the order they were added; owns them. Several rows may name one class.
class TKXRegisteredBindings : public rtl::TObjectList<TKXRegisteredBinding> {
public:
  TKXRegisteredBindings() : rtl::TObjectList<TKXRegisteredBinding>(true) {}
};

// The registry; nullptr outside the unit's initialisation.
extern TKXRegisteredBindings* GKXRegisteredBindings;

// Append a row for a property type, or for an event with its handler method. Called by the
// unit's initialisation (and by code that adds binding classes of its own right after it,
// before any form is loaded); calling them while the unit is not initialised is a programming
// error and adds nothing.
void KXRegisterPinBinding(const rtl::TTypeInfo* APropertyType, TKXBindingReadWriteMode AMode,
                          TKXBasicPinBindingClass AClass, const String& AFriendlyName);
void KXRegisterEventPinBinding(TKXBindingReadWriteMode AMode, TKXBasicPinBindingClass AClass,
                               std::string_view AMethodName, const String& AFriendlyName);

// The binding class of the first row whose class name is exactly AName (case matters); an
// empty reference when no row has it.
TKXBasicPinBindingClass KXGetBindingClassByName(std::string_view AName);

} // namespace kx
