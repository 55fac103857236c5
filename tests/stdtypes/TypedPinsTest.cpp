// Typed source and sink pins: sending on change, new-link values, notification and dispatch
// callbacks, and the float/real conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Recorder.h"

namespace kxtest {
namespace {

// Exercises pins on a single thread, from the type registry up to the callbacks an owner can hang
// on a pin. A case typically makes its pins through the fixture, binds a local log or owner object
// to a sink or source, links the two ends, sends, and compares what was heard, in order, with an
// exact list. Connecting is itself a delivery for the value-keeping pins, so a log either is
// cleared after the link is made or has the source's held value as its first entry. A source's
// SetValue and Send both pass through its notification callback before a sink's change event is
// reached.
class TypedPinsTest : public TPinFixture {};

// The names are compared as a vector, so the order of the registry and the exact spelling of each
// name are part of the expectation. Entries without a name are skipped: 13 names are listed, while
// the registry holds 14 entries.
TEST_F(TypedPinsTest, RegistryHoldsTheStandardTypesAndConverters) {
  std::vector<std::string> Names;
  for (const auto& E : KXStreamTypes())
    if (!E.Name.empty())
      Names.push_back(E.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"Clock", "32 bit Integer", "64 bit Integer", "Float",
                                             "Real", "Real Complex", "Boolean", "Character",
                                             "Sting", "Ranged 32 bit Integer",
                                             "Ranged 64 bit Integer", "Ranged Real", "Date/Time"}));
  // An id can answer with its own text instead of a readable name, as the string list and basic
  // streams do; the data stream answers with an empty string and yet has a default handler.
  EXPECT_EQ(KXGetStreamTypeFromID(IKXStringListStream::IID), IKXStringListStream::IID.ToString());
  EXPECT_EQ(KXGetStreamTypeFromID(IKXBasicStream::IID), IKXBasicStream::IID.ToString());
  EXPECT_EQ(KXGetStreamTypeFromID(IKXDataStream::IID), "");
  EXPECT_EQ(KXGetDefaultHandler(IKXDataStream::IID), &KXDefaultDataNotificationHandler);
  EXPECT_EQ(KXConverterTypes().size(), 11u);
  EXPECT_EQ(KXGetConverter(IKXFloatStream::IID, IKXStringStream::IID),
            TKXFloatToStringFormatConverter::StaticClass());
  // No converter is needed from real to float, because a real source serves a float sink directly.
  EXPECT_EQ(KXGetConverter(IKXRealStream::IID, IKXFloatStream::IID), nullptr);
  EXPECT_EQ(KXGetConverter(IKXStringStream::IID, IKXIntegerStream::IID), nullptr);
  KXStdTypesInitialize(); // counted: registers nothing twice
  EXPECT_EQ(KXStreamTypes().size(), 14u);
  // Balances the extra initialize above. Only that one count is given back, so the types must
  // still be there for whatever runs next.
  KXStdTypesFinalize();
  EXPECT_EQ(KXStreamTypes().size(), 14u);
}

