// Connections stored in forms: pins published by components write their peers by name and
// restore them when the form is read, in any order of reading, across forms, and through a
// save that leaves references to pins that never came intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PinFormCheck.h"
#include "StreamedPins.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {
namespace {

class PersistenceTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStreamedPins();
    LinksBefore = TKXStateDispatcher::Live();
    PlaceholdersBefore = GKXUnloadedPins->Count();
  }
  void TearDown() override {
    for (auto It = Roots.rbegin(); It != Roots.rend(); ++It)
      (*It)->Free();
    EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore) << "a placeholder outlived its peers";
    EXPECT_EQ(TKXStateDispatcher::Live(), LinksBefore) << "a link outlived its members";
  }
  rtl::TComponent* Load(const std::string& AText) {
    rtl::TComponent* Root = rtl::ReadComponentFromText(AText);
    Roots.push_back(Root);
    return Root;
  }
  TPinBox* Box(rtl::TComponent* ARoot, const char* AName) {
    return rtl::ObjectCast<TPinBox>(ARoot->FindComponent(AName));
  }
  static std::string Save(rtl::TComponent* ARoot) { return rtl::WriteComponentToText(ARoot); }

  std::vector<rtl::TComponent*> Roots;
  int32_t LinksBefore = 0;
  Integer PlaceholdersBefore = 0;
};

// Forms that load and save back to the same bytes: the connections they restore are checked
// by the cases that need it below.
struct TRoundTrip {
  const char* Name;
  const char* Text;
};

const TRoundTrip RoundTrips[] = {
    {"sources read before their sinks", R"(object Form1: TPinForm
  object Box1: TPinBox
    Out.Form = Form1
    Out.SinkPins = (
      Form1.Box2.In
      Form1.Box2.Multi)
  end
  object Box2: TPinBox
    In.Form = Form1
    In.SourcePin = Form1.Box1.Out
    Multi.Form = Form1
    Multi.SourcePin = (
      Form1.Box1.Out)
  end
end
)"},
    {"sinks read before their sources", R"(object Form1: TPinForm
  object Box2: TPinBox
    In.Form = Form1
    In.SourcePin = Form1.Box1.Out
    Multi.Form = Form1
    Multi.SourcePin = (
      Form1.Box1.Out)
  end
  object Box1: TPinBox
    Out.Form = Form1
    Out.SinkPins = (
      Form1.Box2.In
      Form1.Box2.Multi)
  end
end
)"},
    {"references to pins that never come, in every item form", R"(object Form1: TPinForm
  object Box1: TPinBox
    Out.Form = Form1
    Out.SinkPins = (
      Form1.Ghost.In
      (
        Form1.Ghost.Pins._Pin0
        'Form1.Ghost.Pins.First')
      (
        Form1.Box2.In
        Form1.Ghost.In))
    In.Form = Form1
    In.SourcePin = (
      Form1.Ghost.Pins._Pin1
      'Form1.Ghost.Pins.Second')
    Multi.Form = Form1
    Multi.SourcePin = (
      Form1.Ghost.Out
      Form9.Box1.Out)
  end
  object Box2: TPinBox
    In.Form = Form1
    In.SourcePin = (
      (
        Form1.Box1.Out
        Form1.Ghost.In))
  end
end
)"},
};

class PersistenceRoundTrip : public PersistenceTest,
                             public ::testing::WithParamInterface<TRoundTrip> {};

TEST_P(PersistenceRoundTrip, SavesTheBytesItLoaded) {
  rtl::TComponent* Root = Load(GetParam().Text);
  const std::string Saved = Save(Root);
  EXPECT_EQ(Saved, GetParam().Text);
  EXPECT_EQ(rtl::ObjectTextToBinary(Saved), rtl::ObjectTextToBinary(GetParam().Text));
  // Once more from what was saved: nothing drifts from one save to the next.
  EXPECT_EQ(Save(Root), Saved);
}

// A test name made of a case's description: letters and digits kept, the rest as '_'.
struct TCaseName {
  template <class TInfo>
  std::string operator()(const TInfo& AInfo) const {
    std::string N;
    for (const char* P = AInfo.param.Name; *P; ++P)
      N += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
    return N;
  }
};
inline constexpr TCaseName CaseName;

INSTANTIATE_TEST_SUITE_P(Forms, PersistenceRoundTrip, ::testing::ValuesIn(RoundTrips), CaseName);

