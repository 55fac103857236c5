#include "KXSinkPin.h"

#include <algorithm>
#include <utility>

#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNotifier.h"
#include "KXSourcePin.h"
#include "KXUnloadedPin.h"
#include "detail/KXDelivery.h"
#include "rtl/Rtti.h"

namespace kx {

// --- TKXBasicSinkPin ----------------------------------------------------------------------

TKXBasicSinkPin::TKXBasicSinkPin(rtl::TComponent* AOwner, rtl::TObject* ACustomData)
    : TKXStreamPin(AOwner, ACustomData) {}

TKXBasicSinkPin::TKXBasicSinkPin(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock,
                                 rtl::TObject* ACustomData)
    : TKXStreamPin(AOwner, AOwnerLock, ACustomData) {}

TKXBasicSinkPin::~TKXBasicSinkPin() {
  if (FFollowed)
    detail::GKXFollowedInputs.fetch_sub(1, std::memory_order_seq_cst);
}

void TKXBasicSinkPin::NoteFollowed() {
  const bool Followed = !FDataTypeDependants.empty();
  if (Followed != FFollowed)
    detail::GKXFollowedInputs.fetch_add(Followed ? 1 : -1, std::memory_order_seq_cst);
  FFollowed = Followed;
}

namespace {
void RemoveFirst(std::vector<TKXSourcePin*>& AList, const TKXBasicPin* APin) {
  auto It = std::find(AList.begin(), AList.end(), APin);
  if (It != AList.end())
    AList.erase(It);
}
} // namespace

void TKXBasicSinkPin::IntAddFunctionDependance(TKXSourcePin* APin) {
  IKXLockSection Lock = WriteLock();
  FFunctionDependants.push_back(APin);
  APin->MarkReferenced();
  MarkReferenced();
}
void TKXBasicSinkPin::IntRemoveFunctionDependance(TKXSourcePin* APin) {
  IKXLockSection Lock = WriteLock();
  RemoveFirst(FFunctionDependants, APin);
}
void TKXBasicSinkPin::IntAddDataTypeDependance(TKXSourcePin* APin) {
  IKXLockSection Lock = WriteLock();
  FDataTypeDependants.push_back(APin);
  NoteFollowed();
  APin->MarkReferenced();
  MarkReferenced();
}
void TKXBasicSinkPin::IntRemoveDataTypeDependance(TKXSourcePin* APin) {
  IKXLockSection Lock = WriteLock();
  RemoveFirst(FDataTypeDependants, APin);
  NoteFollowed();
}

std::vector<TKXSourcePin*> TKXBasicSinkPin::DataTypeDependants() {
  IKXLockSection Lock = ReadLock();
  return FDataTypeDependants;
}
std::vector<TKXSourcePin*> TKXBasicSinkPin::FunctionDependants() {
  IKXLockSection Lock = ReadLock();
  return FFunctionDependants;
}

bool TKXBasicSinkPin::HasToIgnoreUpstream() {
  IKXLockSection Lock = ReadLock();
  return FIgnoreUpstream || StreamType->GetLength() == 0;
}

bool TKXBasicSinkPin::CanConnectToInt(TKXBasicPin* AOtherPin, TKXConverterRef& AConverter,
                                      TKXFormatConverterClass& AConverterClass,
                                      bool AUseConverters) {
  if (!AOtherPin)
    return false;
  if (!KXConverterOf(this) && !KXConverterOf(AOtherPin) &&
      OwnerInDesigning(false) != AOtherPin->OwnerInDesigning(false))
    return false;
  // The other pin is asked without this pin's lock: a source locks itself before its receivers.
  if (TKXStreamPin::CanConnectToInt(AOtherPin, AConverter, AConverterClass, AUseConverters))
    return true;
  // A source that depends on this pin would close a loop of function dependences.
  if (AOtherPin != this && IsCompatible(AOtherPin, AUseConverters))
    return !AOtherPin->DependsOn(this);
  return false;
}

bool TKXBasicSinkPin::IsCompatible(TKXBasicPin* AOtherPin, bool AUseConverters) {
  if (!AOtherPin)
    return true;
  bool IgnoreUpstream;
  {
    IKXLockSection Lock = ReadLock();
    IgnoreUpstream = FIgnoreUpstream;
  }
  if (auto* Source = rtl::ObjectCast<TKXSourcePin>(AOtherPin))
    return Source->CheckDownStreamInterfaces(this, AUseConverters) &&
           (IgnoreUpstream || CheckUpStreamInterfaces(Source, AUseConverters));
  if (KXIsStatePin(AOtherPin)) {
    TKXConverterRef Converter;
    TKXFormatConverterClass Class = nullptr;
    return AOtherPin->FindConnectionID(this, Converter, Class, AUseConverters) != KXNULLID;
  }
  return false;
}

String TKXBasicSinkPin::GetUpStreamLinkName() { return String(); }
String TKXBasicSinkPin::GetDownStreamLinkName() { return String(); }

void TKXBasicSinkPin::RegisterMembers(rtl::TClassBuilder<TKXBasicSinkPin>&) {}

// --- TKXSinkPin ---------------------------------------------------------------------------

TKXSinkPin::~TKXSinkPin() {
  IKXLockSection Lock = IntLock()->NewWriteSection(nullptr);
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  // Freed (deleted without Free): the source must still forget this pin.
  if (!Freeing() && FRealSourcePin)
    DisconnectSource();
}

TKXBasicPin* TKXSinkPin::GetSourcePin() {
  IKXLockSection Lock = ReadLock();
  return FIntRealSourcePin;
}

TKXBasicPin* TKXSinkPin::ConnectionSourcePin() {
  IKXLockSection Lock = ReadLock();
  return FConnectionSourcePin;
}

void TKXSinkPin::SetConnectionSourcePin(TKXBasicPin* APin) {
  IKXLockSection Lock = WriteLock();
  FConnectionSourcePin = APin;
  detail::KXChainChanged();
}

TKXSourcePin* TKXSinkPin::ChainSource() {
  IKXLockSection Lock = ReadLock();
  return rtl::ObjectCast<TKXSourcePin>(FConnectionSourcePin);
}

TKXSourcePin* TKXSinkPin::ChainRealSource() {
  IKXLockSection Lock = ReadLock();
  return rtl::ObjectCast<TKXSourcePin>(FRealSourcePin);
}

Integer TKXSinkPin::GetConnectedPinCount() {
  IKXLockSection Lock = ReadLock();
  return FRealSourcePin ? 1 : 0;
}

TKXBasicPin* TKXSinkPin::GetConnectedPin(Integer) {
  IKXLockSection Lock = ReadLock();
  return FRealSourcePin;
}

TKXBasicPin* TKXSinkPin::GetConnectedAfterForPin(TKXBasicPin* AOtherPin) {
  TKXBasicPin* Source = GetSourcePin();
  if (AOtherPin && AOtherPin == Source)
    return Source->GetConnectedAfterForPin(this);
  return TKXBasicSinkPin::GetConnectedAfterForPin(AOtherPin);
}

bool TKXSinkPin::IsConnected() {
  IKXLockSection Lock = ReadLock();
  return FRealSourcePin || TKXBasicSinkPin::IsConnected();
}

bool TKXSinkPin::IsConnectedTo(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (AOtherPin && AOtherPin == FRealSourcePin)
    return true;
  return TKXBasicSinkPin::IsConnectedTo(AOtherPin);
}

bool TKXSinkPin::IsConnectedByConverterTo(TKXBasicPin* AOtherPin) {
  IKXLockSection Lock = ReadLock();
  if (AOtherPin && AOtherPin == FRealSourcePin)
    return FConnectionSourcePin && FConnectionSourcePin != FRealSourcePin;
  return TKXBasicSinkPin::IsConnectedByConverterTo(AOtherPin);
}

bool TKXSinkPin::DirectDependsOn(TKXBasicPin* AOtherPin) {
  TKXBasicPin* Source = GetSourcePin();
  return Source && Source->DirectDependsOn(AOtherPin);
}

bool TKXSinkPin::DependsOn(TKXBasicPin* AOtherPin) {
  TKXBasicPin* Source = GetSourcePin();
  if (!Source || !AOtherPin)
    return false;
  return AOtherPin == Source || Source->DependsOn(AOtherPin);
}

TGUID TKXSinkPin::GetConnectionID(TKXBasicPin*) {
  IKXLockSection Lock = ReadLock();
  return FConnectedID;
}

TGUID TKXSinkPin::GetPrimaryConnectionID() {
  {
    IKXLockSection Lock = ReadLock();
    if (FConnectedID != KXNULLID)
      return FConnectedID;
  }
  return TKXBasicSinkPin::GetPrimaryConnectionID();
}

TGUID TKXSinkPin::GetUpStreamID() {
  IKXLockSection Lock = ReadLock();
  return FRealSourcePin ? FConnectedID : KXNULLID;
}

TKXBasicPin* TKXSinkPin::OtherLinkMember(IKXDestroyLockSection& AAlive) {
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return nullptr;
  std::vector<TKXKeptMember> Members = Link->KeepMembers();
  if (Members.size() < 2)
    return nullptr;
  TKXKeptMember& Other = Members[Members[0].Pin == this ? 1 : 0];
  AAlive = std::move(Other.Alive);
  return Other.Pin;
}

TGUID TKXSinkPin::GetDownStreamID() {
  TKXBasicPin* Source = GetSourcePin();
  TGUID Result = Source ? Source->GetConnectionID(this) : KXNULLID;
  if (!Source)
    if (TKXLinkRef Link = LinkRef())
      // The type the link's first state pin sends this pin.
      // Asked for what it sends rather than through its connections: a converter's input is
      // the pin the link delivers to for a member, not a member of its own.
      for (TKXKeptMember& M : Link->KeepMembers())
        if (auto* State = KXIsStatePin(M.Pin) ? rtl::ObjectCast<TKXPin>(M.Pin) : nullptr) {
          Result = State->GetStateSubmitID(this);
          break;
        }
  if (Result == KXNULLID)
    if (TKXBasicPin* Feeding = ConnectionSourcePin()) {
      TKXConverterRef Converter;
      TKXFormatConverterClass Class = nullptr;
      Result = Feeding->FindConnectionID(this, Converter, Class, true);
    }
  return Result;
}

String TKXSinkPin::GetUpStreamLinkName() {
  {
    IKXLockSection Lock = ReadLock();
    if (FRealSourcePin)
      return KXGetStreamTypeFromID(FConnectedID);
  }
  IKXDestroyLockSection Alive;
  TKXBasicPin* Other = OtherLinkMember(Alive);
  return Other ? KXGetStreamTypeFromID(GetStateSubmitID(Other)) : String();
}

String TKXSinkPin::GetDownStreamLinkName() {
  if (TKXBasicPin* Source = GetSourcePin())
    return KXGetStreamTypeFromID(Source->GetConnectionID(this));
  IKXDestroyLockSection Alive;
  TKXBasicPin* Other = OtherLinkMember(Alive);
  return Other ? KXGetStreamTypeFromID(Other->GetConnectionID(this)) : String();
}

TKXConverterRef TKXSinkPin::GetFormatConverter() {
  IKXLockSection Lock = ReadLock();
  // A converter of a state link feeds the sink as its source: the sink is joined to the link,
  // not to a source of its own.
  const bool FedByLink = FConnectionSourcePin == FRealSourcePin && DoStateWrite();
  if (FConnectionSourcePin && (FConnectionSourcePin != FRealSourcePin || FedByLink))
    if (TKXFormatConverter* C = KXConverterOf(FConnectionSourcePin))
      return TKXConverterRef(static_cast<IKXFormatConverter*>(C));
  return TKXConverterRef();
}

rtl::HRESULT TKXSinkPin::RequestInterface(const TGUID& AIID, void** AObj) {
  const rtl::HRESULT R = QueryInterface(AIID, AObj);
  if (R != rtl::S_OK)
    return R;
  if (DownStreamQueryPossybleInterface(AIID) != 0) {
    *AObj = nullptr;
    return rtl::E_NOINTERFACE;
  }
  return rtl::S_OK;
}

// --- connecting ---------------------------------------------------------------------------

bool TKXSinkPin::Connect(TKXBasicPin* AOtherPin) { return ConnectAfter(AOtherPin, nullptr); }

bool TKXSinkPin::CanConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin,
                                 bool AUseConverters) {
  if (!AOtherPin)
    return true;
  return AOtherPin->CanConnectAfter(this, ANotifyAfterPin, AUseConverters);
}

