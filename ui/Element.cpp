/*
 * Maintains the links between parents and children in both directions. SetParent checks a move,
 * changes both sides and only then calls the hooks, so they see the finished tree. Freeing an
 * element goes through SetParent as well, whereas the destructor merely repairs pointers.
 */
#include "Element.h"

#include <algorithm>

#include "rtl/List.h"
#include "rtl/Rtti.h"

namespace ui {

TElement::TElement(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TElement::~TElement() {
  // Deleted without Free: still leave no dangling pointers in the tree (no virtual calls here).
  for (TElement* Child : FChildren)
    Child->FParent = nullptr;
  FChildren.clear();
  if (FParent) {
    auto& L = FParent->FChildren;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    FParent = nullptr;
  }
}

void TElement::BeforeDestruction() {
  Destroying();
  // Done here and not in the destructor because the hooks are virtual and must still reach the
  // subclass overrides.
  DetachChildren();
  SetParent(nullptr);
  inherited::BeforeDestruction();
}

void TElement::DetachChildren() {
  // Each call removes the child from FChildren, so the loop takes the last one until none is left
  // instead of iterating.
  while (!FChildren.empty())
    FChildren.back()->SetParent(nullptr);
}

TElement* TElement::Children(int AIndex) const {
  if (AIndex < 0 || AIndex >= ChildrenCount())
    rtl::ThrowListIndexError(AIndex);
  return FChildren[size_t(AIndex)];
}

QWidget* TElement::ParentContainer() const {
  for (TElement* E = FParent; E; E = E->FParent)
    if (QWidget* W = E->ChildContainer())
      return W;
  return nullptr;
}

void TElement::SetParent(TElement* AParent) {
  if (AParent == FParent)
    return;
  if (AParent) {
    if (!CanHaveParent())
      throw rtl::EComponentError(ClassName() + " " + Name() +
                                 " cannot be placed in another element");
    // Climbs from the new parent to the root. If B is a child of A, A.SetParent(B) meets A on the
    // second step and raises before anything has changed.
    for (TElement* E = AParent; E; E = E->FParent)
      if (E == this)
        throw rtl::EComponentError("Element " + Name() + " cannot be its own parent or ancestor");
  }
  TElement* Old = FParent;
  if (Old) {
    auto& L = Old->FChildren;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  FParent = AParent;
  if (AParent)
    AParent->FChildren.push_back(this);
  ParentChanged();
  NotifyContainerChanged();
  if (Old && !Old->Freeing())
    Old->ChildrenChanged();
  if (AParent)
    AParent->ChildrenChanged();
}

void TElement::NotifyContainerChanged() {
  ContainerChanged();
  // Descendants are told too, since their nearest container may lie above this element.
  for (TElement* Child : FChildren)
    Child->NotifyContainerChanged();
}

void TElement::SetParentComponent(rtl::TComponent* AParent) {
  if (!CanHaveParent())
    return;
  if (auto* Element = rtl::ObjectCast<TElement>(AParent))
    SetParent(Element);
}

void TElement::RegisterMembers(rtl::TClassBuilder<TElement>& C) {
  C.Public("Parent", &TElement::Parent, &TElement::SetParent);
}

RTL_IMPLEMENT_CLASS(TElement)

} // namespace ui
