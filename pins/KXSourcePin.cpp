#include "KXSourcePin.h"

#include <algorithm>
#include <utility>

#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXSinkPin.h"
#include "KXUnloadedPin.h"
#include "detail/KXDelivery.h"
#include "rtl/Rtti.h"

namespace kx {

namespace {
// The link a converter's output makes for the source that put the converter in front of a
// receiver. The source sends that receiver its current value through the converter right after,
// so the output sends none of its own on the link: a new link delivers once.
struct TSilentLink {
  const TKXSourcePin* Output = nullptr;
  const TKXBasicPin* Receiver = nullptr;
};
thread_local TSilentLink GSilentLink;

class TSilentLinkScope {
public:
  TSilentLinkScope(const TKXSourcePin* AOutput, const TKXBasicPin* AReceiver)
      : FOuter(std::exchange(GSilentLink, TSilentLink{AOutput, AReceiver})) {}
  ~TSilentLinkScope() { GSilentLink = FOuter; }
  TSilentLinkScope(const TSilentLinkScope&) = delete;
  TSilentLinkScope& operator=(const TSilentLinkScope&) = delete;

private:
  TSilentLink FOuter;
};
} // namespace

bool KXIsSinkPin(const TKXBasicPin* APin) {
  return APin && APin->InheritsFrom(TKXBasicSinkPin::StaticClass());
}
bool KXIsStatePin(const TKXBasicPin* APin) {
  return APin && APin->ClassType()->InheritsFromName("TKXStatePin");
}
bool KXIsUnloadedPin(const TKXBasicPin* APin) {
  return APin && APin->ClassType()->InheritsFromName("TKXUnloadedPin");
}

// --- dependence lists ---------------------------------------------------------------------

Integer TKXSinkPinList::Count() const { return static_cast<Integer>(FList.size()); }
TKXBasicSinkPin* TKXSinkPinList::Items(Integer AIndex) const { return FList.at(size_t(AIndex)); }
bool TKXSinkPinList::Contains(const TKXBasicPin* APin) const {
  return std::find(FList.begin(), FList.end(), APin) != FList.end();
}
void TKXSinkPinList::Add(TKXBasicSinkPin* APin) {
  if (!APin)
    return;
  {
    IKXLockSection Lock = FOwner->WriteLock();
    FList.push_back(APin);
    detail::KXChainChanged();
  }
  // Each side now names the other outside any connection.
  APin->MarkReferenced();
  FOwner->MarkReferenced();
  if (FAddDependance)
    (APin->*FAddDependance)(FOwner);
}
void TKXSinkPinList::Remove(TKXBasicSinkPin* APin) {
  {
    IKXLockSection Lock = FOwner->WriteLock();
    auto It = std::find(FList.begin(), FList.end(), APin);
    if (It == FList.end())
      return;
    FList.erase(It);
    detail::KXChainChanged();
  }
  if (FRemoveDependance)
    (APin->*FRemoveDependance)(FOwner);
}
void TKXSinkPinList::Clear() {
  FList.clear();
  detail::KXChainChanged();
}

TKXFunctionSinkPinList::TKXFunctionSinkPinList(TKXSourcePin* AOwner)
    : TKXSinkPinList(AOwner, &TKXBasicSinkPin::IntAddFunctionDependance,
                     &TKXBasicSinkPin::IntRemoveFunctionDependance) {}
TKXDataTypeSinkPinList::TKXDataTypeSinkPinList(TKXSourcePin* AOwner)
    : TKXSinkPinList(AOwner, &TKXBasicSinkPin::IntAddDataTypeDependance,
                     &TKXBasicSinkPin::IntRemoveDataTypeDependance) {}

// --- construction -------------------------------------------------------------------------

TKXSourcePin::TKXSourcePin(rtl::TComponent* AOwner, Integer AMaxConnections)
    : TKXStreamPin(AOwner) {
  Init(AMaxConnections);
}

TKXSourcePin::TKXSourcePin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                           const rtl::TIntf<IKXLock>& AInputOwnerLock, Integer AMaxConnections)
    : TKXStreamPin(AOwner, AOwnerLock) {
  FInputOwnerLock = AInputOwnerLock;
  Init(AMaxConnections);
}

