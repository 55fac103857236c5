// A delivery hands the submit routine the receiver's interface of the agreed type without a
// query: only for that receiver and that type, and only while the call lasts.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "rtl/Rtti.h"

namespace kxtest {
namespace {

// A float source whose submit routine also asks about other handlers and types.
class TProbingSource : public TKXFloatSourcePin {
  RTL_CLASS(TProbingSource, TKXFloatSourcePin)
public:
  using TKXFloatSourcePin::TKXFloatSourcePin;
  TKXNotifyResult Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                               IKXNotifyOperation* AOperation, TKXNotifyState AState) override {
    Own = KXStreamOf<IKXFloatStream>(AHandler);
    OtherType = KXStreamOf<IKXStringStream>(AHandler);
    OtherHandler = KXStreamOf<IKXFloatStream>(Other);
    return TKXFloatSourcePin::Notification(AHandler, ADataTypeID, AOperation, AState);
  }
  IKXStream* Other = nullptr;
  IKXFloatStream* Own = nullptr;
  IKXStringStream* OtherType = nullptr;
  IKXFloatStream* OtherHandler = nullptr;
};
RTL_IMPLEMENT_CLASS(TProbingSource)

class AgreedStreamTest : public TPinFixture {};

// The stream a pin is handed to submit routines as.
IKXStream* HandlerOf(TKXBasicPin* APin) { return static_cast<IKXStream*>(APin); }

TEST_F(AgreedStreamTest, OnlyTheReceiverAndTypeOfTheCallAreAnswered) {
  auto* S = Make<TProbingSource>();
  TChangeLog<float> Log;
  auto* F = Make<TKXFloatSinkPin>(Log.Event());
  auto* Text = Make<TKXStringSinkPin>();
  auto* OtherFloat = Make<TKXFloatSinkPin>();
  ASSERT_TRUE(F->Connect(S));

  struct TCase {
    const char* Other;
    IKXStream* Handler;
    IKXFloatStream* Expected;
  };
  const TCase Cases[] = {
      {"a pin without the type", HandlerOf(Text), nullptr},
      {"another pin of the type", HandlerOf(OtherFloat), static_cast<IKXFloatStream*>(OtherFloat)},
  };
  float Value = 1;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Other);
    S->Other = Case.Handler;
    S->Send(++Value);
    EXPECT_EQ(S->Own, static_cast<IKXFloatStream*>(F));
    EXPECT_EQ(S->OtherType, nullptr);
    EXPECT_EQ(S->OtherHandler, Case.Expected);
    EXPECT_EQ(Log.Values().back(), Value);
  }
  // Outside a delivery every answer is a query.
  EXPECT_EQ(KXStreamOf<IKXFloatStream>(HandlerOf(Text)), nullptr);
  EXPECT_EQ(KXStreamOf<IKXFloatStream>(HandlerOf(F)), static_cast<IKXFloatStream*>(F));
}

} // namespace
} // namespace kxtest
