#include "Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Controls.h"
#include "detail/Guard.h"
#include "rtl/IdleHook.h"
#include "rtl/Resources.h"
#include "rtl/Rtti.h"

namespace ui {

namespace {
TApplication* GApplication = nullptr;

bool AlwaysActiveFromEnvironment() {
  const char* V = std::getenv("KX_UI_ALWAYS_ACTIVE");
  return V && *V && std::strcmp(V, "0") != 0;
}
} // namespace

TApplication* Application() { return GApplication; }

namespace detail {
void ReportException(rtl::TObject* ASender, const std::exception& AError) noexcept {
  if (GApplication)
    GApplication->HandleException(ASender, AError);
  else
    std::fprintf(stderr, "Unhandled exception: %s\n", AError.what());
}
} // namespace detail

TApplication::TApplication(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FSignalContext(std::make_unique<QObject>()),
      FAlwaysActive(AlwaysActiveFromEnvironment()) {
  if (GApplication)
    throw rtl::EComponentError("Only one application object may exist at a time");
  GApplication = this;
}

TApplication::~TApplication() {
  FSignalContext.reset();
  if (GApplication == this)
    GApplication = nullptr;
  // The forms went in BeforeDestruction (or in TComponent's destructor, which runs after this
  // one and would be too late for a QApplication freed here): free them first.
  DestroyComponents();
  FOwnApplication.reset();
}

void TApplication::BeforeDestruction() {
  FSignalContext.reset(); // no idle calls while the forms go
  inherited::BeforeDestruction();
}

void TApplication::Initialize() {
  static int Argc = 1;
  static char Arg0[] = "kxui";
  static char* Argv[] = {Arg0, nullptr};
  Initialize(Argc, Argv);
}

void TApplication::Initialize(int& AArgc, char** AArgv) {
  if (FInitialized)
    return;
  if (!QCoreApplication::instance())
    FOwnApplication = std::make_unique<QApplication>(AArgc, AArgv);
  else if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw rtl::EComponentError("The Qt application object is not a QApplication");
  // Qt switches the C library to the user's locale; the framework reads and writes numbers in
  // the C locale ("1.5", never "1,5"), so numbers go back to it.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false); // the main form decides
  RegisterControls();
  QObject::connect(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()),
                   &QAbstractEventDispatcher::aboutToBlock, FSignalContext.get(),
                   [this] { Idle(); });
  FInitialized = true;
}

void TApplication::CheckInitialized() const {
  if (!FInitialized)
    throw rtl::EComponentError("Call TApplication::Initialize first");
}

TCustomForm* TApplication::CreateForm(rtl::TClass AFormClass) {
  CheckInitialized();
  if (!AFormClass || !AFormClass->InheritsFrom(TCustomForm::StaticClass()))
    throw rtl::EConvertError((AFormClass ? AFormClass->ClassName() : rtl::String("nil")) +
                             " is not a form class");
  auto* Form = static_cast<TCustomForm*>(rtl::CreateComponent(AFormClass, this));
  try {
    LoadFormResource(Form);
  } catch (...) {
    Form->Free();
    throw;
  }
  if (!FMainForm) {
    FMainForm = Form;
    Form->Show();
  }
  return Form;
}

void TApplication::LoadFormResource(TCustomForm* AForm) {
  // The stored form named after the form's class, when the program embeds one.
  rtl::InitInheritedComponent(AForm);
}

void TApplication::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == rtl::opRemove && AComponent == FMainForm) {
    FMainForm = nullptr;
    if (!ComponentState().Contains(rtl::csDestroying))
      Terminate();
  }
}

int TApplication::Run() {
  CheckInitialized();
  if (FTerminated)
    return 0;
  if (FMainForm) {
    FMainForm->Show();
    if (QWidget* W = FMainForm->Widget())
      W->activateWindow(); // the program's window starts in front, as one started by the user
  }
  FRunning = true;
  const int Result = QApplication::exec();
  FRunning = false;
  return Result;
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FRunning)
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
  CheckInitialized();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  Idle();
}

bool TApplication::Active() const {
  return FAlwaysActive || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TApplication::Idle() {
  // A hook that opens a modal dialog runs a nested loop, which goes idle too: no re-entry.
  if (FInIdle || !Active())
    return;
  FInIdle = true;
  detail::Guarded(this, [] { rtl::RunForegroundIdleHooks(); });
  FInIdle = false;
}

void TApplication::HandleException(rtl::TObject* ASender, const std::exception& AError) noexcept {
  if (OnException.Assigned()) {
    try {
      OnException(ASender, AError);
      return;
    } catch (const std::exception& E) {
      std::fprintf(stderr, "Exception in OnException: %s\n", E.what());
    } catch (...) {
      std::fprintf(stderr, "Unknown exception in OnException\n");
    }
  }
  const auto* Component = dynamic_cast<const rtl::TComponent*>(ASender);
  std::fprintf(stderr, "Unhandled exception%s%s: %s\n", Component ? " in " : "",
               Component ? Component->Name().c_str() : "", AError.what());
}

void TApplication::RegisterMembers(rtl::TClassBuilder<TApplication>& C) {
  C.Public("MainForm", &TApplication::MainForm);
  C.Public("AlwaysActive", &TApplication::AlwaysActive, &TApplication::SetAlwaysActive);
  C.Public("Terminated", &TApplication::Terminated);
  C.Method<&TApplication::Terminate>("Terminate");
  C.Method<&TApplication::ProcessMessages>("ProcessMessages");
}

RTL_IMPLEMENT_CLASS(TApplication)

} // namespace ui