void TKXSinkPin::ForgetSource() {
  IKXLockSection Lock = WriteLock();
  FRealSourcePin = nullptr;
  FConnectionSourcePin = nullptr;
  FIntRealSourcePin = nullptr;
  detail::KXChainChanged();
  FSubmitFunction = nullptr;
}

TKXBasicPin* TKXSinkPin::LeaveSource(IKXDestroyLockSection& AGuard) {
  const bool DesignFormClosing = OwnerInDesigning(false) && RootInDestroying();
  for (;;) {
    TKXBasicPin* Old;
    IKXDestroyLockSection Guard;
    {
      IKXLockSection Lock = ReadLock();
      Old = FRealSourcePin;
      if (!Old)
        return nullptr;
      // Taken while the source still has this pin on record, so it cannot be gone yet. Another
      // thread's disconnection of the source must not make this one skip its own: only the
      // source's freeing does, and that lets go of this pin. A peer hold, not a guard: the
      // source's disconnection of another receiver leaving at the same time waits for guards,
      // and would wait for ours while we wait for its.
      TKXDestroyLock* SourceLock = Old->DestroyLockIntf()->Instance();
      Guard = SourceLock->PeerHold();
      if (Guard && !SourceLock->KeepAliveGranted())
        Guard.Release();
    }
    if (!Guard) {
      // Another thread frees the source, which lets go of this pin itself. A pin being freed
      // waits for that, as the source still calls it, unless a call of this thread holds a guard
      // on this pin (a pin freed from its own delivery): the source's call waits for that guard.
      // A connection made meanwhile is not this one.
      if (Freeing() && detail::GKXThreadGuards.Of(FDestroyLock->Instance()) == 0) {
        IKXLockSection Unlocked = UnlockAll();
        rtl::Sleep(0);
        continue;
      }
      IKXLockSection Lock = WriteLock();
      if (FRealSourcePin == Old)
        ForgetSource();
      return nullptr;
    }
    // The source's record and this pin's fields change together, under the source's lock
    // (taken before this pin's, as a source does); the connection is looked at again there.
    IKXLockSection SourceLock = Old->WriteLock();
    {
      IKXLockSection Lock = ReadLock();
      if (FRealSourcePin != Old)
        continue;
    }
    // This pin's fields first: a converter let go of on the way lets go of every lock for a
    // while, and another thread may connect this pin meanwhile (to the same source, too).
    ForgetSource();
    Old->IntDisconnect(this, DesignFormClosing);
    AGuard = std::move(Guard);
    return Old;
  }
}

