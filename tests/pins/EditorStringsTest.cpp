// What a property editor shows of a pin and what typing a text into it does: the text of each
// kind of connection, the same text typed back making the same connection, a name of a pin that
// does not exist yet waiting in a placeholder, and the candidates offered for a pin.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "EditorStringCheck.h"
#include "StreamPinFixture.h"
#include "StreamedPins.h"
#include "pins/KXEditorStrings.h"
#include "pins/KXGlobals.h"
#include "pins/KXStateDispatcher.h"
#include "pins/KXUnloadedPin.h"
#include "rtl/Strings.h"

namespace kxtest {
namespace {

class EditorStringsTest : public TStreamPinFixture {
protected:
  void SetUp() override {
    TStreamPinFixture::SetUp();
    Form = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form1");
    A = Box("Box1");
    B = Box("Box2");
    C = Box("Box3");
  }
  void TearDown() override {
    rtl::FreeObject(Form);
    rtl::FreeObject(Other);
    EXPECT_TRUE(KXUnresolvedReferences().empty()) << "a placeholder outlived its peers";
    TStreamPinFixture::TearDown();
  }
  static std::vector<TKXBasicPin*> ConnectedPins(TKXBasicPin* APin) {
    std::vector<TKXBasicPin*> Result;
    for (Integer I = 0; I < APin->GetConnectedPinCount(); ++I)
      Result.push_back(APin->GetConnectedPin(I));
    return Result;
  }
  TPinBox* Box(const char* AName, rtl::TComponent* AForm = nullptr) {
    return NamedComponent(rtl::Create<TPinBox>(AForm ? AForm : Form), AName);
  }

