/*
 * Collects once, from the binding manager, which component properties to watch, then measures each
 * step by comparing two readings of that list. Step reads the values, acts, lets the loop go idle
 * so that bindings can pass changes on, reads again and prints the differences. The input helpers
 * go through the Qt widgets rather than setting properties.
 */
#include "Tour.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>

#include <map>
#include <vector>

namespace {

struct TWatched {
  rtl::TComponent* Component;
  rtl::String Property;
  rtl::String Label;
};

std::vector<TWatched> WatchedValues(TForm1* AForm) {
  std::vector<TWatched> Result;
  auto Add = [&](rtl::TComponent* C, const rtl::String& P) {
    // Two bindings may name the same property of one component; it is watched once, at the place
    // where it was first met.
    for (const TWatched& W : Result)
      if (W.Component == C && W.Property == P)
        return;
    Result.push_back({C, P, C->Name() + "." + P});
  };
  kx::TKXComponentPinBindingsList* List = AForm->KXPinBindingManager1->PinBindings();
  for (int I = 0; I < List->Count(); ++I) {
    kx::TKXBasicComponentPinBindings* Holder = List->GetItem(I);
    rtl::TComponent* C = Holder->GetComponent();
    if (!C)
      continue;
    for (kx::TKXBasicPinBinding* B : *Holder->PinBindings()) {
      if (B->InheritsFrom(kx::TKXClockSourcePinBinding::StaticClass()))
        continue; // an event: nothing to read
      // Here the bound name is that of a method, which has no value to read, so the component's
      // Running property stands in for it.
      if (B->InheritsFrom(kx::TKXClockSinkPinBinding::StaticClass()))
        Add(C, "Running"); // a method: what it does shows there
      else
        Add(C, B->PropertyName());
    }
  }
  return Result;
}

// Keyed by label, so the output comes in label order and not in binding order.
std::map<rtl::String, rtl::String> Read(const std::vector<TWatched>& AWatched) {
  std::map<rtl::String, rtl::String> Values;
  for (const TWatched& W : AWatched)
    Values[W.Label] = kx::KXGetPropValue(W.Component, W.Property).AsString();
  return Values;
}

} // namespace

void KXIdle(ui::TApplication* AApp) { AApp->ProcessMessages(); }

void KXTypeInto(ui::TEdit* AEdit, const rtl::String& AText) {
  QWidget* W = AEdit->Widget();
  auto* Line = qobject_cast<QLineEdit*>(W);
  // The control's widget may be the line edit itself or only contain it.
  if (!Line && W)
    Line = W->findChild<QLineEdit*>();
  if (!Line)
    return;
  // The key code is 0 and the character travels as the event's text, which is what QLineEdit
  // inserts. sendEvent delivers at once, so the characters arrive in order.
  for (QChar Ch : QString::fromStdString(AText)) {
    QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Ch));
    QCoreApplication::sendEvent(Line, &Press);
    QKeyEvent Release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(Ch));
    QCoreApplication::sendEvent(Line, &Release);
  }
}

void KXClick(ui::TButton* AButton) {
  if (auto* B = qobject_cast<QAbstractButton*>(AButton->Widget()))
    B->click();
}

int KXRunTour(ui::TApplication* AApp, TForm1* AForm, const rtl::String& AShotPath,
              std::FILE* AOut) {
  const std::vector<TWatched> Watched = WatchedValues(AForm);
  auto Step = [&](const char* ATitle, auto AAct) {
    // Taken before the act; a later reading would already hold part of the change and hide it from
    // the comparison.
    const auto Before = Read(Watched);
    AAct();
    KXIdle(AApp);
    const auto After = Read(Watched);
    std::fprintf(AOut, "%s\n", ATitle);
    bool Any = false;
    // Both readings come from the same Watched list and so have the same labels, which is why
    // Before.at always finds its entry.
    for (const auto& [Name, Value] : After)
      if (Before.at(Name) != Value) {
        std::fprintf(AOut, "  %s: '%s' -> '%s'\n", Name.c_str(), Before.at(Name).c_str(),
                     Value.c_str());
        Any = true;
      }
    if (!Any)
      std::fprintf(AOut, "  (nothing changed)\n");
  };

  KXIdle(AApp);
  std::fprintf(
      AOut, "Loaded: %d bindings in %d holders\n",
      [&] {
        int N = 0;
        for (auto* H : *AForm->KXPinBindingManager1->PinBindings())
          N += H->PinBindings()->Count();
        return N;
      }(),
      AForm->KXPinBindingManager1->PinBindings()->Count());
  for (const auto& [Name, Value] : Read(Watched))
    std::fprintf(AOut, "  %s = '%s'\n", Name.c_str(), Value.c_str());
  Step("Set NumberBox1 to 45, then idle", [&] { AForm->NumberBox1->SetValue(45); });
  Step("Idle again without a change", [] {});
  Step("Type 'hello' into Edit1, then idle", [&] { KXTypeInto(AForm->Edit1, "hello"); });
  // The title is built before the click, so it shows the button's text as it was then. The
  // temporary string lives until Step returns, which keeps its c_str valid.
  Step(("Click '" + AForm->Button1->Text() + "', then idle").c_str(),
       [&] { KXClick(AForm->Button1); });
  Step(("Click '" + AForm->Button2->Text() + "', then idle").c_str(),
       [&] { KXClick(AForm->Button2); });

  // Let the rotation run a little so that the picture shows it.
  QElapsedTimer Timer;
  Timer.start();
  // Each round goes idle and then sleeps 10 ms, so about 400 ms pass without a busy loop.
  while (Timer.elapsed() < 400) {
    KXIdle(AApp);
    QThread::msleep(10);
  }
  if (!ui::CaptureWindow(AForm, AShotPath)) {
    std::fprintf(stderr, "kxdemo: could not write the picture to %s\n", AShotPath.c_str());
    return 1;
  }
  std::fprintf(AOut, "Saved a picture of the window to %s\n", AShotPath.c_str());
  return 0;
}
