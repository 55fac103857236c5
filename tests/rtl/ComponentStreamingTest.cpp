// Component trees read from and written to form streams: creation by class name, csLoading and
// Loaded, properties through run-time type information, sub-objects, collections, sets, events,
// references, defined properties, and the clean-up after a bad stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SampleComponents.h"

namespace {

using namespace sample;

// The folder is taken from the path of this source file, so the source tree must be there when the
// tests run. A file that cannot be opened gives an empty string, and the test then fails in the
// reader.
std::string FormFile(const char* AName) {
  const auto Path = std::filesystem::path(__FILE__).parent_path() / "forms" / AName;
  // Binary mode keeps the line ends as they are in the file; the round-trip test compares the text
  // byte for byte.
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Reports a missing component or one of another class, but does not stop the test: it still
// returns null, and a caller that uses the result at once would crash after the message.
template <class T>
T* Find(rtl::TComponent* ARoot, const char* AName) {
  T* C = rtl::ObjectCast<T>(ARoot->FindComponent(AName));
  EXPECT_NE(C, nullptr) << AName;
  return C;
}

class ComponentStreamingTest : public ::testing::Test {
protected:
  // Runs before each test, so registering the same classes repeatedly has to be harmless. The
  // sample components write their events to the Log of the current test through GLog.
  void SetUp() override {
    RegisterSampleClasses();
    GLog = &Log;
  }
  // Log dies with the fixture, so the global pointer to it must not outlive the test.
  void TearDown() override { GLog = nullptr; }

  // Reads the text form into a new root made from its class.
  rtl::TOwned<rtl::TComponent> Load(const std::string& AText) {
    return rtl::TOwned<rtl::TComponent>(rtl::ReadComponentFromText(AText));
  }

  // Returns the message of a failed read, or "(no error)". Without ARoot the read makes a root,
  // which is freed here. With ARoot the read returns that same object, so it is released again;
  // otherwise it would be freed twice. An exception of another kind passes through and fails the
  // test.
  std::string ReadError(const std::string& AText, rtl::TComponent* ARoot = nullptr) {
    try {
      rtl::TOwned<rtl::TComponent> Root(rtl::ReadComponentFromText(AText, ARoot));
      if (ARoot)
        (void)Root.release(); // the caller owns it
    } catch (const rtl::EReadError& E) {
      return E.Message();
    }
    return "(no error)";
  }

  std::vector<std::string> Log;
};

TEST_F(ComponentStreamingTest, TheSampleFormLoadsIntoItsComponents) {
  rtl::TOwned<rtl::TComponent> Root = Load(FormFile("SampleForm.txt"));
  auto* Form = rtl::ObjectCast<TSampleForm>(Root.get());
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->Name(), "Form1");
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form->ClientWidth, 381);
  EXPECT_EQ(Form->ClientHeight, 400);
  EXPECT_FALSE(Form->Visible);
  EXPECT_EQ(Form->StyleLookup, "backgroundstyle");
  EXPECT_EQ(Form->Margins()->Values[0], 20);
  EXPECT_EQ(Form->Margins()->Values[3], 20);

  // Every component is owned by the root, in stream order.
  std::vector<std::string> Names;
  for (int I = 0; I < Form->ComponentCount(); ++I)
    Names.push_back(Form->Components(I)->Name());
  // FloatAnimation1 lies inside Circle1 in the stream, yet it stands in the root's own list right
  // after it: nesting decides the parent, not the owner.
  EXPECT_EQ(Names, (std::vector<std::string>{"Circle1", "FloatAnimation1", "NumberBox1", "Edit1",
                                             "Label1", "Rectangle1", "ColorKeyAnimation1",
                                             "Button1", "Blob1", "Bindings1"}));

  // Nested records give the parent.
  auto* Circle = Find<TSampleShape>(Form, "Circle1");
  auto* Anim = Find<TSampleAnimation>(Form, "FloatAnimation1");
  EXPECT_EQ(Circle->GetParentComponent(), Form);
  EXPECT_EQ(Anim->GetParentComponent(), Circle);
  EXPECT_EQ(Circle->Position()->X(), 56);
  EXPECT_EQ(Circle->Position()->Y(), 64);
  EXPECT_EQ(Circle->Width(), 113);
  EXPECT_EQ(Circle->RotationAngle(), 15);
  EXPECT_TRUE(Anim->Loop());
  EXPECT_TRUE(Anim->Enabled());
  EXPECT_EQ(Anim->Duration(), 0.5);
  EXPECT_EQ(Anim->PropertyName(), "RotationAngle");

