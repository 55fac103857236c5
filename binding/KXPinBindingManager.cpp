/*
 * Builds the table that tells which binding class serves which property type in which access mode,
 * and brackets its lifetime with a counted start and stop. The first initialisation brings up the
 * standard types, installs two naming hooks, creates the registry and lets RegisterBindings fill
 * it; the finalisation that brings the count back to zero takes hooks, registry and standard types
 * down again. Both functions hold GUnitGuard throughout, so a second caller returns only once the
 * first one's setup is done.
 */
#include "KXPinBindingManager.h"

#include <mutex>

#include "pins/KXGlobals.h"
#include "rtl/Rtti.h"
#include "rtl/Strings.h"
#include "stdtypes/KXStdTypes.h"

namespace kx {

namespace {
// Guards GUnitCount and the creation and freeing of the registry. Held alone: initialising the
// standard types under it takes their own unit lock, which never waits for this one.
std::mutex GUnitGuard;
int GUnitCount = 0;

template <class T>
TKXBasicPinBindingClass C() {
  return TKXBasicPinBindingClass::Of<T>();
}

// Nine table rows times four access modes give 36 registrations, and the three clock ones bring
// the total to 39. The registry has to exist before this runs.
void RegisterBindings() {
  struct TKind {
    const rtl::TTypeInfo* Type;
    TKXBasicPinBindingClass Source, Sink, MultiSink, State;
    const char* Name;
  };
  // The table is local, so type infos and classes are looked up anew on each run. The caption type
  // has a row of its own that shares the String classes and name, so "String SourcePin" is
  // registered twice, under different types.
  const TKind Kinds[] = {
      {rtl::BooleanType(), C<TKXBooleanSourcePinBinding>(), C<TKXBooleanSinkPinBinding>(),
       C<TKXBooleanMultiSinkPinBinding>(), C<TKXBooleanStatePinBinding>(), "Boolean"},
      {rtl::TypeInfoOf<String>(), C<TKXStringSourcePinBinding>(), C<TKXStringSinkPinBinding>(),
       C<TKXStringMultiSinkPinBinding>(), C<TKXStringStatePinBinding>(), "String"},
      {rtl::CaptionType(), C<TKXStringSourcePinBinding>(), C<TKXStringSinkPinBinding>(),
       C<TKXStringMultiSinkPinBinding>(), C<TKXStringStatePinBinding>(), "String"},
      {rtl::TypeInfoOf<int32_t>(), C<TKXIntegerSourcePinBinding>(), C<TKXIntegerSinkPinBinding>(),
       C<TKXIntegerMultiSinkPinBinding>(), C<TKXIntegerStatePinBinding>(), "Integer"},
      {rtl::TypeInfoOf<int64_t>(), C<TKXInt64SourcePinBinding>(), C<TKXInt64SinkPinBinding>(),
       C<TKXInt64MultiSinkPinBinding>(), C<TKXInt64StatePinBinding>(), "Int64"},
      {rtl::RealType(), C<TKXRealSourcePinBinding>(), C<TKXRealSinkPinBinding>(),
       C<TKXRealMultiSinkPinBinding>(), C<TKXRealStatePinBinding>(), "Real"},
      {rtl::TypeInfoOf<float>(), C<TKXSingleSourcePinBinding>(), C<TKXSingleSinkPinBinding>(),
       C<TKXSingleMultiSinkPinBinding>(), C<TKXSingleStatePinBinding>(), "Float"},
      {rtl::DateTimeType(), C<TKXDateTimeSourcePinBinding>(), C<TKXDateTimeSinkPinBinding>(),
       C<TKXDateTimeMultiSinkPinBinding>(), C<TKXDateTimeStatePinBinding>(), "DateTime"},
      {rtl::TStrings::StaticClass()->TypeInfo(), C<TKXStringListSourcePinBinding>(),
       C<TKXStringListSinkPinBinding>(), C<TKXStringListMultiSinkPinBinding>(),
       C<TKXStringListStatePinBinding>(), "TStrings"},
  };
  for (const TKind& K : Kinds) {
    const String Name = K.Name;
    KXRegisterPinBinding(K.Type, brwRead, K.Source, Name + " SourcePin");
    KXRegisterPinBinding(K.Type, brwWrite, K.Sink, Name + " SinkPin");
    KXRegisterPinBinding(K.Type, brwMultiWrite, K.MultiSink, Name + " MultiSinkPin");
    KXRegisterPinBinding(K.Type, brwReadWrite, K.State, Name + " StatePin");
  }
  // Clock bindings are tied to no property type, hence the null. Single and multi sink share
  // brwClockSink, whereas the data kinds have a separate mode for each.
  KXRegisterPinBinding(nullptr, brwClockSink, C<TKXClockSinkPinBinding>(), "Clock SinkPin");
  KXRegisterPinBinding(nullptr, brwClockSink, C<TKXClockMultiSinkPinBinding>(),
                       "Clock MultiSinkPin");
  KXRegisterEventPinBinding(brwClockSource, C<TKXClockSourcePinBinding>(), "DoClick",
                            "Clock SourcePin");
}
} // namespace

void KXPinBindingManagerInitialize() {
  std::lock_guard Lock(GUnitGuard);
  if (GUnitCount++ > 0)
    return;
  KXStdTypesInitialize();
  GKXGetInjectedObjectNameFunc = &KXGetInjectedObjectNameImpl;
  GKXGetInjectedClassPropertiesOfTypeNameFunc = &KXGetInjectedClassPropertiesOfTypeNameImpl;
  GKXRegisteredBindings = new TKXRegisteredBindings;
  RegisterBindings();
  rtl::RegisterClass(TKXPinBindingManager::StaticClass());
}

void KXPinBindingManagerFinalize() {
  std::lock_guard Lock(GUnitGuard);
  // The zero test keeps an unmatched call from driving the count negative. After two
  // initialisations the count runs 2, 1, 0, and the second finalisation does the teardown.
  if (GUnitCount == 0 || --GUnitCount > 0)
    return;
  delete GKXRegisteredBindings;
  GKXRegisteredBindings = nullptr;
  GKXGetInjectedObjectNameFunc = nullptr;
  GKXGetInjectedClassPropertiesOfTypeNameFunc = nullptr;
  KXStdTypesFinalize();
}

} // namespace kx
