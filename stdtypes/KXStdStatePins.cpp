/*
 * Implements the parts of the state pins that are not templates: the owner callbacks of the common
 * base, and delivery for the real and string list kinds. A send goes through Notify, and the
 * submit routine bound in AddType delivers it to another member, after the owner has had the
 * chance to take it over. What other members send arrives in DispatchData. The real pin stores
 * each value it passes on, while the list pin keeps none and asks its owner for a list when a
 * member joins.
 */
#include "KXStdStatePins.h"

#include "rtl/Rtti.h"
#include "rtl/Strings.h"

namespace kx {

namespace {
// The interfaces are named by the caller and C is deduced from the builder; the fold registers
// them from left to right.
template <class... I, class C>
void RegisterStreams(rtl::TClassBuilder<C>& AClass) {
  (AClass.template Interface<I>(), ...);
}
} // namespace

// --- the common base ----------------------------------------------------------------------

bool TKXStdStatePin::TryCustomDispatch(PDataTypeID ADataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState, TKXNotifyResult& AResult) {
  return KXOfferToCallback(FOnPinDispatchEvent, AResult, ADataTypeID, AOperation, AState);
}

void TKXStdStatePin::BeforeDisconnectFrom(TKXBasicPin* APin) {
  if (FOnDisconnect.Assigned())
    FOnDisconnect(APin);
  TKXStatePin::BeforeDisconnectFrom(APin);
}

// --- real ---------------------------------------------------------------------------------

void TKXRealStatePin::AddStreamTypes() {
  // Float before Real: the later type is preferred.
  const TKXSubmit Submit = TKXSubmit::Bind<&TKXRealStatePin::Notification>(this);
  AddType(IKXFloatStream::IID, Submit);
  AddType(IKXRealStream::IID, Submit);
}

TKXNotifyResult TKXRealStatePin::Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                              IKXNotifyOperation* AOperation,
                                              TKXNotifyState AState) {
  // Runs before the handler is looked at, so a sent value is held even if the owner takes the
  // delivery over. An operation without a real value leaves the held one as it was, and Current is
  // then what a new link carries.
  const double Current = Adopt(AOperation);
  // The double interface first, whatever type was agreed, so a member taking both gets the full
  // precision. Only the owner's result is passed back.
  bool Offered = false;
  const TKXNotifyResult Result = detail::DeliverReal(
      AHandler, ADataTypeID, AOperation, AState, Current,
      [&](IKXDataStream* AStream, TKXNotifyResult& AResult) {
        // The assignment also answers DeliverReal, which sends nothing itself once this is true.
        return Offered = OfferToOwner(AStream, ADataTypeID, AOperation, AState, AResult);
      });
  // A callback that declined may still have left something in Result, so it is dropped here.
  return Offered ? Result : TKXNotifyResult{};
}

// --- string list --------------------------------------------------------------------------

void TKXStringListStatePin::AfterConstruction() {
  AddType(IKXStringListStream::IID, TKXSubmit::Bind<&TKXStringListStatePin::Notification>(this));
  TKXStdStatePin::AfterConstruction();
}

void TKXStringListStatePin::Send(rtl::TStrings* AValue) {
  // Nothing is stored or compared: sending the same list twice delivers it twice.
  Notify(KXNewOperation<TKXSuppliedStringListOperation>(AValue).Get());
}

