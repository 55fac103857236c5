// The chaos run: several threads do a seeded random mix of everything the library lets threads
// do at once on one shared graph (sends, connect, connect after, disconnect, pin-list changes,
// joining, leaving and setting links, links and connections through converters, clock pulses)
// while the GUI thread also frees and re-makes whole components (they are its own), polls
// bindings, and saves the form and reads a copy of it. A schedule hook yields or sleeps at random
// where locks are taken and let go, so that rare interleavings come often. Checked: a receiver
// connected for the whole run hears each of its source's values exactly once and in order, every
// receiver hears each sender's values in order and at most once, no link member hears its own
// change, once the run is quiet every link's members hold one value, and freeing everything leaves
// no pin, placeholder, link or delivery list (leaks: the address sanitizer). A run that stops
// making progress prints every thread's stack and aborts.
//
// The test only keeps its own pointers valid: an operation holds the slots of the components it
// touches shared, freeing a component holds its slot alone. It never holds a slot while the
// library waits for another thread, so every wait the run shows is the library's.
//
//   chaos_tests                                       the fixed seeds of CI (seed 4: every family)
//   KX_CHAOS_SEED=n KX_CHAOS_OPS=m chaos_tests        seed n alone, m operations per thread
//   KX_CHAOS_RUNS=N chaos_tests                       N seeds (0: until stopped) from
//       KX_CHAOS_BASE (default 1000000) on, with KX_CHAOS_OPS operations per thread
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <shared_mutex>
#include <thread>

#include "../binding/TestComponents.h"
#include "../pins/ThreadSupport.h"
#include "ChaosBox.h"
#include "StackWatchdog.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "pins/detail/KXDelivery.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {
namespace {

// Slots: the stable source and the stable receiver (never freed, the receiver's pins never
// touched), then components whose list members the GUI thread changes, then each worker's.
constexpr int KStableSource = 0;
constexpr int KStableReceiver = 1;
constexpr int KGuiBoxes = 4;
constexpr int KWorkerBoxes = 4;
constexpr int KFirstGuiBox = 2;
constexpr int KFirstWorkerBox = KFirstGuiBox + KGuiBoxes;
constexpr int KUsedSlots = KFirstWorkerBox + (KThreads - 1) * KWorkerBoxes;
static_assert(KUsedSlots < KBindingSlot);

// Shakes the schedule where locks are taken and let go: a thread's own generator decides.
// Saving and reading a form take tens of thousands of locks: shaken at the full rate, one save
// lasts seconds and the run is mostly the GUI thread waiting. The others stay fully shaken.
thread_local uint64_t GShake = 0;
thread_local unsigned GShakeEvery = 1;
void Shake(TKXDBOperation) {
  GShake ^= GShake << 13;
  GShake ^= GShake >> 7;
  GShake ^= GShake << 17;
  if (GShake % GShakeEvery != 0)
    return;
  if (GShake / GShakeEvery % 8 == 0)
    std::this_thread::yield();
  else if (GShake % 97 == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(GShake >> 58));
}

struct TSlot {
  std::shared_mutex Guard;
  TChaosBox* Box = nullptr;
};

// What a thread sent: its count per slot, and through the stable source.
struct TThreadLog {
  std::array<int, KSlots> Seq{};
  int StableSends = 0;
};

class TChaosRun {
public:
  // AWithout: the families of operations left out, as "after,free,..." (see Without).
  TChaosRun(uint64_t ASeed, int AOps, const std::string& AWithout)
      : FSeed(ASeed), FOps(AOps), FWithout("," + AWithout + ",") {}

  // Empty when every promise held, else what broke.
  std::string Run();

private:
  void Build();
  void Work(int AThread);
  void Step(int AThread, std::mt19937_64& R);
  void GuiStep(std::mt19937_64& R);
  void Remake(int ASlot);
  std::string CheckQuiet();
  void FreeAll();

