/*
 * Declares which value streams each standard sink pin takes, and implements the runtime classes of
 * the pins and their two bases. Every RegisterMembers hands its list of interfaces to one shared
 * helper. The real pins list two streams, the others one; a single pin and its multi counterpart
 * list the same.
 */
#include "KXStdSinkPins.h"

#include "rtl/Rtti.h"

namespace kx {

namespace {
// Callers name the interfaces, while C is deduced from the builder. The fold adds them from left
// to right, in the order written.
template <class... I, class C>
void RegisterStreams(rtl::TClassBuilder<C>& AClass) {
  (AClass.template Interface<I>(), ...);
}
} // namespace

void TKXBoolSinkPin::RegisterMembers(rtl::TClassBuilder<TKXBoolSinkPin>& C) {
  RegisterStreams<IKXBoolStream>(C);
}
void TKXIntegerSinkPin::RegisterMembers(rtl::TClassBuilder<TKXIntegerSinkPin>& C) {
  RegisterStreams<IKXIntegerStream>(C);
}
void TKXInt64SinkPin::RegisterMembers(rtl::TClassBuilder<TKXInt64SinkPin>& C) {
  // Just the 64-bit stream is listed; the 32-bit integer stream is a separate interface that this
  // pin does not add.
  RegisterStreams<IKXInt64Stream>(C);
}
void TKXFloatSinkPin::RegisterMembers(rtl::TClassBuilder<TKXFloatSinkPin>& C) {
  RegisterStreams<IKXFloatStream>(C);
}
void TKXRealSinkPin::RegisterMembers(rtl::TClassBuilder<TKXRealSinkPin>& C) {
  // Listing the single stream too lets a source that looks for either interface find one here. A
  // source that tries Real first, as TKXRealRangedSourcePin does, still delivers a double.
  RegisterStreams<IKXRealStream, IKXFloatStream>(C);
}
void TKXDateTimeSinkPin::RegisterMembers(rtl::TClassBuilder<TKXDateTimeSinkPin>& C) {
  RegisterStreams<IKXDateTimeStream>(C);
}
void TKXDateTimeMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXDateTimeMultiSinkPin>& C) {
  RegisterStreams<IKXDateTimeStream>(C);
}
void TKXStringSinkPin::RegisterMembers(rtl::TClassBuilder<TKXStringSinkPin>& C) {
  RegisterStreams<IKXStringStream>(C);
}
void TKXBoolMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXBoolMultiSinkPin>& C) {
  RegisterStreams<IKXBoolStream>(C);
}
void TKXIntegerMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXIntegerMultiSinkPin>& C) {
  RegisterStreams<IKXIntegerStream>(C);
}
void TKXInt64MultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXInt64MultiSinkPin>& C) {
  RegisterStreams<IKXInt64Stream>(C);
}
void TKXFloatMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXFloatMultiSinkPin>& C) {
  RegisterStreams<IKXFloatStream>(C);
}
void TKXRealMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXRealMultiSinkPin>& C) {
  // Keep this list equal to that of TKXRealSinkPin, or a source of singles could reach one pin and
  // not the other.
  RegisterStreams<IKXRealStream, IKXFloatStream>(C);
}
void TKXStringMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXStringMultiSinkPin>& C) {
  RegisterStreams<IKXStringStream>(C);
}
void TKXStringListMultiSinkPin::RegisterMembers(rtl::TClassBuilder<TKXStringListMultiSinkPin>& C) {
  // The operation for this stream carries a borrowed list pointer, valid for the dispatch alone.
  RegisterStreams<IKXStringListStream>(C);
}
void TKXStringListSinkPin::RegisterMembers(rtl::TClassBuilder<TKXStringListSinkPin>& C) {
  RegisterStreams<IKXStringListStream>(C);
}

// A new pin class needs its line here as well as its stream list above.
RTL_IMPLEMENT_CLASS(TKXStdSinkPin)
RTL_IMPLEMENT_CLASS(TKXBoolSinkPin)
RTL_IMPLEMENT_CLASS(TKXIntegerSinkPin)
RTL_IMPLEMENT_CLASS(TKXInt64SinkPin)
RTL_IMPLEMENT_CLASS(TKXFloatSinkPin)
RTL_IMPLEMENT_CLASS(TKXRealSinkPin)
RTL_IMPLEMENT_CLASS(TKXDateTimeSinkPin)
RTL_IMPLEMENT_CLASS(TKXDateTimeMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXStringSinkPin)
RTL_IMPLEMENT_CLASS(TKXStringListSinkPin)
RTL_IMPLEMENT_CLASS(TKXStdMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXBoolMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXIntegerMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXInt64MultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXFloatMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXRealMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXStringMultiSinkPin)
RTL_IMPLEMENT_CLASS(TKXStringListMultiSinkPin)

} // namespace kx
