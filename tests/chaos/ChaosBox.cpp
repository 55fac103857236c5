/*
 * Builds the component whose pins a chaos run drives, and checks in their callbacks what they
 * deliver. Integers and texts both end in TEar::Hear, which splits a value into its sender and
 * count and compares it with the last one from that sender. The state pins' callbacks instead
 * compare the pin with GSetting, which the setting thread fills before its call and clears after
 * it. Violations go to Broken, whose count and first text are shared by the whole process.
 */
#include "ChaosBox.h"

#include <charconv>

namespace kxtest {

namespace {
std::mutex GBrokenGuard;
std::string GFirstBroken;
std::atomic<int> GBrokenCount{0};
} // namespace

thread_local TKXBasicPin* GSetting = nullptr;

void Broken(const std::string& AWhat) {
  // Only one caller gets 0 back, so later violations raise the count but leave the first text
  // alone. The count is never reset: a run compares it with the count at its start.
  if (GBrokenCount.fetch_add(1) == 0) {
    std::lock_guard Lock(GBrokenGuard);
    GFirstBroken = AWhat;
  }
}
int BrokenCount() { return GBrokenCount.load(); }
std::string FirstBroken() {
  std::lock_guard Lock(GBrokenGuard);
  return GFirstBroken;
}

void TEar::Hear(int32_t AValue, bool AOnConnect) {
  // A new link carries whatever the source holds, from the connecting thread.
  if (AOnConnect || AValue == 0)
    return;
  const TSent S = Decode(AValue);
  // A plain 5 decodes to thread -1, and the slot bits can hold up to 63, so the range is checked
  // before the tables are indexed. Encode(1, 5, 7) gives 139460615, which decodes back to 1, 5 and
  // 7.
  if (S.Thread < 0 || S.Thread >= KThreads || S.Slot >= KSlots) {
    Broken(FName + " heard " + std::to_string(AValue) + ", which nobody sent");
    return;
  }
  int& Last = FLast[S.Thread][S.Slot];
  // Counts start at 1 and cells at 0. After 3, a 7 passes, since a receiver may miss values while
  // unconnected; another 3 is a repeat and a 2 is out of order.
  if (S.Seq <= Last)
    Broken(FName + " heard value " + std::to_string(S.Seq) + " of thread " +
           std::to_string(S.Thread) + " slot " + std::to_string(S.Slot) + " after value " +
           std::to_string(Last));
  Last = S.Seq;
  ++FCount[S.Thread][S.Slot];
}

void TEar::Str(TKXPin*, const String& AValue, bool AOnConnect) {
  int32_t V = 0;
  const auto [End, Error] = std::from_chars(AValue.data(), AValue.data() + AValue.size(), V);
  // The whole text must be a number: "12x" parses but stops short of the end.
  if (Error != std::errc() || End != AValue.data() + AValue.size()) {
    if (!AOnConnect && !AValue.empty())
      Broken(FName + " heard text '" + AValue + "'");
    return;
  }
  Hear(V, AOnConnect);
}

TChaosBox::TChaosBox(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  Out = rtl::Create<TKXIntegerSourcePin>(this);
  In = rtl::Create<TKXIntegerSinkPin>(this, InEar.IntEvent());
  Multi = rtl::Create<TKXIntegerMultiSinkPin>(this, MultiEar.IntEvent());
  Text = rtl::Create<TKXStringSinkPin>(this, TextEar.StrEvent());
  State = rtl::Create<TKXIntegerStatePin>(
      this, TKXIntegerChangeEvent::Bind<&TChaosBox::HeardState>(this));
  Label = rtl::Create<TKXStringStatePin>(this,
                                         TKXStringChangeEvent::Bind<&TChaosBox::HeardLabel>(this));
  Pulse = rtl::Create<TKXClockSourcePin>(this);
  Tick = rtl::Create<TKXClockSinkPin>(this, TKXClockEvent::Bind<&TChaosBox::HeardTick>(this));
  Members = rtl::Create<TKXTypedPinList<TKXIntegerSinkPin>>(this, true);
  // Gives the list a first member at once, so GetPin(0) and MemberEars[0] exist as soon as the box
  // does.
  AddMember();
}

void TChaosBox::BeforeDestruction() {
  Destroying();
  // Each field cleared as its pin goes: naming a pin reads the published properties.
  rtl::FreeAndNil(Members);
  rtl::FreeAndNil(Tick);
  rtl::FreeAndNil(Pulse);
  rtl::FreeAndNil(Label);
  rtl::FreeAndNil(State);
  rtl::FreeAndNil(Text);
  rtl::FreeAndNil(Multi);
  rtl::FreeAndNil(In);
  rtl::FreeAndNil(Out);
  rtl::TComponent::BeforeDestruction();
}

void TChaosBox::AddMember() {
  if (Members->GetCount() >= KMaxMembers)
    return;
  // Numbered by ears made, not by list position: add, delete and add again on a new box, and the
  // member at index 1 reports as "Members#2".
  MemberEars.push_back(std::make_unique<TEar>("Members#" + std::to_string(MemberEars.size())));
  // The event points at the ear itself, which stays put when the vector grows because only its
  // unique_ptr moves.
  Members->Add(rtl::Create<TKXIntegerSinkPin>(this, MemberEars.back()->IntEvent()));
}

void TChaosBox::DeleteMember() {
  if (Members->GetCount() > 0)
    Members->Delete(Members->GetCount() - 1);
}

void TChaosBox::HeardState(TKXPin* APin, int32_t, bool) {
  // GSetting is per thread and null outside a set, so this matches only when the setting thread
  // itself is called back for that same pin.
  if (APin == GSetting)
    Broken("a link member heard its own change");
}
void TChaosBox::HeardLabel(TKXPin* APin, const String&, bool) {
  if (APin == GSetting)
    Broken("a link member heard its own change");
}

void TChaosBox::RegisterMembers(rtl::TClassBuilder<TChaosBox>& C) {
  C.Published("Out", &TChaosBox::Out);
  C.Published("In", &TChaosBox::In);
  C.Published("Multi", &TChaosBox::Multi);
  C.Published("Text", &TChaosBox::Text);
  C.Published("State", &TChaosBox::State);
  C.Published("Label", &TChaosBox::Label);
  C.Published("Pulse", &TChaosBox::Pulse);
  C.Published("Tick", &TChaosBox::Tick);
  C.Published("Members", &TChaosBox::GetMembers);
}

RTL_IMPLEMENT_CLASS(TChaosBox)
RTL_IMPLEMENT_CLASS(TChaosForm)

void RegisterChaosClasses() {
  rtl::RegisterClasses({TChaosBox::StaticClass(), TChaosForm::StaticClass()});
}

} // namespace kxtest
