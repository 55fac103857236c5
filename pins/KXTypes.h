// Shared vocabulary of the pin library: pin kinds, notification flags, and forward declarations
// of the classes that refer to each other.
#pragma once

#include "rtl/Exception.h"
#include "rtl/Types.h"

namespace kx {

using rtl::Cardinal;
using rtl::Integer;
using rtl::String;

class TKXObject;
class TKXPinObject;
class TKXBasicPin;
class TKXPin;
class TKXStreamPin;
class TKXSourcePin;
class TKXSinkPin;
class TKXMultiSinkPin;
class TKXStatePin;
class TKXStateDispatcher;
class TKXUnloadedPin;
class TKXPinList;
class TKXFormatConverter;
class TKXLock;
class TKXDestroyLock;

// The kind of a pin; one byte, values 0 to 4. No pin reports ptDispatcher.
enum TKXPinType : uint8_t { ptSource, ptSink, ptState, ptMultiSink, ptDispatcher };

// The one exception the library raises itself.
class EKXException : public rtl::Exception {
public:
  using Exception::Exception;
};

} // namespace kx
