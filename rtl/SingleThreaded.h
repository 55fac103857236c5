// Whether the process runs a single thread: counters that only matter across threads skip their
// locked instructions until a second thread exists.
#pragma once

#include <sys/single_threaded.h>

namespace rtl {

// True while the process runs no thread but the calling one. Only the calling thread could start
// another, so a counter changed with plain loads and stores meanwhile stays exact; once a thread
// is started, every change uses the atomic form.
inline bool SingleThreaded() { return __libc_single_threaded != 0; }

} // namespace rtl
