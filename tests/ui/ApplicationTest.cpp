// The application object: forms, the event loop, and the idle hooks it calls.
#include <QTimer>

#include <clocale>
#include <stdexcept>

#include "UiTest.h"
#include "rtl/FormText.h"
#include "rtl/IdleHook.h"
#include "rtl/Resources.h"
#include "rtl/Threads.h"

namespace {

using namespace ui;

// Counts its calls and passes the call on.
int GIdleCalls = 0;
// Makes CountingHook throw. SetUp clears it, so one test's setting does not leak into the next.
bool GIdleThrows = false;
// The handle that CountingHook needs to pass a call on and TearDown needs to remove the hook. It
// is global because the hook is a plain function with no object to keep it in.
rtl::HHOOK GHook = 0;
// The count goes up before the throw, so failing calls are counted too. A throw skips the rest of
// the hook chain for that call.
intptr_t CountingHook(int32_t ACode, uintptr_t AWParam, intptr_t ALParam) {
  ++GIdleCalls;
  if (GIdleThrows)
    throw std::runtime_error("hook failed");
  return rtl::CallNextHook(GHook, ACode, AWParam, ALParam);
}

struct TReported : rtl::TObject {
  std::vector<std::string> Messages;
  void Caught(rtl::TObject*, const std::exception& E) { Messages.push_back(E.what()); }
};

// Gives each test an initialised application with a counting idle hook on the current thread and a
// handler that collects error texts.
class ApplicationObject : public ::testing::Test {
protected:
  void SetUp() override {
    GIdleCalls = 0;
    GIdleThrows = false;
    GHook = rtl::SetForegroundIdleHook(&CountingHook, rtl::GetCurrentThreadId());
    App.reset(rtl::Create<TApplication>(nullptr));
    // CreateForm and Run throw until this has been called.
    App->Initialize();
    App->OnException = rtl::MakeClosure<&TReported::Caught>(&Reported);
  }
  void TearDown() override {
    // The application must be gone before the next SetUp, since creating a second one throws.
    App.reset();
    rtl::UnhookForegroundIdle(GHook);
  }
  // Runs the loop until the main form is closed after AMs milliseconds.
  int RunAndClose(int AMs) {
    // The main form is looked up when the timer fires, so a form must have been created before
    // Run. Closing it is what ends the loop.
    QTimer::singleShot(AMs, [this] { App->MainForm()->Close(); });
    return App->Run();
  }
  // Declared before App and so destroyed after it: the handler's target outlives the application
  // that calls it.
  TReported Reported;
  rtl::TOwned<TApplication> App;
};

// A form class whose stored form "loads" a component, as a reader would.
class TLoadedForm : public TForm {
  RTL_CLASS(TLoadedForm, TForm)
public:
  using TForm::TForm;
};
RTL_IMPLEMENT_CLASS(TLoadedForm)

class TLoadingApplication : public TApplication {
  RTL_CLASS(TLoadingApplication, TApplication)
public:
  using TApplication::TApplication;
  bool Fail = false;
  // Forms in the order they were handed over, not owned. The entry of a form whose load failed
  // points to a freed object and must not be followed.
  std::vector<rtl::TComponent*> Loaded;

protected:
  // Does not call the inherited method, so no stored form is looked for. The form is recorded
  // before the throw, which shows that loading was tried.
  void LoadFormResource(TCustomForm* AForm) override {
    Loaded.push_back(AForm);
    if (Fail)
      throw rtl::EReadError("stream ends early");
  }
};
RTL_IMPLEMENT_CLASS(TLoadingApplication)

TEST_F(ApplicationObject, IdleHooksRunWhenTheLoopGoesIdleWhileActive) {
  // Idle hooks are held back while the application is not in front. This setting lifts that, so
  // the test does not depend on which window the desktop has activated.
  App->SetAlwaysActive(true);
  App->CreateForm(TForm::StaticClass());
  EXPECT_EQ(RunAndClose(100), 0);
  EXPECT_GT(GIdleCalls, 0);
  EXPECT_TRUE(App->Terminated());

  // Starts the count again, because the number of idle passes in the run above depends on timing.
  // ProcessMessages still works after the application has terminated.
  GIdleCalls = 0;
  App->ProcessMessages();
  EXPECT_EQ(GIdleCalls, 1) << "once per ProcessMessages";
}

TEST_F(ApplicationObject, NoIdleHooksWhileAnotherApplicationIsInFront) {
  App->SetAlwaysActive(false);
  if (QGuiApplication::applicationState() == Qt::ApplicationActive)
    GTEST_SKIP() << "the platform reports this application active";
  App->ProcessMessages();
  // No main form exists that could end App->Run, so Qt's own loop runs for 50 ms to give the hook
  // a chance to be called.
  QTimer::singleShot(50, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_EQ(GIdleCalls, 0);
  App->SetAlwaysActive(true);
  App->ProcessMessages();
  EXPECT_EQ(GIdleCalls, 1);
}

TEST_F(ApplicationObject, AnIdleHookErrorIsReportedAndTheLoopGoesOn) {
  App->SetAlwaysActive(true);
  GIdleThrows = true;
  App->CreateForm(TForm::StaticClass());
  RunAndClose(50);
  EXPECT_GT(GIdleCalls, 1) << "later idle passes still call the hook";
  ASSERT_FALSE(Reported.Messages.empty());
  EXPECT_EQ(Reported.Messages.front(), "hook failed");
}

TEST_F(ApplicationObject, CreateFormMakesTheFirstFormTheShownMainForm) {
  TForm* First = nullptr;
  // This overload stores the new form in the variable passed to it. The first form becomes the
  // main form and is shown without a call to Show.
  App->CreateForm(First);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Owner(), App.get());
  EXPECT_EQ(App->MainForm(), First);
  EXPECT_TRUE(First->Visible());
  auto* Second = App->CreateForm(TForm::StaticClass());
  EXPECT_EQ(App->MainForm(), First);
  EXPECT_FALSE(Second->Visible());
  Second->Show();
  Second->Close(); // closing another form does not end the loop
  EXPECT_FALSE(App->Terminated());
  // A class that is not a form and a null class are refused with the same exception.
  EXPECT_THROW(App->CreateForm(TButton::StaticClass()), rtl::EConvertError);
  EXPECT_THROW(App->CreateForm(nullptr), rtl::EConvertError);
}

TEST_F(ApplicationObject, FreeingTheMainFormEndsTheLoop) {
  App->CreateForm(TForm::StaticClass());
  // Frees the form from inside the running loop. The application must both leave the loop and drop
  // its pointer to the form.
  QTimer::singleShot(20, [this] { App->MainForm()->Free(); });
  App->Run();
  EXPECT_EQ(App->MainForm(), nullptr);
  EXPECT_EQ(App->Run(), 0) << "a terminated application does not run again";
}

TEST(ApplicationLoading, CreateFormLoadsTheStoredFormAndFreesItOnError) {
  rtl::TOwned<TLoadingApplication> App(rtl::Create<TLoadingApplication>(nullptr));
  App->Initialize();
  TLoadedForm* Form = nullptr;
  App->CreateForm(Form);
  ASSERT_EQ(App->Loaded.size(), 1u);
  EXPECT_EQ(App->Loaded[0], Form);
  App->Fail = true;
  EXPECT_THROW(App->CreateForm(TForm::StaticClass()), rtl::EReadError);
  // Two forms were created, and only the first is still owned by the application.
  EXPECT_EQ(App->ComponentCount(), 1) << "the failed form is freed";
}

// A form class whose stored form the program embeds.
class TStoredForm : public TForm {
  RTL_CLASS(TStoredForm, TForm)
public:
  using TForm::TForm;
};
RTL_IMPLEMENT_CLASS(TStoredForm)

TEST(ApplicationLoading, CreateFormReadsTheEmbeddedFormOfItsClass) {
  // Static, so the bytes outlive this test: the registration below is not undone.
  static const rtl::TBytes Stored = rtl::ObjectTextToBinary("object StoredForm1: TStoredForm\n"
                                                            "  Caption = 'Stored caption'\n"
                                                            "  object Button1: TButton\n"
                                                            "    Text = 'Go'\n"
                                                            "  end\n"
                                                            "end\n");
  // The resource name is the class name in capitals. CreateForm finds the bytes through the class
  // alone, and the object's name then comes from the stored text.
  rtl::RegisterFormResource("TSTOREDFORM", Stored);
  rtl::TOwned<TApplication> App(rtl::Create<TApplication>(nullptr));
  App->Initialize();
  auto* Form = static_cast<TStoredForm*>(App->CreateForm(TStoredForm::StaticClass()));
  EXPECT_EQ(Form->Name(), "StoredForm1");
  EXPECT_EQ(Form->Caption(), "Stored caption");
  auto* Button = rtl::ObjectCast<TButton>(Form->FindComponent("Button1"));
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Button->Text(), "Go");
  EXPECT_EQ(Button->Parent(), Form);
}

TEST(ApplicationSetup, OneAtATimeAndInitializedBeforeUse) {
  rtl::TOwned<TApplication> App(rtl::Create<TApplication>(nullptr));
  // The global is set by creating the object, before Initialize.
  EXPECT_EQ(Application(), App.get());
  EXPECT_THROW(rtl::Create<TApplication>(nullptr), rtl::EComponentError);
  EXPECT_THROW(App->CreateForm(TForm::StaticClass()), rtl::EComponentError);
  EXPECT_THROW(App->Run(), rtl::EComponentError);
  App->Initialize();
  // With the "C" numeric locale, the C library reads and writes 0.5 with a point whatever the
  // user's language is.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  App.reset();
  EXPECT_EQ(Application(), nullptr);
}

} // namespace
