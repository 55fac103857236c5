// Typed state pins: one value shared without echo, a change sent only when it is one, the
// string-list data callback, and the precision between real and float members.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Recorder.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {
namespace {

// Joins state pins into shared links and checks what the members hold and what their owners are
// told. Links arise from Connect between two pins or from ConnectToState on a TKXStateDispatcher,
// and a change set on one member travels through that dispatcher to the others, by way of a
// converter where types differ. The fixture adds a named form for tests that depend on link names,
// and TLinkedBox carries pins through a form saved as text and read back. Tests often clear their
// logs after connecting, so that only later changes are counted.
class StatePinsTest : public TPinFixture {
protected:
  void SetUp() override {
    Form = rtl::Create<rtl::TComponent>(nullptr);
    Form->SetName("Form1");
  }
  void TearDown() override {
    // Pins go first, while the components that own them still exist on the form.
    TPinFixture::TearDown();
    Form->Free();
  }
  // A pin of a component on the form, freed after the test.
  template <class T, class... A>
  T* OnForm(const char* AComponent, A&&... AArgs) {
    // The component belongs to Form and goes with it, while the pin is listed in Pins and freed
    // earlier by TearDown.
    auto* Owner = rtl::Create<rtl::TComponent>(Form);
    Owner->SetName(AComponent);
    T* P = rtl::Create<T>(Owner, std::forward<A>(AArgs)...);
    Pins.push_back(P);
    return P;
  }
  rtl::TComponent* Form = nullptr;
};

// An edit box bound to a string state pin: what arrives is written to the text, and the binding's
// next poll hands the text back to the pin.
struct TEditBox : rtl::TObject {
  // Has to be set before the pin is connected, because Changed writes back through it.
  TKXStringStatePin* Pin = nullptr;
  std::vector<std::string> Arrived;
  std::vector<bool> OnConnect;
  void Changed(TKXPin*, const String& AValue, bool AConnect) {
    Arrived.push_back(AValue);
    OnConnect.push_back(AConnect);
    // Handing back the text just received must count as no change; otherwise two such boxes would
    // keep answering each other.
    Pin->SetValue(AValue);
  }
  TKXStringChangeEvent Event() { return TKXStringChangeEvent::Bind<&TEditBox::Changed>(this); }
};

TEST_F(StatePinsTest, TwoEditBoxesShareOneTextWithoutEcho) {
  TEditBox Edit1, Edit2;
  Edit1.Pin = OnForm<TKXStringStatePin>("Edit1", Edit1.Event());
  Edit2.Pin = OnForm<TKXStringStatePin>("Edit2", Edit2.Event());
  ASSERT_TRUE(Edit1.Pin->Connect(Edit2.Pin));
  // The link's name starts with that of the form holding both components.
  EXPECT_EQ(Edit1.Pin->ConnectedDispatcher(0)->Name(), "Form1Link1");
  // Drops whatever connecting delivered, so the checks below see only the changes made from here
  // on.
  Edit1.Arrived.clear();
  Edit2.Arrived.clear();
  Edit2.OnConnect.clear();

  Edit1.Pin->SetValue("abc");
  // Exactly one arrival, even though Edit2's handler sets the same text on its own pin again.
  EXPECT_EQ(Edit2.Arrived, std::vector<std::string>{"abc"});
  EXPECT_EQ(Edit2.OnConnect, std::vector<bool>{false});
  EXPECT_EQ(Edit2.Pin->Value(), "abc");
  EXPECT_TRUE(Edit1.Arrived.empty()) << "the change came back to its sender";
  // The same text again is no change; another case is.
  Edit2.Pin->SetValue("abc");
  EXPECT_TRUE(Edit1.Arrived.empty());
  Edit2.Pin->SetValue("ABC");
  EXPECT_EQ(Edit1.Arrived, std::vector<std::string>{"ABC"});
  // Edit2 made this change itself, so its log still holds only the earlier "abc".
  EXPECT_EQ(Edit2.Arrived, std::vector<std::string>{"abc"});
  EXPECT_EQ(Edit1.Pin->Value(), "ABC");
}

TEST_F(StatePinsTest, ASecondEditBoxToLoadTakesTheFirstsText) {
  TStringLog Log;
  auto* First = OnForm<TKXStringStatePin>("Edit1");
  // Set before there is a link, so the pin brings the text with it when it joins.
  First->SetValue("kept");
  // Read back from a stream: the link is found by its stored name, and its first member waits
  // in it alone until the other is loaded.
  TKXStateDispatcher* L = TKXStateDispatcher::GetByNameCreate(First, "Form1Link1", false);
  ASSERT_TRUE(First->ConnectToState(L));
  EXPECT_EQ(L->GetPinCount(), 1);
  auto* Second = OnForm<TKXStringStatePin>("Edit2", Log.Event());
  // Asking again by the same name gives the existing link rather than a second one, which is how
  // separately loaded pins end up together.
  ASSERT_EQ(TKXStateDispatcher::GetByNameCreate(Second, "Form1Link1", false), L);
  ASSERT_TRUE(Second->ConnectToState(L));
  // The newcomer takes the link's text; its own empty one must not overwrite "kept" in the first
  // member.
  EXPECT_EQ(Second->Value(), "kept");
  EXPECT_EQ(First->Value(), "kept");
  EXPECT_EQ(Log.Values, std::vector<std::string>{"kept"});
  EXPECT_EQ(Log.OnConnect, std::vector<bool>{true});
}

TEST_F(StatePinsTest, AConverterFedSinkSharesTheLinksValue) {
  TStringLog Text;
  auto* A = Make<TKXIntegerStatePin>();
  auto* B = Make<TKXIntegerStatePin>();
  auto* Label = Make<TKXStringSinkPin>(Text.Event());
  ASSERT_TRUE(A->Connect(B));
  A->SetValue(5);
  TKXStateDispatcher* L = A->ConnectedDispatcher(0);
  ASSERT_TRUE(Label->ConnectToState(L));
  // The two integer pins and the label count as members; the converter between link and label is
  // counted separately.
  EXPECT_EQ(L->GetPinCount(), 3);
  EXPECT_EQ(L->GetConverterCount(), 1);
  // Stops the test here if nothing arrived, since back() on an empty vector is undefined.
  ASSERT_FALSE(Text.Values.empty());
  EXPECT_EQ(Text.Values.back(), "5");
  // One change reaches A as the integer 12 and the label as the text "12".
  B->SetValue(12);
  EXPECT_EQ(Text.Values.back(), "12");
  EXPECT_EQ(A->Value(), 12);
}

// A component with an integer state pin and a string sink, for forms that store a link.
class TLinkedBox : public rtl::TComponent {
  RTL_CLASS(TLinkedBox, rtl::TComponent)
public:
  explicit TLinkedBox(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
    // Log is already constructed when this body runs, so its event can be bound to the sink.
    Number = rtl::Create<TKXIntegerStatePin>(this);
    Text = rtl::Create<TKXStringSinkPin>(this, Log.Event());
  }
  // Frees the pins while the box and its Log are still whole, as the sink's event points into Log.
  // FreeAndNil leaves null pointers behind, so the getters do not return freed pins.
  void BeforeDestruction() override {
    Destroying();
    rtl::FreeAndNil(Text);
    rtl::FreeAndNil(Number);
    rtl::TComponent::BeforeDestruction();
  }
  TKXIntegerStatePin* GetNumber() const { return Number; }
  TKXStringSinkPin* GetText() const { return Text; }
  // Published with getters alone: the constructor has already made the pins, so reading a form
  // fills in those objects instead of replacing them.
  static void RegisterMembers(rtl::TClassBuilder<TLinkedBox>& C) {
    C.Published("Number", &TLinkedBox::GetNumber);
    C.Published("Text", &TLinkedBox::GetText);
  }
  TKXIntegerStatePin* Number = nullptr;
  TKXStringSinkPin* Text = nullptr;
  TStringLog Log;
};

// The root of the saved form. It needs a class of its own, registered below, so that the reader
// can create it from the text.
class TLinkedForm : public rtl::TComponent {
  RTL_CLASS(TLinkedForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};

// A sink that reaches its link through a converter stores the converter's stream types, and
// the form it saved reads back into the same link.
TEST(StatePinsForm, AConverterFedSinkIsSavedWithItsStreamTypes) {
  // The static initialiser registers the classes once per process, even if the test is repeated.
  static const bool Registered = [] {
    rtl::RegisterClasses({TLinkedBox::StaticClass(), TLinkedForm::StaticClass()});
    return true;
  }();
  (void)Registered;
  rtl::TOwned<rtl::TComponent> Form(rtl::Create<TLinkedForm>(nullptr));
  Form->SetName("Form1");
  auto* A = rtl::Create<TLinkedBox>(Form.get());
  A->SetName("A");
  auto* B = rtl::Create<TLinkedBox>(Form.get());
  B->SetName("B");
  auto* Label = rtl::Create<TLinkedBox>(Form.get());
  Label->SetName("Label");
  ASSERT_TRUE(A->Number->Connect(B->Number));
  A->Number->SetValue(5);
  ASSERT_TRUE(Label->Text->ConnectToState(A->Number->ConnectedDispatcher(0)));
  const std::string Saved = rtl::WriteComponentToText(Form.get());
  // The integer type alone would not be enough: the label takes strings, so the converter's other
  // side has to appear in the text too.
  EXPECT_NE(Saved.find("'" + KXGetStreamGUIDFromID(IKXIntegerStream::IID) + "'"), std::string::npos)
      << Saved;
  EXPECT_NE(Saved.find("'" + KXGetStreamGUIDFromID(IKXStringStream::IID) + "'"), std::string::npos)
      << Saved;
  // The first form and its link go before the text is read, so the new form cannot lean on them.
  Form.reset();

  rtl::TOwned<rtl::TComponent> Read(rtl::ReadComponentFromText(Saved));
  // Writing the copy must give the very same text, which covers names, nesting and stored links at
  // once.
  EXPECT_EQ(rtl::WriteComponentToText(Read.get()), Saved);
  auto* ReadA = rtl::ObjectCast<TLinkedBox>(Read->FindComponent("A"));
  auto* ReadB = rtl::ObjectCast<TLinkedBox>(Read->FindComponent("B"));
  auto* ReadLabel = rtl::ObjectCast<TLinkedBox>(Read->FindComponent("Label"));
  ASSERT_TRUE(ReadA && ReadB && ReadLabel);
  TKXStateDispatcher* L = ReadA->Number->ConnectedDispatcher(0);
  ASSERT_NE(L, nullptr);
  // All three pins must share one dispatcher; equal values alone would not prove that they are
  // linked.
  EXPECT_EQ(ReadB->Number->ConnectedDispatcher(0), L);
  EXPECT_EQ(ReadLabel->Text->ConnectedDispatcher(0), L);
  // A change after loading shows that the converter was restored as well, not just the stored
  // data.
  ReadB->Number->SetValue(12);
  ASSERT_FALSE(ReadLabel->Log.Values.empty());
  EXPECT_EQ(ReadLabel->Log.Values.back(), "12");
  ReadA->Number->SetValue(7);
  EXPECT_EQ(ReadLabel->Log.Values.back(), "7");
  EXPECT_EQ(ReadLabel->Text->Value(), "7");
}

// Each kind sends a value once, not again unchanged, and then a different one.
template <class TPin, class T>
void ExpectOnlyChangesTravel(T AFirst, T ASecond) {
  TChangeLog<T> Log;
  auto* Sender = rtl::Create<TPin>(nullptr);
  auto* Receiver = rtl::Create<TPin>(nullptr, Log.Event());
  ASSERT_TRUE(Sender->Connect(Receiver));
  Log.Entries.clear();
  // AFirst must differ from a new pin's starting value and ASecond from AFirst, or fewer than two
  // changes would be sent. With 3 and -3 the calls set 3, 3, -3 and the log holds 3, -3.
  Sender->SetValue(AFirst);
  Sender->SetValue(AFirst);
  Sender->SetValue(ASecond);
  EXPECT_EQ(Log.Values(), (std::vector<T>{AFirst, ASecond}));
  EXPECT_EQ(Receiver->Value(), ASecond);
  // These pins are not in the fixture's list, so they are freed here, while Log still exists.
  Receiver->Free();
  Sender->Free();
}

TEST_F(StatePinsTest, EachKindSendsOnlyAChange) {
  ExpectOnlyChangesTravel<TKXBoolStatePin>(true, false);
  ExpectOnlyChangesTravel<TKXIntegerStatePin, int32_t>(3, -3);
  // 2^40 does not fit in 32 bits, so a narrowing on the way would show. The type is named because
  // the two arguments differ in type and it could not be deduced.
  ExpectOnlyChangesTravel<TKXInt64StatePin, int64_t>(int64_t(1) << 40, 7);
  ExpectOnlyChangesTravel<TKXFloatStatePin>(1.5f, -0.25f);
  ExpectOnlyChangesTravel<TKXRealStatePin>(0.1, 2.5);
  ExpectOnlyChangesTravel<TKXDateTimeStatePin, rtl::TDateTime>(45000.5, 45001.25);
}

TEST_F(StatePinsTest, FloatsFollowIeeeRules) {
  TChangeLog<float> Log;
  auto* Sender = Make<TKXFloatStatePin>();
  auto* Receiver = Make<TKXFloatStatePin>(Log.Event());
  ASSERT_TRUE(Sender->Connect(Receiver));
  Sender->SetValue(0.0f);
  Log.Entries.clear();
  Sender->SetValue(-0.0f);
  // A NaN compares unequal to everything, itself included, so a bare inequality test would take it
  // for a change.
  Sender->SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(Log.Entries.empty()) << "-0 equals 0, and a NaN is never sent";
  EXPECT_FALSE(std::isnan(Sender->Value()));
}

TEST_F(StatePinsTest, RealAndFloatMembersKeepTheirPrecision) {
  auto* Real = Make<TKXRealStatePin>();
  auto* Float = Make<TKXFloatStatePin>();
  ASSERT_TRUE(Real->Connect(Float));
  Real->SetValue(0.1);
  // 0.1 as a double is rounded to the nearest single on its way to the float member.
  EXPECT_EQ(Float->Value(), 0.1f);
  // This step also moves the link off 0.1; Float already holds 0.1f, so setting that again
  // straight away would send nothing.
  Float->SetValue(0.5f);
  EXPECT_EQ(Real->Value(), 0.5);
  Float->SetValue(0.1f);
  // The real member now holds about 0.100000001490116, not the 0.1 it was first given.
  EXPECT_EQ(Real->Value(), double(0.1f)) << "a single widens exactly";
}

struct TListLog : rtl::TObject {
  std::vector<std::string> Texts;
  std::vector<bool> OnConnect;
  void Changed(TKXPin*, rtl::TStrings* AValue, bool AConnect) {
    // A null list is logged as a marker, so it can be told apart from an empty list, whose text is
    // empty.
    Texts.push_back(AValue ? AValue->Text() : "<nil>");
    OnConnect.push_back(AConnect);
  }
  // Adds to the list it is handed and keeps no hold on it.
  void Fill(TKXPin*, rtl::TStrings* AValue) {
    AValue->Add("x");
    AValue->Add("y");
  }
  TKXStringListChangeEvent Event() {
    return TKXStringListChangeEvent::Bind<&TListLog::Changed>(this);
  }
  TKXStringListGetDataEvent Filler() {
    return TKXStringListGetDataEvent::Bind<&TListLog::Fill>(this);
  }
};

TEST_F(StatePinsTest, AStringListReachesANewMemberOnlyThroughTheDataCallback) {
  TListLog Quiet, Filled;
  auto* WithoutData = Make<TKXStringListStatePin>();
  auto* Joined = Make<TKXStringListStatePin>(Quiet.Event());
  ASSERT_TRUE(WithoutData->Connect(Joined));
  // With no data callback there is nothing to hand over, and the newcomer is not even sent an
  // empty list.
  EXPECT_TRUE(Quiet.Texts.empty());

  // The empty first event means this pin reports no changes; it only supplies data through Fill.
  // The same log then records what Newcomer receives.
  auto* WithData = Make<TKXStringListStatePin>(TKXStringListChangeEvent(), Filled.Filler());
  auto* Newcomer = Make<TKXStringListStatePin>(Filled.Event());
  ASSERT_TRUE(WithData->Connect(Newcomer));
  ASSERT_EQ(Filled.Texts.size(), 1u);
  // Text() ends each line with a newline, the last one too.
  EXPECT_EQ(Filled.Texts[0], "x\ny\n");
  EXPECT_TRUE(Filled.OnConnect[0]);

  // A list sent later reaches the others as it is.
  rtl::TOwned<rtl::TStringList> List = rtl::MakeOwned<rtl::TStringList>();
  List->Add("z");
  WithData->Send(List.get());
  EXPECT_EQ(Filled.Texts.back(), "z\n");
  EXPECT_FALSE(Filled.OnConnect.back());
}

// A handler that takes none of the pin's interfaces gets nothing.
TEST_F(StatePinsTest, AMemberWithoutTheInterfaceReceivesNothing) {
  TStringLog Log;
  auto* Number = Make<TKXIntegerStatePin>();
  auto* Text = Make<TKXStringStatePin>(Log.Event());
  // Two state pins of different types are refused, unlike the string sink that joined an integer
  // link through a converter.
  EXPECT_FALSE(Number->Connect(Text));
  const rtl::TGUID ID = IKXIntegerStream::IID;
  // Calls the submit routine directly, because the refused connection leaves no link to send
  // through.
  const TKXNotifyResult Result =
      Number->Notification(static_cast<IKXStream*>(static_cast<TKXBasicPin*>(Text)), &ID,
                           KXNewOperation<TKXSuppliedIntegerOperation>(5).Get(), {});
  // The default result is the empty one: nothing was taken, so nothing is reported as changed.
  EXPECT_TRUE(Result == TKXNotifyResult{});
  EXPECT_TRUE(Log.Values.empty());
  EXPECT_EQ(Number->Value(), 5) << "the sending pin holds what it passes on";
}

// Leaving tells the owners of both sides, once per other member.
TEST_F(StatePinsTest, LeavingTellsTheOwnersOfBothSides) {
  struct TLeaves : rtl::TObject {
    std::vector<TKXBasicPin*> Told;
    void Left(TKXBasicPin* APin) { Told.push_back(APin); }
    TKXPinEvent Event() { return TKXPinEvent::Bind<&TLeaves::Left>(this); }
  } A, B, C;
  // The first event, for changes, is left empty; the second is the one called when a link is left.
  auto* PA = Make<TKXBoolStatePin>(TKXBoolChangeEvent(), A.Event());
  auto* PB = Make<TKXBoolStatePin>(TKXBoolChangeEvent(), B.Event());
  auto* PC = Make<TKXBoolStatePin>(TKXBoolChangeEvent(), C.Event());
  ASSERT_TRUE(PA->Connect(PB));
  ASSERT_TRUE(PC->ConnectToState(PA->ConnectedDispatcher(0)));
  PA->Disconnect();
  // The leaver's owner hears once for each remaining member, in the order they joined, while each
  // of those hears only of PA.
  EXPECT_EQ(A.Told, (std::vector<TKXBasicPin*>{PB, PC}));
  EXPECT_EQ(B.Told, std::vector<TKXBasicPin*>{PA});
  EXPECT_EQ(C.Told, std::vector<TKXBasicPin*>{PA});
  // The last two part too, before the owners above go.
  PB->Disconnect();
  // The earlier entry for PA stays and the second parting adds one name on each side.
  EXPECT_EQ(B.Told, (std::vector<TKXBasicPin*>{PA, PC}));
  EXPECT_EQ(C.Told, (std::vector<TKXBasicPin*>{PA, PB}));
}

} // namespace

RTL_IMPLEMENT_CLASS(TLinkedBox)
RTL_IMPLEMENT_CLASS(TLinkedForm)

} // namespace kxtest
