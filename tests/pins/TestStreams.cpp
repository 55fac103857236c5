/*
 * Moves integers between pins as TIntOperation objects. Send stores the value and notifies; the
 * pin core reaches the bound Submit, which asks the handler for the interface of the agreed type
 * and calls its DispatchData. The receiving pin records the value with its state under FGuard and
 * then runs OnData, through which the converter and the follower send a changed value onwards. A
 * sending pin keeps its last value, so that a link made later can be served from it.
 */
#include "TestStreams.h"

namespace kxtest {

TIntSource::TIntSource(rtl::TComponent* AOwner, std::vector<rtl::TGUID> ATypes, Integer AMax)
    : TKXSourcePin(AOwner, AMax) {
  // One Submit serves every type given; it learns from ADataTypeID which one was agreed on.
  for (const auto& T : ATypes)
    AddType(T, TKXSubmit::Bind<&TIntSource::Submit>(this));
}

TIntSource::TIntSource(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                       std::vector<rtl::TGUID> ATypes)
    : TKXSourcePin(AOwner, AOwnerLock, nullptr) {
  for (const auto& T : ATypes)
    AddType(T, TKXSubmit::Bind<&TIntSource::Submit>(this));
}

void TIntSource::Send(int AValue) {
  // Stored before notifying, so that a link made while the notification runs already finds the new
  // value.
  Value = AValue;
  Notify(KXNewOperation<TIntOperation>(AValue).Get());
}

TKXNotifyResult TIntSource::Submit(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                   IKXNotifyOperation* AOperation, TKXNotifyState AState) {
  void* Obj = nullptr;
  // The cast below relies on the interface found being derived from IDataStream; a handler without
  // it gets nothing and an empty result is returned.
  if (!AHandler || AHandler->QueryInterface(*ADataTypeID, &Obj) != rtl::S_OK)
    return {};
  auto* Data = static_cast<IDataStream*>(Obj);
  // A new link carries a plain operation: the receiver gets the current value instead.
  if (AState.Contains(nsNewLink) && !rtl::ObjectCast<TIntOperation>(AOperation->Instance()))
    return Data->DispatchData(ADataTypeID, KXNewOperation<TIntOperation>(Value.load()).Get(),
                              AState);
  return Data->DispatchData(ADataTypeID, AOperation, AState);
}

TKXNotifyResult TIntSink::DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                                       TKXNotifyState AState) {
  auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance());
  if (!Op)
    return {};
  {
    // The lock ends with this block, before OnData runs: the callback may call Values or Count,
    // which take the same non-recursive mutex.
    std::lock_guard Lock(FGuard);
    FReceived.push_back({Op->Value, AState});
  }
  if (OnData)
    OnData(this, Op->Value);
  return ReportChanged ? TKXNotifyResult{nrDataChanged} : TKXNotifyResult{};
}

std::vector<int> TIntSink::Values() {
  std::lock_guard Lock(FGuard);
  std::vector<int> R;
  for (auto& X : FReceived)
    R.push_back(X.Value);
  return R;
}
std::vector<TReceived> TIntSink::Received() {
  std::lock_guard Lock(FGuard);
  return FReceived;
}
size_t TIntSink::Count() {
  std::lock_guard Lock(FGuard);
  return FReceived.size();
}
void TIntSink::Clear() {
  std::lock_guard Lock(FGuard);
  FReceived.clear();
}

TIntStatePin::TIntStatePin(rtl::TComponent* AOwner) : TKXStatePin(AOwner) {
  AddType(IAlphaData::IID, TKXSubmit::Bind<&TIntStatePin::Submit>(this));
}

TGUID TIntStatePin::GetStateSubmitID(TKXBasicPin* AOtherPin) {
  if (OnAskType)
    OnAskType(AOtherPin);
  return TKXStatePin::GetStateSubmitID(AOtherPin);
}

void TIntStatePin::Send(int AValue) {
  Value = AValue;
  Notify(KXNewOperation<TIntOperation>(AValue).Get());
}