  TKXBasicPin* Receiver(TChaosBox* B, std::mt19937_64& R);
  TKXBasicPin* Source(TChaosBox* B, std::mt19937_64& R);
  TKXBasicPin* StateMember(TChaosBox* B, std::mt19937_64& R) {
    return R() % 2 ? static_cast<TKXBasicPin*>(B->State) : B->Label;
  }

  // Holds the slots' components shared for one operation, in slot order.
  class TShared {
  public:
    TShared(TChaosRun& ARun, std::vector<int> ASlots) : FRun(ARun), FSlots(std::move(ASlots)) {
      std::sort(FSlots.begin(), FSlots.end());
      FSlots.erase(std::unique(FSlots.begin(), FSlots.end()), FSlots.end());
      for (int S : FSlots)
        FRun.FSlots[S].Guard.lock_shared();
    }
    ~TShared() {
      for (int S : FSlots)
        FRun.FSlots[S].Guard.unlock_shared();
    }
    TChaosBox* operator[](int ASlot) const { return FRun.FSlots[ASlot].Box; }

  private:
    TChaosRun& FRun;
    std::vector<int> FSlots;
  };

  bool Without(const char* AFamily) const {
    return FWithout.find("," + std::string(AFamily) + ",") != std::string::npos;
  }

  const uint64_t FSeed;
  const int FOps;
  const std::string FWithout;
  std::array<TSlot, KUsedSlots> FSlots;
  std::array<TThreadLog, KThreads> FLogs;
  rtl::TComponent* FRoot = nullptr;
  bindingtest::TTestPanel* FPanel = nullptr;
  TKXPinBindingManager* FManager = nullptr;
  TKXBasicPin* FBindingPin = nullptr;
  int FPolls = 0;
  TStackWatchdog* FWatchdog = nullptr;
};

int Pick(std::mt19937_64& R, int N) { return static_cast<int>(R() % static_cast<uint64_t>(N)); }

TKXBasicPin* TChaosRun::Receiver(TChaosBox* B, std::mt19937_64& R) {
  switch (Pick(R, 4)) {
  case 0:
    return B->In;
  case 1:
    return Without("multi") ? static_cast<TKXBasicPin*>(B->In) : B->Multi;
  case 2:
    return Without("converter") ? static_cast<TKXBasicPin*>(B->In) : B->Text;
  default:
    const Integer Count = B->Members->GetCount();
    return Count ? B->Members->GetPin(Pick(R, Count)) : B->In;
  }
}

TKXBasicPin* TChaosRun::Source(TChaosBox* B, std::mt19937_64& R) {
  return Pick(R, 8) == 0 && !Without("binding") ? FBindingPin : B->Out;
}

void TChaosRun::Remake(int ASlot) {
  std::unique_lock Lock(FSlots[ASlot].Guard);
  TChaosBox*& Box = FSlots[ASlot].Box;
  if (Box)
    Box->Free();
  Box = rtl::Create<TChaosBox>(FRoot);
  Box->SetName("Box" + std::to_string(ASlot));
}

void TChaosRun::Build() {
  FRoot = rtl::Create<TChaosForm>(nullptr);
  FRoot->SetName("ChaosForm");
  for (int S = 0; S < KUsedSlots; ++S)
    Remake(S);
  FPanel = rtl::Create<bindingtest::TTestPanel>(FRoot);
  FPanel->SetName("Panel");
  FManager = rtl::Create<TKXPinBindingManager>(FRoot);
  FManager->SetName("Manager");
  FBindingPin =
      FManager->AddBinding(FPanel, "Count", KXGetBindingClassByName("TKXIntegerSourcePinBinding"))
          ->Pin();
  // The stable receivers, connected for the whole run.
  TChaosBox* Source = FSlots[KStableSource].Box;
  TChaosBox* Receiver = FSlots[KStableReceiver].Box;
  for (TKXBasicPin* P : std::initializer_list<TKXBasicPin*>{
           Receiver->In, Receiver->Multi, Receiver->Text, Receiver->Members->GetPin(0)})
    EXPECT_TRUE(Source->Out->Connect(P));
  EXPECT_TRUE(Receiver->Multi->Connect(FBindingPin));
}

void TChaosRun::Step(int AThread, std::mt19937_64& R) {
  TThreadLog& Log = FLogs[AThread];
  const int X = Pick(R, KUsedSlots);
  // A slot whose receivers may change: not the stable receiver's.
  int Y = Pick(R, KUsedSlots - 1);
  if (Y >= KStableReceiver)
    ++Y;
  const int Z = Pick(R, KUsedSlots);
  const int Op = Pick(R, 100);
  if (Op < 25) {
    TShared S(*this, {X});
    const int Seq = ++Log.Seq[X];
    S[X]->Out->SetValue(Encode(AThread, X, Seq));
    if (X == KStableSource)
      ++Log.StableSends;
  } else if (Op < 43) {
    TShared S(*this, {X, Y});
    TKXBasicPin* From = Source(S[X], R);
    TKXBasicPin* To = Receiver(S[Y], R);
    if (R() % 2)
      From->Connect(To);
    else
      To->Connect(From);
  } else if (Op < 50) {
    if (Without("after"))
      return;
    TShared S(*this, {X, Y, Z});
    S[X]->Out->ConnectAfter(Receiver(S[Y], R), Receiver(S[Z], R));
  } else if (Op < 60) {
    if (Without("disconnect"))
      return;
    TShared S(*this, {X, Y});
    TKXBasicPin* To = Receiver(S[Y], R);
    switch (Pick(R, 4)) {
    case 0:
      To->Disconnect();
      break;
    case 1:
      To->DisconnectFrom(S[X]->Out);
      break;
    case 2:
      S[X]->Out->DisconnectFrom(To);
      break;
    default:
      if (X != KStableSource)
        S[X]->Out->Disconnect();
    }
  } else if (Op < 81 && Without("links")) {
    return;
  } else if (Op < 67) {
    TShared S(*this, {Y, Z});
    StateMember(S[Y], R)->Connect(StateMember(S[Z], R));
  } else if (Op < 71) {
    TShared S(*this, {Y});
    StateMember(S[Y], R)->Disconnect();
  } else if (Op < 81) {
    TShared S(*this, {Y});
    const int32_t V = Pick(R, 1000000);
    if (R() % 2) {
      GSetting = S[Y]->State;
      S[Y]->State->SetValue(V);
    } else {
      GSetting = S[Y]->Label;
      S[Y]->Label->SetValue(std::to_string(V));
    }
    GSetting = nullptr;
  } else if (Op < 86) {
    if (Without("clock"))
      return;
    TShared S(*this, {X, Y});
    if (R() % 3)
      S[X]->Pulse->Clock();
    else
      S[Y]->Tick->Connect(S[X]->Pulse);
  } else if (Op < 92) {
    // Components are made and freed by the GUI thread, any but the two stable ones.
    if (AThread == 0 && !Without("free"))
      Remake(KFirstGuiBox + Pick(R, KUsedSlots - KFirstGuiBox));
  } else if (!Without("list")) {
    // A list member added or taken away, in a component of the thread's own.
    const int Own = AThread == 0
                        ? KFirstGuiBox + Pick(R, KGuiBoxes)
                        : KFirstWorkerBox + (AThread - 1) * KWorkerBoxes + Pick(R, KWorkerBoxes);
    std::unique_lock Lock(FSlots[Own].Guard);
    if (R() % 2)
      FSlots[Own].Box->AddMember();
    else
      FSlots[Own].Box->DeleteMember();
  }
}

// What the GUI thread does besides: polls the bindings, saves the form and reads a copy of it.
// Everything the form holds is the GUI thread's, so nothing here takes a slot but the copy
// connects to pins of the workers' components by name.
void TChaosRun::GuiStep(std::mt19937_64& R) {
  switch (Pick(R, 6)) {
  case 0:
  case 1:
  case 2:
    if (Without("binding"))
      break;
    FPanel->Count = -++FPolls;
    GKXPinBindingManagerIdleMonitor->Poll();
    break;
  case 3:
  case 4: {
    if (Without("save"))
      break;
    GShakeEvery = 32;
    struct TShakeAgain {
      ~TShakeAgain() { GShakeEvery = 1; }
    } ShakeAgain;
    std::string Text = rtl::WriteComponentToText(FRoot);
    if (R() % 2)
      Text = rtl::ObjectBinaryToText(rtl::WriteComponentToBinary(FRoot));
    const std::string Head = "object ChaosForm: TChaosForm";
    if (Text.rfind(Head, 0) != 0) {
      Broken("the form saves as\n" + Text);
      break;
    }
    Text.replace(0, Head.size(), "object ChaosCopy: TChaosForm");
    try {
      rtl::ReadComponentFromText(Text)->Free();
    } catch (const std::exception& E) {
      Broken(std::string("the saved form does not read: ") + E.what() + "\n" + Text);
    }
    break;
  }
  default:
    Step(0, R);
  }
}

void TChaosRun::Work(int AThread) {
  FWatchdog->Register();
  GShake = (FSeed + 1) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(AThread) * 7919 + 1;
  std::mt19937_64 R(FSeed * KThreads + static_cast<uint64_t>(AThread));
  for (int I = 0; I < FOps; ++I) {
    if (AThread == 0)
      GuiStep(R);
    else
      Step(AThread, R);
    FWatchdog->Progress();
  }
  FWatchdog->Unregister();
}

// Once quiet: the stable receivers heard every value once, and each link holds one value.
std::string TChaosRun::CheckQuiet() {
  TChaosBox* Receiver = FSlots[KStableReceiver].Box;
  const TEar* Ears[] = {&Receiver->InEar, &Receiver->MultiEar, &Receiver->TextEar,
                        Receiver->MemberEars[0].get()};
  const char* Names[] = {"In", "Multi", "Text", "Members[0]"};
  for (int E = 0; E < 4; ++E)
    for (int T = 0; T < KThreads; ++T)
      if (Ears[E]->Count(T, KStableSource) != FLogs[T].StableSends)
        return std::string("the stable ") + Names[E] + " heard " +
               std::to_string(Ears[E]->Count(T, KStableSource)) + " of the " +
               std::to_string(FLogs[T].StableSends) + " values thread " + std::to_string(T) +
               " sent";
  if (Receiver->MultiEar.Count(0, KBindingSlot) != FPolls)
    return "the stable Multi heard " + std::to_string(Receiver->MultiEar.Count(0, KBindingSlot)) +
           " of the " + std::to_string(FPolls) + " values the binding sent";

  // Every record names a live receiver, and a single-source receiver names its source back.
  std::map<TKXBasicPin*, std::string> Live;
  for (TSlot& S : FSlots) {
    const std::string Box = S.Box->Name() + ".";
    for (TKXBasicPin* P : std::initializer_list<TKXBasicPin*>{
             S.Box->In, S.Box->Multi, S.Box->Text, S.Box->State, S.Box->Label, S.Box->Tick})
      Live[P] = Box + P->Name();
    for (Integer I = 0; I < S.Box->Members->GetCount(); ++I)
      Live[S.Box->Members->GetPin(I)] = Box + "Members[" + std::to_string(I) + "]";
  }
  for (TSlot& S : FSlots)
    for (TKXBasicPin* Source : std::initializer_list<TKXBasicPin*>{S.Box->Out, S.Box->Pulse})
      for (Integer I = 0; I < Source->GetConnectedPinCount(); ++I) {
        TKXBasicPin* P = Source->GetConnectedPin(I);
        const std::string Name = S.Box->Name() + "." + Source->Name();
        const auto It = Live.find(P);
        if (It == Live.end())
          return Name + " keeps a record of a receiver that is gone";
        if (auto* Sink = rtl::ObjectCast<TKXSinkPin>(P);
            Sink && (Sink->GetSourcePin() != Source || !Sink->IsConnectedTo(Source)))
          return Name + " keeps a record of " + It->second + ", which names another source";
      }
  // A converter feeds only receivers its source has on record.
  for (TSlot& S : FSlots)
    for (TKXSourcePin* Source : std::initializer_list<TKXSourcePin*>{S.Box->Out, S.Box->Pulse})
      for (Integer C = 0; C < Source->GetConverterCount(); ++C) {
        TKXSourcePin* Output = Source->GetConverter(C)->GetInstance()->OutputPin();
        for (Integer I = 0; Output && I < Output->GetConnectedPinCount(); ++I) {
          TKXBasicPin* P = Output->GetConnectedPin(I);
          const std::string Name = S.Box->Name() + "." + Source->Name();
          const auto It = Live.find(P);
          if (It == Live.end())
            return "a converter of " + Name + " keeps a record of a receiver that is gone";
          if (!Source->IsConnectedTo(P))
            return "a converter of " + Name + " feeds " + It->second + ", which " + Name +
                   " has no record of";
        }
      }

  std::map<TKXStateDispatcher*, std::map<std::string, std::string>> Links;
  for (TSlot& S : FSlots) {
    const std::string Box = S.Box->Name();
    if (S.Box->State->GetDispatcherCount() > 0)
      Links[S.Box->State->GetDispatcher(0)][Box + ".State"] = std::to_string(S.Box->State->Value());
    if (S.Box->Label->GetDispatcherCount() > 0)
      Links[S.Box->Label->GetDispatcher(0)][Box + ".Label"] = S.Box->Label->Value();
  }
  for (const auto& [Link, Members] : Links) {
    const std::string& First = Members.begin()->second;
    for (const auto& [Name, Value] : Members)
      if (Value != First) {
        std::string Text = "a quiet link's members hold different values:";
        for (const auto& [N, V] : Members)
          Text += " " + N + "=" + V;
        return Text;
      }
  }
  return {};
}

void TChaosRun::FreeAll() { rtl::FreeAndNil(FRoot); }

struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  int32_t Deliveries = detail::TKXDeliveryList::Live();
  bool operator==(const TCounts&) const = default;
};

