// Placeholders and name resolution: a stored name finds its pin, or a placeholder that records
// the connections made to it until the pin is created and claims them, whichever end comes
// first; placeholders go when nothing waits for them any more.
#include <gtest/gtest.h>

#include "StreamPinFixture.h"
#include "StreamedPins.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXUnloadedPin.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {
namespace {

class PlaceholderTest : public TStreamPinFixture {
protected:
  void SetUp() override {
    TStreamPinFixture::SetUp();
    Form = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form1");
    WaitingBefore = GKXUnloadedPins->Count();
  }
  void TearDown() override {
    rtl::FreeObject(Form);
    EXPECT_EQ(GKXUnloadedPins->Count(), WaitingBefore) << "a placeholder outlived its peers";
    TStreamPinFixture::TearDown();
  }
  TPinBox* Box(const char* AName, rtl::TComponent* AForm = nullptr) {
    return NamedComponent(rtl::Create<TPinBox>(AForm ? AForm : Form), AName);
  }
  // The pin a stored reference of AFrom names, as the readers resolve it.
  TKXBasicPin* Resolve(TKXBasicPin* AFrom, TKXPinType AType, const String& AName) {
    return GKXPins->GetByNameCreate(AFrom->GetRoot(), AType, AName, AName,
                                    AFrom->GetFullName(true));
  }

