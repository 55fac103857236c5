// A binding's share of its stored entry: the pin's display name, the pin's connection entry,
// and for a clock source the name of its handler in the root.
#include "BindingFixture.h"

namespace bindingtest {
namespace {

class BindingStreamTest : public TBindingFixture {
protected:
  rtl::TBytes Write(TKXBasicPinBinding* B) {
    rtl::TMemoryStream S;
    rtl::TWriter W(&S);
    W.SetRoot(Form.get());
    B->WriteBinding(&W);
    return S.TakeBytes();
  }
  // Reads AData into B and checks that all of it was used.
  void Read(TKXBasicPinBinding* B, const rtl::TBytes& AData) {
    rtl::TMemoryStream S(AData);
    rtl::TReader R(&S);
    R.SetRoot(Form.get());
    B->ReadBinding(&R);
    EXPECT_EQ(R.Position(), AData.size());
  }
  // The handler entry alone, as a form would hold it after the pin's entry.
  rtl::TBytes HandlerEntry(const char* AIdent) {
    auto* Probe = Bind<TKXClockSourcePinBinding>(Panel2, "OnClick");
    rtl::TBytes Data = Write(Probe); // name, pin entry, nil handler
    Data.pop_back();
    rtl::TMemoryStream S;
    rtl::TWriter W(&S);
    W.WriteIdent(AIdent);
    Data.insert(Data.end(), S.Bytes().begin(), S.Bytes().end());
    return Data;
  }
  rtl::TNotifyEvent FormHandler() {
    return rtl::TNotifyEvent::Bind<&TTestForm::ButtonClick>(Form.get());
  }
};

// A stored display name replaces the pin name, never the save name, and names a pin made while
// its component is missing.
TEST_F(BindingStreamTest, StoredDisplayNameReplacesThePinNameOnly) {
  const rtl::TBytes Data = Write(Bind<TKXSingleSourcePinBinding>(Panel1, "Value", "Angle"));
  auto* Found = Bind<TKXSingleSourcePinBinding>(Panel1, "Value");
  Read(Found, Data);
  EXPECT_EQ(Found->PinName(), "Angle");
  EXPECT_EQ(Found->PinSaveName(), "ValueOutputPin");
  EXPECT_EQ(Write(Found), Data);

  auto* Missing = Bind<TKXSingleSourcePinBinding>(nullptr, "Value", "", nullptr, "Label2");
  Read(Missing, Data);
  EXPECT_EQ(Missing->Pin()->LoadName(), "Form1.Label2.Angle");
}

// A display name is bounded as stored names are, so that a peer's reference to the pin by its
// full name (the root's and the component's names in front) reads back: a longer one is neither
// written nor read.
TEST_F(BindingStreamTest, DisplayNamesLongerThanAStoredNamePartAreRefused) {
  const String Longest(1024, 'n');
  auto* B = Bind<TKXSingleSourcePinBinding>(Panel1, "Value", Longest);
  const rtl::TBytes Data = Write(B);
  auto* Found = Bind<TKXSingleSourcePinBinding>(Panel2, "Value");
  Read(Found, Data);
  EXPECT_EQ(Found->PinName(), Longest);

  B->Rename(B->PinSaveName(), Longest + "n");
  EXPECT_THROW(Write(B), rtl::EWriteError);
  rtl::TMemoryStream S;
  rtl::TWriter W(&S);
  W.WriteString(Longest + "n");
  rtl::TMemoryStream In(S.Bytes());
  rtl::TReader R(&In);
  EXPECT_THROW(Found->ReadBinding(&R), rtl::EReadError);
  EXPECT_EQ(Found->PinName(), Longest);
}

TEST_F(BindingStreamTest, ClockSourceStoresItsHandlerByName) {
  auto* B = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  B->OnClick = FormHandler();
  const rtl::TBytes Data = Write(B);
  auto* Restored = Bind<TKXClockSourcePinBinding>(Panel2, "OnClick");
  Read(Restored, Data);
  EXPECT_EQ(Restored->OnClick, FormHandler());
  EXPECT_EQ(Write(Restored), Data);

  // A nil handler empties it.
  B->OnClick = {};
  Read(Restored, Write(B));
  EXPECT_FALSE(Restored->OnClick.Assigned());
}

// A name the root has no method of, or one of another signature, leaves the handler as it was.
TEST_F(BindingStreamTest, UnknownOrMismatchedHandlerNamesLeaveTheHandler) {
  auto* B = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  B->OnClick = FormHandler();
  for (const char* Name : {"NoSuchMethod", "Unrelated", "buttonclick"}) {
    SCOPED_TRACE(Name);
    Read(B, HandlerEntry(Name));
    EXPECT_EQ(B->OnClick, FormHandler());
  }
}

// A handler that is no method of the root has no name to store: it is stored as none.
TEST_F(BindingStreamTest, HandlerOutsideTheRootIsStoredAsNone) {
  auto* B = Bind<TKXClockSourcePinBinding>(Panel1, "OnClick");
  auto* Other = Keep(rtl::Create<TTestForm>(nullptr));
  B->OnClick = rtl::TNotifyEvent::Bind<&TTestForm::ButtonClick>(Other);
  const rtl::TBytes Data = Write(B);
  ASSERT_FALSE(Data.empty());
  EXPECT_EQ(Data.back(), rtl::vaNil);
  B->OnClick = FormHandler();
  Read(B, Data);
  EXPECT_FALSE(B->OnClick.Assigned());
}

} // namespace
} // namespace bindingtest