// For a hung run: every registered pin whose lock a thread owns, with that thread's identifier
// (as the stacks name it), so that the lock a thread waits for leads to the one that holds it.
// Pins are read without their locks: the run is stuck, and the watchdog aborts whatever happens.
void PrintLockOwners() {
  std::fprintf(stderr, "\n--- pin locks owned:\n");
  for (TKXBasicPin* P : GKXPins->Pins()) {
    const TKXLock::TCounters C = P->IntLock()->Counters();
    if (C.OwningThread == 0 && C.CountStopLocks == 0 && C.InStopCount == 0)
      continue;
    // Named by owner and class: a pin's own name is made under its lock, which may be the one
    // that is stuck.
    rtl::TComponent* Owner = P->GetOwnerComponent();
    std::fprintf(stderr,
                 "%s of %s (pin %p, lock %p): owner thread %u, holds %d, stop holds %d/%d, "
                 "stops %d\n",
                 P->ClassName().c_str(), Owner ? Owner->Name().c_str() : "no component",
                 static_cast<void*>(P), static_cast<void*>(P->IntLock()), C.OwningThread,
                 C.CountLocks, C.CountStopLocksOwner, C.CountStopLocks, C.InStopCount);
  }
  std::fprintf(stderr, "--- end of pin locks\n");
}