void TKXSourcePin::Init(Integer AMaxConnections) {
  IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
  FMaxConnections = AMaxConnections;
  FInDependOn = false;
}

TKXSourcePin::~TKXSourcePin() {
  TKXFormatConverterList Converters;
  {
    IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
    IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
    // Freed (deleted without Free): the records still must go.
    if (!Freeing())
      TKXSourcePin::Disconnect();
    Converters.swap(FFormatConverters);
    FSinkPins.Clear();
    // The input pins forgot this pin when it was deleted (PinDeletedNotify).
    FDataTypeSources.Clear();
    FFunctionSources.Clear();
  }
  // Releasing a converter may free it, which frees its pins: done outside the pin's lock.
  Converters.clear();
}

// --- queries ------------------------------------------------------------------------------

Integer TKXSourcePin::GetSinkCount() {
  IKXLockSection Lock = ReadLock();
  return FSinkPins.Count();
}

TKXBasicPin* TKXSourcePin::GetSink(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && AIndex < FSinkPins.Count() ? FSinkPins.Items(AIndex)->RealPin : nullptr;
}

Integer TKXSourcePin::GetConverterCount() {
  IKXLockSection Lock = ReadLock();
  return static_cast<Integer>(FFormatConverters.size());
}

TKXConverterRef TKXSourcePin::GetConverter(Integer AIndex) {
  IKXLockSection Lock = ReadLock();
  return AIndex >= 0 && size_t(AIndex) < FFormatConverters.size()
             ? FFormatConverters[size_t(AIndex)]
             : TKXConverterRef();
}

std::vector<TKXPinEntry> TKXSourcePin::Entries() {
  IKXLockSection Lock = ReadLock();
  std::vector<TKXPinEntry> R;
  for (Integer I = 0; I < FSinkPins.Count(); ++I)
    R.push_back(*FSinkPins.Items(I));
  return R;
}

bool TKXSourcePin::IsConnected() {
  IKXLockSection Lock = ReadLock();
  return FSinkPins.Count() > 0 || TKXStreamPin::IsConnected();
}

bool TKXSourcePin::IsConnectedTo(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (AOtherPin && FSinkPins.GetItemByPin(AOtherPin))
    return true;
  return TKXStreamPin::IsConnectedTo(AOtherPin);
}

bool TKXSourcePin::IsConnectedToAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  IKXLockSection Lock = ReadLock();
  for (Integer I = 0; I < FSinkPins.Count(); ++I) {
    const TKXPinEntry* E = FSinkPins.Items(I);
    if (E->RealPin == AOtherPin && E->NotifyAfterPin == ANotifyAfterPin)
      return true;
  }
  return TKXStreamPin::IsConnectedToAfter(AOtherPin, ANotifyAfterPin);
}

bool TKXSourcePin::IsConnectedByConverterTo(TKXBasicPin* AOtherPin) {
  if (TKXStreamPin::IsConnectedByConverterTo(AOtherPin))
    return true;
  IKXLockSection Lock = ReadLock();
  if (!AOtherPin || !FSinkPins.GetItemByPin(AOtherPin))
    return false;
  for (size_t I = FFormatConverters.size(); I-- > 0;) {
    TKXFormatConverter* C = FFormatConverters[I]->GetInstance();
    if (C->OutputPin() && C->OutputPin()->IsConnectedTo(AOtherPin))
      return true;
  }
  return false;
}

TKXBasicPin* TKXSourcePin::GetConnectedAfterForPin(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (TKXPinEntry* E = FSinkPins.GetItemByPin(AOtherPin))
    return E->NotifyAfterPin;
  return nullptr;
}

String TKXSourcePin::GetAfterPinDisplayName(TKXPin* APin) {
  TKXBasicPin* After = GetConnectedAfterForPin(APin);
  if (!After)
    return String();
  return After->GetFullName(After->GetRoot() != APin->GetRoot());
}