TEST_F(PersistenceTest, EitherReadingOrderConnectsTheSameWay) {
  for (const TRoundTrip& Case : {RoundTrips[0], RoundTrips[1]}) {
    SCOPED_TRACE(Case.Name);
    rtl::TComponent* Root = Load(Case.Text);
    TPinBox* B1 = Box(Root, "Box1");
    TPinBox* B2 = Box(Root, "Box2");
    EXPECT_EQ(B2->In->GetSourcePin(), B1->Out);
    ASSERT_EQ(B1->Out->SinkCount(), 2);
    EXPECT_EQ(B1->Out->Sinks(0), B2->In);
    EXPECT_EQ(B1->Out->Sinks(1), B2->Multi);
    ASSERT_EQ(B2->Multi->SourceCount(), 1);
    EXPECT_EQ(B2->Multi->Sources(0), B1->Out);
    EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore) << "a placeholder was not claimed";
    B1->Out->Send(7);
    EXPECT_EQ(B2->In->Values().back(), 7);
    EXPECT_EQ(B2->Multi->Last.load(), 7);
    Roots.pop_back();
    Root->Free();
  }
}

TEST_F(PersistenceTest, AfterPinsAndUnresolvedNamesSurviveTheLoad) {
  rtl::TComponent* Root = Load(RoundTrips[2].Text);
  TPinBox* B1 = Box(Root, "Box1");
  TPinBox* B2 = Box(Root, "Box2");
  // One placeholder per missing name, shared by every reference to it.
  TKXBasicPin* Ghost = GKXPins->GetByIdentName(Root, "Form1.Ghost.In");
  ASSERT_NE(Ghost, nullptr);
  EXPECT_FALSE(Ghost->GetIsRealPin());
  EXPECT_EQ(B1->Out->GetConnectedAfterForPin(B2->In), Ghost);
  EXPECT_EQ(B2->In->GetSourcePin(), B1->Out);
  EXPECT_EQ(B1->In->GetSourcePin()->GetFullName(true), "Form1.Ghost.Pins.Second");
  EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore + 5);
}

// A receiver stored as served after a pin whose component comes later in the stream: the pin
// that claims its placeholder takes the placeholder's place, so the very first send already
// serves it before the receiver that follows it.
TEST_F(PersistenceTest, AnAfterPinReadLastIsServedFirstFromTheFirstSend) {
  const char* const Text = R"(object Form1: TPinForm
  object Box3: TPinBox
    In.Form = Form1
    In.SourcePin = (
      (
        Form1.Box1.Out
        Form1.Box2.In))
  end
  object Box1: TPinBox
    Out.Form = Form1
    Out.SinkPins = (
      Form1.Box2.In
      (
        Form1.Box3.In
        Form1.Box2.In))
  end
  object Box2: TPinBox
    In.Form = Form1
    In.SourcePin = Form1.Box1.Out
  end
end
)";
  rtl::TComponent* Root = Load(Text);
  std::vector<std::string> Served;
  for (const char* Name : {"Box2", "Box3"})
    Box(Root, Name)->In->OnData = [&Served, Name](TIntSink*, int) { Served.push_back(Name); };
  EXPECT_EQ(Box(Root, "Box1")->Out->GetConnectedAfterForPin(Box(Root, "Box3")->In),
            Box(Root, "Box2")->In);
  Box(Root, "Box1")->Out->Send(1);
  EXPECT_EQ(Served, (std::vector<std::string>{"Box2", "Box3"}));
  EXPECT_EQ(Save(Root), Text);
}

// A form saved as Form1 and read into a root of another name: its own references follow it,
// those of other forms (Form10 among them) stay.
TEST_F(PersistenceTest, ReferencesToTheSavingFormFollowItsNewName) {
  auto Form = [](const char* AOwn) {
    std::string T = R"(object Form2: TPinForm
  object Box2: TPinBox
    In.Form = @F@
    In.SourcePin = @F@.Box1.Out
    Multi.Form = @F@
    Multi.SourcePin = (
      @F@.Box1.Out)
  end
  object Box1: TPinBox
    Out.Form = @F@
    Out.SinkPins = (
      @F@.Box2.In
      Form10.Box2.In
      (
        @F@.Box2.Multi
        @F@.Box2.In))
  end
end
)";
    for (size_t At; (At = T.find("@F@")) != std::string::npos;)
      T.replace(At, 3, AOwn);
    return T;
  };
  rtl::TComponent* Root = Load(Form("Form1"));
  TPinBox* B1 = Box(Root, "Box1");
  TPinBox* B2 = Box(Root, "Box2");
  EXPECT_EQ(B2->In->GetSourcePin(), B1->Out);
  EXPECT_EQ(B1->Out->GetConnectedAfterForPin(B2->Multi), B2->In);
  ASSERT_EQ(B1->Out->SinkCount(), 3);
  EXPECT_EQ(B1->Out->Sinks(1)->GetFullIdentName(true), "Form10.Box2.In");
  EXPECT_FALSE(B1->Out->Sinks(1)->GetIsRealPin());
  EXPECT_EQ(Save(Root), Form("Form2"));
}

