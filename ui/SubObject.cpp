/*
 * Builds a dotted name path from the owner's path and the class name.
 */
#include "SubObject.h"

#include "rtl/Rtti.h"

namespace ui {

rtl::String TSubObject::GetNamePath() const {
  if (FOwner)
    return FOwner->GetNamePath() + "." + ClassName();
  return ClassName();
}

RTL_IMPLEMENT_CLASS(TSubObject)

} // namespace ui