TGUID TKXSourcePin::GetConnectionID(TKXBasicPin* AOtherPin) {
  {
    IKXLockSection Lock = ReadLock();
    if (TKXPinEntry* E = FSinkPins.GetItemByPin(AOtherPin))
      return E->ConnectedID;
  }
  return TKXStreamPin::GetConnectionID(AOtherPin);
}

TGUID TKXSourcePin::GetPrimaryConnectionID() {
  {
    IKXLockSection Lock = ReadLock();
    if (FSinkPins.Count() > 0)
      return FSinkPins.Items(0)->ConnectedID;
  }
  return TKXStreamPin::GetPrimaryConnectionID();
}

void TKXSourcePin::SetInEditor(bool AValue) {
  IKXLockSection Lock = WriteLock();
  FInEditor = AValue;
}

// --- dependence ---------------------------------------------------------------------------

bool TKXSourcePin::DirectDependsOn(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  return !FInDependOn && AOtherPin && FFunctionSources.Contains(AOtherPin);
}

bool TKXSourcePin::DependsOn(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (FInDependOn || !AOtherPin)
    return false;
  FInDependOn = true;
  bool Result = FFunctionSources.Contains(AOtherPin);
  try {
    for (Integer I = 0; !Result && I < FFunctionSources.Count(); ++I)
      Result = FFunctionSources.Items(I)->DependsOn(AOtherPin);
  } catch (...) {
    FInDependOn = false;
    throw;
  }
  FInDependOn = false;
  return Result;
}

// --- compatibility ------------------------------------------------------------------------

bool TKXSourcePin::IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) {
  IKXLockSection Lock = ReadLock();
  if (KXIsSinkPin(AOtherPin))
    return AOtherPin->IsCompatible(this, AUseConverters);
  if (KXIsStatePin(AOtherPin)) {
    TKXConverterRef Converter;
    TKXFormatConverterClass Class = nullptr;
    return FindConnectionID(AOtherPin, Converter, Class, AUseConverters) != KXNULLID;
  }
  return false;
}

bool TKXSourcePin::CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                                   TKXFormatConverterClass& AConverterClass, bool AUseConverters) {
  IKXLockSection Lock = ReadLock();
  if (!AOtherPin)
    return false;
  if (!KXConverterOf(this) && OwnerInDesigning(false) != AOtherPin->OwnerInDesigning(false))
    return false;
  if (TKXStreamPin::CanConnectToInt(AOtherPin, AConverter, AConverterClass, AUseConverters))
    return true;
  if (AOtherPin != this && KXIsSinkPin(AOtherPin))
    return AOtherPin->CanConnectTo(this, AUseConverters);
  return false;
}

bool TKXSourcePin::CheckDownStreamInterfaces(TKXBasicPin* AOtherPin, bool AUseConverters) {
  TKXConverterRef Converter;
  TKXFormatConverterClass Class = nullptr;
  return DownStreamFindConnectionID(AOtherPin, AUseConverters, true, Converter, Class) != KXNULLID;
}

rtl::HRESULT TKXSourcePin::RequestInterface(const TGUID& AIID, void** AObj) {
  const rtl::HRESULT R = QueryInterface(AIID, AObj);
  if (R != rtl::S_OK)
    return R;
  if (UpStreamQueryPossybleInterface(AIID) != 0) {
    *AObj = nullptr;
    return rtl::E_NOINTERFACE;
  }
  return rtl::S_OK;
}

// --- connecting ---------------------------------------------------------------------------

bool TKXSourcePin::Connect(TKXBasicPin* AOtherPin) { return ConnectAfter(AOtherPin, nullptr); }

bool TKXSourcePin::ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (AOtherPin == this)
    return false;
  if (AOtherPin && !CanConnectAfter(AOtherPin, ANotifyAfterPin, true))
    return false;
  return IntConnectAfter(AOtherPin, ANotifyAfterPin);
}

