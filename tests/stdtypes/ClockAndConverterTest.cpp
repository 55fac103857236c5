// Clock pulses, the standard converters, number text and the ranged pins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "Recorder.h"

namespace kxtest {
namespace {

class ClockAndConverterTest : public TPinFixture {};

TEST_F(ClockAndConverterTest, ClockPulsesEachSinkOnce) {
  auto* S = Make<TKXClockSourcePin>();
  TClockLog A, B;
  ASSERT_TRUE(Make<TKXClockSinkPin>(A.ClockEvent())->Connect(S));
  ASSERT_TRUE(Make<TKXClockSinkPin>(B.ClockEvent())->Connect(S));
  EXPECT_EQ(A.Pulses + B.Pulses, 0); // connecting is not a pulse
  S->Clock();
  S->Clock();
  EXPECT_EQ(A.Pulses, 2);
  EXPECT_EQ(B.Pulses, 2);
}

TEST_F(ClockAndConverterTest, DataSourcePulsesPerValueSent) {
  auto* S = Make<TKXFloatSourcePin>();
  S->Send(3.5f);
  TClockLog Log;
  auto* K = Make<TKXClockSinkPin>(Log.ClockEvent(), Log.NotifyEvent());
  ASSERT_TRUE(K->Connect(S));
  EXPECT_EQ(S->GetConnectionID(K), IKXClockStream::IID);
  EXPECT_EQ(Log.Pulses, 0);
  EXPECT_EQ(Log.Notifications, 1); // the new-link delivery reaches the notification event
  S->Send(1.0f);
  S->SetValue(1.0f);
  S->Send(1.0f);
  EXPECT_EQ(Log.Pulses, 2);
  // The event's result is not the sink's.
  EXPECT_EQ(K->DispatchData(&IKXClockStream::IID, KXNewOperation<TKXClockOperation>().Get(), {}),
            TKXNotifyResult{});
}

TEST_F(ClockAndConverterTest, PulseSentBackReachesTheSourceEvent) {
  TClockLog SourceLog;
  auto* S = Make<TKXClockSourcePin>(SourceLog.NotifyEvent());
  auto* K = Make<TKXClockSinkPin>();
  ASSERT_TRUE(K->Connect(S));
  EXPECT_EQ(K->GetUpStreamID(), IKXClockStream::IID);
  K->Notify(KXNewOperation<TKXClockOperation>().Get());
  EXPECT_EQ(SourceLog.Notifications, 1);
}

// A clock operation that counts how many of its kind were freed.
class TCountedClockOperation : public TKXClockOperation {
public:
  static inline int Freed = 0;
  ~TCountedClockOperation() override { ++Freed; }
};

// An operation handed to a send with no reference is freed when the send ends; one the caller
// holds is left to the caller. Every kind of sender: a source with and without receivers, a
// multi-sink and a sink sending back, a member of a state link.
TEST_F(ClockAndConverterTest, AnOperationNobodyHoldsGoesWithItsSend) {
  auto* Source = Make<TKXClockSourcePin>();
  auto* Lone = Make<TKXClockSourcePin>();
  auto* Sink = Make<TKXClockSinkPin>();
  auto* Multi = Make<TKXClockMultiSinkPin>();
  auto* A = Make<TKXIntegerStatePin>();
  auto* B = Make<TKXIntegerStatePin>();
  ASSERT_TRUE(Sink->Connect(Source));
  ASSERT_TRUE(Multi->Connect(Source));
  ASSERT_TRUE(A->Connect(B));
  const std::pair<const char*, TKXBasicPin*> Senders[] = {{"source", Source},
                                                          {"lone source", Lone},
                                                          {"sink", Sink},
                                                          {"multi-sink", Multi},
                                                          {"state member", A}};
  for (const auto& [Name, Sender] : Senders) {
    SCOPED_TRACE(Name);
    const int Before = TCountedClockOperation::Freed;
    Sender->Notify(rtl::Create<TCountedClockOperation>());
    EXPECT_EQ(TCountedClockOperation::Freed, Before + 1);

    rtl::TIntf<IKXNotifyOperation> Held(rtl::Create<TCountedClockOperation>());
    Sender->Notify(Held.Get());
    Sender->NotifyPin(nullptr, Held.Get());
    EXPECT_EQ(TCountedClockOperation::Freed, Before + 1);
    EXPECT_EQ(Held->Instance()->RefCount(), 1);
    Held.Reset();
    EXPECT_EQ(TCountedClockOperation::Freed, Before + 2);
  }
}

TEST_F(ClockAndConverterTest, FloatFeedsStringThroughAConverter) {
  auto* S = Make<TKXFloatSourcePin>();
  S->Send(7.0f);
  TStringLog Log;
  auto* K = Make<TKXStringSinkPin>(Log.Event());
  ASSERT_TRUE(K->Connect(S));
  ASSERT_TRUE(K->GetFormatConverter());
  EXPECT_TRUE(K->GetFormatConverter()->GetInstance()->Is<TKXFloatToStringFormatConverter>());
  // The source's current value comes through the converter once, as a new link; the converter's
  // own output, which had sent nothing yet, adds nothing.
  EXPECT_EQ(Log.Values, (std::vector<std::string>{"7"}));
  EXPECT_EQ(Log.OnConnect, (std::vector<bool>{true}));
  const float Values[] = {12.5f, 1e20f, 1.5e-5f, 0.0001f, 0.00001f, 0.1f, -42.0f};
  for (float V : Values)
    S->Send(V);
  // Singles are widened exactly before the 15 significant digits are taken.
  EXPECT_EQ(Log.Values,
            (std::vector<std::string>{"7", "12.5", "1.00000002004088E20", "1.49999996210681E-5",
                                      "9.99999974737875E-5", "9.99999974737875E-6",
                                      "0.100000001490116", "-42"}));
}

// A new link through a converter delivers the current value exactly once, to the new receiver
// only: to the first receiver, which makes the converter, and to one that joins it later. Typed
// source pins start at zero; sinks and multi-sinks alike.
TEST_F(ClockAndConverterTest, NewLinkThroughAConverterCarriesTheCurrentValueOnce) {
  auto* S = Make<TKXFloatSourcePin>();
  TStringLog First, Second, Multi;
  ASSERT_TRUE(Make<TKXStringSinkPin>(First.Event())->Connect(S));
  EXPECT_EQ(First.Values, (std::vector<std::string>{"0"}));
  S->Send(7.0f);
  ASSERT_TRUE(Make<TKXStringSinkPin>(Second.Event())->Connect(S));
  ASSERT_TRUE(Make<TKXStringMultiSinkPin>(Multi.Event())->Connect(S));
  EXPECT_EQ(First.Values, (std::vector<std::string>{"0", "7"}));
  EXPECT_EQ(Second.Values, (std::vector<std::string>{"7"}));
  EXPECT_EQ(Second.OnConnect, (std::vector<bool>{true}));
  EXPECT_EQ(Multi.Values, (std::vector<std::string>{"7"}));
  EXPECT_EQ(Multi.OnConnect, (std::vector<bool>{true}));
  S->Send(8.0f);
  EXPECT_EQ(First.Values, (std::vector<std::string>{"0", "7", "8"}));
  EXPECT_EQ(Second.Values, (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(Multi.Values, (std::vector<std::string>{"7", "8"}));
}

TEST_F(ClockAndConverterTest, NumberTextOfIntegersAndReals) {
  auto* I = Make<TKXIntegerSourcePin>();
  auto* R = Make<TKXRealSourcePin>();
  auto* L = Make<TKXInt64SourcePin>();
  TStringLog IntText, RealText;
  ASSERT_TRUE(Make<TKXStringSinkPin>(IntText.Event())->Connect(I));
  ASSERT_TRUE(Make<TKXStringSinkPin>(RealText.Event())->Connect(R));
  TChangeLog<double> Reals;
  ASSERT_TRUE(Make<TKXRealSinkPin>(Reals.Event())->Connect(L));
  I->Send(-42);
  for (double V : {12.5, 1e20, 1.5e-5, 0.0001, 0.00001, 0.1})
    R->Send(V);
  L->Send((int64_t(1) << 53) + 1);
  EXPECT_EQ(IntText.Values.back(), "-42");
  EXPECT_EQ(RealText.Values,
            (std::vector<std::string>{"0", "12.5", "1E20", "1.5E-5", "0.0001", "1E-5", "0.1"}));
  EXPECT_EQ(Reals.Values().back(), double(int64_t(1) << 53)); // nearest, ties to even
}

TEST_F(ClockAndConverterTest, ConverterPassesPulsesAndDropsForeignValues) {
  auto* S = Make<TKXIntegerSourcePin>();
  TClockLog Log;
  auto* Clock = Make<TKXClockSinkPin>(Log.ClockEvent());
  ASSERT_TRUE(Clock->Connect(S)); // directly, through the Clock type
  rtl::TIntf<IKXFormatConverter> Conv(
      static_cast<IKXFormatConverter*>(rtl::Create<TKXIntToStringFormatConverter>()));
  TStringLog Text;
  auto* K = Make<TKXStringSinkPin>(Text.Event());
  ASSERT_TRUE(K->Connect(Conv->GetInstance()->OutputPin()));
  auto* In = Conv->GetInstance()->InputPin();
  // A pulse passes through unchanged; a boolean value is dropped; an integer is converted.
  static_cast<IKXBasicStream*>(static_cast<TKXIntegerSinkPin*>(In))
      ->DispatchData(&IKXIntegerStream::IID, KXNewOperation<TKXClockOperation>().Get(), {});
  static_cast<IKXBasicStream*>(static_cast<TKXIntegerSinkPin*>(In))
      ->DispatchData(&IKXIntegerStream::IID, KXNewOperation<TKXSuppliedBoolOperation>(true).Get(),
                     {});
  static_cast<IKXBasicStream*>(static_cast<TKXIntegerSinkPin*>(In))
      ->DispatchData(&IKXIntegerStream::IID, KXNewOperation<TKXSuppliedIntegerOperation>(9).Get(),
                     {});
  EXPECT_EQ(Text.Values, (std::vector<std::string>{"", "9"}));
  K->Disconnect();
}

TEST_F(ClockAndConverterTest, RangedSourceSendsRangesThatPlainSinksIgnore) {
  auto* S = Make<TKXRealRangedSourcePin>();
  TChangeLog<double> Reals;
  TChangeLog<float> Floats;
  ASSERT_TRUE(Make<TKXRealSinkPin>(Reals.Event())->Connect(S));
  ASSERT_TRUE(Make<TKXFloatSinkPin>(Floats.Event())->Connect(S));
  Reals.Entries.clear();
  Floats.Entries.clear();
  S->SetMin(0);  // unchanged: nothing
  S->SetMax(10); // a range alone: neither sink takes it
  EXPECT_TRUE(Reals.Entries.empty() && Floats.Entries.empty());
  S->SetValue(2.5);
  EXPECT_EQ(Reals.Values(), std::vector<double>{2.5});
  EXPECT_EQ(Floats.Values(), std::vector<float>{2.5f});

  struct TRangeLog : rtl::TObject {
    std::vector<std::string> Log;
    void Data(TKXPin*, int32_t V, int32_t Min, int32_t Max, bool Filled, bool) {
      Log.push_back(std::to_string(V) + " " + std::to_string(Min) + ".." + std::to_string(Max) +
                    (Filled ? " filled" : ""));
    }
  } Ranged;
  auto* R =
      Make<TKXIntAndRangedSinkPin>(TKXIntValueRangeChangeEvent::Bind<&TRangeLog::Data>(&Ranged));
  auto* I = Make<TKXIntegerSourcePin>();
  I->Send(4);
  ASSERT_TRUE(R->Connect(I));
  R->DispatchData(&IKXIntRangedStream::IID,
                  KXNewOperation<TKXSuppliedIntValueRangeOperation>(5, 1, 9).Get(), {});
  I->Send(6);
  EXPECT_EQ(Ranged.Log, (std::vector<std::string>{"4 0..0", "5 1..9 filled", "6 1..9"}));
}

} // namespace
} // namespace kxtest
