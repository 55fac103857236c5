// Fills the component fields a form class declares from the components its stored form made:
// every public or published class-typed property of the root named like a component the root
// owns, and able to hold it, is set to that component. Fields without such a component are
// left as they are. GUI thread; call after the form is loaded.
#pragma once

#include "rtl/Component.h"

void KXAssignComponentFields(rtl::TComponent* ARoot);
