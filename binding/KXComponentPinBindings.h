// Holders of a binding manager: one per bound component, each owning the bindings of that
// component in stream order, and the manager's list of them.
//
// TKXBasicComponentPinBindings is the base a binding points to (its FBindings). A binding asks
// it for its current instance (GetInstance) before it polls or calls its component, so that a
// holder still waiting for its component (TKXLoadingComponentPinBindings) can replace itself
// with a complete one (TKXComponentPinBindings) once the component exists and carries its name.
//
// Threads: everything here belongs to the GUI thread (the thread that owns the components);
// nothing takes a lock. Lifetime: the manager's list owns its holders, a holder owns its
// bindings; holders keep plain pointers to the manager, the component and the root. A waiting
// holder that converts frees itself: after GetInstance or GetComponent the caller uses only the
// holder returned (or fetches it again through the list).
#pragma once

#include "pins/KXTypes.h"
#include "rtl/Component.h"
#include "rtl/List.h"

namespace kx {

class TKXBasicPinBinding;
class TKXPinBindingManager;
class TKXComponentPinBindingsList;

// The bindings of one holder, in stream order; owns them.
class TKXPinBindings : public rtl::TObjectList<TKXBasicPinBinding> {
public:
  TKXPinBindings() : rtl::TObjectList<TKXBasicPinBinding>(true) {}
};

class TKXBasicComponentPinBindings : public rtl::TObject {
  RTL_CLASS(TKXBasicComponentPinBindings, rtl::TObject)
public:
  explicit TKXBasicComponentPinBindings(TKXPinBindingManager* AManager = nullptr)
      : FManager(AManager) {}
  // Frees the bindings, the last first (each disconnects and frees its pin).
  void BeforeDestruction() override;

  // The bound component; nothing in the base.
  virtual rtl::TComponent* GetComponent() { return nullptr; }
  // The holder that stands for this one now. A holder waiting for its component may replace
  // itself here (and is then gone); the base is its own instance.
  virtual TKXBasicComponentPinBindings* GetInstance() { return this; }

  rtl::TComponent* Component() { return GetComponent(); }
  TKXPinBindings* PinBindings() { return &FPinBindings; }
  TKXPinBindingManager* Manager() const { return FManager; }
  // Tells each binding, in order, that a component was inserted into the root.
  void ComponentAdded();

protected:
  TKXPinBindingManager* FManager; // not owned
  TKXPinBindings FPinBindings;
};

// The holder of a component that exists. It asks the component to tell the manager when it
// goes, so that the manager can free this holder before the component is gone.
class TKXComponentPinBindings : public TKXBasicComponentPinBindings {
  RTL_CLASS(TKXComponentPinBindings, TKXBasicComponentPinBindings)
public:
  TKXComponentPinBindings(TKXPinBindingManager* AManager, rtl::TComponent* AComponent);
  void BeforeDestruction() override;
  rtl::TComponent* GetComponent() override { return FComponent; }

private:
  rtl::TComponent* FComponent; // not owned
};

// A holder for a component the stream named before it existed. It waits, keeping the name and
// the root to look it up in, and converts itself into a TKXComponentPinBindings at the first
// GetInstance (or GetComponent) after the component exists: the new holder takes its place in
// the list and its bindings, which get the component.
class TKXLoadingComponentPinBindings : public TKXBasicComponentPinBindings {
  RTL_CLASS(TKXLoadingComponentPinBindings, TKXBasicComponentPinBindings)
public:
  TKXLoadingComponentPinBindings(TKXPinBindingManager* AManager,
                                 TKXComponentPinBindingsList* AOwner, rtl::TComponent* ARoot,
                                 const String& AComponentName);

  // Converts when the component can be found; then returns the component (this holder is gone).
  rtl::TComponent* GetComponent() override;
  TKXBasicComponentPinBindings* GetInstance() override;

  const String& ComponentName() const { return FComponentName; }
  rtl::TComponent* Root() const { return FRoot; }
  // Where the stream named the component, for reports; 0 when not read from a stream.
  uint64_t StreamOffset() const { return FStreamOffset; }
  void SetStreamOffset(uint64_t AValue) { FStreamOffset = AValue; }

private:
  rtl::TComponent* FRoot; // not owned
  String FComponentName;
  TKXComponentPinBindingsList* FOwner; // the list this holder sits in; not owned
  uint64_t FStreamOffset = 0;
};

// The holders of a manager in the order they were added, which is the order of the stream;
// owns them.
class TKXComponentPinBindingsList : public rtl::TObjectList<TKXBasicComponentPinBindings> {
public:
  TKXComponentPinBindingsList() : rtl::TObjectList<TKXBasicComponentPinBindings>(true) {}

  // The holder at AIndex as it stands now: a waiting holder whose component exists is
  // converted first. Raises rtl::EListError for an index out of range.
  TKXBasicComponentPinBindings* GetItem(int AIndex);
  // Stores AItem at AIndex without freeing what was there.
  void SetItem(int AIndex, TKXBasicComponentPinBindings* AItem) {
    rtl::TObjectList<TKXBasicComponentPinBindings>::SetItem(AIndex, AItem);
  }

  // Appends AItem (which the holder then owns) to the first holder of AComponent, making one
  // when there is none.
  void AddBinding(TKXPinBindingManager* AManager, rtl::TComponent* AComponent,
                  TKXBasicPinBinding* AItem);
  // Frees the first binding of APropertyName (exact) in the first holder of AComponent, and
  // the holder when it is then empty. Nothing when either is missing.
  void RemoveBinding(TKXPinBindingManager* AManager, rtl::TComponent* AComponent,
                     const String& APropertyName);
};

} // namespace kx
