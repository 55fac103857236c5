#include "KXPin.h"

#include <algorithm>
#include <optional>

#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNaming.h"
#include "KXNotifier.h"
#include "KXPinRegistry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "KXUnloadedPin.h"
#include "detail/KXDelivery.h"
#include "rtl/Rtti.h"

namespace kx {

// Pins do not count references; other stream handlers might, so the reference the query added is
// given back.
bool KXAccepts(TKXBasicPin* APin, const TGUID& AIID) {
  void* Obj = nullptr;
  if (!APin || APin->RequestInterface(AIID, &Obj) != rtl::S_OK)
    return false;
  if (Obj)
    static_cast<rtl::IInterface*>(Obj)->_Release();
  return true;
}

TKXPin::TKXPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData) : TKXBasicPin(ACustomData) {
  Init(AOwner);
}

TKXPin::TKXPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
               rtl::TObject* ACustomData)
    : TKXBasicPin(ACustomData) {
  FOwnerLock = AOwnerLock;
  Init(AOwner);
}

void TKXPin::Init(rtl::TComponent* AOwner) {
  // The pin's own section: the owner lock is not a slave yet while the pin is being built.
  IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
  StreamType = std::make_unique<TKXPinStreamType>();
  FOwner = AOwner;
  // Asked on the thread building the converter, the only one that may touch it yet.
  FOwnedByConverter = rtl::ObjectCast<TKXFormatConverter>(AOwner) != nullptr;
  PinsNeedRefresh.store(true, std::memory_order_relaxed);
  GetRootName();
}

TKXPin::~TKXPin() {
  IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  StreamType.reset();
}

IKXLockSection TKXPin::ReadLock() { return IntLock()->NewReadSection(OwnerLock()); }
IKXLockSection TKXPin::WriteLock() { return IntLock()->NewWriteSection(OwnerLock()); }

rtl::TComponent* TKXPin::GetOwnerComponent() { return FOwner; }

bool TKXPin::RootInDestroying() {
  IKXLockSection Lock = WriteLock();
  rtl::TComponent* Root = GetRoot();
  return Root && Root->ComponentState().Contains(rtl::csDestroying);
}

String TKXPin::GetRootName() {
  if (FRoot) {
    FLastRootName = FRoot->Name();
    return FLastRootName;
  }
  if (!FOwner)
    return TKXBasicPin::GetRootName();
  if (FOwner->Owner())
    if (rtl::TComponent* Root = GetRoot())
      FLastRootName = Root->Name();
  return FLastRootName;
}

String TKXPin::LocalName(bool ASaveValue) {
  IKXLockSection Lock = ReadLock();
  const String Full = KXValueToString(this, ".", false, ASaveValue);
  const size_t Dot = Full.find('.');
  return Dot == String::npos ? Full : Full.substr(Dot + 1);
}

String TKXPin::GetName() { return LocalName(false); }
String TKXPin::GetSaveName() { return LocalName(true); }
String TKXPin::GetFullName(bool AIncludeRootForm) {
  return RememberedNames()[AIncludeRootForm ? 2 : 0];
}
String TKXPin::GetFullIdentName(bool AIncludeRootForm) {
  return RememberedNames()[AIncludeRootForm ? 3 : 1];
}
std::array<String, 4> TKXPin::GetFullNames() { return RememberedNames(); }

// While its owner is destroyed, a pin is no longer found among the owner's properties: it answers
// the names it had, which a designed form that closes leaves behind in placeholders. Names that
// are not whole are made anew each time, all four from one search.
TKXPinNames TKXPin::RememberedNames() {
  const bool Destroying = FOwner && FOwner->ComponentState().Contains(rtl::csDestroying);
  TKXNameStamp Now;
  if (!Destroying)
    Now = {rtl::NamePathsGeneration(), KXPinNamesGeneration(), FOwner, GetRoot()};
  TKXPinNames Kept;
  {
    std::lock_guard Guard(FKeptNamesGuard);
    if (Destroying || FKeptStamp == Now) {
      bool All = true;
      for (size_t I = 0; I < Kept.size(); ++I)
        All = All && !(Kept[I] = FKeptNames[I]).empty();
      if (All)
        return Kept;
    }
  }
  if (Destroying) {
    // A kept name stands; one never kept is made as the pin can still make it.
    for (size_t I = 0; I < Kept.size(); ++I)
      if (Kept[I].empty())
        Kept[I] = KXValueToString(this, ".", I >= 2, I % 2 == 1);
    return Kept;
  }
  TKXPinNames Names = KXPinNames(this);
  // Only a whole name is kept: one made before the pin is reachable lacks a part.
  bool Whole = true;
  std::lock_guard Guard(FKeptNamesGuard);
  for (size_t I = 0; I < Names.size(); ++I)
    if (KXIsWholeName(Names[I]))
      FKeptNames[I] = Names[I];
    else
      Whole = false;
  FKeptStamp = Whole ? Now : TKXNameStamp{};
  return Names;
}