std::string TChaosRun::Run() {
  const TCounts Before;
  const int BrokenBefore = BrokenCount();
  TStackWatchdog Watchdog(std::chrono::seconds(120), &PrintLockOwners);
  FWatchdog = &Watchdog;
  Build();
  {
    TShakenLocks Shaken(&Shake);
    std::vector<std::thread> Workers;
    for (int T = 1; T < KThreads; ++T)
      Workers.emplace_back([this, T] { Work(T); });
    Work(0);
    for (std::thread& W : Workers)
      W.join();
  }
  std::string Error;
  if (BrokenCount() != BrokenBefore)
    Error = std::to_string(BrokenCount() - BrokenBefore) + " broken, the first: " + FirstBroken();
  else
    Error = CheckQuiet();
  // Said before freeing: a broken record can crash the freeing.
  if (!Error.empty())
    std::fprintf(stderr, "broken before freeing: %s\n", Error.c_str());
  FreeAll();
  if (Error.empty() && !(TCounts() == Before))
    Error = "freeing everything left pins, placeholders, links or delivery lists";
  return Error;
}

uint64_t EnvNumber(const char* AName, uint64_t ADefault) {
  const char* V = std::getenv(AName);
  return V ? std::strtoull(V, nullptr, 10) : ADefault;
}

