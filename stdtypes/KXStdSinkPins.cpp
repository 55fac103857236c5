#include "KXStdSinkPins.h"

#include "rtl/Rtti.h"

namespace kx {

namespace {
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
  RegisterStreams<IKXInt64Stream>(C);
}
void TKXFloatSinkPin::RegisterMembers(rtl::TClassBuilder<TKXFloatSinkPin>& C) {
  RegisterStreams<IKXFloatStream>(C);
}
void TKXRealSinkPin::RegisterMembers(rtl::TClassBuilder<TKXRealSinkPin>& C) {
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
void TKXStringListSinkPin::RegisterMembers(rtl::TClassBuilder<TKXStringListSinkPin>& C) {
  RegisterStreams<IKXStringListStream>(C);
}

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

} // namespace kx
