// Unit KXPins: the pin core in one include.
#pragma once

#include "KXBasicPin.h"
#include "KXDebug.h"
#include "KXGlobals.h"
#include "KXLock.h"
#include "KXMultiSinkPin.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXObject.h"
#include "KXPin.h"
#include "KXStreamTypes.h"
#include "KXSync.h"
#include "KXTypes.h"