// Families of operations (KX_CHAOS_WITHOUT=after,free,...; empty: none) can be left out to tell
// which one a failure needs: after, free, list, save, links, binding, multi, converter,
// disconnect, clock.
std::string Without(const char* ADefault) {
  const char* Chosen = std::getenv("KX_CHAOS_WITHOUT");
  return Chosen ? Chosen : ADefault;
}

void Check(uint64_t ASeed, int AOps, const std::string& AWithout) {
  const std::string Error = TChaosRun(ASeed, AOps, AWithout).Run();
  EXPECT_TRUE(Error.empty()) << "seed " << ASeed << " (KX_CHAOS_SEED=" << ASeed
                             << " KX_CHAOS_OPS=" << AOps << " KX_CHAOS_WITHOUT=" << AWithout
                             << "): " << Error;
}

bool SeedsFromOutside() { return std::getenv("KX_CHAOS_SEED") || std::getenv("KX_CHAOS_RUNS"); }

// The fixed seeds, each a test of its own so that each has its own time limit and they run side
// by side, with AOps operations per thread unless AOpsVariable says otherwise. Saving and reading
// copies is slow under contention: the first three leave it out and the fourth runs every family
// with fewer operations.
void CheckFixed(uint64_t ASeed, const char* AOpsVariable, int AOps, const char* AWithout) {
  if (SeedsFromOutside())
    GTEST_SKIP() << "seeds chosen by KX_CHAOS_SEED or KX_CHAOS_RUNS";
  Check(ASeed, static_cast<int>(EnvNumber(AOpsVariable, AOps)), Without(AWithout));
}