TEST_F(TypedPinsTest, SetValueSendsChangesOnlyAndSendAlways) {
  auto* S = Make<TKXIntegerSourcePin>();
  TChangeLog<int32_t> Log;
  auto* K = Make<TKXIntegerSinkPin>(Log.Event());
  ASSERT_TRUE(K->Connect(S));
  // Drops the entry made by the new link, so that only the sends below are counted.
  Log.Entries.clear();
  // Equals the value a new source starts with, so nothing goes out. Of the four calls here, the
  // first 5 goes out as a change, the second is held back, and Send repeats it: 5, 5.
  S->SetValue(0);
  S->SetValue(5);
  S->SetValue(5);
  S->Send(5);
  EXPECT_EQ(Log.Values(), (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(S->Value(), 5);
  EXPECT_EQ(K->Value(), 5);
}

TEST_F(TypedPinsTest, FloatComparisonIsIeee) {
  auto* S = Make<TKXFloatSourcePin>();
  TChangeLog<float> Log;
  ASSERT_TRUE(Make<TKXFloatSinkPin>(Log.Event())->Connect(S));
  Log.Entries.clear();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal to everything, so a plain "not equal" test would send it. The pin must count a
  // change only when one value is less or greater than the other.
  S->SetValue(NaN); // never sent, value kept
  EXPECT_EQ(S->Value(), 0.0f);
  S->SetValue(-0.0f); // equals +0
  EXPECT_TRUE(Log.Entries.empty());
  S->Send(NaN); // Send sends whatever it is given
  ASSERT_EQ(Log.Entries.size(), 1u);
  // NaN does not equal itself, so comparing the entry with an expected value would fail even when
  // the delivery is right.
  EXPECT_TRUE(std::isnan(Log.Entries[0].Value));
  // Once NaN is held, no number compares as a change, so SetValue stays silent; Send skips the
  // comparison.
  S->SetValue(1.5f); // NaN held: no change counts
  EXPECT_EQ(Log.Entries.size(), 1u);
}

TEST_F(TypedPinsTest, NewLinkDeliversTheCurrentValueAsAConnect) {
  auto* S = Make<TKXFloatSourcePin>();
  S->Send(2.5f);
  TChangeLog<float> Log;
  ASSERT_TRUE(Make<TKXFloatSinkPin>(Log.Event())->Connect(S));
  S->Send(2.5f);
  // One entry comes from the link and one from the repeated Send. The values are equal, so only
  // the OnConnect flag tells them apart.
  ASSERT_EQ(Log.Entries.size(), 2u);
  EXPECT_EQ(Log.Entries[0].Value, 2.5f);
  EXPECT_TRUE(Log.Entries[0].OnConnect);
  EXPECT_FALSE(Log.Entries[1].OnConnect);

  auto* Text = Make<TKXStringSourcePin>();
  Text->SetValue("abc");
  // If the comparison ignored case, the source would still hold "abc" and the link below would
  // deliver that instead.
  Text->SetValue("ABC"); // case matters
  TStringLog Strings;
  ASSERT_TRUE(Make<TKXStringSinkPin>(Strings.Event())->Connect(Text));
  EXPECT_EQ(Strings.Values, std::vector<std::string>{"ABC"});
  EXPECT_EQ(Strings.OnConnect, std::vector<bool>{true});
}

// Pins whose types do not meet (no converter between a float and an integer) stay apart when
// the connection names an after pin, from either end: the after pin only orders.
TEST_F(TypedPinsTest, AnAfterPinDoesNotJoinTypesThatDoNotMeet) {
  auto* Source = Make<TKXFloatSourcePin>();
  auto* First = Make<TKXFloatSinkPin>();
  auto* Int = Make<TKXIntegerSinkPin>();
  ASSERT_TRUE(Source->Connect(First));
  // Shows that the pair is refused without an after pin, so the two refusals below can't be blamed
  // on the after pin itself. First is linked beforehand to make it a valid one to name.
  ASSERT_FALSE(Source->Connect(Int));
  EXPECT_FALSE(Source->ConnectAfter(Int, First));
  EXPECT_FALSE(Int->ConnectAfter(Source, First));
  EXPECT_EQ(Source->GetConnectedPinCount(), 1);
  EXPECT_EQ(Int->GetSourcePin(), nullptr);
}

TEST_F(TypedPinsTest, StringListsTravelByReferenceAndNotOnConnect) {
  struct TListLog : rtl::TObject {
    std::vector<rtl::TStrings*> Lists;
    void Changed(TKXPin*, rtl::TStrings* AValue, bool) { Lists.push_back(AValue); }
  } Log;
  auto* S = Make<TKXStringListSourcePin>();
  auto* K = Make<TKXStringListSinkPin>(TKXStringListChangeEvent::Bind<&TListLog::Changed>(&Log));
  // Has no change callback; a send must get past such a sink without trouble.
  auto* Silent = Make<TKXStringListSinkPin>();
  ASSERT_TRUE(K->Connect(S));
  ASSERT_TRUE(Silent->Connect(S));
  EXPECT_TRUE(Log.Lists.empty()); // the plain new-link operation carries no list
  rtl::TStringList Lines;
  Lines.Add("one");
  S->Send(&Lines);
  // Compares addresses, not lines: the receiver sees the sender's own list, and sees it once.
  EXPECT_EQ(Log.Lists, std::vector<rtl::TStrings*>{&Lines});
}

TEST_F(TypedPinsTest, RealSourceServesDoublesAndSingles) {
  auto* S = Make<TKXRealSourcePin>();
  S->SetValue(0.1);
  TChangeLog<float> Floats;
  TChangeLog<double> Reals;
  ASSERT_TRUE(Make<TKXFloatSinkPin>(Floats.Event())->Connect(S));
  auto* RealSink = Make<TKXRealSinkPin>(Reals.Event());
  ASSERT_TRUE(RealSink->Connect(S));
  // A real sink accepts singles as well, so this checks that the double stream is the one chosen
  // when the source offers both.
  EXPECT_EQ(S->GetConnectionID(RealSink), IKXRealStream::IID);
  S->Send(0.1);
  EXPECT_EQ(Floats.Values(), (std::vector<float>{0.1f, 0.1f}));
  EXPECT_EQ(Reals.Values(), (std::vector<double>{0.1, 0.1}));

  // A real sink takes singles widened exactly.
  auto* F = Make<TKXFloatSourcePin>();
  // The new source holds 0, so the link logs 0 first; that is why only the last entry is checked
  // below. Widening 0.1f gives about 0.100000001, which is not the double 0.1.
  TChangeLog<double> Widened;
  ASSERT_TRUE(Make<TKXRealSinkPin>(Widened.Event())->Connect(F));
  F->Send(0.1f);
  EXPECT_EQ(Widened.Values().back(), double(0.1f));

  // A handler that takes neither kind gets nothing.
  auto* Other = Make<TKXBoolSinkPin>();
  EXPECT_EQ(S->Notification(static_cast<IKXBoolStream*>(Other), &IKXRealStream::IID,
                            KXNewOperation<TKXSuppliedRealOperation>(1.0).Get(), {}),
            TKXNotifyResult{});
}

struct TNotifyOwner : rtl::TObject {
  bool KeepHandled = false;
  int Calls = 0;
  // One body serves both the integer and the float pin. The fixed result lets a test tell the
  // event's answer from the receiver's, which is empty here.
  template <class I>
  TKXNotifyResult Take(I*, PDataTypeID, IKXNotifyOperation*, TKXNotifyState, bool& AHandled) {
    ++Calls;
    AHandled = KeepHandled;
    return {nrDataChanged};
  }
};

struct TDispatchOwner : rtl::TObject {
  // Leaves the operation unhandled but still returns a result, which DispatchData is expected to
  // pass on.
  TKXNotifyResult Dispatch(PDataTypeID, IKXNotifyOperation*, TKXNotifyState, bool& AHandled) {
    AHandled = false;
    return {nrDataChanged};
  }
};

TEST_F(TypedPinsTest, OwnersMayTakeOverOrInspectDeliveries) {
  TNotifyOwner Owner;
  using TIntNotify = TKXIntegerPinNotificationEvent;
  using TFloatNotify = TKXFloatPinNotificationEvent;
  auto* I = Make<TKXIntegerSourcePin>(
      TIntNotify::Bind<&TNotifyOwner::Take<IKXIntegerStream>>(&Owner), TKXPinEvent());
  auto* F = Make<TKXFloatSourcePin>(TFloatNotify::Bind<&TNotifyOwner::Take<IKXFloatStream>>(&Owner),
                                    TKXPinEvent());
  TChangeLog<int32_t> Ints;
  TChangeLog<float> Floats;
  auto* IK = Make<TKXIntegerSinkPin>(Ints.Event());
  auto* FK = Make<TKXFloatSinkPin>(Floats.Event());
  Owner.KeepHandled = true; // the owner takes the new-link deliveries: nothing arrives
  ASSERT_TRUE(IK->Connect(I));
  ASSERT_TRUE(FK->Connect(F));
  EXPECT_TRUE(Ints.Entries.empty() && Floats.Entries.empty());

  // Left unhandled, the pin delivers; the integer pin answers the receiver's result, the float
  // pin the event's.
  Owner.KeepHandled = false;
  auto Op = KXNewOperation<TKXSuppliedIntegerOperation>(3);
  EXPECT_EQ(
      I->Notification(static_cast<IKXIntegerStream*>(IK), &IKXIntegerStream::IID, Op.Get(), {}),
      TKXNotifyResult{});
  auto FOp = KXNewOperation<TKXSuppliedSingleOperation>(3.0f);
  EXPECT_EQ(F->Notification(static_cast<IKXFloatStream*>(FK), &IKXFloatStream::IID, FOp.Get(), {}),
            TKXNotifyResult{nrDataChanged});
  EXPECT_EQ(Ints.Values(), std::vector<int32_t>{3});
  EXPECT_EQ(Floats.Values(), std::vector<float>{3.0f});

  // Every send is offered to the owner first: one it takes reaches no receiver.
  for (bool Taken : {true, false}) {
    Owner.KeepHandled = Taken;
    // Links and direct notifications have already raised the count, so only the difference
    // matters: one call for each of the two pins. The values 4 and 5 differ, so both rounds count
    // as changes; 4 is taken by the owner and 5 arrives.
    const int Before = Owner.Calls;
    I->SetValue(Taken ? 4 : 5);
    F->SetValue(Taken ? 4.0f : 5.0f);
    EXPECT_EQ(Owner.Calls, Before + 2);
  }
  EXPECT_EQ(Ints.Values(), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(Floats.Values(), (std::vector<float>{3.0f, 5.0f}));

  // A sink hands operations it does not take to its dispatch callback.
  TDispatchOwner Dispatcher;
  auto* Custom = Make<TKXIntegerSinkPin>(
      TKXIntegerChangeEvent(), TKXPinDispatchEvent::Bind<&TDispatchOwner::Dispatch>(&Dispatcher));
  // A string operation offered under the integer stream's id is one that an integer sink does not
  // take.
  auto Foreign = KXNewOperation<TKXSuppliedStringOperation>("x");
  EXPECT_EQ(Custom->DispatchData(&IKXIntegerStream::IID, Foreign.Get(), {}),
            TKXNotifyResult{nrDataChanged});
  // Without a dispatch callback the same operation yields an empty result.
  EXPECT_EQ(IK->DispatchData(&IKXIntegerStream::IID, Foreign.Get(), {}), TKXNotifyResult{});
}

TEST_F(TypedPinsTest, MultiSinksTakeEverySource) {
  auto* A = Make<TKXFloatSourcePin>();
  auto* B = Make<TKXFloatSourcePin>();
  TChangeLog<float> Log;
  auto* K = Make<TKXFloatMultiSinkPin>(Log.Event());
  A->Send(1.0f);
  ASSERT_TRUE(K->Connect(A));
  ASSERT_TRUE(K->Connect(B));
  A->Send(2.0f);
  B->Send(3.0f);
  // The first two entries come from the links: A already held 1, B still held its initial 0. The
  // sends follow, and the sink keeps whichever value came last.
  EXPECT_EQ(Log.Values(), (std::vector<float>{1.0f, 0.0f, 2.0f, 3.0f}));
  EXPECT_EQ(K->Value(), 3.0f);
  EXPECT_EQ(K->GetSourceCount(), 2);

  auto* C1 = Make<TKXClockSourcePin>();
  auto* C2 = Make<TKXClockSourcePin>();
  TClockLog Clock;
  auto* CK = Make<TKXClockMultiSinkPin>(Clock.ClockEvent());
  ASSERT_TRUE(CK->Connect(C1));
  ASSERT_TRUE(CK->Connect(C2));
  C1->Clock();
  C2->Clock();
  // Two pulses for two sends: linking a clock adds none.
  EXPECT_EQ(Clock.Pulses, 2);
}

TEST_F(TypedPinsTest, DateTimeMultiSinkTakesOneSource) {
  auto* A = Make<TKXDateTimeSourcePin>();
  auto* B = Make<TKXDateTimeSourcePin>();
  auto* K = Make<TKXDateTimeMultiSinkPin>();
  ASSERT_TRUE(K->Connect(A));
  // The second connect succeeds by replacing the first source, unlike the float multi-sink above,
  // which keeps both. A must also drop its record of the sink.
  ASSERT_TRUE(K->Connect(B));
  EXPECT_EQ(K->GetSourcePin(), B);
  EXPECT_EQ(A->GetSinkCount(), 0);
  B->Send(46372.5);
  EXPECT_EQ(K->Value(), 46372.5);
}

TEST_F(TypedPinsTest, CallbackErrorsReachTheSenderAndLeaveTheSourceWhole) {
  struct TThrower : rtl::TObject {
    bool Fail = true;
    void Changed(TKXPin*, float, bool AOnConnect) {
      // Spares the new-link delivery, so that the connection can be made before the failure is
      // provoked.
      if (Fail && !AOnConnect)
        throw rtl::EConvertError("owner refused");
    }
  } Owner;
  auto* S = Make<TKXFloatSourcePin>();
  auto* K = Make<TKXFloatSinkPin>(TKXFloatChangeEvent::Bind<&TThrower::Changed>(&Owner));
  ASSERT_TRUE(K->Connect(S));
  // The exception crosses the sink and the source on its way out, so both must undo their state
  // while unwinding; the link itself has to survive for the next send to arrive.
  EXPECT_THROW(S->Send(1.0f), rtl::EConvertError);
  Owner.Fail = false;
  S->Send(2.0f); // the nesting count and the locks were restored
  EXPECT_EQ(K->Value(), 2.0f);
  EXPECT_EQ(S->GetSinkCount(), 1);
}

} // namespace
} // namespace kxtest
