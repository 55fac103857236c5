// TApplication: the application object. It sets up Qt, creates forms, runs the event loop, and
// calls the thread's foreground-idle hooks (rtl/IdleHook.h) whenever the GUI thread is about to
// wait for events while the application is active.
//
//   rtl::TOwned<ui::TApplication> App(rtl::Create<ui::TApplication>(nullptr));
//   App->Initialize(argc, argv);
//   App->CreateForm(Form1);
//   return App->Run();
//
// Everything here runs on the GUI thread: the thread that called Initialize. At most one
// application object exists at a time (Application() finds it). It owns the forms it creates and
// frees them before the QApplication it made, so free the application object before main ends.
#pragma once

#include <exception>
#include <memory>

#include "Form.h"
#include "rtl/Component.h"

class QApplication;
class QObject;

namespace ui {

using TExceptionEvent = rtl::TClosure<void(rtl::TObject* ASender, const std::exception& AError)>;

class TApplication : public rtl::TComponent {
  RTL_CLASS(TApplication, rtl::TComponent)
public:
  // Raises rtl::EComponentError while another application object exists.
  explicit TApplication(rtl::TComponent* AOwner);
  ~TApplication() override;
  void BeforeDestruction() override;

  // Creates the QApplication with the program's arguments unless one exists (argc and argv must
  // then outlive this object), keeps numbers in the C locale that Qt changed, registers the
  // control classes and hooks the idle. A second call does nothing.
  void Initialize(int& AArgc, char** AArgv);
  void Initialize();
  bool Initialized() const { return FInitialized; }

  // Creates a form of AFormClass owned by this object and loads its stored form. The first form
  // created becomes the main form and is shown. Raises rtl::EConvertError when AFormClass is not
  // a form class and rtl::EComponentError before Initialize; an error while loading frees the
  // form and reaches the caller.
  TCustomForm* CreateForm(rtl::TClass AFormClass);
  template <class T>
  T* CreateForm(T*& AReference) {
    AReference = static_cast<T*>(CreateForm(T::StaticClass()));
    return AReference;
  }
  TCustomForm* MainForm() const { return FMainForm; }

  // Runs Qt's event loop until Terminate: closing or freeing the main form terminates. Returns
  // at once when Terminate came first. Returns Qt's exit code.
  int Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Handles the events that are waiting, then calls the idle hooks once if the application is
  // active. Must not be called from an idle hook.
  void ProcessMessages();

  // Whether the application is in front: Qt reports it active, or AlwaysActive is set.
  bool Active() const;
  // Treats the application as active whatever the window system says; for headless runs and
  // tests, where no window ever gets the focus. Starts from the environment variable
  // KX_UI_ALWAYS_ACTIVE (set and not "0").
  bool AlwaysActive() const { return FAlwaysActive; }
  void SetAlwaysActive(bool AValue) { FAlwaysActive = AValue; }

  // Exceptions that reached the event loop (event handlers, animation ticks, idle hooks) come
  // here; without OnException they are written to standard error. Never throws.
  void HandleException(rtl::TObject* ASender, const std::exception& AError) noexcept;
  TExceptionEvent OnException;

  static void RegisterMembers(rtl::TClassBuilder<TApplication>& C);

protected:
  // Loads the stored form of AForm's class into it (called by CreateForm).
  virtual void LoadFormResource(TCustomForm* AForm);
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

private:
  void CheckInitialized() const;
  void Idle();

  std::unique_ptr<QApplication> FOwnApplication; // the QApplication we made, if we made it
  std::unique_ptr<QObject> FSignalContext;
  TCustomForm* FMainForm = nullptr;
  bool FInitialized = false;
  bool FTerminated = false;
  bool FRunning = false;
  bool FInIdle = false;
  bool FAlwaysActive = false;
};

// The application object, or nullptr.
TApplication* Application();

} // namespace ui