bool TKXSourcePin::CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                                   bool AUseConverters) {
  const bool Base = TKXStreamPin::CanConnectAfter(AOtherPin, ANotifyAfterPin, AUseConverters);
  if (Base || AOtherPin == ANotifyAfterPin)
    return Base;
  // Not through a link: the after pin only orders, the types must still agree (or a converter
  // bridge them), as for a connection without one.
  if (!CanConnectTo(AOtherPin, AUseConverters))
    return false;
  const bool Loading = OwnerInLoading();
  IKXLockSection Lock = ReadLock();
  if (AfterChainReaches(ANotifyAfterPin, AOtherPin))
    return false; // the receivers would each wait for the other
  if (Loading || FInEditor)
    return true;
  // Follow the chain of "after" pins to a receiver served in its own right.
  TKXBasicPin* After = ANotifyAfterPin;
  for (Integer Steps = 0; After && Steps <= FSinkPins.Count(); ++Steps) {
    TKXPinEntry* E = FSinkPins.GetItemByPin(After);
    if (!E)
      return false;
    if (!E->NotifyAfterPin)
      return true;
    After = E->NotifyAfterPin;
  }
  return false;
}

bool TKXSourcePin::AfterChainReaches(TKXBasicPin* AFrom, TKXBasicPin* APin) {
  TKXBasicPin* After = AFrom;
  for (Integer Steps = 0; After && Steps <= FSinkPins.Count(); ++Steps) {
    if (After == APin)
      return true;
    const TKXPinEntry* E = FSinkPins.GetItemByPin(After);
    After = E ? E->NotifyAfterPin : nullptr;
  }
  return false;
}

void TKXSourcePin::EnforceMaxConnections(TKXBasicPin* AOtherPin) {
  if (FMaxConnections <= 0)
    return;
  if (FSinkPins.Count() >= FMaxConnections && !FSinkPins.GetItemByPin(AOtherPin))
    if (TKXBasicPin* First = GetSink(0))
      DisconnectFrom(First);
}

bool TKXSourcePin::IntConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  if (!(KXIsSinkPin(AOtherPin) || KXIsStatePin(AOtherPin) || KXIsUnloadedPin(AOtherPin)))
    return false;
  {
    IKXLockSection Lock = WriteLock();
    EnforceMaxConnections(AOtherPin);
  }
  // Not under this pin's lock: the receiver's connect re-agrees the chains it joins, and a walk
  // from another connect may be coming through this pin (the record is added under the lock,
  // where the limit is enforced again).
  return AOtherPin->ConnectAfter(this, ANotifyAfterPin);
}

bool TKXSourcePin::ConnectWithoutValue(TKXBasicPin* AReceiver, TKXBasicPin* ANotifyAfterPin) {
  TSilentLinkScope Silent(this, AReceiver);
  return ConnectAfter(AReceiver, ANotifyAfterPin);
}

void TKXSourcePin::IntConnect(TKXBasicPin* ASinkPin, TKXBasicPin* ANotifyAfterPin) {
  IntConnectAgreed(ASinkPin, ANotifyAfterPin, AgreeType(ASinkPin));
}

