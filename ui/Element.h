// TElement: a component placed in the window tree. Besides its owner (who frees it) an element
// has a parent (where it shows, or what it animates) and children. Forms, controls and animations
// are elements.
//
// Elements belong to the GUI thread. Parent and owner are independent: freeing a parent does
// not free its children, it takes them out of the tree (their owner frees them); freeing a child
// takes it out of its parent.
#pragma once

#include <vector>

#include "rtl/Component.h"

class QWidget;

namespace ui {

class TElement : public rtl::TComponent {
  RTL_CLASS(TElement, rtl::TComponent)
public:
  explicit TElement(rtl::TComponent* AOwner);
  ~TElement() override;
  void BeforeDestruction() override;

  TElement* Parent() const { return FParent; }
  // Makes this element the last child of AParent; nullptr takes it out of the tree. Raises
  // rtl::EComponentError when AParent is this element or one of its descendants, or when this
  // element is a window that cannot have a parent. Form readers call it (or write the public
  // property "Parent") while csLoading is set; what depends on the parent is settled then in
  // Loaded.
  void SetParent(TElement* AParent);

  int ChildrenCount() const { return static_cast<int>(FChildren.size()); }
  // Raises rtl::EListError for an index outside 0..ChildrenCount-1.
  TElement* Children(int AIndex) const;

  // The widget that children's widgets are placed in; nullptr when this element shows nothing
  // (then children go to the nearest ancestor that has one).
  virtual QWidget* ChildContainer() const { return nullptr; }
  // ChildContainer of the parent or, failing that, of the nearest ancestor that has one.
  QWidget* ParentContainer() const;

  // Form readers and writers place elements in the stored tree by their parent.
  bool HasParent() const override { return CanHaveParent(); }
  rtl::TComponent* GetParentComponent() const override { return FParent; }
  // An element parent (the form for top-level records) becomes the parent; others are ignored.
  void SetParentComponent(rtl::TComponent* AParent) override;

  static void RegisterMembers(rtl::TClassBuilder<TElement>& C);

protected:
  // The parent changed; also called with the old parent half freed, when it lets go of its
  // children.
  virtual void ParentChanged() {}
  // This element or one of its ancestors changed parent, so ParentContainer may differ.
  // Elements with widgets move them here.
  virtual void ContainerChanged() {}
  // A child joined or left this element.
  virtual void ChildrenChanged() {}
  // Windows answer false: they are never placed in another element.
  virtual bool CanHaveParent() const { return true; }

private:
  void DetachChildren();
  void NotifyContainerChanged();

  TElement* FParent = nullptr;
  std::vector<TElement*> FChildren; // in the order they joined; not owned
};

} // namespace ui