// A root without a name has no form name to store (an empty one would not read back): its
// pins store none, and the form it saves loads again with the same connections, the references
// to pins that never came among them.
TEST_F(PersistenceTest, AnUnnamedRootSavesAFormThatLoads) {
  const char* const Text = R"(object TPinForm
  object Box1: TPinBox
    Out.SinkPins = (
      Ident('.Box2.In')
      Ident('.Box2.Multi')
      Form1.Ghost.In)
  end
  object Box2: TPinBox
    In.SourcePin = Ident('.Box1.Out')
    Multi.SourcePin = (
      Ident('.Box1.Out'))
  end
end
)";
  auto* Made = rtl::Create<TPinForm>(nullptr);
  Roots.push_back(Made);
  TPinBox* B1 = NamedComponent(rtl::Create<TPinBox>(Made), "Box1");
  TPinBox* B2 = NamedComponent(rtl::Create<TPinBox>(Made), "Box2");
  ASSERT_TRUE(B1->Out->Connect(B2->In));
  ASSERT_TRUE(B2->Multi->Connect(B1->Out));
  TKXBasicPin* Ghost = GKXPins->GetByNameCreate(nullptr, ptSink, "Form1.Ghost.In", "Form1.Ghost.In",
                                                "Form1.Box1.Out");
  ASSERT_TRUE(B1->Out->IntConnectAfter(Ghost, nullptr));
  EXPECT_EQ(Save(Made), Text);

  rtl::TComponent* Read = Load(Text);
  TPinBox* R1 = Box(Read, "Box1");
  TPinBox* R2 = Box(Read, "Box2");
  EXPECT_EQ(R2->In->GetSourcePin(), R1->Out);
  ASSERT_EQ(R1->Out->SinkCount(), 3);
  EXPECT_EQ(R1->Out->Sinks(0), R2->In);
  EXPECT_EQ(R1->Out->Sinks(1), R2->Multi);
  EXPECT_FALSE(R1->Out->Sinks(2)->GetIsRealPin());
  EXPECT_EQ(Save(Read), Text);
}

// A state link with members in two forms: each form names the other's members, once per save
// pass; reading either form first joins the same link by name.
const char* const LinkForm1 = R"(object Form1: TPinForm
  object Box1: TPinBox
    State.Form = Form1
    State.State = (
      'Shared'
      Form2.Box1.State)
  end
  object Box2: TPinBox
    State.Form = Form1
    State.State = 'Shared'
  end
end
)";
const char* const LinkForm2 = R"(object Form2: TPinForm
  object Box1: TPinBox
    State.Form = Form2
    State.State = (
      'Shared'
      Form1.Box1.State
      Form1.Box2.State)
  end
end
)";

TEST_F(PersistenceTest, LinkAcrossFormsJoinsFromEitherForm) {
  for (bool Form1First : {true, false}) {
    SCOPED_TRACE(Form1First ? "Form1 read first" : "Form2 read first");
    rtl::TComponent* F1 = Form1First ? Load(LinkForm1) : nullptr;
    rtl::TComponent* F2 = Load(LinkForm2);
    if (!F1)
      F1 = Load(LinkForm1);
    TKXStateDispatcher* L = Box(F1, "Box1")->State->ConnectedDispatcher(0);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Name(), "Shared");
    EXPECT_EQ(L->PinCount(), 3);
    EXPECT_EQ(Box(F2, "Box1")->State->ConnectedDispatcher(0), L);
    Box(F2, "Box1")->State->Send(5);
    EXPECT_EQ(Box(F1, "Box2")->State->Values().back(), 5);
    // One pass over both forms, then each form alone, twice: always the same bytes.
    EXPECT_EQ(Save(F1), LinkForm1);
    EXPECT_EQ(Save(F2), LinkForm2);
    EXPECT_EQ(Save(F1), LinkForm1);
    EXPECT_EQ(Save(F1), LinkForm1);
    EXPECT_EQ(Save(F2), LinkForm2);
    for (rtl::TComponent* R : Roots)
      R->Free();
    Roots.clear();
  }
}