void TKXSourcePin::IntConnectAgreed(TKXBasicPin* ASinkPin, TKXBasicPin* ANotifyAfterPin,
                                    TKXAgreedType AAgreed) {
  IKXLockSection Lock = WriteLock();
  EnforceMaxConnections(ASinkPin);
  TKXPinEntry* E = FSinkPins.Add();
  FSinkPins.OrderDirty = true; // appended at the end, whatever the levels and "after" pins ask
  E->RealPin = ASinkPin;
  // Checked again under the write lock: another thread may have ordered the named pin after
  // this receiver since the connection was allowed.
  E->NotifyAfterPin = AfterChainReaches(ANotifyAfterPin, ASinkPin) ? nullptr : ANotifyAfterPin;
  if (E->NotifyAfterPin)
    E->NotifyAfterPin->MarkReferenced();
  // A placeholder named so stays for its pin even when nothing connects to it: the stored order
  // names it (the placeholder's lock comes after this pin's).
  if (auto* Place = rtl::ObjectCast<TKXUnloadedPin>(E->NotifyAfterPin))
    Place->NamedAsAfterBy(this);
  // Agreed before the lock was taken; the connecting pin re-agrees the chain once connected.
  TKXConverterRef Converter = std::move(AAgreed.Converter);
  const TKXFormatConverterClass ConverterClass = AAgreed.ConverterClass;
  E->ConnectedID = AAgreed.ID;
  E->ModificationLevel = 0;
  E->SubmitFunction = nullptr;
  // A converter agreed on before the lock was taken may have been let go of meanwhile (its last
  // receiver left): this pin keeps it again, or it goes with the caller's reference and leaves
  // the record pointing at its freed input.
  if (Converter && std::find(FFormatConverters.begin(), FFormatConverters.end(), Converter) ==
                       FFormatConverters.end()) {
    FFormatConverters.push_back(Converter);
    detail::KXChainChanged();
  }
  if (ConverterClass && ConverterClass->InheritsFrom(TKXFormatConverter::StaticClass())) {
    auto* Created = static_cast<TKXFormatConverter*>(ConverterClass->CreateInstance(nullptr));
    Converter = TKXConverterRef(static_cast<IKXFormatConverter*>(Created));
    FFormatConverters.push_back(Converter);
    detail::KXChainChanged();
  }
  if (Converter) {
    TKXFormatConverter* C = Converter->GetInstance();
    E->ConnectionPin = C->InputPin();
    {
      TSilentLinkScope Silent(C->OutputPin(), ASinkPin);
      // The output may not serve the after pin yet (a receiver still to come): it takes the
      // receiver without it, as this pin recorded it, rather than leave it recorded here only.
      if (!C->OutputPin()->ConnectAfter(ASinkPin, ANotifyAfterPin) && ANotifyAfterPin)
        C->OutputPin()->ConnectAfter(ASinkPin, nullptr);
    }
    if (auto* Sink = rtl::ObjectCast<TKXSinkPin>(ASinkPin))
      Sink->SetConnectionSourcePin(C->OutputPin());
  } else {
    E->ConnectionPin = ASinkPin;
  }
  // The converter's own connect sequence may have reordered or dropped records.
  if (FSinkPins.Contains(E)) {
    E->SubmitFunction = GetSubmitFunctionID(E->ConnectedID);
    E->ModificationLevel = 0;
    FSinkPins.Changed();
  }
}

void TKXSourcePin::UnlockOwners(IKXLockSection& AInputUnlocked, IKXLockSection& AOwnerUnlocked) {
  if (TKXLock* Owner = OwnerLock()) {
    if (TKXLock* Input = InputOwnerLock())
      AInputUnlocked = Input->NewUnlockSection(nullptr);
    // On ending, the input owner lock is taken back first.
    AOwnerUnlocked = Owner->NewUnlockSection(InputOwnerLock());
  }
}

void TKXSourcePin::NewConnection(TKXBasicPin* ASinkPin) {
  if (GSilentLink.Output == this && GSilentLink.Receiver == ASinkPin)
    return;
  TKXBasicPin* Real = nullptr;
  TKXSubmit Submit;
  {
    IKXLockSection Lock = WriteLock();
    TKXPinEntry* E = FSinkPins.GetItemByPin(ASinkPin);
    if (!E)
      return;
    Real = E->RealPin;
    Submit = E->SubmitFunction;
  }
  NewConnection(Real, Submit);
}