bool TKXSinkPin::LeaveSourceAndReport() {
  IKXDestroyLockSection OldGuard;
  TKXBasicPin* Old = LeaveSource(OldGuard);
  if (!Old)
    return false;
  KXNotifyDisconnected(this, Old);
  Old->CheckRemove();
  return true;
}

void TKXSinkPin::TakePlaceholderSource(TKXBasicPin* APlaceholder) {
  Disconnect();
  IKXLockSection Lock = WriteLock();
  FRealSourcePin = APlaceholder;
  FIntRealSourcePin = APlaceholder;
  detail::KXChainChanged();
}

bool TKXSinkPin::DisconnectSource() {
  LeaveSourceAndReport();
  KXNotifyChangePin(this);
  return true;
}

bool TKXSinkPin::ConnectAfter(TKXBasicPin* AOtherPin, TKXBasicPin* ANotifyAfterPin) {
  // Leaving the present source can let go of a placeholder named here, when that source's
  // record was its last use.
  const TKXPlaceUse UsePeer(AOtherPin), UseAfter(ANotifyAfterPin);
  if (AOtherPin == this)
    return false;
  // Nothing here calls into a source while holding this pin's lock: a source takes its own lock
  // first and its receivers' after it. AOtherPin is the caller's and lives through the call.
  TKXBasicPin* Real;
  TKXBasicPin* Feeding;
  {
    IKXLockSection Lock = ReadLock();
    Real = FRealSourcePin;
    Feeding = FConnectionSourcePin;
  }
  if (AOtherPin && AOtherPin == Real && ANotifyAfterPin == AOtherPin->GetConnectedAfterForPin(this))
    return true;
  // The converter's output that feeds this pin (connecting to it would replace the source).
  if (AOtherPin && AOtherPin == Feeding && Feeding != Real)
    return true;
  if (!AOtherPin)
    return DisconnectSource();

  bool Result = false;
  if (KXIsStatePin(AOtherPin)) {
    Result = AOtherPin->Connect(this);
  } else {
    if (!(ANotifyAfterPin ? CanConnectAfter(AOtherPin, ANotifyAfterPin, true)
                          : CanConnectTo(AOtherPin, true)))
      return false;
    // Without this pin's lock: the other members are told, and a converter feeding this pin
    // lets go of it.
    LeaveStateLink();
    if (auto* Source = rtl::ObjectCast<TKXSourcePin>(AOtherPin)) {
      TGUID Up;
      const Cardinal Me = rtl::GetCurrentThreadId();
      bool Busy = false;
      for (;;) {
        if (std::exchange(Busy, false))
          rtl::Sleep(0);
        LeaveSourceAndReport();
        // The types are agreed before any lock is taken (the walk goes along the chain); the
        // chain is re-agreed once connected.
        const TKXSourcePin::TKXAgreedType Agreed = Source->AgreeType(this);
        const TGUID AgreedUp = UpStreamFindConnectionID(Source, Agreed.ID);
        // The source's record and this pin's fields change together, under the source's lock
        // (the source's before this pin's).
        IKXLockSection SourceLock = Source->WriteLock();
        bool Marked = false;
        {
          IKXLockSection Lock = WriteLock();
          // Another thread connected this pin meanwhile: let go of that connection first. One
          // still connecting it (under another source's lock) is waited for, or that source
          // would keep a record of this pin. This thread's own connect may be under way: a
          // converter's output connects this pin from inside it.
          if (FRealSourcePin)
            continue;
          if (FConnectingThread && FConnectingThread != Me) {
            Busy = true;
            continue;
          }
          if (!FConnectingThread) {
            FConnectingThread = Me;
            Marked = true;
          }
          // A converter's output connecting this pin inside this thread's connect is not the
          // source: the outer connect names its own once the record is made. Naming the output
          // meanwhile would let another thread leave it, and the outer source keep its record.
          FConnectionSourcePin = Source;
          if (Marked)
            FIntRealSourcePin = Source;
          detail::KXChainChanged();
        }
        try {
          Source->IntConnectAgreed(this, ANotifyAfterPin, Agreed);
        } catch (...) {
          IKXLockSection Lock = WriteLock();
          if (Marked)
            FConnectingThread = 0;
          throw;
        }
        Up = AgreedUp;
        IKXLockSection Lock = WriteLock();
        if (Marked) {
          FConnectingThread = 0;
          FRealSourcePin = Source;
          FIntRealSourcePin = Source;
          detail::KXChainChanged();
          FConnectedID = Up;
          FSubmitFunction = GetSubmitFunctionID(Up);
        }
        break;
      }
      Source->NewConnection(this);
      Source->ReconnectChainOf(this, Source->DownStreamFindConnectionID(this, true), Up);
      IntConnect(AOtherPin, ANotifyAfterPin);
      Result = true;
    } else {
      LeaveSourceAndReport();
      Result = AOtherPin->ConnectAfter(this, ANotifyAfterPin);
    }
  }
  if (Result) {
    KXNotifyConnected(this, AOtherPin);
    KXNotifyChangePin(this);
  }
  return Result;
}