// List entries as containers embed them: every shape, and keywords compared exactly.
class ListEntryTest : public PersistenceTest {
protected:
  void SetUp() override {
    PersistenceTest::SetUp();
    Root = rtl::Create<TPinForm>(nullptr);
    Roots.push_back(Root);
    Root->SetName("Form1");
    B1 = rtl::Create<TPinBox>(Root);
    B1->SetName("Box1");
    B2 = rtl::Create<TPinBox>(Root);
    B2->SetName("Box2");
  }
  // The entry APin writes, as text of a one-item list.
  static std::string Entry(TKXBasicPin* APin) {
    rtl::TMemoryStream S;
    rtl::TWriter W(&S);
    APin->WriteListEntry(&W);
    return Text(S.Bytes());
  }
  static std::string Text(const rtl::TBytes& AValue) {
    // Wrapped as a property of an empty object so that the text form shows it.
    rtl::TMemoryStream S;
    rtl::TWriter W(&S);
    W.WriteSignature();
    W.WriteStr("TPinForm");
    W.WriteStr("F");
    W.WriteStr("P");
    W.WriteListBegin();
    S.Write(AValue.data(), AValue.size());
    W.WriteListEnd();
    W.WriteListEnd();
    W.WriteListEnd();
    const std::string T = rtl::ObjectBinaryToText(S.Bytes());
    const size_t B = T.find("P = (") + 5, E = T.rfind(")\nend");
    return T.substr(B, E - B);
  }
  static void Read(TKXBasicPin* APin, const rtl::TBytes& AEntry) {
    rtl::TMemoryStream S(AEntry);
    rtl::TReader R(&S);
    APin->ReadListEntry(&R);
    EXPECT_EQ(R.Position(), AEntry.size());
  }
  static rtl::TBytes Ident(const char* AIdent) {
    rtl::TMemoryStream S;
    rtl::TWriter W(&S);
    W.WriteIdent(AIdent);
    return S.Bytes();
  }

  rtl::TComponent* Root = nullptr;
  TPinBox* B1 = nullptr;
  TPinBox* B2 = nullptr;
};

TEST_F(ListEntryTest, EveryPinKindWritesItsShape) {
  EXPECT_EQ(Entry(B1->Out), "\n    nil");
  ASSERT_TRUE(B1->Out->Connect(B2->In));
  ASSERT_TRUE(B1->Out->Connect(B2->Multi));
  ASSERT_TRUE(B1->State->Connect(B2->State));
  ASSERT_TRUE(B1->Out->ConnectToState(B1->State->ConnectedDispatcher(0)));
  EXPECT_EQ(Entry(B2->In), "\n    Form1.Box1.Out");
  EXPECT_EQ(Entry(B2->Multi), "\n    Sources\n    (\n      Form1.Box1.Out)");
  EXPECT_EQ(Entry(B2->State), "\n    State\n    (\n      'Form1Link1')");
  // A source in a link adds its receivers inside the state entry.
  EXPECT_EQ(Entry(B1->Out),
            "\n    State\n    (\n      'Form1Link1'\n      Sinks\n      (\n        Form1.Box2.In\n"
            "        Form1.Box2.Multi))");
}

TEST_F(ListEntryTest, KeywordsAreComparedExactly) {
  GIgnoreDesignMode = false;
  // "state" is a pin name, "State" the keyword; nil in any case is the empty entry.
  Read(B2->In, Ident("state"));
  ASSERT_NE(B2->In->GetSourcePin(), nullptr);
  EXPECT_EQ(B2->In->GetSourcePin()->GetFullIdentName(true), "state");
  EXPECT_FALSE(GIgnoreDesignMode);
  B2->In->Disconnect();

  Read(B2->In, Ident("NIL"));
  EXPECT_EQ(B2->In->GetSourcePin(), nullptr);

  rtl::TMemoryStream S;
  rtl::TWriter W(&S);
  W.WriteIdent("State");
  W.WriteListBegin();
  W.WriteString("ByName");
  W.WriteIdent("Sinks");
  W.WriteListBegin();
  W.WriteIdent("Form1.Box2.Multi");
  W.WriteListEnd();
  W.WriteListEnd();
  Read(B1->Out, S.Bytes());
  ASSERT_NE(B1->Out->ConnectedDispatcher(0), nullptr);
  EXPECT_EQ(B1->Out->ConnectedDispatcher(0)->Name(), "ByName");
  EXPECT_TRUE(B1->Out->IsConnectedTo(B2->Multi));
  B1->Out->Disconnect();
  B1->Out->LeaveStateLink();
}

