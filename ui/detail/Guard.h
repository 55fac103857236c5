// Containment of exceptions at the boundary to Qt: code that Qt calls (signal handlers, event
// overrides, timer ticks, the idle hook) must not let an exception travel through Qt's event
// loop, which does not support it.
#pragma once

#include <exception>

#include "rtl/Exception.h"

namespace rtl {
class TObject;
}

namespace ui::detail {

// Hands AError to the application's HandleException, or writes it to standard error when there
// is no application object. Never throws.
void ReportException(rtl::TObject* ASender, const std::exception& AError) noexcept;

// Runs AWork; what it throws is reported as above and goes no further.
template <class F>
void Guarded(rtl::TObject* ASender, F&& AWork) noexcept {
  try {
    AWork();
  } catch (const std::exception& E) {
    ReportException(ASender, E);
  } catch (...) {
    ReportException(ASender, rtl::Exception("Unknown exception"));
  }
}

} // namespace ui::detail
