// The direct call peer's receiver, out of line (see BenchSupport.h), and the unit guard.
#include "BenchSupport.h"

#include <thread>

#include "stdtypes/KXStdTypes.h"

namespace kxbench {

// Made on first use rather than at start-up, so that no static of the libraries is read before
// it is constructed; released at exit.
void EnsureUnit() { static kx::TKXStdTypesUnit Unit; }

namespace {
// KXBENCH_THREADED=1: start (and end) one thread before any case runs. Until a process starts a
// thread, glibc leaves the lock prefix out of its mutex operations, which makes every mutex (ours,
// std::mutex, the peers') cheaper than it is in a program with threads; atomic counts pay it
// either way. The run's context in the JSON output says which kind of process it was.
[[maybe_unused]] const bool GThreaded = [] {
  const char* Text = std::getenv("KXBENCH_THREADED");
  const bool Threaded = Text && *Text && std::string(Text) != "0";
  if (Threaded)
    std::thread([] {}).join();
  benchmark::AddCustomContext("threaded", Threaded ? "yes" : "no");
  return Threaded;
}();

class TVirtualFloatReceiver final : public IFloatReceiver {
public:
  void Receive(float AValue) override { FReceiver.Receive(AValue); }
  uint64_t Count() const override { return FReceiver.FCount; }

private:
  TFloatReceiver FReceiver;
};
} // namespace

IFloatReceiver* NewFloatReceiver() { return new TVirtualFloatReceiver; }
void FreeFloatReceiver(IFloatReceiver* AReceiver) {
  delete static_cast<TVirtualFloatReceiver*>(AReceiver);
}

} // namespace kxbench