TEST_F(ListEntryTest, DesignModeOverrideIsRestoredWhenTheEntryFails) {
  GIgnoreDesignMode = false;
  rtl::TMemoryStream S;
  rtl::TWriter W(&S);
  W.WriteIdent("Sinks");
  W.WriteListBegin();
  W.WriteInteger(3);
  rtl::TMemoryStream In(S.Bytes());
  rtl::TReader R(&In);
  EXPECT_THROW(B1->Out->ReadListEntry(&R), rtl::EReadError);
  EXPECT_FALSE(GIgnoreDesignMode);
  EXPECT_FALSE(B1->Out->IsConnected());
}
// Malformed connection entries: the read ends with EReadError saying what was expected and
// where; the components read so far go, and with them every placeholder and link they made.
struct TBadEntry {
  const char* Name;
  const char* Entry;    // the property lines of Box2, which follows a box that made a
                        // placeholder and a link by name
  const char* Expected; // part of the message
};

const TBadEntry BadEntries[] = {
    {"a number for a source", "In.SourcePin = 5", "vaInt8"},
    {"an identifier for a display name", "In.SourcePin = (\n      Form1.Box1.Out\n      Shown)",
     "string"},
    {"an identifier for a link name", "State.State = Shared", "string"},
    {"a list item of the wrong kind", "Out.SinkPins = (\n      5)", "vaInt8"},
    {"an empty list item", "Out.SinkPins = (\n      ())", "found the end of a list"},
    {"an empty source entry", "In.SourcePin = (\n      ())", "found the end of a list"},
    {"an absurdly long display name", "In.SourcePin = (\n      Form1.Box1.Out\n      '@LONG@')",
     "at most 1536 bytes"},
    {"a source that is a sink", "In.SourcePin = Form1.Box1.In", "Expected a source pin"},
    {"a sink list naming a source", "Out.SinkPins = (\n      Form1.Box1.Out)",
     "Expected a sink pin"},
    {"a sink naming itself", "In.SourcePin = Form1.Box2.In", "the reading pin itself"},
    {"stream types that are no ids", "In.StateConverter = (\n      'Shared'\n      'x'\n      'y')",
     "stream type ids"},
};

class PersistenceBadInput : public PersistenceTest,
                            public ::testing::WithParamInterface<TBadEntry> {};

std::string BadForm(const std::string& AEntry) {
  std::string Entry = AEntry;
  if (const size_t At = Entry.find("@LONG@"); At != std::string::npos)
    Entry.replace(At, 6, std::string(5000, 'x'));
  return R"(object Form1: TPinForm
  object Box1: TPinBox
    Out.Form = Form1
    Out.SinkPins = (
      Form1.Ghost.In)
    State.Form = Form1
    State.State = 'Lost'
  end
  object Box2: TPinBox
    )" + Entry +
         R"(
  end
end
)";
}

TEST_P(PersistenceBadInput, EndsTheReadAndLeavesNothingBehind) {
  const rtl::TBytes Form = rtl::ObjectTextToBinary(BadForm(GetParam().Entry));
  try {
    rtl::ReadComponentFromBinary(Form);
    FAIL() << "the form was read";
  } catch (const rtl::EReadError& E) {
    EXPECT_NE(std::string(E.what()).find(GetParam().Expected), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find("byte offset"), std::string::npos) << E.what();
  }
  EXPECT_EQ(GKXPins->GetByIdentName(nullptr, "Form1.Ghost.In"), nullptr);
  // TearDown checks the registries; a form read afterwards works as ever.
  rtl::TComponent* Root = Load(RoundTrips[1].Text);
  EXPECT_EQ(Box(Root, "Box2")->In->GetSourcePin(), Box(Root, "Box1")->Out);
}

INSTANTIATE_TEST_SUITE_P(Entries, PersistenceBadInput, ::testing::ValuesIn(BadEntries), CaseName);

// A list the stream does not close: the next property's name is no value.
TEST_F(PersistenceTest, UnclosedListEndsTheRead) {
  rtl::TBytes Form = rtl::ObjectTextToBinary(
      BadForm("Out.SinkPins = (\n      Form1.Box1.In)\n    In.Form = Form1"));
  const std::string Item = "Form1.Box1.In";
  auto It = std::search(Form.begin(), Form.end(), Item.begin(), Item.end());
  ASSERT_NE(It, Form.end());
  ASSERT_EQ(It[Item.size()], 0); // the list's end
  Form.erase(It + Item.size());
  EXPECT_THROW(rtl::ReadComponentFromBinary(Form), rtl::EReadError);
}

// Inputs of the pin-form fuzz target kept in the repository (seeds and inputs that once failed).
TEST(PinFormCorpus, EveryKeptInputPassesTheFuzzCheck) {
  const std::filesystem::path Dir =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
      "corpus" / "pin_forms";
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(CheckPinForm(Text), "") << E.path();
    ++Files;
  }
  EXPECT_GT(Files, 0u) << Dir << " is missing";
}
} // namespace
} // namespace kxtest