void TKXSourcePin::NewConnection(TKXBasicPin* ASinkPin, TKXSubmit ASubmitFunctionIn) {
  if (!ASubmitFunctionIn.Assigned() || !ASinkPin)
    return;
  TGUID DataTypeID;
  // A receiver fed through a converter gets the current value through the converter: the value
  // goes to the converter's input, and the converter either sends it on or keeps it for its
  // output's new-link delivery to the receiver (KeepsNewLinkValue). Handed to the receiver
  // itself, a value of a type it does not take would be lost, and the receiver would go on
  // showing the converter's stale output.
  TKXBasicPin* Handler = ASinkPin;
  TKXConverterRef Converter;
  // Agreed before the lock is taken: the walk goes back along the chain.
  DataTypeID = DownStreamFindConnectionID(ASinkPin, true);
  if (detail::KXNestedDeeperThan(this, 10))
    throw EKXException(detail::KXDependsOnItself);
  {
    IKXLockSection Lock = WriteLock();
    if (const TKXPinEntry* E = FSinkPins.GetItemByPin(ASinkPin);
        E && E->ConnectionPin && E->ConnectionPin != E->RealPin)
      if (TKXFormatConverter* C = KXConverterOf(E->ConnectionPin)) {
        Converter = TKXConverterRef(static_cast<IKXFormatConverter*>(C));
        Handler = E->ConnectionPin;
      }
  }
  // The send is counted until it ends, whatever the receiver does.
  struct TLeave {
    const TKXBasicPin* Pin;
    ~TLeave() { detail::GKXThreadSends.Pop(Pin); }
  } Leave{this};
  detail::GKXThreadSends.Push(this);
  {
    IKXLockSection Unlocked = UnlockAll();
    IKXLockSection InputUnlocked;
    IKXLockSection OwnerUnlocked;
    UnlockOwners(InputUnlocked, OwnerUnlocked);
    // Ends before the unlock sections on every way out: our reference to the converter is
    // dropped while the pin's and the owner's holds are let go.
    const TKXConverterRef HeldConverter = std::move(Converter);
    IKXDestroyLockSection Guard = Handler->DestroyLockIntf()->Lock();
    if (Guard) {
      rtl::TIntf<IKXNotifyOperation> Operation = KXNewOperation();
      ASubmitFunctionIn(static_cast<IKXStream*>(Handler), &DataTypeID, Operation.Get(),
                        TKXNotifyState{nsNewLink, nsLastIteration});
      if (HeldConverter && HeldConverter->GetInstance()->KeepsNewLinkValue())
        if (TKXSourcePin* Output = HeldConverter->GetInstance()->OutputPin())
          Output->NewConnection(ASinkPin);
    }
  }
  KXNotifyChangePin(this);
}

void TKXSourcePin::UpdateStateValue() {
  // The other members of the link take the source's value; its receivers are not concerned.
  rtl::TIntf<IKXNotifyOperation> Operation = KXNewOperation();
  NotifyDispatcher(Operation.Get(), TKXNotifyState{nsNewLink}, nullptr);
}

// --- delivery -----------------------------------------------------------------------------

TKXNotifyResult TKXSourcePin::Notify(IKXNotifyOperation* AOperation) {
  return NotifyPin(nullptr, AOperation);
}

// An operation nobody holds is freed when the call ends.
TKXNotifyResult TKXSourcePin::NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) {
  detail::TKXOperationHold Hold(AOperation);
  detail::TKXDelivery Delivery(*this, FSinkPins, this, FInDisconnect, OwnerLock(), InputOwnerLock(),
                               nullptr, StreamType.get());
  const TKXNotifyResult Result = TKXStreamPin::Notify(AOperation);
  Delivery.Run(APin, AOperation, {}, PassesOperationsOn());
  return Result;
}

void TKXSourcePin::ReorderChangedData() {
  IKXLockSection Lock = WriteLock();
  FSinkPins.OrderDirty = KXReorderChangedData(FSinkPins);
}

void TKXSourcePin::TakePlaceOf(TKXBasicPin* APlace, TKXBasicPin* AReal) {
  IKXLockSection Lock = WriteLock();
  FSinkPins.MoveBefore(AReal, APlace);
}

// --- disconnecting ------------------------------------------------------------------------

