// Typed pins across threads: a value a pin keeps is whole whichever thread reads or writes it.
// One table over the kinds: a string (heap and inline text in turn, the one that tears), a float,
// and a string list (sent by reference, nothing kept). Two threads start at a gate and run a
// bounded loop each (one of them runs until the other is done, so that the two overlap); the
// thread sanitizer reports any value read and written without order.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "../pins/ThreadSupport.h"
#include "Recorder.h"
#include "pins/KXPinRegistry.h"

namespace kxtest {
namespace {

constexpr int KRounds = 1000;
// The bound of a loop that runs until the other thread is done.
constexpr int KMaxRounds = 1000000;
using TFlag = std::shared_ptr<std::atomic<bool>>;
TFlag NewFlag() { return std::make_shared<std::atomic<bool>>(false); }

// Value I of a kind and whether a value is one that was sent.
struct TStringKind {
  using TSource = TKXStringSourcePin;
  using TSink = TKXStringSinkPin;
  using TMulti = TKXStringMultiSinkPin;
  using TValue = String;
  static constexpr bool KeepsValue = true;
  // Long texts live on the heap, short ones inside the string: a torn copy mixes the two.
  static String At(int I) { return String(I % 2 ? 40 + I % 7 : 1 + I % 7, char('a' + I % 7)); }
  static bool IsWhole(const String& A) {
    if (A.empty())
      return true; // the pin's first value
    const int Index = A[0] - 'a';
    if (Index < 0 || Index >= 7 || A.find_first_not_of(A[0]) != String::npos)
      return false;
    return A.size() == size_t(1 + Index) || A.size() == size_t(40 + Index);
  }
  // A sender of its own per thread; Send(I) sends value I.
  struct TSender {
    explicit TSender(TSource* APin) : Pin(APin) {}
    void Send(int I) { Pin->SetValue(At(I)); }
    TSource* Pin;
  };
};

struct TFloatKind {
  using TSource = TKXFloatSourcePin;
  using TSink = TKXFloatSinkPin;
  using TMulti = TKXFloatMultiSinkPin;
  using TValue = float;
  static constexpr bool KeepsValue = true;
  static float At(int I) { return float(I % 2 ? I : -I); }
  static bool IsWhole(float A) { return A == float(int(A)) && A >= -KMaxRounds && A <= KMaxRounds; }
  struct TSender {
    explicit TSender(TSource* APin) : Pin(APin) {}
    void Send(int I) { Pin->SetValue(At(I)); }
    TSource* Pin;
  };
};

struct TStringListKind {
  using TSource = TKXStringListSourcePin;
  using TSink = TKXStringListSinkPin;
  using TMulti = TKXStringListMultiSinkPin;
  using TValue = rtl::TStrings*;
  static constexpr bool KeepsValue = false;
  // Each line holds the list's count: a list seen while its sender fills it shows otherwise.
  static bool IsWhole(rtl::TStrings* A) {
    for (int L = 0; L < A->Count(); ++L)
      if (A->Get(L) != std::to_string(A->Count()))
        return false;
    return true;
  }
  // The list stays the sender's: filled and sent on the sender's thread only.
  struct TSender {
    explicit TSender(TSource* APin) : Pin(APin) {}
    void Send(int I) {
      List.Clear();
      for (int L = 0; L < 1 + I % 5; ++L)
        List.Add(std::to_string(1 + I % 5));
      Pin->Send(&List);
    }
    TSource* Pin;
    rtl::TStringList List;
  };
};

// Counts what a sink's owner hears, from any thread.
template <class TKind>
struct TWholeLog : rtl::TObject {
  using TArg = std::conditional_t<std::is_same_v<typename TKind::TValue, String>, const String&,
                                  typename TKind::TValue>;
  std::atomic<int> Heard{0};
  std::atomic<int> Torn{0};
  void Changed(TKXPin*, TArg AValue, bool) {
    ++Heard;
    if (!TKind::IsWhole(AValue))
      ++Torn;
  }
  TKXChangeEvent<TArg> Event() {
    return TKXChangeEvent<TArg>::template Bind<&TWholeLog::Changed>(this);
  }
};

template <class TKind>
class TypedPinThreadsTest : public TPinFixture {};

using TKinds = ::testing::Types<TStringKind, TFloatKind, TStringListKind>;
class TKindNames {
public:
  template <class T>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<T, TStringKind>)
      return "String";
    else if constexpr (std::is_same_v<T, TFloatKind>)
      return "Float";
    else
      return "StringList";
  }
};
TYPED_TEST_SUITE(TypedPinThreadsTest, TKinds, TKindNames);