TEST(ChaosRun, Seed1) { CheckFixed(1, "KX_CHAOS_OPS", 2000, "save"); }
TEST(ChaosRun, Seed2) { CheckFixed(2, "KX_CHAOS_OPS", 2000, "save"); }
TEST(ChaosRun, Seed3) { CheckFixed(3, "KX_CHAOS_OPS", 2000, "save"); }
TEST(ChaosRun, Seed4EveryFamily) { CheckFixed(4, "KX_CHAOS_SAVE_OPS", 300, ""); }

// Seeds chosen from outside: KX_CHAOS_SEED alone, or KX_CHAOS_RUNS of them; skipped otherwise.
TEST(ChaosRunLong, SeedsFromTheEnvironment) {
  const int Ops = static_cast<int>(EnvNumber("KX_CHAOS_OPS", 2000));
  if (const char* One = std::getenv("KX_CHAOS_SEED")) {
    Check(std::strtoull(One, nullptr, 10), Ops, Without("save"));
    return;
  }
  if (!SeedsFromOutside())
    GTEST_SKIP() << "set KX_CHAOS_SEED or KX_CHAOS_RUNS";
  const uint64_t Runs = EnvNumber("KX_CHAOS_RUNS", 0);
  const uint64_t Base = EnvNumber("KX_CHAOS_BASE", 1000000);
  for (uint64_t I = 0; Runs == 0 || I < Runs; ++I) {
    Check(Base + I, Ops, Without("save"));
    if (HasFailure())
      return;
    std::fprintf(stderr, "seed %llu: %d operations per thread, all held\n",
                 static_cast<unsigned long long>(Base + I), Ops);
  }
}

} // namespace
} // namespace kxtest