void TKXSourcePin::Disconnect() {
  // The state link first, without this pin's lock: the other members are told.
  TKXStreamPin::Disconnect();
  IKXLockSection Lock = WriteLock();
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  BeforeDisconnect();
  // The last record first, until none is left: the lock is let go while a converter is released,
  // so records are looked at afresh each time, and none is dropped without telling its receiver.
  std::vector<TKXBasicPin*> Afters;
  while (FSinkPins.Count() > 0) {
    TKXBasicPin* Receiver = FSinkPins.Items(FSinkPins.Count() - 1)->RealPin;
    if (TKXBasicPin* After = FSinkPins.Items(FSinkPins.Count() - 1)->NotifyAfterPin)
      Afters.push_back(After);
    // Once the receiver's fields are cleared here, a freeing of it on another thread no longer
    // needs this pin's lock: the hold keeps it until the calls below end. A receiver on record
    // is not gone: it leaves this record, or waits for it to go, before it is freed.
    rtl::TIntf<IKXDestroyLock> ReceiverLock(Receiver->DestroyLockIntf());
    IKXDestroyLockSection Held = ReceiverLock->Instance()->PeerHold();
    if (!Held) {
      // Being freed: it finds no record when it leaves, so a converter feeding it must let go
      // of it here, or the converter's output keeps a record of a freed pin.
      TKXFormatConverterList Released;
      while (TKXPinEntry* Left = FSinkPins.GetItemByPin(Receiver)) {
        if (Left->ConnectionPin != Left->RealPin)
          DropConvertersFor(Receiver, Released);
        FSinkPins.Remove(Left);
      }
      ReleaseConverters(Released);
      continue;
    }
    BeforeDisconnectFrom(Receiver);
    Receiver->BeforeDisconnect();
    // Takes the record with it. Any other record of the receiver found afterwards is another
    // connection (made while a converter was released): the loop ends it in turn, telling the
    // receiver, rather than dropping it here behind the receiver's and its converter's back.
    IntDisconnectFrom(Receiver);
  }
  Destroying.Release();
  Lock.Release();
  for (TKXBasicPin* After : Afters)
    KXReleaseUnusedPlace(After);
}

void TKXSourcePin::DisconnectFrom(TKXBasicPin* AOtherPin) {
  BeforeDisconnect();
  BeforeDisconnectFrom(AOtherPin);
  IKXLockSection Lock = WriteLock();
  if (AOtherPin && FSinkPins.GetItemByPin(AOtherPin)) {
    IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
    IntDisconnectFrom(AOtherPin);
  } else {
    Lock.Release();
    TKXStreamPin::DisconnectFrom(AOtherPin);
  }
}

void TKXSourcePin::IntDisconnectFrom(TKXBasicPin* AOtherPin) {
  const bool DesignFormClosing = OwnerInDesigning(false) && RootInDestroying();
  KXNotifyDisconnected(this, AOtherPin);
  const bool WasInDisconnect = FInDisconnect;
  FInDisconnect = true;
  try {
    IntDisconnect(AOtherPin, DesignFormClosing);
  } catch (...) {
    FInDisconnect = WasInDisconnect;
    throw;
  }
  FInDisconnect = WasInDisconnect;
  AOtherPin->IntDisconnect(this, DesignFormClosing);
  TKXFormatConverterList Released;
  {
    IKXLockSection Lock = WriteLock();
    if (TKXPinEntry* E = FSinkPins.GetItemByPin(AOtherPin)) {
      // A converter left feeding the receiver would go on delivering to a pin that is no
      // longer connected.
      if (E->ConnectionPin != E->RealPin)
        DropConvertersFor(AOtherPin, Released);
      FSinkPins.Remove(E);
    }
  }
  ReleaseConverters(Released);
  if (KXIsUnloadedPin(AOtherPin)) {
    // A placeholder left with nothing goes now, and its freeing waits for the holds of other
    // threads on it, one of which may be waiting for this pin's lock: let go of it meanwhile.
    // Looked up again by address, as another thread may free it then.
    IKXLockSection Unlocked = UnlockAll();
    KXReleaseUnusedPlace(AOtherPin);
  } else {
    AOtherPin->CheckRemove();
  }
}