  // A collection inside nested sub-objects, colours as identifiers.
  EXPECT_EQ(Circle->Fill()->Kind(), bkGradient);
  rtl::TOwnedCollection* Points = Circle->Fill()->Gradient()->Points();
  ASSERT_EQ(Points->Count(), 3);
  auto* P1 = rtl::ObjectCast<TSampleGradientPoint>(Points->Items(1));
  EXPECT_EQ(P1->Color(), 0xFF5E62BFu);
  // Exact comparison works because the expected number is rounded to single precision by its
  // suffix, just as the stored one is.
  EXPECT_EQ(P1->Offset(), 0.2179487198591232f);
  EXPECT_EQ(rtl::ObjectCast<TSampleGradientPoint>(Points->Items(2))->Color(), claWhite);
  EXPECT_FLOAT_EQ(Circle->Fill()->Gradient()->StartPosition()->X(), 0.543744325637817f);
  EXPECT_EQ(Circle->Fill()->Gradient()->StopPosition()->Y(), 1);

  // Sub-object properties, sets, strings with escapes, references forward and back.
  auto* Edit = Find<TSampleControl>(Form, "Edit1");
  auto* Label = Find<TSampleControl>(Form, "Label1");
  auto* Button = Find<TSampleButton>(Form, "Button1");
  EXPECT_EQ(Edit->Font()->Size(), 16);
  EXPECT_EQ(Edit->Font()->Family(), "Segoe UI Semibold");
  EXPECT_EQ(Edit->Font()->Style(), (TSampleFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(Edit->Text(), "It's\r\ntwo lines");
  EXPECT_EQ(Edit->TabOrder(), 2);
  EXPECT_EQ(Edit->FocusTarget(), Button);
  EXPECT_EQ(Label->FocusTarget(), Edit);
  EXPECT_EQ(Label->Text(), "Angle =");
  EXPECT_TRUE(Button->Default());
  EXPECT_EQ(Find<TSampleControl>(Form, "NumberBox1")->TabOrder(), 1);

  // The event is bound to the root's method.
  ASSERT_TRUE(Button->OnClick.Assigned());
  // Calling the closure raises the counter of this very form from 0 to 1, which shows that the
  // object was bound along with the method.
  Button->OnClick(Button);
  EXPECT_EQ(Form->Clicks, 1);
  EXPECT_EQ(Form->LastSender, Button);

  // Strings of every kind, numbers, binary data and defined properties of the blob.
  auto* Blob = Find<TSampleBlob>(Form, "Blob1");
  EXPECT_EQ(Blob->ShortText, "Hello, world");
  // 314 characters are more than a length of one byte can count (255), so this covers the long
  // string form.
  EXPECT_EQ(Blob->LongText.size(), 314u);
  // Wide text from the stream is held as UTF-8, hence the expected bytes.
  EXPECT_EQ(Blob->WideText, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3"
                            "\x82\xAD\xE3\x82\xB9\xE3\x83\x88");
  // The literal is split because "e" is a hexadecimal digit and would otherwise be taken into the
  // escape before it.
  EXPECT_EQ(Blob->UTF8Text, "Gr\xC3\xB6\xC3\x9F"
                            "e");
  // Neither number fits a signed 32-bit integer, whose largest value is 2147483647; a reader that
  // narrowed them would give other values.
  EXPECT_EQ(Blob->Big, 1234567890123);
  EXPECT_EQ(Blob->Counter, 4000000000u);
  EXPECT_EQ(Blob->Ratio, 0.25);
  ASSERT_EQ(Blob->Data.size(), 52u);
  EXPECT_EQ(Blob->Data[47], 47);
  EXPECT_EQ(Blob->Data[48], 0xFF);
  EXPECT_EQ(Blob->SingleSample, 1.5f);
  EXPECT_EQ(Blob->DoubleSample, 2.25);
  EXPECT_EQ(Blob->CurrencySample, 125000);
  EXPECT_EQ(Blob->DateSample, 45000.25);
  EXPECT_EQ(Blob->Int64Sample, 7);
  EXPECT_EQ(Find<TSampleAnimation>(Form, "ColorKeyAnimation1")->StartTime(), 45000.25);

  // The binding manager's way: lists of identifiers and strings.
  auto* Bindings = Find<TSampleBindings>(Form, "Bindings1");
  ASSERT_EQ(Bindings->Bindings.size(), 3u);
  // The links are kept as plain strings and are not resolved here: Label2 is not among the form's
  // components, and the form still loads.
  EXPECT_EQ(Bindings->Bindings[0], (TSampleBinding{"NumberBox1",
                                                   "Value",
                                                   "TKXSingleSourcePinBinding",
                                                   "ValueOutputPin",
                                                   "Sinks",
                                                   {"Form1.FloatAnimation1.StopValueInputPin",
                                                    "Form1.Label2.TextInputPin"}}));
  EXPECT_EQ(Bindings->Bindings[1].Links, std::vector<std::string>{"Form1Link1"});
  EXPECT_EQ(Bindings->Bindings[2].Keyword, "nil");
}

// The text must come back exactly, so property order, number format and string escapes all count.
// The binary form is compared with a direct conversion of the text, which checks the component
// writer against a path that creates no components.
TEST_F(ComponentStreamingTest, WritingTheLoadedFormGivesTheSameStream) {
  const std::string Text = FormFile("SampleForm.txt");
  rtl::TOwned<rtl::TComponent> Root = Load(Text);
  EXPECT_EQ(rtl::WriteComponentToText(Root.get()), Text);
  EXPECT_EQ(rtl::WriteComponentToBinary(Root.get()), rtl::ObjectTextToBinary(Text));
}

TEST_F(ComponentStreamingTest, ComponentsAreLoadingUntilTheWholeTreeIsRead) {
  rtl::TOwned<rtl::TComponent> Root = Load(FormFile("SampleForm.txt"));
  // Properties were set while csLoading was on; Loaded came after every parent was set, in
  // reading order, root first.
  EXPECT_TRUE(Find<TSampleControl>(Root.get(), "Edit1")->TextSetWhileLoading);
  EXPECT_FALSE(Root->ComponentState().Contains(rtl::csLoading));
  for (int I = 0; I < Root->ComponentCount(); ++I)
    EXPECT_FALSE(Root->Components(I)->ComponentState().Contains(rtl::csLoading));
  std::vector<std::string> Loaded;
  // FirstLoaded starts past the end of the log, so that the minimum below finds the first entry.
  // LastParent ends at the last one.
  size_t LastParent = 0, FirstLoaded = Log.size();
  for (size_t I = 0; I < Log.size(); ++I) {
    if (Log[I].rfind("Parent:", 0) == 0)
      LastParent = I;
    // A search from position 0 backwards is a test for a prefix; "Loaded:" has 7 characters, which
    // substr cuts off to leave the name.
    if (Log[I].rfind("Loaded:", 0) == 0) {
      FirstLoaded = std::min(FirstLoaded, I);
      Loaded.push_back(Log[I].substr(7));
    }
  }
  EXPECT_LT(LastParent, FirstLoaded);
  // Seven names for eleven objects: the two animations, the blob and the bindings do not show up
  // in this log.
  EXPECT_EQ(Loaded, (std::vector<std::string>{"Form1", "Circle1", "NumberBox1", "Edit1", "Label1",
                                              "Rectangle1", "Button1"}));
}

TEST_F(ComponentStreamingTest, AnExistingRootTakesTheStream) {
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  EXPECT_EQ(rtl::ReadComponentFromText(FormFile("SampleForm.txt"), Form.get()), Form.get());
  EXPECT_EQ(Form->ComponentCount(), 10);
  EXPECT_EQ(Form->Caption(), "Form1");
  // A stream of another class is refused before anything is read.
  rtl::TOwned<TSampleBlob> Blob(rtl::Create<TSampleBlob>(nullptr));
  // Offsets count in the binary form that the text is turned into. It begins with a signature of
  // four bytes, so offset 4 is the root's class name.
  EXPECT_EQ(ReadError("object Form1: TSampleForm\nend\n", Blob.get()),
            "The stream holds a TSampleForm, which TSampleBlob does not derive from at byte "
            "offset 4");
}

// Kept exists before the read, while New is created by it and then named again as inherited. Both
// may be named repeatedly and the last value wins ('b' over 'a'), but Loaded must run once for
// each, in the order of their first record.
TEST_F(ComponentStreamingTest, AComponentNamedAgainByInheritedRecordsIsLoadedOnce) {
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  auto* Kept = rtl::Create<TSampleButton>(Form.get());
  Kept->SetName("Kept");
  rtl::ReadComponentFromText("object F: TSampleForm\n"
                             "  inherited Kept: TSampleButton\n    Text = 'a'\n  end\n"
                             "  object New: TSampleButton\n  end\n"
                             "  inherited Kept: TSampleButton\n    Text = 'b'\n  end\n"
                             "  inherited New: TSampleButton\n    Text = 'c'\n  end\n"
                             "end\n",
                             Form.get());
  std::vector<std::string> Loaded;
  for (const std::string& E : Log)
    if (E.rfind("Loaded:", 0) == 0)
      Loaded.push_back(E.substr(7));
  EXPECT_EQ(Loaded, (std::vector<std::string>{"F", "Kept", "New"}));
  EXPECT_EQ(Kept->Text(), "b");
  EXPECT_EQ(Find<TSampleButton>(Form.get(), "new")->Text(), "c");
}

// The form writes its four position and size values even at zero, while the untouched button
// writes no property at all. The component names stand in the object lines alone.
TEST_F(ComponentStreamingTest, DefaultsAreNotWrittenAndNamesAreNotProperties) {
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  Form->SetName("Form2");
  auto* Button = rtl::Create<TSampleButton>(Form.get());
  Button->SetName("Button1");
  Button->SetParentComponent(Form.get());
  EXPECT_EQ(rtl::WriteComponentToText(Form.get()), "object Form2: TSampleForm\n"
                                                   "  Left = 0\n"
                                                   "  Top = 0\n"
                                                   "  ClientWidth = 0\n"
                                                   "  ClientHeight = 0\n"
                                                   "  object Button1: TSampleButton\n"
                                                   "  end\n"
                                                   "end\n");
  // Three changes give three lines. The font's style is written under a dotted path from its
  // owner, and the handler as the name of a method of the root.
  Button->Font()->SetStyle({fsUnderline});
  Button->SetTag(3);
  Button->OnClick = rtl::MakeClosure<&TSampleForm::OtherClick>(Form.get());
  EXPECT_EQ(rtl::WriteComponentToText(Form.get()), "object Form2: TSampleForm\n"
                                                   "  Left = 0\n"
                                                   "  Top = 0\n"
                                                   "  ClientWidth = 0\n"
                                                   "  ClientHeight = 0\n"
                                                   "  object Button1: TSampleButton\n"
                                                   "    Tag = 3\n"
                                                   "    Font.Style = [fsUnderline]\n"
                                                   "    OnClick = OtherClick\n"
                                                   "  end\n"
                                                   "end\n");
  // A handler that is not a method of the root is not stored.
  rtl::TOwned<TSampleForm> Other(rtl::Create<TSampleForm>(nullptr));
  // The function is the same as before and just the object differs, so the writer has to compare
  // the object too; a name alone would bind to the wrong form when read back.
  Button->OnClick = rtl::MakeClosure<&TSampleForm::OtherClick>(Other.get());
  EXPECT_EQ(rtl::WriteComponentToText(Form.get()).find("OnClick"), std::string::npos);
}

// Checks each message together with its offset, which points into the binary form of the text. A
// wrong offset means that the reader noted its place too early or too late, even if the error
// itself is right.
TEST_F(ComponentStreamingTest, BadComponentStreamsAreRefusedWithTheirPlace) {
  // For the root, the signature takes 4 bytes, the class name 1 + 11 and the name F 1 + 1, so its
  // first property starts at 18. An unknown property is reported there; a bad value of ClientWidth
  // is reported behind its name, at 18 + 1 + 11 = 30. A root without properties has its end mark
  // at 18, so its first child starts at 19.
  const struct {
    // A TSampleButton named B takes 14 + 2 bytes from 19, so its properties start at 35 and the
    // value of TabOrder lies at 35 + 9 = 44. 40000 is refused there because a SmallInt ends at
    // 32767. A missing reference can be known no sooner than the whole tree is read, since
    // references may point forward, yet it is reported at its value, 35 + 12 = 47.
    const char* Text;
    // An inherited record has one more byte in front, so its name lies at 19 + 1 + 14 = 34. In the
    // case of the double name, the first B ends with two end marks at 35 and 36, the second record
    // starts at 37 and its name lies at 37 + 14 = 51.
    const char* Message;
  } Cases[] = {
      {"object F: TNoSuchClass\nend\n",
       "Class TNoSuchClass not found (is it registered?) at byte offset 4"},
      {"object F: TSampleForm\n  object B: TNoSuchClass\n  end\nend\n",
       "Class TNoSuchClass not found (is it registered?) at byte offset 19"},
      {"object F: TSampleForm\n  Colour = 1\nend\n",
       "Property F.Colour does not exist in TSampleForm at byte offset 18"},
      {"object F: TSampleForm\n  Margins.Rectangle = 'x'\nend\n",
       "Property F.Margins.Rectangle does not exist in TSampleBounds at byte offset 18"},
      {"object F: TSampleForm\n  Caption.Size = 1\nend\n",
       "Property F.Caption.Size does not exist: TSampleForm has no published object property "
       "Caption at byte offset 18"},
      {"object F: TSampleForm\n  ClientWidth = 'wide'\nend\n",
       "Expected an integer for F.ClientWidth (Integer) but found vaString at byte offset 30"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    TabOrder = 40000\n  end\nend\n",
       "Error reading B.TabOrder: Cannot convert Int64 to SmallInt at byte offset 44"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    Font.Size = -1.0\n  end\nend\n",
       "Error reading B.Font.Size: Font size must be between 0 and 1000 at byte offset 45"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    Font.Style = [fsHuge]\n  end\nend\n",
       "Invalid set member fsHuge for B.Font.Style (TSampleFontStyles) at byte offset 46"},
      {"object F: TSampleForm\n  object S: TSampleShape\n    Fill.Kind = bkPlaid\n  end\nend\n",
       "Invalid value bkPlaid for S.Fill.Kind (TSampleBrushKind) at byte offset 44"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    OnClick = Missing\n  end\nend\n",
       "Method Missing for B.OnClick not found in TSampleForm at byte offset 43"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    OnClick = Compute\n  end\nend\n",
       "Method Compute does not have the parameters of TNotifyEvent for B.OnClick at byte offset "
       "43"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    FocusTarget = Nobody\n  end\nend\n",
       "Component Nobody referred to by B.FocusTarget not found at byte offset 47"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    FocusTarget = F\n  end\nend\n",
       "Error reading B.FocusTarget: Cannot convert TSampleForm to TSampleControl at byte offset "
       "47"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    Position.Point = 'nowhere'\n  end\n"
       "end\n",
       "Error reading B.Position.Point: Invalid point 'nowhere' at byte offset 35"},
      {"object F: TSampleForm\n  object B: TSampleButton\n  end\n  object B: TSampleButton\n"
       "  end\nend\n",
       "Error reading the name of a TSampleButton: A component named B already exists at byte "
       "offset 51"},
      {"object F: TSampleForm\n  object B: TSampleShape\n    Fill.Gradient.Points = <\n      "
       "item\n        Colour = claWhite\n      end>\n  end\nend\n",
       "Property B.Fill.Gradient.Points[0].Colour does not exist in TSampleGradientPoint at byte "
       "offset 57"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    Font = <>\n  end\nend\n",
       "Property B.Font holds no collection at byte offset 40"},
      {"object F: TSampleForm\n  inherited B: TSampleButton\n  end\nend\n",
       "Inherited component B not found in F at byte offset 34"},
      {"object F: TSampleForm\n  object B: TSampleButton\n    object C: TSampleButton\n"
       "      inherited B: TSampleButton\n      end\n    end\n  end\nend\n",
       "Error reading the parent of B: A control cannot be placed inside itself at byte offset 68"},
  };
  // No root is passed, so each case makes a root of its own and cannot disturb the next one.
  for (const auto& C : Cases)
    EXPECT_EQ(ReadError(C.Text), C.Message) << C.Text;
}

TEST_F(ComponentStreamingTest, AFailedReadFreesWhatItCreatedAndLeavesTheRootAsItWas) {
  rtl::TOwned<TSampleForm> Form(rtl::Create<TSampleForm>(nullptr));
  auto* Kept = rtl::Create<TSampleButton>(Form.get());
  Kept->SetName("Kept");
  // The order of the records matters: the bad Width comes after the caption, a new component and a
  // change to Kept, so that the failure meets both objects to free and values that stay.
  const std::string Text = "object F: TSampleForm\n"
                           "  Caption = 'changed'\n"
                           "  object A: TSampleButton\n"
                           "  end\n"
                           "  inherited Kept: TSampleButton\n"
                           "    Text = 'also changed'\n"
                           "  end\n"
                           "  object B: TSampleShape\n"
                           "    Width = 'bad'\n"
                           "  end\n"
                           "end\n";
  EXPECT_NE(ReadError(Text, Form.get()), "(no error)");
  // A and B were both created by the read and must be gone; Kept was there before and must
  // survive, although the stream named it.
  ASSERT_EQ(Form->ComponentCount(), 1);
  EXPECT_EQ(Form->Components(0), Kept);
  EXPECT_FALSE(Form->ComponentState().Contains(rtl::csLoading));
  EXPECT_FALSE(Kept->ComponentState().Contains(rtl::csLoading));
  // Properties already read keep their values: a stream is not a transaction.
  EXPECT_EQ(Form->Caption(), "changed");
  // Loaded waits for the end of the whole tree, so even A and Kept, which were read without error,
  // must not have been told.
  EXPECT_TRUE(std::none_of(Log.begin(), Log.end(),
                           [](const std::string& E) { return E.rfind("Loaded:", 0) == 0; }));
}

// A hook run once the components are loaded that fails: the root the read made goes with it
// (the address sanitizer's leak check sees one that stays).
void FailingHook(rtl::TComponent*) { throw rtl::Exception("hook failed"); }

TEST_F(ComponentStreamingTest, ARootMadeByAReadGoesWhenAHookAfterLoadingFails) {
  rtl::AddRootLoadedHook(&FailingHook);
  try {
    // The hook throws before the read returns, so Root never receives the tree and nothing in this
    // test could free it.
    rtl::TOwned<rtl::TComponent> Root(rtl::ReadComponentFromText(
        "object F: TSampleForm\n  object A: TSampleControl\n  end\nend\n"));
    ADD_FAILURE() << "the read succeeded";
  } catch (const rtl::Exception& E) {
    EXPECT_STREQ(E.what(), "hook failed");
  }
  // Hooks are global. The exception is caught above so that this line is reached; a hook left
  // behind would make later reads fail.
  rtl::RemoveRootLoadedHook(&FailingHook);
}

TEST_F(ComponentStreamingTest, AReaderCreatesABoundedNumberOfObjects) {
  const rtl::TBytes B = rtl::ObjectTextToBinary(
      "object F: TSampleForm\n"
      "  object A: TSampleControl\n  end\n"
      "  object B: TSampleControl\n  end\n"
      "  object S: TSampleShape\n"
      "    Fill.Gradient.Points = <\n      item\n      end\n      item\n      end>\n"
      "  end\n"
      "end\n");
  // Each call reads the same bytes with a fresh stream and reader, so no count carries over. The
  // limits must be set before the read starts.
  auto Read = [&](int AComponents, int AItems) -> std::string {
    rtl::TPointerStream S(B);
    rtl::TReader R(&S);
    R.SetLimits(AComponents, AItems);
    try {
      rtl::TOwned<rtl::TComponent> Root(R.ReadRootComponent());
    } catch (const rtl::EReadError& E) {
      return E.Message();
    }
    return "(no error)";
  };
  // The root is not counted: A, B and S fit a limit of 3, and the two items fit a limit of 2.
  EXPECT_EQ(Read(3, 2), "(no error)");
  // A and B take 19 bytes each (15 for the class, 2 for the name, 2 end marks), so S, the third
  // component, starts at 19 + 38 = 57.
  EXPECT_EQ(Read(2, 2),
            "More than 2 components in one stream (the reader's limit) at byte offset 57");
  // The properties of S start at 57 + 13 + 2 = 72. The name of the collection takes 21 bytes, its
  // type byte lies at 93 and the empty first item at 94 and 95, so the second item is refused at
  // 96.
  EXPECT_EQ(Read(3, 1),
            "More than 1 collection items in one stream (the reader's limit) at byte offset 96");
}

TEST_F(ComponentStreamingTest, AFormOfMoreComponentsThanTheOldFixedLimitLoads) {
  std::string Text = "object F: TSampleForm\n";
  // Each blob carries its number both as its name and as its value, so checking the last one shows
  // that nothing was skipped or shifted. No limits are set, so the reader's own must allow for
  // this many.
  for (int I = 1; I <= 12000; ++I)
    Text += "  object B" + std::to_string(I) + ": TSampleBlob\n    Big = " + std::to_string(I) +
            "\n  end\n";
  Text += "end\n";
  rtl::TOwned<rtl::TComponent> Root = Load(Text);
  ASSERT_EQ(Root->ComponentCount(), 12000);
  // The lower-case name finds B12000: component names are compared without regard to case.
  auto* Last = Find<TSampleBlob>(Root.get(), "b12000");
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->Big, 12000);
  EXPECT_EQ(Last->ComponentIndex(), 11999);
}

// Named "X": the shortest record a class can have, so that a stream holds as many as it can.
class TTinyRecord : public rtl::TComponent {
  RTL_CLASS(TTinyRecord, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
};
RTL_IMPLEMENT_CLASS_NAMED(TTinyRecord, "X")

TEST_F(ComponentStreamingTest, TruncatedAndOversizedStreamsAreRefusedCleanly) {
  rtl::RegisterClass(TTinyRecord::StaticClass());
  // The 300 blobs give the stream some length. Last holds the three properties whose values are
  // replaced below by false length claims.
  std::string Text = "object F: TSampleForm\n";
  for (int I = 1; I <= 300; ++I)
    Text += "  object B" + std::to_string(I) + ": TSampleBlob\n  end\n";
  Text += "  object Last: TSampleBlob\n    LongText = 'abc'\n    WideText = 'abc'\n"
          "    Data = {0A0B}\n  end\nend\n";
  const rtl::TBytes Form = rtl::ObjectTextToBinary(Text);
  // The form up to the value of AProperty of Last, then AValue and nothing more.
  auto Claiming = [&](std::string_view AProperty, std::vector<uint8_t> AValue) {
    // Finds the first place where the name occurs, so the name must be in the form and must not
    // occur earlier as part of something else.
    const auto At = std::search(Form.begin(), Form.end(), AProperty.begin(), AProperty.end());
    rtl::TBytes B(Form.begin(), At + std::ptrdiff_t(AProperty.size()));
    B.insert(B.end(), AValue.begin(), AValue.end());
    return B;
  };
  // Records of the short class, each inside the one before (as deep as nesting permits), so
  // that none needs the byte that ends its children: the stream's length still bounds how many
  // it creates.
  rtl::TBytes Nested{'T', 'P', 'F', '0', 11};
  // The root is a class name of 11 characters, an empty name and the end mark of its properties;
  // with the five bytes above that makes 18.
  Nested.insert(Nested.end(), {'T', 'S', 'a', 'm', 'p', 'l', 'e', 'F', 'o', 'r', 'm', 0, 0});
  // Each record has four bytes: the length 1, the class X, an empty name and the end of its
  // properties. With the root, 61 levels stay below the nesting limit of 64, so it is the
  // component limit that must stop the read.
  for (int I = 0; I < 60; ++I)
    Nested.insert(Nested.end(), {1, 'X', 0, 0});

  const struct {
    // The length claims must be checked against the bytes that remain before memory is taken for
    // them. 0x7FFFFFFF wide units, for example, are 4294967294 bytes, of which 2 are there.
    const char* What;
    rtl::TBytes Data;
    // The form has 5671 bytes, so the two cuts end at 2835 and 5670, where the reader runs out.
    // The name LongText ends at 5637; a type byte and four length bytes follow, which puts its
    // data at 5642. The nested stream has 18 + 60 * 4 = 258 bytes, and the component after the
    // first 51 starts at 18 + 51 * 4 = 222.
    const char* Message;
  } Cases[] = {
      {"cut in half", rtl::TBytes(Form.begin(), Form.begin() + std::ptrdiff_t(Form.size() / 2)),
       "Unexpected end of stream: expected a value or the end of a list at byte offset 2835"},
      {"last byte missing", rtl::TBytes(Form.begin(), Form.end() - 1),
       "Unexpected end of stream: expected a value or the end of a list at byte offset 5670"},
      {"a string of 4 GB", Claiming("LongText", {rtl::vaLString, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
       "Expected 4294967295 byte(s) of a string but only 1 remain at byte offset 5642"},
      {"a wide string of 2G units",
       Claiming("WideText", {rtl::vaWString, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}),
       "Expected 4294967294 byte(s) of UTF-16 text but only 2 remain at byte offset 5656"},
      {"binary data of 2 GB", Claiming("Data", {rtl::vaBinary, 0, 0, 0, 0x80, 0x0A}),
       "Expected 2147483648 byte(s) of binary data but only 1 remain at byte offset 5666"},
      {"nested records without their ends", Nested,
       "More than 51 components in one stream (the reader's limit) at byte offset 222"},
  };
  for (const auto& C : Cases) {
    // Into an existing root: it keeps what it had, and nothing stays loading.
    rtl::TOwned<TSampleForm> Root(rtl::Create<TSampleForm>(nullptr));
    auto* Kept = rtl::Create<TSampleBlob>(Root.get());
    Kept->SetName("Kept");
    std::string Message = "(no error)";
    try {
      // The result can be ignored because a read into an existing root returns that root, which is
      // owned above.
      rtl::ReadComponentFromBinary(C.Data, Root.get());
    } catch (const rtl::EReadError& E) {
      Message = E.Message();
    }
    EXPECT_EQ(Message, C.Message) << C.What;
    ASSERT_EQ(Root->ComponentCount(), 1) << C.What;
    EXPECT_EQ(Root->Components(0), Kept);
    EXPECT_FALSE(Root->ComponentState().Contains(rtl::csLoading)) << C.What;
    EXPECT_FALSE(Kept->ComponentState().Contains(rtl::csLoading)) << C.What;
  }
  // The registry is shared by the whole test program, so the short name is taken out again.
  rtl::UnRegisterClass(TTinyRecord::StaticClass());
}

TEST_F(ComponentStreamingTest, UnregisteredRootClassesAreNotCreated) {
  EXPECT_EQ(ReadError("object F: TNotAComponent\nend\n"),
            "Class TNotAComponent not found (is it registered?) at byte offset 4");
  // Registered for this check alone, so that the lookup by name succeeds and the read gets as far
  // as asking whether the class is a component.
  rtl::RegisterClass(TSampleFont::StaticClass());
  EXPECT_EQ(ReadError("object F: TSampleFont\nend\n"),
            "TSampleFont is not a component class at byte offset 4");
  rtl::UnRegisterClass(TSampleFont::StaticClass());
}

// Whatever the reader takes, the writer writes back: controls nested as deep as a stream may
// nest, the deepest with sub-objects and a collection inside them, read and written in both
// forms. One level more is refused by the reader, and the writer refuses it too.
TEST_F(ComponentStreamingTest, AFormNestedAsDeepAsTheReaderTakesIsWritten) {
  // The records are opened one inside the other and closed together at the end, so the properties
  // in between belong to the innermost control. The text is not indented, as the parser does not
  // need it.
  auto Nested = [](int AControls) {
    std::string Text = "object Form1: TSampleForm\n";
    for (int I = 0; I < AControls; ++I)
      Text += "object S" + std::to_string(I) + ": TSampleShape\n";
    Text += "Position.Point = '(1,2)'\nFont.Size = 9\n"
            "Fill.Gradient.Points = <\nitem\nColor = claWhite\nend>\n";
    for (int I = 0; I < AControls; ++I)
      Text += "end\n";
    return Text + "end\n";
  };
  // With the limit of 64 this gives 62 controls, S0 to S61: 1 + 62 + 1 = 64 levels.
  const int Deepest = rtl::MaxStreamNesting - 2; // the root and the collection take a level each
  rtl::TOwned<rtl::TComponent> Root = Load(Nested(Deepest));
  ASSERT_EQ(Root->ComponentCount(), Deepest);
  // The input has no indentation, so the output cannot be compared with it. The first output
  // serves as the reference and must come back unchanged from a second read.
  const std::string Text = rtl::WriteComponentToText(Root.get());
  EXPECT_EQ(rtl::WriteComponentToText(Load(Text).get()), Text);
  const rtl::TBytes Binary = rtl::WriteComponentToBinary(Root.get());
  rtl::TOwned<rtl::TComponent> Again(rtl::ReadComponentFromBinary(Binary));
  EXPECT_EQ(rtl::WriteComponentToBinary(Again.get()), Binary);

  // 63 controls make 65 levels with the root and the collection.
  EXPECT_NE(ReadError(Nested(Deepest + 1)).find("nest deeper than 64 levels"), std::string::npos);
  // The same tree built in code: one more control under the deepest one.
  auto* Deeper = rtl::Create<TSampleShape>(Root.get());
  Deeper->SetName("Deeper");
  // The point gives Deeper a collection that has to be written. Placed under S61 it makes 63
  // nested controls, so this collection is level 65.
  Deeper->Fill()->Gradient()->Points()->Add();
  Deeper->SetParentComponent(Root->FindComponent("S" + std::to_string(Deepest - 1)));
  EXPECT_THROW(rtl::WriteComponentToBinary(Root.get()), rtl::EWriteError);
}

} // namespace