void TKXPin::ForgetNames() {
  std::lock_guard Guard(FKeptNamesGuard);
  FKeptStamp = {};
}

// A plain pin exchanges data only through its state link, which carries no data back to the
// member that sent it.
bool TKXPin::DependsOn(TKXBasicPin*) { return false; }

TGUID TKXPin::FindConnectionID(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                               TKXFormatConverterClass& AConverterClass, bool AUseConverters) {
  if (!AOtherPin)
    return KXNULLID;
  {
    IKXLockSection Lock = ReadLock();
    const auto& Types = StreamType->Types;
    for (size_t I = Types.size(); I-- > 0;)
      if (KXAccepts(AOtherPin, Types[I].ID))
        return Types[I].ID;
  }
  const TKXPinType OtherType = AOtherPin->GetPinType();
  if (!AUseConverters || (OtherType != ptSink && OtherType != ptMultiSink))
    return KXNULLID;
  // A converter the link holds already serves the sink when it takes what this pin sends. Asked
  // without this pin's lock: the converter's pins lock themselves.
  if (TKXLinkRef Link = LinkRef()) {
    const std::vector<TKXConverterRef> Held = Link->Converters();
    Link.Reset();
    for (size_t C = Held.size(); C-- > 0;) {
      TKXFormatConverter* Conv = Held[C]->GetInstance();
      TKXSourcePin* Out = Conv->OutputPin();
      TKXSinkPin* In = Conv->InputPin();
      if (!Out || !In)
        continue;
      const TGUID Produced = Out->DownStreamFindConnectionID(AOtherPin, false);
      if (Produced == KXNULLID || !KXAccepts(AOtherPin, Produced))
        continue;
      TKXConverterRef Unused;
      TKXFormatConverterClass UnusedClass = nullptr;
      const TGUID Taken = FindConnectionID(In, Unused, UnusedClass, false);
      if (Taken == KXNULLID)
        continue;
      AConverter = Held[C];
      return Taken;
    }
  }
  IKXLockSection Lock = ReadLock();
  const auto& Types = StreamType->Types;
  const std::vector<TKXTypeConverterEntry> Converters = KXConverterTypes();
  for (size_t C = Converters.size(); C-- > 0;)
    for (size_t I = Types.size(); I-- > 0;)
      if (Types[I].ID == Converters[C].InputID && KXAccepts(AOtherPin, Converters[C].OutputID)) {
        AConverterClass = Converters[C].ConverterClass;
        return Converters[C].InputID;
      }
  return KXNULLID;
}

bool TKXPin::CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                             TKXFormatConverterClass& AConverterClass, bool AUseConverters) {
  // Without this pin's lock: the other pin is asked, and a source locks itself before its
  // receivers.
  if (!AOtherPin)
    return false;
  if (!KXConverterOf(this) && !KXConverterOf(AOtherPin) &&
      OwnerInDesigning(false) != AOtherPin->OwnerInDesigning(false))
    return false;
  if (KXIsStatePin(AOtherPin))
    return FindConnectionID(AOtherPin, AConverter, AConverterClass, AUseConverters) != KXNULLID;
  if (KXIsUnloadedPin(AOtherPin))
    return AOtherPin->CanConnectTo(this, AUseConverters);
  return false;
}

