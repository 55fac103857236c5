// Stream negotiation across chains: which stream type a link carries when components declare
// that an output's type follows an input's, the candidate lists filled and narrowed along such
// chains, the interface queries walking the same chains, and the re-agreement of a chain after
// one of its links changed. Source and sink sides together.
//
// A step holds the lock of the pin it visits only while it reads that pin, and never while it
// goes on to the next pin: two threads walking one chain from opposite ends, or from two
// branches, never wait for each other. The next pins are kept from being freed meanwhile by a
// guard taken under the lock that named them; a pin being freed is left out. Callers agree a
// type before taking the lock of the pin that stores it (detail/KXChainGeneration.h). Walks end
// when they come back to the pin the search is made for (ForPin).
#include <algorithm>

#include "KXFormatConverter.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "detail/KXChainGeneration.h"
#include "detail/KXDelivery.h"
#include "detail/KXKept.h"

namespace kx {

namespace {
// The sink and multi-sink pins that the source's records hand data to.
std::vector<TKXBasicSinkPin*> SinkConnectionPins(TKXPinEntryList& AEntries) {
  std::vector<TKXBasicSinkPin*> R;
  for (Integer I = 0; I < AEntries.Count(); ++I)
    if (auto* Sink = rtl::ObjectCast<TKXBasicSinkPin>(AEntries.Items(I)->ConnectionPin))
      R.push_back(Sink);
  return R;
}

std::vector<TKXBasicSinkPin*> Items(const TKXSinkPinList& AList) {
  std::vector<TKXBasicSinkPin*> R;
  for (Integer I = 0; I < AList.Count(); ++I)
    R.push_back(AList.Items(I));
  return R;
}

template <class T>
using TKept = detail::TKXKept<T>;
template <class T>
using TKeptList = detail::TKXKeptList<T>;
using detail::KXKeep;

// The source feeding AInput, kept, or an empty pin when there is none (or it is being freed).
TKept<TKXSourcePin> KeptRealSource(TKXBasicSinkPin* AInput) {
  IKXLockSection Lock = AInput->ReadLock();
  TKXSourcePin* Source = AInput->ChainRealSource();
  if (!Source)
    return {nullptr, {}};
  IKXDestroyLockSection Guard = Source->DestroyLockIntf()->Instance()->PeerHold();
  return {Guard ? Source : nullptr, std::move(Guard)};
}

// Removes the candidates AKeep refuses; the scan stays at an index whose entry was removed.
template <class F>
void RemoveWhere(TKXPinTypeRestricted* P, F&& ARefuse) {
  for (Integer I = 0; I < P->GetLength();) {
    const TGUID ID = P->GetID(I);
    if (ARefuse(ID))
      P->RemoveType(ID);
    else
      ++I;
  }
}

// The first non-zero answer of AAsk over AItems, or 0.
template <class T, class F>
Integer FirstRefusal(const TKeptList<T>& AItems, F&& AAsk) {
  for (const TKept<T>& Item : AItems)
    if (const Integer R = AAsk(Item.Pin))
      return R;
  return 0;
}

bool ListsType(TKXPin* APin, const TGUID& AIID) { return APin->StreamTypes().IndexOf(AIID) >= 0; }

Integer OwnInterface(TKXPin* APin, const TGUID& AIID) {
  void* Obj = nullptr;
  const rtl::HRESULT R = APin->QueryInterface(AIID, &Obj);
  return R == rtl::S_OK ? 0 : R;
}
} // namespace

// --- source side --------------------------------------------------------------------------

TGUID TKXSourcePin::DownStreamFindConnectionID(TKXBasicPin* AOtherPin, bool AUseConverters) {
  TKXConverterRef Converter;
  TKXFormatConverterClass Class = nullptr;
  return DownStreamFindConnectionID(AOtherPin, AUseConverters, false, Converter, Class);
}

TGUID TKXSourcePin::DownStreamFindConnectionID(TKXBasicPin* AOtherPin, bool AUseConverters,
                                               bool ARequestConverters, TKXConverterRef& AConverter,
                                               TKXFormatConverterClass& AConverterClass) {
  AConverter.Reset();
  AConverterClass = nullptr;
  if (!AOtherPin)
    return KXNULLID;
  TKXPinTypeRestricted P;
  DownStreamFillPossibleStreamTypes(&P, this);
  for (Integer I = P.GetLength(); I-- > 0;)
    if (KXAccepts(AOtherPin, P.GetID(I)))
      return P.GetID(I);
  if (!AUseConverters)
    return KXNULLID;
  // The references keep the converters while their pins are asked without this pin's lock.
  TKXFormatConverterList Converters;
  {
    IKXLockSection Lock = ReadLock();
    Converters = FFormatConverters;
  }
  for (size_t C = Converters.size(); C-- > 0;) {
    TKXFormatConverter* Conv = Converters[C]->GetInstance();
    if (!Conv->OutputPin() || !Conv->InputPin())
      continue;
    const TGUID T = Conv->OutputPin()->DownStreamFindConnectionID(AOtherPin, false);
    if (T != KXNULLID && KXAccepts(AOtherPin, T)) {
      AConverter = Converters[C];
      return DownStreamFindConnectionID(Conv->InputPin(), false);
    }
  }
  if (ARequestConverters) {
    const std::vector<TKXTypeConverterEntry> Entries = KXConverterTypes();
    for (size_t E = Entries.size(); E-- > 0;)
      for (Integer I = P.GetLength(); I-- > 0;)
        if (P.GetID(I) == Entries[E].InputID && KXAccepts(AOtherPin, Entries[E].OutputID)) {
          AConverterClass = Entries[E].ConverterClass;
          return Entries[E].InputID;
        }
  }
  return KXNULLID;
}

TKXSourcePin::TKXAgreedType TKXSourcePin::AgreeType(TKXBasicPin* ASinkPin) {
  TKXAgreedType R;
  R.ID = DownStreamFindConnectionID(ASinkPin, true, true, R.Converter, R.ConverterClass);
  return R;
}

void TKXSourcePin::DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  TKeptList<TKXBasicSinkPin> Inputs;
  {
    IKXLockSection Lock = ReadLock();
    TKXStreamPin::DownStreamFillPossibleStreamTypes(P, AForPin);
    Inputs = KXKeep(Items(FDataTypeSources));
  }
  for (const auto& D : Inputs)
    D.Pin->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  TKeptList<TKXBasicSinkPin> Inputs;
  {
    IKXLockSection Lock = ReadLock();
    TKXStreamPin::UpStreamFillPossibleStreamTypes(P, AForPin);
    Inputs = KXKeep(Items(FDataTypeSources));
  }
  for (const auto& D : Inputs)
    D.Pin->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

// Going back: from the pin the search is for, its receivers; from a pin whose type follows
// inputs, those inputs; from the head of the chain, forth again. AOrder orders the candidates
// at the head (downstream searches only).
TKXSourcePin::TKXBackStep TKXSourcePin::BackStep(TKXPinTypeRestricted* P, TKXPin* AForPin,
                                                 bool AOrder) {
  TKXBackStep R;
  IKXLockSection Lock = ReadLock();
  if (this == AForPin) {
    R.Receivers = true;
    R.Next = KXKeep(SinkConnectionPins(FSinkPins));
  } else if (FDataTypeSources.Count() == 0) {
    R.Head = true;
    if (AOrder && !P->Ordered)
      OrderStreamTypes(P);
  } else {
    R.Next = KXKeep(Items(FDataTypeSources));
  }
  return R;
}

void TKXSourcePin::DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                             TKXPin* AForPin) {
  const TKXBackStep Step = BackStep(P, AForPin, true);
  if (Step.Head)
    return DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  for (const auto& N : Step.Next)
    if (Step.Receivers)
      N.Pin->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
    else
      N.Pin->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                           TKXPin* AForPin) {
  const TKXBackStep Step = BackStep(P, AForPin, false);
  if (Step.Head)
    return UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  for (const auto& N : Step.Next)
    if (Step.Receivers)
      N.Pin->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
    else
      N.Pin->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                              TKXPin* AForPin) {
  if (this == AForPin)
    return;
  TKeptList<TKXBasicSinkPin> Receivers;
  {
    IKXLockSection Lock = ReadLock();
    RemoveWhere(P, [&](const TGUID& ID) { return !ListsType(this, ID); });
    Receivers = KXKeep(SinkConnectionPins(FSinkPins));
  }
  for (const auto& K : Receivers)
    K.Pin->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                            TKXPin* AForPin) {
  if (this == AForPin)
    return;
  TKeptList<TKXBasicSinkPin> Receivers;
  {
    IKXLockSection Lock = ReadLock();
    RemoveWhere(P, [&](const TGUID& ID) { return !KXAccepts(this, ID); });
    Receivers = KXKeep(SinkConnectionPins(FSinkPins));
  }
  for (const auto& K : Receivers)
    K.Pin->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

TKXSourcePin::TKeptInputs TKXSourcePin::KeptDataTypeSources() {
  IKXLockSection Lock = ReadLock();
  return KXKeep(Items(FDataTypeSources));
}

Integer TKXSourcePin::UpStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(KeptDataTypeSources(), [&](TKXBasicSinkPin* D) {
    return D->UpStreamForthQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSourcePin::DownStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(KeptDataTypeSources(), [&](TKXBasicSinkPin* D) {
    return D->DownStreamForthQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSourcePin::UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  TKXPinTypeRestricted Unused;
  const TKXBackStep Step = BackStep(&Unused, AForPin, false);
  if (Step.Head)
    return UpStreamForthQueryPossybleInterface(AIID, AForPin);
  return FirstRefusal(Step.Next, [&](TKXBasicSinkPin* N) {
    return Step.Receivers ? N->UpStreamForthQueryPossybleInterface(AIID, AForPin)
                          : N->UpStreamBackQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  TKXPinTypeRestricted Unused;
  const TKXBackStep Step = BackStep(&Unused, AForPin, false);
  if (Step.Head)
    return DownStreamForthQueryPossybleInterface(AIID, AForPin);
  return FirstRefusal(Step.Next, [&](TKXBasicSinkPin* N) {
    return Step.Receivers ? N->DownStreamForthQueryPossybleInterface(AIID, AForPin)
                          : N->DownStreamBackQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  TKeptList<TKXBasicSinkPin> Receivers;
  {
    IKXLockSection Lock = ReadLock();
    if (const Integer R = OwnInterface(this, AIID))
      return R;
    Receivers = KXKeep(SinkConnectionPins(FSinkPins));
  }
  return FirstRefusal(Receivers, [&](TKXBasicSinkPin* K) {
    return K->UpStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  TKeptList<TKXBasicSinkPin> Receivers;
  {
    IKXLockSection Lock = ReadLock();
    if (!ListsType(this, AIID))
      return rtl::E_NOINTERFACE;
    Receivers = KXKeep(SinkConnectionPins(FSinkPins));
  }
  return FirstRefusal(Receivers, [&](TKXBasicSinkPin* K) {
    return K->DownStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

void TKXSourcePin::ChangeConnectionType(TKXBasicPin* AReceiver, const TGUID& AIID) {
  TKXSubmit Submit;
  for (;;) {
    const uint64_t Generation = detail::KXChainGeneration();
    {
      IKXLockSection Lock = ReadLock();
      const TKXPinEntry* E = FSinkPins.GetItemByPin(AReceiver);
      if (!E || E->ConnectedID == AIID)
        return;
    }
    // Agreed without this pin's lock: the walk goes back along the chain.
    const TGUID NewID = DownStreamFindConnectionID(AReceiver, true);
    IKXLockSection Lock = WriteLock();
    if (detail::KXChainGeneration() != Generation)
      continue; // the chain changed while the type was agreed
    TKXPinEntry* E = FSinkPins.GetItemByPin(AReceiver);
    // A receiver whose type stays what it was has its value already.
    if (!E || NewID == E->ConnectedID)
      return;
    E->ConnectedID = NewID;
    E->SubmitFunction = GetSubmitFunctionID(NewID);
    Submit = E->SubmitFunction;
    break;
  }
  NewConnection(AReceiver, Submit);
}

void TKXSourcePin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  TKeptList<TKXBasicSinkPin> Sources = KeptDataTypeSources();
  if (Sources.empty())
    ForthChainReconnect(ADownIID, AUpIID);
  else
    for (const auto& D : Sources)
      D.Pin->BackChainReconnect(ADownIID, AUpIID);
}

void TKXSourcePin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  ForthChainReconnectOf(nullptr, ADownIID, AUpIID);
}

void TKXSourcePin::ReconnectChainOf(TKXBasicPin* AReceiver, const TGUID& ADownIID,
                                    const TGUID& AUpIID) {
  // With no output anywhere following an input, each record's type is agreed between its two
  // ends alone: a new one changes no other, so only it and the chain behind it are agreed again.
  // Otherwise the receiver may restrict what a follower in this chain may carry.
  if (!detail::KXAnyInputFollowed())
    ForthChainReconnectOf(AReceiver, ADownIID, AUpIID);
  else
    BackChainReconnect(ADownIID, AUpIID);
}

void TKXSourcePin::ForthChainReconnectOf(TKXBasicPin* AOnly, const TGUID& ADownIID,
                                         const TGUID& AUpIID) {
  // Each record is re-agreed, then the chain goes on behind it, without this pin's lock. The
  // guards keep the receivers and the pins that take their data (a converter's input) meanwhile.
  TKeptList<TKXBasicPin> Receivers;
  TKeptList<TKXBasicPin> Connections;
  {
    IKXLockSection Lock = ReadLock();
    std::vector<TKXBasicPin*> Real, Connection;
    for (Integer I = 0; I < FSinkPins.Count(); ++I)
      if (const TKXPinEntry* E = FSinkPins.Items(I);
          E->RealPin && E->ConnectionPin && (!AOnly || E->RealPin == AOnly)) {
        Real.push_back(E->RealPin);
        Connection.push_back(E->ConnectionPin);
      }
    Receivers = KXKeep(Real);
    Connections = KXKeep(Connection);
  }
  for (const auto& R : Receivers) {
    ChangeConnectionType(R.Pin, ADownIID);
    TKXBasicPin* Connection = nullptr;
    {
      IKXLockSection Lock = ReadLock();
      if (const TKXPinEntry* E = FSinkPins.GetItemByPin(R.Pin))
        Connection = E->ConnectionPin;
    }
    const bool Kept = std::any_of(Connections.begin(), Connections.end(),
                                  [&](const auto& C) { return C.Pin == Connection; });
    if (Kept)
      if (auto* K = rtl::ObjectCast<TKXBasicSinkPin>(Connection))
        K->ForthChainReconnect(ADownIID, AUpIID);
  }
}

void TKXSourcePin::BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList) {
  TKXStreamPin::BackPopulateStreamChains(AChain, AList);
  std::vector<TKXBasicSinkPin*> Sources;
  {
    IKXLockSection Lock = ReadLock();
    Sources = Items(FFunctionSources);
  }
  for (size_t I = 0; I < Sources.size(); ++I) {
    if (I == 0) {
      Sources[I]->BackPopulateStreamChains(AChain, AList);
    } else {
      auto* Branch = rtl::Create<TKXObjectList>();
      AChain->Add(Branch);
      Sources[I]->BackPopulateStreamChains(AChain, Branch);
    }
  }
}

// --- sink side ----------------------------------------------------------------------------

TGUID TKXBasicSinkPin::UpStreamFindConnectionID(TKXSourcePin* AOtherPin, const TGUID& APreferedID) {
  // Asks the source only: no hold of this pin's lock is needed (nor allowed while calling it).
  TGUID Result = KXNULLID;
  if (!AOtherPin)
    return Result;
  TKXPinTypeRestricted P;
  AOtherPin->UpStreamFillPossibleStreamTypes(&P, this);
  for (Integer I = P.GetLength(); I-- > 0;) {
    const TGUID ID = P.GetID(I);
    if (!KXAccepts(AOtherPin, ID))
      continue;
    if (ID == APreferedID)
      return ID;
    if (Result == KXNULLID)
      Result = ID;
  }
  return Result;
}

bool TKXBasicSinkPin::CheckUpStreamInterfaces(TKXSourcePin* AOtherPin, bool AUseConverters) {
  if (HasToIgnoreUpstream())
    return true;
  TKXConverterRef Converter;
  TKXFormatConverterClass Class = nullptr;
  const TGUID Down =
      AOtherPin->DownStreamFindConnectionID(this, AUseConverters, false, Converter, Class);
  return UpStreamFindConnectionID(AOtherPin, Down) != KXNULLID;
}

TKXBasicSinkPin::TKeptOutputs TKXBasicSinkPin::KeptDataTypeDependants() {
  IKXLockSection Lock = ReadLock();
  return KXKeep(FDataTypeDependants);
}

void TKXSinkPin::DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  TKeptOutputs Outputs;
  {
    IKXLockSection Lock = ReadLock();
    TKXBasicSinkPin::DownStreamFillPossibleStreamTypes(P, AForPin);
    Outputs = KXKeep(FDataTypeDependants);
  }
  for (const auto& S : Outputs)
    S.Pin->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSinkPin::UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  TKeptOutputs Outputs;
  {
    IKXLockSection Lock = ReadLock();
    TKXBasicSinkPin::UpStreamFillPossibleStreamTypes(P, AForPin);
    if (!HasToIgnoreUpstream())
      Outputs = KXKeep(FDataTypeDependants);
  }
  for (const auto& S : Outputs)
    S.Pin->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXBasicSinkPin::DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                                TKXPin* AForPin) {
  if (this == AForPin) {
    for (const auto& S : KeptDataTypeDependants())
      S.Pin->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (const TKept<TKXSourcePin> Source = KeptRealSource(this); Source.Pin) {
    Source.Pin->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
  } else {
    if (!P->Ordered)
      OrderStreamTypes(P);
    DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXBasicSinkPin::UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                              TKXPin* AForPin) {
  if (this == AForPin) {
    for (const auto& S : KeptDataTypeDependants())
      S.Pin->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (!HasToIgnoreUpstream()) {
    if (const TKept<TKXSourcePin> Source = KeptRealSource(this); Source.Pin)
      Source.Pin->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
    else
      UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXBasicSinkPin::DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                                 TKXPin* AForPin) {
  if (this == AForPin)
    return;
  TKeptOutputs Outputs;
  {
    IKXLockSection Lock = ReadLock();
    RemoveWhere(P, [&](const TGUID& ID) { return !KXAccepts(this, ID); });
    Outputs = KXKeep(FDataTypeDependants);
  }
  for (const auto& S : Outputs)
    S.Pin->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXBasicSinkPin::UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                               TKXPin* AForPin) {
  if (this == AForPin || HasToIgnoreUpstream())
    return;
  TKeptOutputs Outputs;
  {
    IKXLockSection Lock = ReadLock();
    RemoveWhere(P, [&](const TGUID& ID) { return !ListsType(this, ID); });
    Outputs = KXKeep(FDataTypeDependants);
  }
  for (const auto& S : Outputs)
    S.Pin->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

Integer TKXSinkPin::UpStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
    return S->UpStreamBackQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSinkPin::DownStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
    return S->DownStreamBackQueryPossybleInterface(AIID, this);
  });
}

Integer TKXBasicSinkPin::UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
      return S->UpStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (const TKept<TKXSourcePin> Source = KeptRealSource(this); Source.Pin)
    return Source.Pin->UpStreamBackQueryPossybleInterface(AIID, AForPin);
  return UpStreamForthQueryPossybleInterface(AIID, AForPin);
}

Integer TKXBasicSinkPin::DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
      return S->DownStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (const TKept<TKXSourcePin> Source = KeptRealSource(this); Source.Pin)
    return Source.Pin->DownStreamBackQueryPossybleInterface(AIID, AForPin);
  return DownStreamForthQueryPossybleInterface(AIID, AForPin);
}

Integer TKXBasicSinkPin::UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  if (!ListsType(this, AIID))
    return rtl::E_NOINTERFACE;
  return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
    return S->UpStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXBasicSinkPin::DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  if (const Integer R = OwnInterface(this, AIID))
    return R;
  return FirstRefusal(KeptDataTypeDependants(), [&](TKXSourcePin* S) {
    return S->DownStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

void TKXBasicSinkPin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  TKXSourcePin* Source;
  IKXDestroyLockSection Guard;
  {
    IKXLockSection Lock = ReadLock();
    Source = ChainSource();
    if (Source)
      Guard = Source->DestroyLockIntf()->Instance()->PeerHold();
  }
  if (Source && Guard)
    Source->BackChainReconnect(ADownIID, AUpIID);
  else if (!Source)
    ForthChainReconnect(ADownIID, AUpIID);
}

void TKXBasicSinkPin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  for (const auto& S : KeptDataTypeDependants())
    S.Pin->ForthChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  TKXBasicSinkPin::BackChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  // The type is agreed with the source without this pin's lock, then stored if the source is
  // still the one feeding it and the chain did not change meanwhile.
  for (;;) {
    const uint64_t Generation = detail::KXChainGeneration();
    TKXSourcePin* Source;
    IKXDestroyLockSection Guard;
    {
      IKXLockSection Lock = ReadLock();
      Source = rtl::ObjectCast<TKXSourcePin>(FConnectionSourcePin);
      if (Source)
        Guard = Source->DestroyLockIntf()->Instance()->PeerHold();
    }
    if (!Source || !Guard)
      break;
    const TGUID Up = UpStreamFindConnectionID(Source, Source->GetConnectionID(this));
    IKXLockSection Lock = WriteLock();
    if (detail::KXChainGeneration() != Generation)
      continue;
    if (FConnectionSourcePin == Source) {
      FConnectedID = Up;
      FSubmitFunction = GetSubmitFunctionID(Up);
    }
    break;
  }
  TKXBasicSinkPin::ForthChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList) {
  TKXBasicSinkPin::BackPopulateStreamChains(AChain, AList);
  if (TKXSourcePin* Source = ChainSource())
    Source->BackPopulateStreamChains(AChain, AList);
}

} // namespace kx