TKXNotifyResult TKXStringListStatePin::Notification(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                                    IKXNotifyOperation* AOperation,
                                                    TKXNotifyState AState) {
  IKXStringListStream* Stream = KXStreamOf<IKXStringListStream>(AHandler);
  if (!Stream)
    return {};
  if (FPinNotificationEvent.Assigned()) {
    // Starts true, so a callback that leaves it alone has taken the delivery; it must clear it to
    // let the list go on to the member.
    bool Handled = true;
    const TKXNotifyResult Result =
        FPinNotificationEvent(Stream, ADataTypeID, AOperation, AState, Handled);
    if (Handled)
      return Result;
  }
  if (!AState.Contains(nsNewLink)) {
    Stream->DispatchData(ADataTypeID, AOperation, AState);
    return {};
  }
  // No list of its own: a new member gets what the owner fills in, or nothing.
  if (!FOnGetDataEvent.Assigned())
    return {};
  // Made afresh for each joining member and freed on return, so a receiver must copy what it wants
  // to keep. A list the owner leaves empty is still sent.
  rtl::TOwned<rtl::TStringList> List = rtl::MakeOwned<rtl::TStringList>();
  FOnGetDataEvent(this, List.get());
  Stream->DispatchData(
      ADataTypeID,
      KXNewOperation<TKXSuppliedStringListOperation>(static_cast<rtl::TStrings*>(List.get())).Get(),
      AState);
  return {};
}

TKXNotifyResult TKXStringListStatePin::DispatchData(PDataTypeID ADataTypeID,
                                                    IKXNotifyOperation* AOperation,
                                                    TKXNotifyState AState) {
  TKXNotifyResult Result;
  // A list counts as taken even without a change callback; it never reaches the dispatch callback.
  if (auto* Op = KXOperationAs<TKXSuppliedStringListOperation>(AOperation)) {
    if (FOnDataChange.Assigned())
      FOnDataChange(this, Op->Value, AState.Contains(nsNewLink));
    return Result;
  }
  TryCustomDispatch(ADataTypeID, AOperation, AState, Result);
  return Result;
}

// --- registration -------------------------------------------------------------------------

void TKXBoolStatePin::RegisterMembers(rtl::TClassBuilder<TKXBoolStatePin>& C) {
  RegisterStreams<IKXBoolStream>(C);
}
void TKXIntegerStatePin::RegisterMembers(rtl::TClassBuilder<TKXIntegerStatePin>& C) {
  RegisterStreams<IKXIntegerStream>(C);
}
void TKXInt64StatePin::RegisterMembers(rtl::TClassBuilder<TKXInt64StatePin>& C) {
  RegisterStreams<IKXInt64Stream>(C);
}
void TKXFloatStatePin::RegisterMembers(rtl::TClassBuilder<TKXFloatStatePin>& C) {
  RegisterStreams<IKXFloatStream>(C);
}
void TKXDateTimeStatePin::RegisterMembers(rtl::TClassBuilder<TKXDateTimeStatePin>& C) {
  RegisterStreams<IKXDateTimeStream>(C);
}
void TKXStringStatePin::RegisterMembers(rtl::TClassBuilder<TKXStringStatePin>& C) {
  RegisterStreams<IKXStringStream>(C);
}
void TKXRealStatePin::RegisterMembers(rtl::TClassBuilder<TKXRealStatePin>& C) {
  // Both interfaces, as the pin takes doubles and widens singles: 0.5f is stored as 0.5.
  RegisterStreams<IKXRealStream, IKXFloatStream>(C);
}
void TKXStringListStatePin::RegisterMembers(rtl::TClassBuilder<TKXStringListStatePin>& C) {
  RegisterStreams<IKXStringListStream>(C);
}

RTL_IMPLEMENT_CLASS(TKXStdStatePin)
RTL_IMPLEMENT_CLASS(TKXBoolStatePin)
RTL_IMPLEMENT_CLASS(TKXIntegerStatePin)
RTL_IMPLEMENT_CLASS(TKXInt64StatePin)
RTL_IMPLEMENT_CLASS(TKXFloatStatePin)
RTL_IMPLEMENT_CLASS(TKXRealStatePin)
RTL_IMPLEMENT_CLASS(TKXDateTimeStatePin)
RTL_IMPLEMENT_CLASS(TKXStringStatePin)
RTL_IMPLEMENT_CLASS(TKXStringListStatePin)

} // namespace kx
