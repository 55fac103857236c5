// Reflective access: reading and writing properties of any object, and calling its methods,
// knowing them only by name, through run-time type information.
//
// A name may be a path: names joined by full stops reach into the objects that class-typed
// properties hold ("Font.Size"), into the items of a collection ("Points.x2.Color": a marker
// character, then the zero-based index) and into the lines of a string list ("Lines.x1"). Names
// are compared exactly (case matters, nothing is trimmed); only public and published properties
// are used, and a name that is no such property is tried as a method (of any visibility).
//
// The functions keep no state and take no lock. They run on the thread that owns the objects
// (in a program, the GUI thread). A path that reaches a property holding no object ends there
// safely: nothing is read (the empty value) or written, no method is called.
#pragma once

#include "pins/KXTypes.h"
#include "rtl/Component.h"
#include "rtl/Value.h"

namespace kx {

// The value of the property at PropName, or the result of a method of that name called with no
// arguments; the empty value when neither exists. Past the last line of a string list: the
// empty string. Errors of getters, of called methods (also one that needs arguments) and of
// collection or string-list index checks (an index below zero) reach the caller.
rtl::TValue KXGetPropValue(rtl::TObject* Instance, const String& PropName);

// Writes Value into the property at PropName; a write that fails is ignored. Without such a
// property, a method of that name is called with Value as its one argument (its errors reach
// the caller). A string-list line is replaced by Value's string form; past the last line
// nothing happens.
void KXSetPropValue(rtl::TObject* Instance, const String& PropName, const rtl::TValue& Value);

// KXSetPropValue, except that a component whose destruction has begun is left untouched.
void KXSetCompPropValue(rtl::TComponent* Instance, const String& PropName,
                        const rtl::TValue& Value);

// Calls the method at MethodName with no arguments; nothing when there is none. Properties are
// not consulted and string-list lines are no step of the path. Errors of the method, or an
// argument list it does not take, reach the caller.
void KXCallMethod(rtl::TObject* Instance, const String& MethodName);

// AComponent itself when its Name is AName, otherwise the first component of that exact name
// met depth first in ownership order below it; nullptr when none (or no AComponent).
rtl::TComponent* KXGetComponentByName(rtl::TComponent* AComponent, const String& AName);

// The object held by the first public or published class-typed property named AObjectName of
// AObject; nullptr when there is no such property or it holds no object.
rtl::TObject* KXGetSubObject(rtl::TObject* AObject, const String& AObjectName);

} // namespace kx