TKXNotifyResult TIntStatePin::Submit(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                     IKXNotifyOperation* AOperation, TKXNotifyState AState) {
  void* Obj = nullptr;
  if (!AHandler || AHandler->QueryInterface(*ADataTypeID, &Obj) != rtl::S_OK)
    return {};
  auto* Data = static_cast<IDataStream*>(Obj);
  // As in TIntSource: after Send(5), a new link with a plain operation delivers 5.
  if (AState.Contains(nsNewLink) && !rtl::ObjectCast<TIntOperation>(AOperation->Instance()))
    return Data->DispatchData(ADataTypeID, KXNewOperation<TIntOperation>(Value.load()).Get(),
                              AState);
  return Data->DispatchData(ADataTypeID, AOperation, AState);
}

TKXNotifyResult TIntStatePin::DispatchData(PDataTypeID, IKXNotifyOperation* AOperation,
                                           TKXNotifyState AState) {
  auto* Op = rtl::ObjectCast<TIntOperation>(AOperation->Instance());
  if (!Op)
    return {};
  Value = Op->Value; // a member holds what it received, and passes it on when asked
  {
    std::lock_guard Lock(FGuard);
    FReceived.push_back({Op->Value, AState});
  }
  if (OnData)
    OnData(this, Op->Value);
  return {};
}

std::vector<int> TIntStatePin::Values() {
  std::lock_guard Lock(FGuard);
  std::vector<int> R;
  for (auto& X : FReceived)
    R.push_back(X.Value);
  return R;
}
std::vector<TReceived> TIntStatePin::Received() {
  std::lock_guard Lock(FGuard);
  return FReceived;
}
void TIntStatePin::Clear() {
  std::lock_guard Lock(FGuard);
  FReceived.clear();
}

std::atomic<int> TAlphaToGamma::Alive{0};

// Both pins share the converter's lock. An Alpha 5 arriving at In leaves Out as a Gamma 50. Out is
// captured as a bare pointer, which holds because the converter owns both pins.
TAlphaToGamma::TAlphaToGamma(rtl::TComponent* AOwner) : TKXFormatConverter(AOwner) {
  auto* In = rtl::Create<TIntSink>(this, Lock());
  auto* Out = rtl::Create<TIntSource>(this, Lock(), std::vector<rtl::TGUID>{IGammaData::IID});
  In->OnData = [Out](TIntSink*, int V) { Out->Send(V * 10); };
  CreateEx(In, Out);
  // Counted last: if a step above throws, the destructor does not run and the count stays right.
  ++Alive;
}

TAlphaToGamma::~TAlphaToGamma() { --Alive; }

TFollower::TFollower(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  Input = rtl::Create<TIntSink>(this);
  Output = rtl::Create<TIntSource>(this, std::vector<rtl::TGUID>{IAlphaData::IID});
  // Input is named as the source of both the value and the data type of Output, so the link
  // between them is known to the pin core and not just to the OnData callback.
  Output->FunctionSources().Add(Input);
  Output->DataTypeSources().Add(Input);
  Input->OnData = [this](TIntSink*, int V) { Output->Send(V + 1); };
}

void TFollower::BeforeDestruction() {
  Destroying();
  // Output goes first because its source lists refer to Input.
  rtl::FreeAndNil(Output);
  rtl::FreeAndNil(Input);
  rtl::TComponent::BeforeDestruction();
}

RTL_IMPLEMENT_CLASS(TIntOperation)
RTL_IMPLEMENT_CLASS(TIntSource)
RTL_IMPLEMENT_CLASS(TIntSink)
RTL_IMPLEMENT_CLASS(TGammaIntSink)
RTL_IMPLEMENT_CLASS(TIntStatePin)
RTL_IMPLEMENT_CLASS(TAlphaToGamma)
RTL_IMPLEMENT_CLASS(TFollower)

} // namespace kxtest