// --- disconnecting ------------------------------------------------------------------------

void TKXSinkPin::Disconnect() {
  BeforeDisconnect();
  // The state link first, before any lock is taken: the other members are told, and a converter
  // of the link that feeds this pin lets go of it (under its own output's lock).
  LeaveStateLink();
  // The source is kept from being freed while it is used here; one that another thread frees
  // already lets go of this pin itself. Kept by a peer hold, not a guard: the source's destroy
  // section below waits for guards, and another receiver leaving the same source at the same
  // time would wait there for ours while we wait for its.
  TKXBasicPin* Source;
  IKXDestroyLockSection SourceAlive;
  {
    IKXLockSection Lock = ReadLock();
    Source = FIntRealSourcePin;
    if (Source) {
      TKXDestroyLock* SourceLock = Source->DestroyLockIntf()->Instance();
      SourceAlive = SourceLock->PeerHold();
      if (!SourceAlive || !SourceLock->KeepAliveGranted())
        Source = nullptr;
    }
  }
  // This pin's destroy section before the source's lock: it waits for the guards other threads
  // hold on this pin, and a thread holding one (a writer naming this pin's source) may be
  // waiting for the source's lock.
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  IKXDestroyLockSection SourceDestroying;
  IKXLockSection SourceLock;
  if (Source) {
    BeforeDisconnectFrom(Source);
    Source->BeforeDisconnect();
    if (!KXIsUnloadedPin(Source) && !KXConverterOf(Source)) {
      TKXDestroyLock* SourceGuards = Source->DestroyLockIntf()->Instance();
      SourceDestroying = SourceGuards->DestroyLock();
      SourceLock = Source->WriteLock();
      // A source that another thread began freeing meanwhile (its destroy section lets go of
      // its lock while it waits for guards) takes its lock back to let go of this pin, and a
      // pin being freed waits for that: holding the lock across the wait would deadlock. It
      // cannot begin freeing while we hold the lock, so one look decides.
      if (!SourceGuards->KeepAliveGranted()) {
        SourceLock.Release();
        SourceDestroying.Release();
      }
    }
  }
  // This pin's lock is not held across the disconnection: the source's record and this pin's
  // fields change together under the source's lock, and a converter released on the way frees
  // pins that tell every other pin.
  DisconnectSource();
}

