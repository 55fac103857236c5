// Not API: the resolution of property paths shared by the reflective access functions and the
// bindings.
#pragma once

#include <string_view>
#include <vector>

#include "pins/KXTypes.h"
#include "rtl/Component.h"
#include "rtl/Rtti.h"
#include "rtl/Value.h"

namespace kx::detail {

// One property path ("Font.Size", "Points.x2.Color", "Lines.x1"), resolved against the objects
// it is used on.
//
// Every decision the walk takes at an object (which sub-object property, collection item,
// string-list line or leaf member) depends only on the object's class and on the text left of
// the path, and classes do not change at run time. So each decision is kept with the class it
// was taken for and reused while the object met at that point of the walk has that class; at
// the first object of another class the rest of the path is resolved anew. The objects
// themselves (sub-objects, items) are read afresh on every use, so a sub-object that was
// replaced is found as it is now. The results are those of a fresh walk in every case.
//
// A path whose walk reaches a property holding no object (or a first name that is no
// public or published class-typed property) ends there: a read gives the empty value, a write
// or a call does nothing. Errors of the framework along the way (a collection index out of
// range, a negative string-list index, a getter or an invoked method that raises, a method that
// does not take the arguments given) pass on to the caller; a failed property write is
// swallowed.
//
// Not thread-safe: one path is used by one thread at a time (the thread that owns the
// components it reaches).
class TKXPropertyPath {
public:
  explicit TKXPropertyPath(String APath);

  const String& Path() const { return FPath; }

  rtl::TValue Get(rtl::TObject* AInstance);
  void Set(rtl::TObject* AInstance, const rtl::TValue& AValue);
  // Method calls take no string-list step, so a path used both ways resolves again when its
  // use changes.
  void Call(rtl::TObject* AInstance);

  // The number of decisions kept; for tests.
  size_t ResolvedSteps() const { return FSteps.size(); }

private:
  enum class TUse : uint8_t { Value, Call };
  enum class TStepKind : uint8_t {
    Item,      // a collection item by index, then the rest on the item
    SubObject, // the object a class-typed property holds, then the rest on it
    Line,      // a string-list line by index (leaf)
    Leaf,      // a property or a method of the object (leaf)
  };
  struct TStep {
    rtl::TClass Class; // the class this decision was taken for
    TStepKind Kind;
    int32_t Index = 0;                            // Item, Line
    const rtl::TRttiProperty* Property = nullptr; // SubObject (nullptr: none), Leaf
    const rtl::TRttiMethod* Method = nullptr;     // Leaf
    size_t NextPos = 0;                           // Item, SubObject: the text left
    size_t NextLen = 0;
  };
  struct TTarget {
    rtl::TObject* Object = nullptr; // nullptr: the path reaches no object
    const TStep* Leaf = nullptr;
  };

  TTarget Resolve(rtl::TObject* AInstance, TUse AUse);
  TStep Decide(rtl::TClass AClass, size_t APos, size_t ALen, bool AReachedAsSubObject) const;

  String FPath;
  TUse FUse = TUse::Value;
  std::vector<TStep> FSteps;
};

// The first public or published class-typed property of that name of AClass: what a path
// passes through; nullptr when there is none.
const rtl::TRttiProperty* KXSubObjectProperty(rtl::TClass AClass, std::string_view AName);

// True when a write may go to AComponent: it exists and its destruction has not begun.
bool KXComponentWritable(rtl::TComponent* AComponent);

} // namespace kx::detail
