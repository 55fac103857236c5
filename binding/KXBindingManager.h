// TKXPinBindingManager: the non-visual component a form carries to give pins to the properties,
// events and methods of its other components. It keeps the bindings grouped by component
// (KXComponentPinBindings.h), stores them in the form as its one property "Bindings", rebuilds
// them when the form is read (also for components the stream names before they exist), frees a
// component's bindings when the component goes, and names the binding pins for the pin core
// through the naming hooks the unit installs.
//
//   <form>
//     KXPinBindingManager1.Bindings = ( NumberBox1 ( Value TKXSingleSourcePinBinding
//       'ValueOutputPin' Sinks ( Form1.Label2.TextInputPin ) ) ... )
//
// Threads: the manager, its holders and the hooks belong to the GUI thread (the thread that
// loads and frees the form); nothing here takes a lock. Lifetime: a component like any other,
// owned by its form; freeing it frees every holder, binding and pin it has. A bound component
// must be owned by the manager's owner (or reachable by free notification): its removal frees
// its holders first.
#pragma once

#include <memory>

#include "KXBindingRegistry.h"
#include "KXComponentPinBindings.h"
#include "rtl/Filer.h"
#include "rtl/Strings.h"

namespace kx {

class TKXPinBindingManager : public rtl::TComponent {
  RTL_CLASS(TKXPinBindingManager, rtl::TComponent)
public:
  explicit TKXPinBindingManager(rtl::TComponent* AOwner);
  ~TKXPinBindingManager() override;
  void BeforeDestruction() override;
  // Reports, once, each holder whose component the finished form does not hold.
  void Loaded() override;

  // The holders; nullptr only while the manager is being freed.
  TKXComponentPinBindingsList* PinBindings() const { return FComponentPinBindingsList.get(); }

  // The first binding of AComponent whose property name is APropertyName (exactly), searching
  // every holder of the component in order; nullptr when there is none.
  TKXBasicPinBinding* GetBinding(rtl::TComponent* AComponent, const String& APropertyName);

  // Makes a binding of AClass for APropertyName of AComponent (owned by this manager's owner)
  // and adds it to the component's holder; returns it. AClass must not be empty.
  TKXBasicPinBinding* AddBinding(rtl::TComponent* AComponent, const String& APropertyName,
                                 TKXBasicPinBindingClass AClass, const String& ADisplayName = {});
  // Frees the first binding of APropertyName of AComponent, and its holder when it is then
  // empty. Nothing when there is none.
  void RemoveBinding(rtl::TComponent* AComponent, const String& APropertyName);

  // The readers and writers of "Bindings". Reading appends to the holders present. A binding
  // class the registry does not know is reported (KXReportBindingProblem) and its entry
  // skipped; a malformed value raises rtl::EReadError with its byte offset, after freeing
  // every holder this read had made.
  void ReadBindings(rtl::TReader* Reader);
  void WriteBindings(rtl::TWriter* Writer);

  static void RegisterMembers(rtl::TClassBuilder<TKXPinBindingManager>& C);

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;
  // Defines "Bindings" only: nothing inherited is stored.
  void DefineProperties(rtl::TFiler* Filer) override;

private:
  std::unique_ptr<TKXComponentPinBindingsList> FComponentPinBindingsList;
};

// The manager serving ARoot: the first component owned by ARoot that is a manager, else the
// first among the components owned by ARoot's owner (one level up, no further); nullptr.
TKXPinBindingManager* KXGetManager(rtl::TComponent* ARoot);

// The naming hooks the unit installs into the pin core (KXGlobals.h). The first names a pin of
// a binding of component AClass: its save name when SaveValue, else its display name. The
// second lists the binding pins of every component the manager of AClass serves whose class is
// TypeName or derives from it; it returns false so that the pin core adds the component's own.
bool KXGetInjectedObjectNameImpl(rtl::TObject* AClass, rtl::TObject* PinObject, bool SaveValue,
                                 String& ResultName);
bool KXGetInjectedClassPropertiesOfTypeNameImpl(rtl::TObject* AClass, const String& TypeName,
                                                rtl::TStrings* AStrings, bool SaveValue);

// Where the layer reports what it skips or contains instead of failing: a stored binding of an
// unknown class, a component a form never got, an error raised by an idle poll. By default
// the message goes to standard error, one line each. Any thread; the procedure is called on
// the thread that meets the problem. Returns the procedure it replaces; nullptr restores the
// default.
using TKXBindingReportProc = void (*)(const String& AMessage);
TKXBindingReportProc KXSetBindingReportProc(TKXBindingReportProc AProc);
void KXReportBindingProblem(const String& AMessage);

} // namespace kx