bool TKXPin::IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) {
  if (!KXIsStatePin(AOtherPin))
    return false;
  TKXConverterRef Converter;
  TKXFormatConverterClass ConverterClass = nullptr;
  if (FindConnectionID(AOtherPin, Converter, ConverterClass, AUseConverters) == KXNULLID)
    return false;
  Converter.Reset();
  ConverterClass = nullptr;
  return AOtherPin->FindConnectionID(this, Converter, ConverterClass, AUseConverters) != KXNULLID;
}

TGUID TKXPin::GetConnectionID(TKXBasicPin* AOtherPin) { return GetStateSubmitID(AOtherPin); }

void TKXPin::CheckVirtualList() {
  if (!GLoaded.load(std::memory_order_acquire))
    return;
  rtl::TComponent* Root = GetRoot();
  // Each round claims one placeholder, which goes; the bound ends the loop should one stay.
  for (Integer Rounds = GKXUnloadedPins->Count(); Rounds >= 0; --Rounds) {
    try {
      TKXBasicPin* Found = nullptr;
      const TKXPinNames Names = GetFullNames();
      // Display names before ident names, each with the root first.
      for (const String& Name : {Names[2], Names[0], Names[3], Names[1]})
        if ((Found = GKXUnloadedPins->GetByIdentName(Root, Name))) {
          // A pin list hands over the placeholders it holds itself.
          if (!static_cast<TKXUnloadedPin*>(Found)->OwnedByList())
            break;
          Found = nullptr;
        }
      if (!Found)
        return;
      static_cast<TKXUnloadedPin*>(Found)->PopulatePinAndDestroy(this);
    } catch (const std::exception&) {
      // A placeholder that cannot be claimed leaves the pin to read its own data.
      return;
    }
  }
}

TGUID TKXPin::GetStateSubmitID(TKXBasicPin* AOtherPin) {
  TKXConverterRef Converter;
  TKXFormatConverterClass ConverterClass = nullptr;
  return FindConnectionID(AOtherPin, Converter, ConverterClass, true);
}

TGUID TKXPin::GetPrimaryConnectionID() {
  // The first member of the state link decides; without a link there is none.
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return KXNULLID;
  std::vector<TKXKeptMember> Members = Link->KeepMembers();
  return Members.empty() ? KXNULLID : GetConnectionID(Members.front().Pin);
}

// An operation nobody holds is freed when the call ends.
TKXNotifyResult TKXPin::NotifyPin(TKXBasicPin* APin, IKXNotifyOperation* AOperation) {
  detail::TKXOperationHold Hold(AOperation);
  return NotifyDispatcher(AOperation, {}, APin);
}

TKXNotifyResult TKXPin::Notify(IKXNotifyOperation* AOperation) {
  detail::TKXOperationHold Hold(AOperation);
  return NotifyDispatcher(AOperation, {}, nullptr);
}

// Delivery through the state link to every other member (or to APinToNotify alone), in member
// order, through the delivery core; a pin without a link delivers nothing. No lock is held while
// a member is called: not the link's, not this pin's, not the owner's. A member that left after
// the send began may still get this value, one being freed is skipped.
TKXNotifyResult TKXPin::NotifyDispatcher(IKXNotifyOperation* AOperation, TKXNotifyState AState,
                                         TKXBasicPin* APinToNotify) {
  // Most pins have no link: every send of a source pin passes here (a join racing with this read
  // is seen by the next send).
  if (!static_cast<TKXStateDispatcher*>(FDispatcher))
    return {};
  return NotifyLink(AOperation, AState, APinToNotify);
}

TKXNotifyResult TKXPin::NotifyLink(IKXNotifyOperation* AOperation, TKXNotifyState AState,
                                   TKXBasicPin* APinToNotify) {
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return {};
  return Link->Deliver(*this, AOperation, AState, APinToNotify);
}

void TKXPin::SetOwnerComponent(rtl::TComponent* AComponent) {
  IKXLockSection Lock = WriteLock();
  if (FOwner == AComponent)
    return;
  KXNotifyRemovePin(this, false);
  FOwner = AComponent;
  ForgetNames();
  if (FOwner) {
    FRoot = nullptr;
    FLoadName.clear();
  }
  KXNotifyAddPin(this);
}

void TKXPin::SetRootAndName(rtl::TComponent* ARoot, const String& AName) {
  FRoot = ARoot;
  FLoadName = AName;
  ForgetNames();
}

