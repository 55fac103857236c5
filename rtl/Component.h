// TComponent: an object with an owner, a name, the components it owns in ownership order, a
// component state, and notifications when components are inserted, removed or freed.
//
// Components belong to the thread that made them (the GUI thread in a program); nothing here
// takes a lock, except the registry of notification classes below.
//
// Life cycle. rtl::Create<T>(AOwner) (or a class reference's CreateInstance) makes a component
// and inserts it into its owner once construction has finished, so every Notification override
// sees it whole. Free() runs BeforeDestruction: the component and everything it owns are marked
// csDestroying, components registered through FreeNotification hear opRemove, owned components
// are freed from the last to the first, and the owner removes it, telling its owned components
// (this one included) with opRemove. While an owner frees what it owns, a component that never
// asked for free notifications is taken out silently: its siblings are going too. A subclass
// that cleans up in BeforeDestruction calls Destroying() first when its clean-up should already
// see csDestroying, and inherited::BeforeDestruction() at its end.
//
// Who hears an insert or a remove. The owner always does: InsertComponent and RemoveComponent
// call its Notification. The base Notification passes the call on, last to first, only to the
// owned components that can act on it: those of a class that overrides Notification (such a
// class is registered by RTL_IMPLEMENT_CLASS; see RegisterNotificationClass), those that own
// components (theirs may act), and those linked by FreeNotification (the base drops the link to
// a removed component). Any other component would do nothing with the call, so it is not made,
// and loading many plain components stays linear. Free notifications reach their partners
// whatever the class.
//
// Names. An owner keeps an index of its components' names, folded to ASCII lower case, so that
// SetName and FindComponent do not scan the siblings; the empty name is never indexed.
#pragma once

#include <memory>
#include <vector>

#include "Persistent.h"
#include "Types.h"

namespace rtl {

enum TComponentStateFlag : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = TSet<TComponentStateFlag>;

enum TOperation : uint8_t { opInsert, opRemove };

// A count that rises whenever the name path of an existing object may have changed: a named
// component renamed or given another owner, a collection item moved or taken out. A first name
// and appending an item leave it alone, so loading a form does not move it. Whoever indexes
// objects by their paths compares it to know when to index again. Any thread.
uint64_t NamePathsGeneration();
void NamePathsChanged();

class TComponent;
// Receives the components stored inside a component's record (GetChildren).
using TGetChildProc = TClosure<void(TComponent* AChild)>;

class TComponent : public TPersistent {
  RTL_CLASS(TComponent, TPersistent)
public:
  using TCreateArg = TComponent*;

  // The owner learns of the component in AfterConstruction (see the life cycle above).
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that another component of
  // the same owner has (ignoring ASCII case). The empty name is allowed and never clashes.
  virtual void SetName(const String& ANewName);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t AValue) { FTag = AValue; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index outside 0..ComponentCount-1.
  TComponent* Components(int AIndex) const;
  // Index of this component in its owner's list, -1 without owner.
  int ComponentIndex() const;
  // Owned component with that name, ignoring ASCII case, or nullptr; the first in ownership
  // order should two share it.
  TComponent* FindComponent(std::string_view AName) const;

  // Takes over AComponent (removing it from its former owner).
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, from the last to the first.
  void DestroyComponents();

  TComponentState ComponentState() const { return FComponentState; }
  // Marks the component and everything it owns as being destroyed.
  void Destroying();
  // csLoading on and off: a form reader calls Loading before it reads the component's
  // properties and Loaded after the whole tree has been read.
  void Loading() { FComponentState += csLoading; }
  virtual void Loaded() { FComponentState -= csLoading; }
  // Takes csLoading off without Loaded: what a form reader does when it gives up on a stream.
  void CancelLoading() { FComponentState -= csLoading; }

  // Where the component sits in the stored tree of its root. A component with a parent (a
  // control inside a panel, an animation inside its shape) is stored inside its parent's object
  // record, others directly inside the root's. The base has no parent.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // A form reader calls this on a component it created with the component whose record encloses
  // the new one (the root for top-level records), before the new one's properties are read. The
  // base ignores it.
  virtual void SetParentComponent(TComponent*) {}
  // Calls AProc, in stream order, for every component a form writer stores inside this
  // component's record. The base takes the components owned by ARoot, in ownership order, whose
  // parent is this component, and for the root itself also those without a parent.
  virtual void GetChildren(TGetChildProc AProc, TComponent* ARoot);
  // csDesigning on this component and, by default, everything it owns.
  void SetDesigning(bool AValue, bool ASetChildren = true);

  // Asks to be told (Notification with opRemove) when AComponent is freed, and tells
  // AComponent the same of this one. Components of the same owner hear of each other through
  // their owner already and are not registered. Sets csFreeNotification for good.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TPersistent* GetOwner() const override { return FOwner; }
  String GetNamePath() const override { return FName; }

  static void RegisterMembers(TClassBuilder<TComponent>& C);

protected:
  // AComponent was inserted into or removed from this component's owner tree, or (opRemove) a
  // component that asked for a free notification is being freed. The base drops free
  // notifications of a removed component and passes the call on to the owned components that
  // can act on it (see the class comment).
  virtual void Notification(TComponent* AComponent, TOperation AOperation);

private:
  struct TOwnedIndex;

  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications();
  void ValidateRename(TComponent* AComponent, const String& ACurName, const String& ANewName) const;
  // Appends AComponent to FComponents and to the index; the caller tells the owner tree.
  void Adopt(TComponent* AComponent);
  // Takes AComponent out of FComponents and the index, silently.
  void Release(TComponent* AComponent) noexcept;
  // Makes the owner pass its notifications on to this component from now on.
  void ListenToOwner();

  TComponent* FOwner = nullptr;
  String FName;
  int32_t FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  // Names and listeners of FComponents; made with the first owned component.
  std::unique_ptr<TOwnedIndex> FOwned;
  TComponentState FComponentState;
  int FOwnerIndex = -1;    // position in FOwner->FComponents while FInserted
  bool FInserted = false;  // FOwner lists this component
  bool FListening = false; // FOwner passes its notifications on to this component
};

// Whether components of AClass hear the notifications their owner passes on: AClass or an
// ancestor is registered (RegisterNotificationClass, which RTL_IMPLEMENT_CLASS calls for every
// class that declares a Notification of its own).
bool IsNotificationClass(TClass AClass);

// Creates a component of a class given by reference, owned by AOwner. Raises EConvertError when
// AClass is not a component class and EAbstractError when it cannot be instantiated.
TComponent* CreateComponent(TClass AClass, TComponent* AOwner);

} // namespace rtl
