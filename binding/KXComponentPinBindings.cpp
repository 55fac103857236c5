#include "KXComponentPinBindings.h"

#include "rtl/Rtti.h"

namespace kx {

RTL_IMPLEMENT_CLASS(TKXBasicComponentPinBindings)

} // namespace kx