  TPinForm* Form = nullptr;
  TPinForm* Other = nullptr;
  TPinBox* A = nullptr;
  TPinBox* B = nullptr;
  TPinBox* C = nullptr;
};

TEST_F(EditorStringsTest, EachKindOfConnectionShowsItsText) {
  EXPECT_EQ(A->Out->GetEditorString(), KXDisconnectedText);
  EXPECT_EQ(B->In->GetEditorString(), KXDisconnectedText);
  EXPECT_EQ(A->State->GetEditorString(), KXDisconnectedText);

  ASSERT_TRUE(B->In->Connect(A->Out));
  EXPECT_EQ(A->Out->GetEditorString(), "Box2.In") << "one peer of the same root: without root";
  EXPECT_EQ(B->In->GetEditorString(), "Box1.Out");
  ASSERT_TRUE(C->In->Connect(A->Out));
  ASSERT_TRUE(B->Multi->Connect(A->Out));
  EXPECT_EQ(A->Out->GetEditorString(), "( 3 Links )");
  EXPECT_EQ(B->Multi->GetEditorString(), "Box1.Out");

  // A peer of another root is shown with its root's name.
  Other = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
  TPinBox* Far = Box("Box5", Other);
  ASSERT_TRUE(Far->In->Connect(C->Out));
  EXPECT_EQ(Far->In->GetEditorString(), "Form1.Box3.Out");
  EXPECT_EQ(C->Out->GetEditorString(), "Form2.Box5.In");

  // A state link of more than two members shows its name.
  ASSERT_TRUE(A->State->Connect(B->State));
  ASSERT_TRUE(C->State->ConnectToState(A->State->ConnectedDispatcher(0)));
  const String LinkName = A->State->ConnectedDispatcher(0)->Name();
  EXPECT_EQ(A->State->GetEditorString(), LinkName);
  EXPECT_EQ(C->State->GetEditorString(), LinkName);
}

// What the editor shows, typed back into a pin, makes the same connection.
TEST_F(EditorStringsTest, TheTextShownTypedBackMakesTheSameConnection) {
  ASSERT_TRUE(B->In->Connect(A->Out));
  const String SinkText = B->In->GetEditorString();
  EXPECT_TRUE(C->In->SetEditorString(Form, SinkText));
  EXPECT_EQ(C->In->GetSourcePin(), A->Out);

  C->In->Disconnect();
  const String OnePeer = A->Out->GetEditorString();
  A->Out->Disconnect();
  EXPECT_EQ(A->Out->GetEditorString(), KXDisconnectedText);
  EXPECT_TRUE(A->Out->SetEditorString(Form, OnePeer));
  EXPECT_EQ(B->In->GetSourcePin(), A->Out);

  // The link's name typed into a pin joins the link.
  ASSERT_TRUE(A->State->Connect(B->State));
  ASSERT_TRUE(C->State->ConnectToState(A->State->ConnectedDispatcher(0)));
  TPinBox* D = Box("Box4");
  EXPECT_TRUE(D->State->SetEditorString(Form, A->State->GetEditorString()));
  EXPECT_EQ(D->State->ConnectedDispatcher(0), A->State->ConnectedDispatcher(0));

  // The disconnected text disconnects.
  EXPECT_TRUE(B->In->SetEditorString(Form, KXDisconnectedText));
  EXPECT_EQ(B->In->GetSourcePin(), nullptr);
}

// Whatever a connected pin shows, typed into it again (the editor confirmed unchanged), keeps
// its connections and is accepted: a peer already connected, a peer in a state link shown with
// its root, the name of the link the pin is in.
TEST_F(EditorStringsTest, TheTextShownTypedAgainIntoThePinKeepsItsConnections) {
  TPinBox* D = Box("Box4");
  ASSERT_TRUE(B->In->Connect(A->Out));      // A.Out shows "Box2.In"
  ASSERT_TRUE(B->Multi->Connect(C->Out));   // B.Multi shows "Box3.Out"
  ASSERT_TRUE(A->State->Connect(B->State)); // a link of two: "Form1.Box2.State"
  ASSERT_TRUE(C->State->Connect(D->State)); // a link of three: its name
  ASSERT_TRUE(C->In->ConnectToState(C->State->ConnectedDispatcher(0)));
  ASSERT_TRUE(D->Out->ConnectToState(C->State->ConnectedDispatcher(0)));
  struct TCase {
    const char* Name;
    TKXBasicPin* Pin;
  };
  for (const TCase& Case :
       {TCase{"source with one sink", A->Out}, TCase{"multi-sink with one source", B->Multi},
        TCase{"state pin in a link of two", A->State},
        TCase{"state pin in a link of three", C->State}, TCase{"sink in a link of three", C->In},
        TCase{"source in a link of three", D->Out}}) {
    SCOPED_TRACE(Case.Name);
    const String Shown = Case.Pin->GetEditorString();
    ASSERT_NE(Shown, KXDisconnectedText);
    const std::vector<TKXBasicPin*> Peers = ConnectedPins(Case.Pin);
    TKXStateDispatcher* Link =
        Case.Pin->GetDispatcherCount() ? Case.Pin->GetDispatcher(0) : nullptr;
    EXPECT_TRUE(Case.Pin->SetEditorString(Form, Shown)) << Shown;
    EXPECT_EQ(ConnectedPins(Case.Pin), Peers);
    EXPECT_EQ(Case.Pin->GetDispatcherCount() ? Case.Pin->GetDispatcher(0) : nullptr, Link);
    EXPECT_EQ(Case.Pin->GetEditorString(), Shown);
  }
  // A source joined to a state pin shows the state pin with its root; typed anew, it connects.
  TPinBox* E = Box("Box5");
  EXPECT_TRUE(E->Out->SetEditorString(Form, "Form1.Box2.State"));
  EXPECT_TRUE(E->Out->IsConnectedTo(B->State));
}

// A link's member shows its peer with the root's name in front: typed back, it is found in the
// pin's own root also when the editor offers another root.
TEST_F(EditorStringsTest, APeerShownWithItsRootIsFoundWhicheverRootIsOffered) {
  Other = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
  Box("Box1", Other);
  ASSERT_TRUE(A->State->Connect(B->State));
  TKXStateDispatcher* Link = A->State->ConnectedDispatcher(0);
  ASSERT_EQ(A->State->GetEditorString(), "Form1.Box2.State");
  EXPECT_TRUE(A->State->SetEditorString(Other, "Form1.Box2.State"));
  EXPECT_EQ(A->State->ConnectedDispatcher(0), Link);
  EXPECT_TRUE(C->Out->SetEditorString(Other, "Form1.Box2.In"));
  EXPECT_EQ(B->In->GetSourcePin(), C->Out);
}

// Only a name that could name a pin of a component makes a placeholder: one of any other name
// would show as no connection, or as a name that finds another pin.
TEST_F(EditorStringsTest, ANameNoPinCanHaveMakesNoPlaceholder) {
  for (const char* Name : {"Form1.", "Form1", "Box9", ".Out", "Box9.", "Box9..Out", "Form1.Box9"}) {
    SCOPED_TRACE(Name);
    EXPECT_FALSE(B->In->SetEditorString(Form, Name));
    EXPECT_EQ(B->In->GetSourcePin(), nullptr);
    EXPECT_EQ(B->In->GetEditorString(), KXDisconnectedText);
    EXPECT_TRUE(KXUnresolvedReferences().empty());
  }
  // A pin's own names, with and without the root, still find it.
  for (const char* Name : {"Box1.Out", "Form1.Box1.Out"}) {
    EXPECT_TRUE(B->In->SetEditorString(Form, Name)) << Name;
    EXPECT_EQ(B->In->GetSourcePin(), A->Out) << Name;
  }
}

// A sink told the name of a source that does not exist yet waits for it in a placeholder.
TEST_F(EditorStringsTest, ANameOfAPinNotThereYetWaitsForIt) {
  EXPECT_TRUE(B->In->SetEditorString(Form, "Box9.Out"));
  ASSERT_TRUE(B->In->GetSourcePin());
  EXPECT_TRUE(KXIsUnloadedPin(B->In->GetSourcePin()));
  EXPECT_EQ(B->In->GetEditorString(), "Box9.Out");
  ASSERT_EQ(KXUnresolvedReferences().size(), size_t(1));

  TPinBox* Late = Box("Box9");
  KXClaimPlaceholders();
  EXPECT_EQ(B->In->GetSourcePin(), Late->Out);
  EXPECT_TRUE(KXUnresolvedReferences().empty());
}

TEST_F(EditorStringsTest, CandidatesAreThePinsOfTheRootThatFit) {
  rtl::TStringList Candidates;
  EXPECT_TRUE(KXGetPinsValueList(&Candidates, B->In, ".", TKXPinValueFilters{}));
  EXPECT_GE(Candidates.IndexOf("Box1.Out"), 0);
  EXPECT_GE(Candidates.IndexOf("Box3.Out"), 0);
  EXPECT_EQ(Candidates.IndexOf("Box2.In"), -1) << "a pin is not its own candidate";
  EXPECT_EQ(Candidates.IndexOf("Box1.In"), -1) << "a sink does not feed a sink";
  const int At = Candidates.IndexOf("Box1.Out");
  ASSERT_GE(At, 0);
  EXPECT_EQ(Candidates.Objects(At), static_cast<rtl::TObject*>(A->Out));
}

// Inputs of the editor-string fuzz target kept in the repository (seeds and inputs that once
// failed).
TEST(EditorStringCorpus, EveryKeptInputPassesTheFuzzCheck) {
  const std::filesystem::path Dir =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
      "corpus" / "editor_strings";
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), {});
    EXPECT_EQ(CheckEditorStrings(Text), "") << E.path();
    ++Files;
  }
  EXPECT_GT(Files, 0u) << Dir << " is missing";
}

} // namespace
} // namespace kxtest