void TKXSinkPin::DisconnectFrom(TKXBasicPin* AOtherPin) {
  if (AOtherPin && AOtherPin == GetSourcePin())
    Disconnect();
  else
    TKXBasicSinkPin::DisconnectFrom(AOtherPin);
}

void TKXSinkPin::IntDisconnect(TKXBasicPin* AOtherPin, bool ADesignFormClosing) {
  // Declared first, so that it connects to the placeholder after this pin's locks are let go.
  TKXPlaceKeeper Keeper(this, AOtherPin, ADesignFormClosing, ptSource);
  IKXLockSection Lock = WriteLock();
  IKXDestroyLockSection Destroying = FDestroyLock->DestroyLock();
  // Only the pins that feed this sink end its connection.
  if (!AOtherPin || (AOtherPin != FRealSourcePin && AOtherPin != FConnectionSourcePin &&
                     AOtherPin != FIntRealSourcePin))
    return;
  FRealSourcePin = nullptr;
  FConnectionSourcePin = nullptr;
  FIntRealSourcePin = nullptr;
  detail::KXChainChanged();
}

void TKXSinkPin::PinDeletedNotify(TKXBasicPin* ADeletedPin) {
  bool Changed = false;
  {
    IKXLockSection Lock = WriteLock();
    RemoveFirst(FFunctionDependants, ADeletedPin);
    RemoveFirst(FDataTypeDependants, ADeletedPin);
    NoteFollowed();
    // The deleted pin is gone already: forget it without calling into it.
    if (ADeletedPin && (ADeletedPin == FRealSourcePin || ADeletedPin == FConnectionSourcePin ||
                        ADeletedPin == FIntRealSourcePin)) {
      FRealSourcePin = nullptr;
      FConnectionSourcePin = nullptr;
      FIntRealSourcePin = nullptr;
      detail::KXChainChanged();
      FSubmitFunction = nullptr;
      Changed = true;
    }
  }
  if (Changed)
    KXNotifyChangePin(this);
}

