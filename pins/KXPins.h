// Unit KXPins: the pin core in one include (every public header of the unit; what lives in
// detail/ is not API).
#pragma once

#include "KXBasicPin.h"
#include "KXDebug.h"
#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXLock.h"
#include "KXMultiSinkPin.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXObject.h"
#include "KXPin.h"
#include "KXPinEntry.h"
#include "KXPinRegistry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "KXStateDispatcher.h"
#include "KXStatePin.h"
#include "KXStreamTypes.h"
#include "KXSync.h"
#include "KXTypes.h"
#include "KXUnloadedPin.h"
