// The component of the chaos run: one pin of each kind the run drives, and ears that check what
// its receivers hear against the promises (each sender's values once and in order, no link
// member hearing its own change). Violations are counted process-wide with the first one's text.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "binding/KXPinBindingManager.h"
#include "pins/KXPinList.h"
#include "stdtypes/KXStdTypes.h"

namespace kxtest {

using namespace kx;

// Threads of a run: 0 is the GUI thread, the others are workers.
constexpr int KThreads = 4;
// Component slots of a run; the last slot number marks values the binding poll sends.
constexpr int KSlots = 32;
constexpr int KBindingSlot = KSlots - 1;

// A sent integer names its sender: thread, sending slot and the sender's count.
struct TSent {
  int Thread, Slot, Seq;
};
inline int32_t Encode(int AThread, int ASlot, int ASeq) {
  return static_cast<int32_t>((AThread + 1) << 26 | ASlot << 20 | ASeq);
}
// The binding poll sends -Seq.
inline TSent Decode(int32_t AValue) {
  if (AValue < 0)
    return {0, KBindingSlot, -AValue};
  return {(AValue >> 26) - 1, (AValue >> 20) & 63, AValue & 0xFFFFF};
}

// What broke, counted from any thread.
void Broken(const std::string& AWhat);
int BrokenCount();
std::string FirstBroken();

// The pin a thread is setting; a link member must not hear it.
extern thread_local TKXBasicPin* GSetting;

// Hears one receiving pin: per sender (thread and slot), the last value and how many came.
// Values from one sender arrive on that sender's thread only, one after another, so a cell is
// only ever touched by one thread at a time; values sent because a link is new are skipped.
class TEar : public rtl::TObject {
public:
  explicit TEar(std::string AName) : FName(std::move(AName)) {}
  void Hear(int32_t AValue, bool AOnConnect);
  int Count(int AThread, int ASlot) const { return FCount[AThread][ASlot]; }
  void Int(TKXPin*, int32_t AValue, bool AOnConnect) { Hear(AValue, AOnConnect); }
  void Str(TKXPin*, const String& AValue, bool AOnConnect);
  TKXIntegerChangeEvent IntEvent() { return TKXIntegerChangeEvent::Bind<&TEar::Int>(this); }
  TKXStringChangeEvent StrEvent() { return TKXStringChangeEvent::Bind<&TEar::Str>(this); }

private:
  std::string FName;
  std::array<std::array<int, KSlots>, KThreads> FLast{};
  std::array<std::array<int, KSlots>, KThreads> FCount{};
};

class TChaosBox : public rtl::TComponent {
  RTL_CLASS(TChaosBox, rtl::TComponent)
public:
  static constexpr int KMaxMembers = 3;
  explicit TChaosBox(rtl::TComponent* AOwner);
  void BeforeDestruction() override;

  void AddMember();
  void DeleteMember();

  TKXIntegerSourcePin* Out;
  TKXIntegerSinkPin* In;
  TKXIntegerMultiSinkPin* Multi;
  TKXStringSinkPin* Text; // fed through a converter
  TKXIntegerStatePin* State;
  TKXStringStatePin* Label;
  TKXClockSourcePin* Pulse;
  TKXClockSinkPin* Tick;
  TKXTypedPinList<TKXIntegerSinkPin>* Members;

  TEar InEar{"In"}, MultiEar{"Multi"}, TextEar{"Text"};
  // One per member ever made, kept until the box goes: a member's last delivery may still run
  // while the list lets go of it.
  std::vector<std::unique_ptr<TEar>> MemberEars;
  std::atomic<int> Ticks{0};

  static void RegisterMembers(rtl::TClassBuilder<TChaosBox>& C);

private:
  void HeardState(TKXPin*, int32_t, bool);
  void HeardLabel(TKXPin*, const String&, bool);
  void HeardTick(TKXPin*) { Ticks.fetch_add(1, std::memory_order_relaxed); }
  TKXPinList* GetMembers() const { return Members; }
};

// A root that names its class for the streams.
class TChaosForm : public rtl::TComponent {
  RTL_CLASS(TChaosForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  static void RegisterMembers(rtl::TClassBuilder<TChaosForm>&) {}
};

void RegisterChaosClasses();

} // namespace kxtest