void TKXSourcePin::ReleaseConverters(TKXFormatConverterList& AReleased) {
  if (AReleased.empty())
    return;
  // The last reference frees the converter and its pins, and a freed pin is reported to every
  // pin, each under its own lock: a thread holding this lock meanwhile could wait on another
  // thread doing the same under that pin's lock.
  IKXLockSection Unlocked = UnlockAll();
  AReleased.clear();
}

void TKXSourcePin::DropConvertersFor(TKXBasicPin* AOtherPin, TKXFormatConverterList& AReleased) {
  for (size_t C = FFormatConverters.size(); C-- > 0;) {
    TKXFormatConverter* Conv = FFormatConverters[C]->GetInstance();
    if (TKXSourcePin* Out = Conv->OutputPin()) {
      Out->IntDisconnect(AOtherPin, false);
      if (!Out->IsConnected()) {
        AReleased.push_back(FFormatConverters[C]);
        FFormatConverters.erase(FFormatConverters.begin() + std::ptrdiff_t(C));
        detail::KXChainChanged();
      }
    }
  }
}

void TKXSourcePin::IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) {
  // Declared first, so that it connects to the placeholder after this pin's locks are let go.
  TKXPlaceKeeper Keeper(this, AOtherPin, ADesignFormClosing, ptSink);
  TKXFormatConverterList Released;
  TKXBasicPin* After = nullptr;
  {
    IKXLockSection Lock = WriteLock();
    // Set only under the lock, by a disconnection that calls back into this pin: read under it,
    // it is this thread's own (another thread's disconnection of another receiver is not).
    if (FInDisconnect)
      return;
    IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
    TKXPinEntry* Found = nullptr;
    for (Integer I = FSinkPins.Count() - 1; I >= 0 && !Found; --I)
      if (FSinkPins.Items(I)->RealPin == AOtherPin)
        Found = FSinkPins.Items(I);
    if (!Found)
      return;
    if (Found->ConnectionPin != Found->RealPin)
      DropConvertersFor(AOtherPin, Released);
    After = Found->NotifyAfterPin;
    FSinkPins.Remove(Found);
  }
  KXNotifyChangePin(this);
  // A converter no longer used goes with its last reference, outside the pin's locks.
  ReleaseConverters(Released);
  AOtherPin->CheckRemove();
  KXReleaseUnusedPlace(After);
}

// --- removal of other pins ----------------------------------------------------------------

void TKXSourcePin::PinDeletedNotify(TKXBasicPin* ADeletedPin) {
  IKXLockSection Lock = WriteLock();
  if (KXIsSinkPin(ADeletedPin)) {
    auto* Sink = static_cast<TKXBasicSinkPin*>(ADeletedPin);
    FFunctionSources.Remove(Sink);
    FDataTypeSources.Remove(Sink);
  }
  for (Integer I = FSinkPins.Count() - 1; I >= 0; --I)
    if (I < FSinkPins.Count() && FSinkPins.Items(I)->RealPin == ADeletedPin)
      IntDisconnect(ADeletedPin, false);
  for (Integer I = 0; I < FSinkPins.Count(); ++I)
    if (FSinkPins.Items(I)->NotifyAfterPin == ADeletedPin)
      FSinkPins.Items(I)->NotifyAfterPin = nullptr;
}

void TKXSourcePin::PinReplacedNotify(TKXBasicPin* AOldPin, TKXBasicPin* ANewPin) {
  IKXLockSection Lock = WriteLock();
  for (Integer I = 0; I < FSinkPins.Count(); ++I)
    if (FSinkPins.Items(I)->NotifyAfterPin == AOldPin) {
      FSinkPins.Items(I)->NotifyAfterPin = ANewPin;
      if (ANewPin)
        ANewPin->MarkReferenced();
      FSinkPins.OrderDirty = true;
    }
}

void TKXSourcePin::RegisterMembers(rtl::TClassBuilder<TKXSourcePin>&) {}

RTL_IMPLEMENT_CLASS(TKXSourcePin)

} // namespace kx