bool TKXPin::OwnerInDesigning(bool ACheckForDispatchers) {
  IKXLockSection Lock = ReadLock();
  if (GIgnoreDesignMode.load(std::memory_order_relaxed) && !ACheckForDispatchers)
    return false;
  return FOwner && FOwner->ComponentState().Contains(rtl::csDesigning);
}

bool TKXPin::OwnerInLoading() {
  IKXLockSection Lock = ReadLock();
  // A pin waiting for its owner (a binding's, read before its component) is read with the
  // form that names it: its stored order names receivers still to come as any other's does.
  rtl::TComponent* Loading = FOwner ? FOwner : FRoot;
  return Loading && Loading->ComponentState().Contains(rtl::csLoading);
}

void TKXPin::AddType(const TGUID& AID, TKXSubmit ASubmitFunction, TKXPassOn APassOn) {
  IKXLockSection Lock = WriteLock();
  StreamType->AddType(AID, ASubmitFunction, APassOn);
}

void TKXPin::OrderStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes) {
  IKXLockSection Lock = ReadLock();
  if (APossibleStreamTypes->Ordered)
    return;
  Integer K = 0;
  for (const TKXPinTypeEntry& Own : StreamType->Types)
    for (Integer I = 0; I < APossibleStreamTypes->GetLength(); ++I)
      if (APossibleStreamTypes->GetID(I) == Own.ID) {
        if (I != K)
          APossibleStreamTypes->SwapPosition(I, K);
        ++K;
      }
  APossibleStreamTypes->Ordered = true;
}

TKXSubmit TKXPin::GetSubmitFunctionID(const TGUID& AIID) {
  if (AIID == KXNULLID)
    return nullptr;
  IKXLockSection Lock = ReadLock();
  const Integer I = StreamType->IndexOf(AIID);
  if (I < 0)
    return nullptr;
  TKXSubmit Submit = StreamType->GetSubmitFunc(I);
  if (Submit.Assigned())
    return Submit;
  return TKXSubmit::Bind<&TKXPin::DefaultNotifyDispatcher>(this);
}

TKXNotifyResult TKXPin::DefaultNotifyDispatcher(IKXStream* AHandler, PDataTypeID ADataTypeID,
                                                IKXNotifyOperation* AOperation,
                                                TKXNotifyState AState) {
  TKXGlobalSubmit Handler;
  {
    IKXLockSection Lock = ReadLock();
    Handler = ADataTypeID ? KXGetDefaultHandler(*ADataTypeID) : nullptr;
  }
  // Called without the pin's lock, so the handler may lock the pin again or send on.
  if (!Handler)
    return {};
  return Handler(this, AHandler, ADataTypeID, AOperation, AState);
}

String TKXPin::GetLinkNameID(const TGUID& AIID) {
  return AIID == KXNULLID ? String() : KXGetStreamTypeFromID(AIID);
}

String TKXPin::GetConnectionName(TKXBasicPin* AOtherPin) {
  return GetLinkNameID(GetConnectionID(AOtherPin));
}

void TKXPin::RegisterMembers(rtl::TClassBuilder<TKXPin>&) {}

void TKXStreamPin::DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                                     TKXPin*) {
  IKXLockSection Lock = ReadLock();
  for (const TKXPinTypeEntry& E : StreamType->Types)
    APossibleStreamTypes->AddType(E.ID, E.SubmitFunction);
}

void TKXStreamPin::UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* APossibleStreamTypes,
                                                   TKXPin* AForPin) {
  TKXStreamPin::DownStreamFillPossibleStreamTypes(APossibleStreamTypes, AForPin);
}

Integer TKXStreamPin::DownStreamQueryPossybleInterface(const TGUID&) { return 0; }
Integer TKXStreamPin::UpStreamQueryPossybleInterface(const TGUID&) { return 0; }

void TKXStreamPin::BackPopulateStreamChains(TKXObjectListList*, TKXObjectList* AList) {
  if (AList)
    AList->Add(this);
}

RTL_IMPLEMENT_CLASS(TKXPin)
RTL_IMPLEMENT_CLASS(TKXStreamPin)
RTL_IMPLEMENT_CLASS(TKXObjectList)
RTL_IMPLEMENT_CLASS(TKXObjectListList)

} // namespace kx
