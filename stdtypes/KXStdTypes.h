// Unit KXStdTypes: the standard stream types, typed pins, operations and converters in one
// include, and the unit's initialisation.
#pragma once

#include "KXClockPins.h"
#include "KXFormatConverters.h"
#include "KXRangedPins.h"
#include "KXStdOperations.h"
#include "KXStdSinkPins.h"
#include "KXStdSourcePins.h"
#include "KXStdStatePins.h"
#include "KXStdStreams.h"
#include "pins/KXPins.h"

namespace kx {

// Counted: the first call initialises the pin core and registers the 13 standard stream types,
// the default handler of the data type and the 11 converters; later calls only count. The last
// matching finalisation releases the pin core (which empties the registries).
void KXStdTypesInitialize();
void KXStdTypesFinalize();

class TKXStdTypesUnit {
public:
  TKXStdTypesUnit() { KXStdTypesInitialize(); }
  ~TKXStdTypesUnit() { KXStdTypesFinalize(); }
  TKXStdTypesUnit(const TKXStdTypesUnit&) = delete;
  TKXStdTypesUnit& operator=(const TKXStdTypesUnit&) = delete;
};

} // namespace kx