// The owner sends on one thread while another links a sink and unlinks it again: the new link
// carries a whole value held by the source.
TYPED_TEST(TypedPinThreadsTest, ANewLinkWhileTheOwnerSends) {
  using TKind = TypeParam;
  auto* Source = this->template Make<typename TKind::TSource>();
  auto Log = std::make_shared<TWholeLog<TKind>>();
  auto* Sink = this->template Make<typename TKind::TSink>(Log->Event());
  auto Start = NewGate();
  auto Linked = NewFlag();
  {
    TTestThread Owner([Source, Start, Linked] {
      typename TKind::TSender Sender(Source);
      Start->Wait();
      for (int I = 1; I <= KMaxRounds && !*Linked; ++I)
        Sender.Send(I);
    });
    TTestThread Linker([Source, Sink, Start, Linked] {
      Start->Wait();
      for (int I = 0; I < KRounds / 10; ++I) {
        Sink->Connect(Source);
        Sink->Disconnect();
      }
      *Linked = true;
    });
    Start->Open();
  }
  EXPECT_EQ(Log->Torn, 0);
  if constexpr (TKind::KeepsValue) {
    EXPECT_TRUE(TKind::IsWhole(Source->Value()));
  }
}

// A source delivers on one thread while the sink's owner reads the value on another.
TYPED_TEST(TypedPinThreadsTest, TheOwnerReadsWhileASourceDelivers) {
  using TKind = TypeParam;
  auto* Source = this->template Make<typename TKind::TSource>();
  auto Log = std::make_shared<TWholeLog<TKind>>();
  auto* Sink = this->template Make<typename TKind::TSink>(Log->Event());
  ASSERT_TRUE(Sink->Connect(Source));
  const int Before = Log->Heard;
  auto Start = NewGate();
  auto Torn = std::make_shared<std::atomic<int>>(0);
  auto Sent = NewFlag();
  {
    TTestThread Sender([Source, Start, Sent] {
      typename TKind::TSender Sender(Source);
      Start->Wait();
      for (int I = 1; I <= KRounds; ++I)
        Sender.Send(I);
      *Sent = true;
    });
    TTestThread Reader([Sink, Start, Torn, Sent] {
      Start->Wait();
      for (int I = 0; I < KMaxRounds && !*Sent; ++I)
        if constexpr (TKind::KeepsValue) {
          if (!TKind::IsWhole(Sink->Value()))
            ++*Torn;
        } else {
          Sink->GetSourcePin(); // nothing kept: only the pin's own state is read
        }
    });
    Start->Open();
  }
  EXPECT_EQ(*Torn, 0);
  EXPECT_EQ(Log->Torn, 0);
  EXPECT_EQ(Log->Heard - Before, KRounds);
  if constexpr (TKind::KeepsValue) {
    EXPECT_EQ(Sink->Value(), TKind::At(KRounds));
  }
}

