// Animations change a property of their parent over real time, through run-time type information.
#include <stdexcept>

#include "UiTest.h"

namespace {

using namespace ui;
using uitest::GetPath;
using uitest::SetPath;

// Drives float and colour animations against a live form and checks what they write into their
// parent shape. A test builds the shape, gives the animation a property name, values and a
// duration, starts it, and then waits while the clock moves it. Values are compared exactly only
// where timing cannot matter: at the first write, after a stop and at the end of a run. In
// between, the tests ask for ranges. Circle is the target of the latest Rotation call.
class Animations : public uitest::TFormTest {
protected:
  // Each call makes a new circle and points Circle at it, so a loop that calls this starts every
  // pass on an untouched shape. The form owns the animation, while the circle is only its parent,
  // the object on which the property name is looked up.
  TFloatAnimation* Rotation(float AStop, float ADuration) {
    Circle = Make<TCircle>();
    auto* A = rtl::Create<TFloatAnimation>(Form.get());
    A->SetParent(Circle);
    A->SetPropertyName("RotationAngle");
    A->SetStopValue(AStop);
    A->SetDuration(ADuration);
    return A;
  }
  // Does not own the shape. After Circle->Free() the pointer is stale until Rotation sets it
  // again.
  TCircle* Circle = nullptr;
};

TEST_F(Animations, FloatAnimationMovesItsPropertyOverTime) {
  TFloatAnimation* A = Rotation(90, 0.3f);
  // No start value is set, so the run begins at 0 and not at the current angle. Setting 15 first
  // makes that write of 0 visible.
  Circle->SetRotationAngle(15);
  uitest::Invoke(A, "Start"); // as a clock pulse calls it
  EXPECT_TRUE(A->Running());
  EXPECT_EQ(Circle->RotationAngle(), 0) << "the first value is written at once";
  EXPECT_TRUE(uitest::WaitFor([&] { return Circle->RotationAngle() > 0; }));
  EXPECT_TRUE(uitest::WaitFor([&] { return !A->Running(); }));
  EXPECT_EQ(Circle->RotationAngle(), 90) << "a run ends exactly on the stop value";
}

TEST_F(Animations, StopValueChangedWhileRunningIsFollowed) {
  // Start and stop value are both 0, so every tick writes 0. Looping keeps the run alive until the
  // stop value changes.
  TFloatAnimation* A = Rotation(0, 0.5f);
  A->SetAutoReverse(true);
  A->SetLoop(true);
  A->Start();
  ASSERT_TRUE(A->Running());
  QTest::qWait(50);
  EXPECT_EQ(Circle->RotationAngle(), 0) << "0 to 0 shows no rotation";
  SetPath(A, "StopValue", 45.0f); // as a sink binding writes it
  // An angle above 20 can only come from the new stop value. With auto-reverse the angle swings
  // between 0 and 45, which also gives the upper bound below.
  EXPECT_TRUE(uitest::WaitFor([&] { return Circle->RotationAngle() > 20; }));
  EXPECT_LE(Circle->RotationAngle(), 45);
  EXPECT_TRUE(A->Running()) << "looping";
  A->StopAtCurrent();
  // Unlike Stop, StopAtCurrent leaves the angle wherever the last tick put it. If it is unchanged
  // after 50 ms, no tick is still at work.
  const float Held = Circle->RotationAngle();
  QTest::qWait(50);
  EXPECT_EQ(Circle->RotationAngle(), Held);
}

TEST_F(Animations, StopEndsOnTheEndValue) {
  struct TCase {
    bool AutoReverse;
    float End;
  };
  for (const TCase C : {TCase{false, 90}, TCase{true, 10}}) {
    // Ten seconds is far longer than the test takes, so the end value must come from Stop and not
    // from a finished run. Stop jumps to where a full run would end: 90 going one way, or back at
    // 10 with auto-reverse.
    TFloatAnimation* A = Rotation(90, 10);
    A->SetStartValue(10);
    A->SetAutoReverse(C.AutoReverse);
    A->Start();
    uitest::Invoke(A, "Stop");
    EXPECT_FALSE(A->Running());
    EXPECT_EQ(Circle->RotationAngle(), C.End) << C.AutoReverse;
  }
}

TEST_F(Animations, AutoReverseWithoutLoopReturnsToTheStart) {
  TFloatAnimation* A = Rotation(60, 0.3f);
  A->SetStartValue(5);
  A->SetAutoReverse(true);
  A->Start();
  // The peak has to be noted while polling, because after the run the angle is back at 5. The
  // bound of 30 lies well under the turning point of 60, so a poll that misses the exact turn does
  // no harm.
  float Highest = 0;
  EXPECT_TRUE(uitest::WaitFor([&] {
    Highest = std::max(Highest, Circle->RotationAngle());
    return !A->Running();
  }));
  EXPECT_GT(Highest, 30);
  EXPECT_EQ(Circle->RotationAngle(), 5);
}

TEST_F(Animations, EnabledStartsTheRunOnceLoaded) {
  Circle = Make<TCircle>();
  auto* A = rtl::Create<TFloatAnimation>(Form.get());
  // Stored order: Enabled comes before the parent and the property name.
  A->Loading();
  SetPath(A, "Enabled", true);
  SetPath(A, "Duration", 0.5f);
  SetPath(A, "Loop", true);
  SetPath(A, "PropertyName", "RotationAngle");
  SetPath(A, "StopValue", 30.0f);
  EXPECT_FALSE(A->Running());
  A->SetParent(Circle);
  EXPECT_FALSE(A->Running()) << "not before Loaded";
  A->Loaded();
  EXPECT_TRUE(A->Running());
  // A looping run has no end of its own, so clearing Enabled must be what stops it.
  SetPath(A, "Enabled", false);
  EXPECT_FALSE(A->Running());
}

TEST_F(Animations, WithoutATargetNothingRuns) {
  auto* Orphan = rtl::Create<TFloatAnimation>(Form.get());
  Orphan->SetPropertyName("RotationAngle");
  // A missing parent makes Start do nothing, quietly. With a parent present, a name that cannot be
  // resolved throws instead, as the loop below shows.
  Orphan->Start();
  EXPECT_FALSE(Orphan->Running()) << "no parent";

  TFloatAnimation* A = Rotation(90, 1);
  // An empty name, an unknown one, one that differs from RotationAngle only in case, an unknown
  // member of a real object, and a path that ends in a dot.
  for (const char* Name : {"", "NoSuchProperty", "rotationangle", "Fill.NoSuch", "Fill."}) {
    A->SetPropertyName(Name);
    EXPECT_THROW(A->Start(), rtl::EPropertyError) << Name;
    EXPECT_FALSE(A->Running());
  }
  // Loading a bad stored animation reports the error and leaves the form whole.
  std::string Reported;
  struct TCatcher : rtl::TObject {
    std::string* Out;
    void Caught(rtl::TObject*, const std::exception& E) { *Out = E.what(); }
  } Catcher;
  Catcher.Out = &Reported;
  // Receives the error through OnException, since Loaded itself does not throw. TOwned frees the
  // application at the end of the test, which matters because a second one cannot be created while
  // the first lives.
  rtl::TOwned<TApplication> App(rtl::Create<TApplication>(nullptr));
  App->OnException = rtl::MakeClosure<&TCatcher::Caught>(&Catcher);
  A->SetPropertyName("NoSuchProperty");
  A->Loading();
  A->SetEnabled(true);
  A->Loaded();
  EXPECT_FALSE(A->Running());
  EXPECT_NE(Reported.find("NoSuchProperty"), std::string::npos) << Reported;
}

TEST_F(Animations, FreeingTheParentOrTheAnimationStopsTheRun) {
  TFloatAnimation* A = Rotation(90, 1);
  // Without looping, the run could end by itself and hide a Free that failed to stop it.
  A->SetLoop(true);
  A->Start();
  Circle->Free();
  EXPECT_FALSE(A->Running());
  // The animation outlives its parent because the form owns it. Only the link to the circle is
  // cleared.
  EXPECT_EQ(A->Parent(), nullptr);
  QTest::qWait(40); // a stale tick would write into the freed circle

  // Rotation replaces the freed circle. This time the animation goes first and must take itself
  // off the circle's list of children.
  TFloatAnimation* B = Rotation(90, 1);
  B->Start();
  B->Free();
  QTest::qWait(40);
  EXPECT_EQ(Circle->ChildrenCount(), 0);
}

TEST_F(Animations, AFailingWriteStopsTheRunAndIsReported) {
  std::string Reported;
  struct TCatcher : rtl::TObject {
    std::string* Out;
    void Caught(rtl::TObject*, const std::exception& E) { *Out = E.what(); }
  } Catcher;
  Catcher.Out = &Reported;
  rtl::TOwned<TApplication> App(rtl::Create<TApplication>(nullptr));
  App->OnException = rtl::MakeClosure<&TCatcher::Caught>(&Catcher);

  TFloatAnimation* A = Rotation(90, 1);
  A->SetParent(Make<TEdit>());
  A->SetPropertyName("TabOrder"); // integers receive rounded values
  // 2.6 rounds to 3, where cutting off the fraction would give 2.
  A->SetStartValue(2.6f);
  A->Start();
  EXPECT_EQ(static_cast<TEdit*>(A->Parent())->TabOrder(), 3);
  A->StopAtCurrent();

  // The first value fits an Integer, later ones do not: the run stops at the first that fails.
  A->SetStartValue(0);
  // An Integer ends at 2147483647, about a fifth of the way to 1e10. Start therefore succeeds with
  // 0, and a later tick fails where no caller could catch the exception, so it goes to
  // OnException.
  A->SetStopValue(1e10f);
  A->SetDuration(0.1f);
  A->Start();
  EXPECT_TRUE(uitest::WaitFor([&] { return !A->Running(); }));
  EXPECT_NE(Reported.find("Integer"), std::string::npos) << Reported;

  A->SetParent(Circle);
  A->SetPropertyName("Fill.Kind"); // an enumeration takes no float
  // Here the very first value cannot be converted, so the error reaches the caller of Start
  // directly.
  EXPECT_THROW(A->Start(), rtl::EConvertError);
  EXPECT_FALSE(A->Running());
}

TEST_F(Animations, ColorKeyAnimationColoursTheShape) {
  auto* Rect = Make<TRectangle>("Rectangle1");
  Rect->Fill()->SetKind(TBrushKind::bkGradient);
  auto* A = rtl::Create<TColorKeyAnimation>(Form.get());
  A->SetParent(Rect);
  SetPath(A, "PropertyName", "Fill.Color");
  SetPath(A, "Duration", 0.4f);
  // The run begins at the fill's present colour, black, in place of the first key's yellow. The
  // key object must not be overwritten for this, which the last check of the first run confirms.
  SetPath(A, "StartFromCurrent", true);
  for (auto [Key, Value] :
       {std::pair{0.0f, "claYellow"}, {0.5f, "claTomato"}, {1.0f, "claYellow"}}) {
    auto* K = A->Keys()->Add();
    SetPath(K, "Key", Key);
    SetPath(K, "Value", Value);
  }
  uitest::Invoke(A, "Start");
  EXPECT_EQ(Rect->Fill()->Color(), claBlack) << "starts from the current colour";
  EXPECT_TRUE(uitest::WaitFor([&] { return !A->Running(); }));
  EXPECT_EQ(Rect->Fill()->Color(), claYellow);
  EXPECT_EQ(static_cast<TColorKey*>(A->Keys()->Items(0))->Value(), claYellow)
      << "the stored keys stay as they are";

  A->SetLoop(true);
  A->SetDuration(0.2f);
  A->Start();
  EXPECT_TRUE(uitest::WaitFor([&] {
    // The low byte is blue: 0x00 in claYellow (FFFFFF00) and 0x47 in claTomato (FFFF6347). A value
    // above 0x20 that is not tomato itself proves a blended colour and not a jump from key to key.
    const TAlphaColor C = Rect->Fill()->Color();
    return (C & 0xFF) > 0x20 && C != claTomato; // between yellow and tomato
  }));
  uitest::Invoke(A, "StopAtCurrent");
  const TAlphaColor Held = Rect->Fill()->Color();
  QTest::qWait(40);
  EXPECT_EQ(Rect->Fill()->Color(), Held);
}

} // namespace