// --- the state side -----------------------------------------------------------------------

namespace {
// The sink that is asking the members of a link to take it in, on this thread: a member that
// answers by having the sink join its link reaches the plain join.
thread_local const TKXSinkPin* GJoiningSink = nullptr;

class TJoiningScope {
public:
  explicit TJoiningScope(const TKXSinkPin* ASink) : FOuter(std::exchange(GJoiningSink, ASink)) {}
  ~TJoiningScope() { GJoiningSink = FOuter; }
  TJoiningScope(const TJoiningScope&) = delete;
  TJoiningScope& operator=(const TJoiningScope&) = delete;

private:
  const TKXSinkPin* FOuter;
};
} // namespace

bool TKXSinkPin::CanConnectToStateInt(TKXStateDispatcher* ADispatcher, TKXConverterRef&,
                                      TKXFormatConverterClass&, bool AUseConverters) {
  // Only the members that send count: other receivers exchange nothing with this one.
  return CanExchangeWithMembers(ADispatcher, AUseConverters, true);
}

void TKXSinkPin::IntStateDisconnect() { LeaveSourceAndReport(); }

bool TKXSinkPin::ConnectToStateAfter(TKXStateDispatcher* ADispatcher,
                                     TKXBasicPin* ANotifyAfterPin) {
  if (GJoiningSink == this)
    return TKXBasicSinkPin::ConnectToStateAfter(ADispatcher, ANotifyAfterPin);
  if (ADispatcher && IsConnectedToState(ADispatcher))
    return false;
  TKXLinkRef Link(ADispatcher);
  LeaveStateLink();
  if (!Link)
    return false;
  IntStateDisconnect();
  std::vector<TKXKeptMember> Members = Link->KeepMembers();
  if (Members.empty()) {
    // A link read back before its other members exist: the sink waits in it alone.
    if (!Link->AddPinAfter(this, this, ANotifyAfterPin))
      return false;
    UpdateStateValue();
    KXNotifyConnected(this, Link.Get());
    KXNotifyChangePin(this);
    return true;
  }
  // A member takes the sink in, with a converter when the sink needs one; the join delivers
  // the link's value.
  TJoiningScope Joining(this);
  for (TKXKeptMember& M : Members)
    if (M.Pin != this && M.Pin->ConnectByStateAfter(this, ANotifyAfterPin))
      return true;
  return false;
}