  TPinForm* Form = nullptr;
  Integer WaitingBefore = 0;
};

TEST_F(PlaceholderTest, ASinkReadBeforeItsSourceIsConnectedWhenTheSourceComes) {
  TPinBox* Reader = Box("Box1");
  TKXBasicPin* Place = Resolve(Reader->In, ptSource, "Form1.Box2.Out");
  ASSERT_TRUE(KXIsUnloadedPin(Place));
  EXPECT_EQ(Place->GetFullIdentName(true), "Form1.Box2.Out");
  EXPECT_EQ(Place->GetFullIdentName(false), "Box2.Out");
  EXPECT_EQ(Place->GetName(), "Out");
  ASSERT_TRUE(Reader->In->ConnectAfter(Place, nullptr));
  EXPECT_EQ(Reader->In->GetSourcePin(), Place);
  EXPECT_TRUE(Place->IsConnectedTo(Reader->In));

  std::vector<TKXUnresolvedReference> Waiting = KXUnresolvedReferences();
  ASSERT_EQ(Waiting.size(), size_t(1));
  EXPECT_EQ(Waiting[0].IdentName, "Form1.Box2.Out");
  EXPECT_EQ(Waiting[0].CreatedFrom, "Form1.Box1.In");
  EXPECT_EQ(Waiting[0].WaitingPins, std::vector<String>{"Form1.Box1.In"});

  TPinBox* Source = Box("Box2");
  Source->Out->CheckVirtualList();
  EXPECT_EQ(Reader->In->GetSourcePin(), Source->Out);
  EXPECT_TRUE(Source->Out->IsConnectedTo(Reader->In));
  EXPECT_TRUE(KXUnresolvedReferences().empty());
  Source->Out->Send(7);
  EXPECT_EQ(Reader->In->Values().back(), 7);
}

TEST_F(PlaceholderTest, ASourceReadBeforeItsSinksKeepsTheOrderItRead) {
  TPinBox* Reader = Box("Box1");
  TPinBox* Third = Box("Box3");
  // Box3.In is served after Box2.In, which does not exist yet.
  TKXBasicPin* Place = Resolve(Reader->Out, ptSink, "Form1.Box2.In");
  ASSERT_TRUE(Reader->Out->IntConnectAfter(Place, nullptr));
  ASSERT_TRUE(Reader->Out->IntConnectAfter(Third->In, Place));
  EXPECT_EQ(Reader->Out->GetSinkCount(), 2);
  // A second reference to the missing pin finds the same placeholder.
  EXPECT_EQ(Resolve(Third->Out, ptSink, "Form1.Box2.In"), Place);

  TPinBox* Sink = Box("Box2");
  Sink->In->CheckVirtualList();
  EXPECT_EQ(Sink->In->GetSourcePin(), Reader->Out);
  EXPECT_FALSE(Reader->Out->IsConnectedTo(Place));
  EXPECT_EQ(Reader->Out->GetSinkCount(), 2);
  EXPECT_EQ(Reader->Out->GetConnectedAfterForPin(Third->In), Sink->In)
      << "the after pin named the placeholder and now names the pin";
  EXPECT_TRUE(KXUnresolvedReferences().empty());
}

TEST_F(PlaceholderTest, NamesResolveByTheRulesOfRoots) {
  TPinBox* Here = Box("Box1");
  // Found by ident name with or without the root's name, and by display name.
  EXPECT_EQ(GKXPins->GetByIdentName(Form, "Form1.Box1.Out"), Here->Out);
  EXPECT_EQ(GKXPins->GetByIdentName(Form, "Box1.Out"), Here->Out);
  EXPECT_EQ(GKXPins->GetByDisplayName(Form, "Box1.Out"), Here->Out);
  EXPECT_EQ(GKXPins->GetByIdentName(nullptr, "Form1.Box1.Out"), Here->Out);
  EXPECT_EQ(GKXPins->GetByNameCreate(Form, ptSource, "", "", ""), nullptr);

  // Another root object that carries the same name is another form: never matched by ident
  // name, so its reference waits in a placeholder of its own.
  auto* Twin = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form1");
  TPinBox* There = Box("Box9", Twin);
  EXPECT_EQ(GKXPins->GetByIdentName(Twin, "Form1.Box1.Out"), nullptr);
  // A pin of another root with another name is found by its full name.
  auto* Other = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
  TPinBox* Far = Box("Box5", Other);
  EXPECT_EQ(GKXPins->GetByIdentName(Form, "Form2.Box5.Out"), Far->Out);
  EXPECT_EQ(GKXPins->GetByIdentName(Form, "Form2.Box9.Out"), nullptr);
  (void)There;
  Twin->Free();
  Other->Free();
}

TEST_F(PlaceholderTest, APlaceholderGoesWithItsLastPeerUnlessHeld) {
  TPinBox* A = Box("Box1");
  TPinBox* B = Box("Box2");
  TKXBasicPin* Place = Resolve(A->In, ptSource, "Form1.Missing.Out");
  ASSERT_TRUE(A->In->ConnectAfter(Place, nullptr));
  ASSERT_TRUE(B->In->ConnectAfter(Place, nullptr));
  A->In->Disconnect();
  ASSERT_EQ(KXUnresolvedReferences().size(), size_t(1)) << "B still waits for it";
  Place->SetInEditor(true);
  B->In->Disconnect();
  ASSERT_EQ(KXUnresolvedReferences().size(), size_t(1)) << "an editor holds it";
  Place->SetInEditor(false);
  EXPECT_TRUE(KXUnresolvedReferences().empty());

  // A peer freed with the placeholder still waiting for it: the placeholder forgets it and goes.
  TKXBasicPin* Again = Resolve(A->Out, ptSink, "Form1.Missing.In");
  ASSERT_TRUE(A->Out->IntConnectAfter(Again, nullptr));
  rtl::FreeAndNil(A);
  EXPECT_TRUE(KXUnresolvedReferences().empty());
}

// A placeholder whose one use is to order a sink's record: the sink's own stored source names it,
// and connecting to it leaves that record, which let go of the placeholder while it was being
// connected to (a read after free, found by fuzzing).
TEST_F(PlaceholderTest, APlaceholderOnlyOrderingASinkCanBecomeItsSource) {
  RegisterStreamedPins();
  rtl::TOwned<rtl::TComponent> Read(rtl::ReadComponentFromText(R"(object Form2: TPinForm
  object Box1: TPinBox
    Out.SinkPins = ((Form2.Box1.In Form2.Ghost.In))
    In.SourcePin = (Form2.Ghost.In 'Ghost')
  end
end
)"));
  auto* B = static_cast<TPinBox*>(Read->FindComponent("Box1"));
  ASSERT_TRUE(KXIsUnloadedPin(B->In->GetSourcePin()));
  EXPECT_EQ(B->In->GetSourcePin()->GetFullIdentName(true), "Form2.Ghost.In");
  EXPECT_FALSE(B->Out->IsConnectedTo(B->In));
  ASSERT_EQ(KXUnresolvedReferences().size(), size_t(1));
}

TEST_F(PlaceholderTest, AClosingDesignedFormLeavesPlaceholdersThatReopeningClaims) {
  TPinBox* Stays = Box("Box1");
  auto* Closing = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
  TPinBox* Goes = Box("Box2", Closing);
  // Both forms open in the designer, which has shown and stored the pins' names (a pin whose
  // owner goes is no longer found among its properties and answers the names it had).
  Form->SetDesigning(true);
  Closing->SetDesigning(true);
  for (TKXBasicPin* P : {static_cast<TKXBasicPin*>(Goes->In), static_cast<TKXBasicPin*>(Goes->Out)})
    ASSERT_NE(P->GetFullIdentName(true), P->GetFullName(false));
  ASSERT_TRUE(Goes->In->ConnectAfter(Stays->Out, nullptr));
  ASSERT_TRUE(Stays->In->ConnectAfter(Goes->Out, nullptr));

  Closing->Free();
  std::vector<TKXUnresolvedReference> Waiting = KXUnresolvedReferences();
  ASSERT_EQ(Waiting.size(), size_t(2));
  EXPECT_EQ(Stays->Out->GetSinkCount(), 1);
  EXPECT_TRUE(KXIsUnloadedPin(Stays->Out->GetSink(0)));
  EXPECT_EQ(Stays->Out->GetSink(0)->GetFullIdentName(true), "Form2.Box2.In");
  EXPECT_EQ(Stays->In->GetSourcePin()->GetFullIdentName(true), "Form2.Box2.Out");

  // Reopened, the form's pins claim their places.
  auto* Reopened = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
  TPinBox* Back = Box("Box2", Reopened);
  Reopened->SetDesigning(true);
  Back->In->CheckVirtualList();
  Back->Out->CheckVirtualList();
  EXPECT_EQ(Back->In->GetSourcePin(), Stays->Out);
  EXPECT_EQ(Stays->In->GetSourcePin(), Back->Out);
  EXPECT_TRUE(KXUnresolvedReferences().empty());
  Reopened->Free();
  EXPECT_EQ(KXUnresolvedReferences().size(), size_t(2)) << "closed again, its places are kept";
  Stays->Out->Disconnect();
  Stays->In->Disconnect();
  EXPECT_TRUE(KXUnresolvedReferences().empty());
}

// A hand-written form may store a connection on one side only: the pin that stores nothing is
// never asked to read, and claims its placeholder once the form is read whole.
TEST_F(PlaceholderTest, APinNamedOnlyByItsPeerIsClaimedOnceTheFormIsRead) {
  RegisterStreamedPins();
  rtl::TOwned<rtl::TComponent> Read(rtl::ReadComponentFromText(R"(object Form3: TPinForm
  object Box1: TPinBox
    Out.Form = Form3
    Out.SinkPins = (
      Form3.Box2.In
      Form3.Box2.Multi)
  end
  object Box2: TPinBox
  end
end
)"));
  auto* Sender = static_cast<TPinBox*>(Read->FindComponent("Box1"));
  auto* Receiver = static_cast<TPinBox*>(Read->FindComponent("Box2"));
  EXPECT_EQ(Receiver->In->GetSourcePin(), Sender->Out);
  EXPECT_EQ(Receiver->Multi->GetSourceCount(), 1);
  EXPECT_TRUE(KXUnresolvedReferences().empty());
  Sender->Out->Send(5);
  EXPECT_EQ(Receiver->In->Values().back(), 5);
  EXPECT_EQ(Receiver->Multi->Last, 5);
}

} // namespace
} // namespace kxtest