// Two sources of one multi-sink deliver at once, each from its own thread.
TYPED_TEST(TypedPinThreadsTest, TwoSourcesOfAMultiSinkDeliverAtOnce) {
  using TKind = TypeParam;
  auto* A = this->template Make<typename TKind::TSource>();
  auto* B = this->template Make<typename TKind::TSource>();
  auto Log = std::make_shared<TWholeLog<TKind>>();
  auto* Multi = this->template Make<typename TKind::TMulti>(Log->Event());
  ASSERT_TRUE(Multi->Connect(A));
  ASSERT_TRUE(Multi->Connect(B));
  const int Before = Log->Heard;
  auto Start = NewGate();
  {
    auto Run = [Start](typename TKind::TSource* APin) {
      return [APin, Start] {
        typename TKind::TSender Sender(APin);
        Start->Wait();
        for (int I = 1; I <= KRounds; ++I)
          Sender.Send(I);
      };
    };
    TTestThread First(Run(A));
    TTestThread Second(Run(B));
    Start->Open();
  }
  EXPECT_EQ(Log->Torn, 0);
  EXPECT_EQ(Log->Heard - Before, 2 * KRounds);
  if constexpr (TKind::KeepsValue) {
    EXPECT_EQ(Multi->Value(), TKind::At(KRounds));
  }
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

// One receiver connected by two threads at once, each to a source of its own, from either end
// and directly or through a converter: afterwards the receiver is on the record of the source it
// names and of no other (a record left behind outlives the receiver and is called after it is
// freed), and only that source reaches it.
struct TRaceCase {
  const char* Name;
  bool Converted;  // a string receiver of integer sources
  bool FromSource; // the sources make the connection
};
class OneReceiverTwoConnectsTest : public TPinFixture,
                                   public ::testing::WithParamInterface<TRaceCase> {};

TEST_P(OneReceiverTwoConnectsTest, EndsOnTheRecordOfOneSource) {
  const TRaceCase C = GetParam();
  TKXIntegerSourcePin* Sources[2] = {Make<TKXIntegerSourcePin>(), Make<TKXIntegerSourcePin>()};
  // No owner callbacks: a new link delivers on the connecting threads.
  TKXBasicPin* Receiver =
      C.Converted ? static_cast<TKXBasicPin*>(Make<TKXStringSinkPin>()) : Make<TKXIntegerSinkPin>();
  // Yields where locks are taken and let go make the two connects overlap.
  TShakenLocks Shaken;
  for (int Round = 0; Round < 200; ++Round) {
    auto Start = NewGate();
    {
      auto Connect = [Start, Receiver, FromSource = C.FromSource](TKXBasicPin* ASource) {
        return [=] {
          Start->Wait();
          for (int I = 0; I < 20; ++I)
            (FromSource == (I % 2 == 0)) ? ASource->Connect(Receiver) : Receiver->Connect(ASource);
        };
      };
      TTestThread First(Connect(Sources[0]));
      TTestThread Second(Connect(Sources[1]));
      Start->Open();
    }
    TKXBasicPin* Named = static_cast<TKXSinkPin*>(Receiver)->GetSourcePin();
    for (TKXIntegerSourcePin* S : Sources) {
      const bool OnRecord = S->IsConnectedTo(Receiver);
      EXPECT_EQ(OnRecord, S == Named) << "round " << Round;
      EXPECT_EQ(S->GetConnectedPinCount(), OnRecord ? 1 : 0) << "round " << Round;
      if (OnRecord != (S == Named))
        Round = 1000; // one failure says it
    }
  }
}

// A multi-source receiver connected to one source by two threads at once, from either end:
// the source keeps one record of it, and a value sent reaches it once.
TEST_F(OneReceiverTwoConnectsTest, AMultiSinkConnectedTwiceAtOnceHearsOnce) {
  auto* Source = Make<TKXIntegerSourcePin>();
  // Heard from the connecting threads too (a new link carries the source's value).
  struct TCount : rtl::TObject {
    std::atomic<int> Sent{0};
    void Changed(TKXPin*, int32_t, bool AOnConnect) {
      if (!AOnConnect)
        ++Sent;
    }
  };
  auto Log = std::make_shared<TCount>();
  auto* Multi =
      Make<TKXIntegerMultiSinkPin>(TKXIntegerChangeEvent::Bind<&TCount::Changed>(Log.get()));
  TShakenLocks Shaken;
  for (int Round = 0; Round < 200; ++Round) {
    auto Start = NewGate();
    {
      auto Connect = [Start, Source, Multi](bool AFromSource) {
        return [=] {
          Start->Wait();
          AFromSource ? Source->Connect(Multi) : Multi->Connect(Source);
        };
      };
      TTestThread First(Connect(Round % 2 == 0));
      TTestThread Second(Connect(Round % 3 == 0));
      Start->Open();
    }
    const int Before = Log->Sent;
    Source->SetValue(Round + 1);
    EXPECT_EQ(Source->GetConnectedPinCount(), 1) << "round " << Round;
    EXPECT_EQ(Log->Sent - Before, 1) << "round " << Round;
    if (HasFailure())
      break;
    Multi->Disconnect();
  }
}

// A receiver joining the converter a source already runs for another receiver, while that
// receiver leaves (which lets go of the converter): the source keeps the converter its record
// uses, and the joined receiver hears what is sent.
TEST_F(OneReceiverTwoConnectsTest, AConverterLetGoOfWhileAnotherReceiverJoinsItIsKept) {
  auto* Source = Make<TKXIntegerSourcePin>();
  TKXStringSinkPin* Leaving = Make<TKXStringSinkPin>();
  TKXStringSinkPin* Joining = Make<TKXStringSinkPin>();
  TShakenLocks Shaken;
  for (int Round = 0; Round < 1000; ++Round) {
    ASSERT_TRUE(Leaving->Connect(Source));
    auto Start = NewGate();
    {
      TTestThread Join([Start, Joining, Source] {
        Start->Wait();
        Joining->Connect(Source);
      });
      // Started a little later each round, so that it meets the join at every step.
      TTestThread Leave([Start, Leaving, Round] {
        Start->Wait();
        for (int I = 0; I < Round % 40; ++I)
          std::this_thread::yield();
        Leaving->Disconnect();
      });
      Start->Open();
    }
    ASSERT_TRUE(Source->IsConnectedTo(Joining)) << "round " << Round;
    ASSERT_EQ(Source->GetConverterCount(), 1) << "round " << Round;
    Source->SetValue(Round + 1);
    ASSERT_EQ(Joining->Value(), std::to_string(Round + 1)) << "round " << Round;
    Joining->Disconnect();
    ASSERT_EQ(Source->GetConverterCount(), 0) << "round " << Round;
  }
}

// Letting go of everything while a receiver connects again, from the source through a converter
// and from a multi-source receiver: afterwards the two ends agree on whether they are
// connected, and a value sent reaches the receiver once when they are.
TEST_F(OneReceiverTwoConnectsTest, LettingGoOfAllWhileAReceiverConnectsAgainEndsAgreed) {
  auto* Source = Make<TKXIntegerSourcePin>();
  TKXStringSinkPin* Text = Make<TKXStringSinkPin>();
  auto* Multi = Make<TKXIntegerMultiSinkPin>();
  TShakenLocks Shaken;
  for (int Round = 0; Round < 300; ++Round) {
    const bool FromMulti = Round % 2;
    TKXBasicPin* Receiver = FromMulti ? static_cast<TKXBasicPin*>(Multi) : Text;
    ASSERT_TRUE(Source->Connect(Receiver));
    auto Start = NewGate();
    {
      TTestThread LetGo([Start, Source, Multi, FromMulti] {
        Start->Wait();
        FromMulti ? Multi->Disconnect() : Source->Disconnect();
      });
      TTestThread Again([Start, Source, Receiver, Round] {
        Start->Wait();
        for (int I = 0; I < Round % 30; ++I)
          std::this_thread::yield();
        Receiver->Connect(Source);
      });
      Start->Open();
    }
    const bool Connected = Source->IsConnectedTo(Receiver);
    ASSERT_EQ(Receiver->IsConnectedTo(Source), Connected) << "round " << Round;
    ASSERT_EQ(Source->GetConnectedPinCount(), Connected ? 1 : 0) << "round " << Round;
    ASSERT_EQ(Source->GetConverterCount(), Connected && !FromMulti ? 1 : 0) << "round " << Round;
    const String Heard = FromMulti ? std::to_string(Multi->Value()) : Text->Value();
    Source->SetValue(Round + 1);
    const String Now = FromMulti ? std::to_string(Multi->Value()) : Text->Value();
    ASSERT_EQ(Now, Connected ? std::to_string(Round + 1) : Heard) << "round " << Round;
    Source->Disconnect();
  }
}

// A converter is made on the connecting thread while another looks a pin up by name, which names
// the pins registered since: a converter's pins are registered while the converter is still
// being built, and naming them would read it meanwhile (the thread sanitizer reports that).
TEST_F(OneReceiverTwoConnectsTest, ConvertersMadeWhileAnotherThreadLooksUpPinsByName) {
  auto* Source = Make<TKXIntegerSourcePin>();
  TKXStringSinkPin* Text = Make<TKXStringSinkPin>();
  RunAlongside(
      300,
      [Source, Text] {
        Text->Connect(Source);
        Text->Disconnect();
      },
      [] { EXPECT_EQ(GKXPins->GetByIdentName(nullptr, "Nowhere.Pin"), nullptr); });
  EXPECT_EQ(Source->GetConverterCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneReceiverTwoConnectsTest,
                         ::testing::Values(TRaceCase{"Direct", false, false},
                                           TRaceCase{"DirectFromSources", false, true},
                                           TRaceCase{"Converted", true, false},
                                           TRaceCase{"ConvertedFromSources", true, true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace kxtest