void TKXSinkPin::UpdateStateValue() {
  if (TKXLinkRef Link = LinkRef())
    Link->NewConnection(this);
}

// --- sending back to the source -----------------------------------------------------------

TKXNotifyResult TKXSinkPin::Notify(IKXNotifyOperation* AOperation) {
  rtl::TIntf<IKXNotifyOperation> Hold(AOperation);
  // Declared first: a converter's last reference goes after every hold below has ended.
  TKXConverterRef Converter;
  IKXLockSection OwnerRead;
  if (FOwnerLock) {
    OwnerRead = FOwnerLock->ReadLock();
    if (!OwnerRead)
      return {}; // the owner is being stopped
  }
  TKXBasicPin* Source;
  TKXSubmit Submit;
  TGUID ID;
  IKXDestroyLockSection SourceGuard;
  {
    IKXLockSection Lock = ReadLock();
    Source = FRealSourcePin;
    Submit = FSubmitFunction;
    ID = FConnectedID;
    if (!Source || !Submit.Assigned())
      return {};
    if (TKXFormatConverter* C = KXConverterOf(Source))
      Converter = TKXConverterRef(static_cast<IKXFormatConverter*>(C));
    // Taken while the source has this pin on record (it cannot be gone yet): once the lock is
    // let go, another thread may destroy the source, and this guard makes it wait for the call.
    SourceGuard = Source->DestroyLockIntf()->Lock();
    if (!SourceGuard)
      return {};
  }
  IKXDestroyLockSection Guard = FDestroyLock->Lock();
  if (!Guard)
    return {};
  IKXLockSection OwnerUnlocked;
  if (TKXLock* Owner = OwnerLock())
    OwnerUnlocked = Owner->NewUnlockSection(nullptr);
  return Submit(static_cast<IKXStream*>(Source), &ID, AOperation, TKXNotifyState{nsLastIteration});
}

void TKXSinkPin::Assign(rtl::TPersistent* ASource) {
  if (!ASource) {
    Connect(nullptr);
    return;
  }
  if (auto* Other = rtl::ObjectCast<TKXSinkPin>(ASource)) {
    Connect(Other->GetSourcePin());
    return;
  }
  TKXBasicSinkPin::Assign(ASource);
}

void TKXSinkPin::RegisterMembers(rtl::TClassBuilder<TKXSinkPin>&) {}

RTL_IMPLEMENT_CLASS(TKXBasicSinkPin)
RTL_IMPLEMENT_CLASS(TKXSinkPin)

} // namespace kx
