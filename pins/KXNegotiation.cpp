// Stream negotiation across chains: which stream type a link carries when components declare
// that an output's type follows an input's, the candidate lists filled and narrowed along such
// chains, the interface queries walking the same chains, and the re-agreement of a chain after
// one of its links changed. Source and sink sides together.
//
// Every step takes the read lock of the pin it visits (re-agreement takes write locks), one pin
// at a time. Walks end when they come back to the pin the search is made for (ForPin).
#include "KXFormatConverter.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "detail/KXDelivery.h"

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
Integer FirstRefusal(const std::vector<T*>& AItems, F&& AAsk) {
  for (T* Item : AItems)
    if (const Integer R = AAsk(Item))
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
  IKXLockSection Lock = ReadLock();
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
  for (size_t C = FFormatConverters.size(); C-- > 0;) {
    TKXFormatConverter* Conv = FFormatConverters[C]->GetInstance();
    if (!Conv->OutputPin() || !Conv->InputPin())
      continue;
    const TGUID T = Conv->OutputPin()->DownStreamFindConnectionID(AOtherPin, false);
    if (T != KXNULLID && KXAccepts(AOtherPin, T)) {
      AConverter = FFormatConverters[C];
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

void TKXSourcePin::DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  TKXStreamPin::DownStreamFillPossibleStreamTypes(P, AForPin);
  for (TKXBasicSinkPin* D : Items(FDataTypeSources))
    D->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  TKXStreamPin::UpStreamFillPossibleStreamTypes(P, AForPin);
  for (TKXBasicSinkPin* D : Items(FDataTypeSources))
    D->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                             TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  if (this == AForPin) {
    for (TKXBasicSinkPin* K : SinkConnectionPins(FSinkPins))
      K->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (FDataTypeSources.Count() == 0) {
    if (!P->Ordered)
      OrderStreamTypes(P);
    DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else {
    for (TKXBasicSinkPin* D : Items(FDataTypeSources))
      D->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXSourcePin::UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                           TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  if (this == AForPin) {
    for (TKXBasicSinkPin* K : SinkConnectionPins(FSinkPins))
      K->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (FDataTypeSources.Count() == 0) {
    UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else {
    for (TKXBasicSinkPin* D : Items(FDataTypeSources))
      D->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXSourcePin::DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                              TKXPin* AForPin) {
  if (this == AForPin)
    return;
  IKXLockSection Lock = ReadLock();
  RemoveWhere(P, [&](const TGUID& ID) { return !ListsType(this, ID); });
  for (TKXBasicSinkPin* K : SinkConnectionPins(FSinkPins))
    K->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSourcePin::UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                            TKXPin* AForPin) {
  if (this == AForPin)
    return;
  IKXLockSection Lock = ReadLock();
  RemoveWhere(P, [&](const TGUID& ID) { return !KXAccepts(this, ID); });
  for (TKXBasicSinkPin* K : SinkConnectionPins(FSinkPins))
    K->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

Integer TKXSourcePin::UpStreamQueryPossybleInterface(const TGUID& AIID) {
  IKXLockSection Lock = ReadLock();
  return FirstRefusal(Items(FDataTypeSources), [&](TKXBasicSinkPin* D) {
    return D->UpStreamForthQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSourcePin::DownStreamQueryPossybleInterface(const TGUID& AIID) {
  IKXLockSection Lock = ReadLock();
  return FirstRefusal(Items(FDataTypeSources), [&](TKXBasicSinkPin* D) {
    return D->DownStreamForthQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSourcePin::UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  if (this == AForPin)
    return FirstRefusal(SinkConnectionPins(FSinkPins), [&](TKXBasicSinkPin* K) {
      return K->UpStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (FDataTypeSources.Count() == 0)
    return UpStreamForthQueryPossybleInterface(AIID, AForPin);
  return FirstRefusal(Items(FDataTypeSources), [&](TKXBasicSinkPin* D) {
    return D->UpStreamBackQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  if (this == AForPin)
    return FirstRefusal(SinkConnectionPins(FSinkPins), [&](TKXBasicSinkPin* K) {
      return K->DownStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (FDataTypeSources.Count() == 0)
    return DownStreamForthQueryPossybleInterface(AIID, AForPin);
  return FirstRefusal(Items(FDataTypeSources), [&](TKXBasicSinkPin* D) {
    return D->DownStreamBackQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  IKXLockSection Lock = ReadLock();
  if (const Integer R = OwnInterface(this, AIID))
    return R;
  return FirstRefusal(SinkConnectionPins(FSinkPins), [&](TKXBasicSinkPin* K) {
    return K->UpStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXSourcePin::DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  IKXLockSection Lock = ReadLock();
  if (!ListsType(this, AIID))
    return rtl::E_NOINTERFACE;
  return FirstRefusal(SinkConnectionPins(FSinkPins), [&](TKXBasicSinkPin* K) {
    return K->DownStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

void TKXSourcePin::ChangeConnectionType(Integer APinIndex, const TGUID& AIID) {
  TKXBasicPin* Receiver;
  TKXSubmit Submit;
  IKXDestroyLockSection ReceiverGuard;
  {
    IKXLockSection Lock = WriteLock();
    if (APinIndex < 0 || APinIndex >= FSinkPins.Count())
      return;
    TKXPinEntry* E = FSinkPins.Items(APinIndex);
    if (E->ConnectedID == AIID)
      return;
    const TGUID NewID = DownStreamFindConnectionID(E->RealPin, true);
    // A receiver whose type stays what it was has its value already.
    if (NewID == E->ConnectedID)
      return;
    E->ConnectedID = NewID;
    E->SubmitFunction = GetSubmitFunctionID(NewID);
    Receiver = E->RealPin;
    Submit = E->SubmitFunction;
    // The receiver is served after the lock goes; it must not finish its destruction meanwhile
    // (it cannot have yet: it is still on record).
    ReceiverGuard = Receiver->DestroyLockIntf()->Instance()->KeepAlive();
    if (!ReceiverGuard)
      return;
  }
  NewConnection(Receiver, Submit);
}

void TKXSourcePin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  std::vector<TKXBasicSinkPin*> Sources;
  {
    IKXLockSection Lock = ReadLock();
    Sources = Items(FDataTypeSources);
  }
  if (Sources.empty())
    ForthChainReconnect(ADownIID, AUpIID);
  else
    for (TKXBasicSinkPin* D : Sources)
      D->BackChainReconnect(ADownIID, AUpIID);
}

void TKXSourcePin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  IKXLockSection Lock = WriteLock();
  for (Integer I = 0; I < FSinkPins.Count(); ++I) {
    TKXBasicPin* Connection = FSinkPins.Items(I)->ConnectionPin;
    ChangeConnectionType(I, ADownIID);
    if (I < FSinkPins.Count() && FSinkPins.Items(I)->ConnectionPin == Connection)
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

void TKXSinkPin::DownStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  TKXBasicSinkPin::DownStreamFillPossibleStreamTypes(P, AForPin);
  for (TKXSourcePin* S : FDataTypeDependants)
    S->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXSinkPin::UpStreamFillPossibleStreamTypes(TKXPinTypeRestricted* P, TKXPin* AForPin) {
  IKXLockSection Lock = ReadLock();
  TKXBasicSinkPin::UpStreamFillPossibleStreamTypes(P, AForPin);
  if (!HasToIgnoreUpstream())
    for (TKXSourcePin* S : FDataTypeDependants)
      S->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXBasicSinkPin::DownStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                                TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      S->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (TKXSourcePin* Source = ChainRealSource()) {
    Source->DownStreamBackRestrictPossibleStreamTypes(P, AForPin);
  } else {
    if (!P->Ordered)
      OrderStreamTypes(P);
    DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXBasicSinkPin::UpStreamBackRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                              TKXPin* AForPin) {
  if (this == AForPin) {
    for (TKXSourcePin* S : DataTypeDependants())
      S->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  } else if (!HasToIgnoreUpstream()) {
    if (TKXSourcePin* Source = ChainRealSource())
      Source->UpStreamBackRestrictPossibleStreamTypes(P, AForPin);
    else
      UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
  }
}

void TKXBasicSinkPin::DownStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                                 TKXPin* AForPin) {
  if (this == AForPin)
    return;
  IKXLockSection Lock = ReadLock();
  RemoveWhere(P, [&](const TGUID& ID) { return !KXAccepts(this, ID); });
  for (TKXSourcePin* S : DataTypeDependants())
    S->DownStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

void TKXBasicSinkPin::UpStreamForthRestrictPossibleStreamTypes(TKXPinTypeRestricted* P,
                                                               TKXPin* AForPin) {
  if (this == AForPin || HasToIgnoreUpstream())
    return;
  IKXLockSection Lock = ReadLock();
  RemoveWhere(P, [&](const TGUID& ID) { return !ListsType(this, ID); });
  for (TKXSourcePin* S : DataTypeDependants())
    S->UpStreamForthRestrictPossibleStreamTypes(P, AForPin);
}

Integer TKXSinkPin::UpStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
    return S->UpStreamBackQueryPossybleInterface(AIID, this);
  });
}

Integer TKXSinkPin::DownStreamQueryPossybleInterface(const TGUID& AIID) {
  return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
    return S->DownStreamBackQueryPossybleInterface(AIID, this);
  });
}

Integer TKXBasicSinkPin::UpStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
      return S->UpStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (TKXSourcePin* Source = ChainRealSource())
    return Source->UpStreamBackQueryPossybleInterface(AIID, AForPin);
  return UpStreamForthQueryPossybleInterface(AIID, AForPin);
}

Integer TKXBasicSinkPin::DownStreamBackQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
      return S->DownStreamForthQueryPossybleInterface(AIID, AForPin);
    });
  if (TKXSourcePin* Source = ChainRealSource())
    return Source->DownStreamBackQueryPossybleInterface(AIID, AForPin);
  return DownStreamForthQueryPossybleInterface(AIID, AForPin);
}

Integer TKXBasicSinkPin::UpStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  if (!ListsType(this, AIID))
    return rtl::E_NOINTERFACE;
  return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
    return S->UpStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

Integer TKXBasicSinkPin::DownStreamForthQueryPossybleInterface(const TGUID& AIID, TKXPin* AForPin) {
  if (this == AForPin)
    return 0;
  if (const Integer R = OwnInterface(this, AIID))
    return R;
  return FirstRefusal(DataTypeDependants(), [&](TKXSourcePin* S) {
    return S->DownStreamForthQueryPossybleInterface(AIID, AForPin);
  });
}

void TKXBasicSinkPin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  if (TKXSourcePin* Source = ChainSource())
    Source->BackChainReconnect(ADownIID, AUpIID);
  else
    ForthChainReconnect(ADownIID, AUpIID);
}

void TKXBasicSinkPin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  for (TKXSourcePin* S : DataTypeDependants())
    S->ForthChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::BackChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  TKXBasicSinkPin::BackChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::ForthChainReconnect(const TGUID& ADownIID, const TGUID& AUpIID) {
  // The type is agreed with the source without this pin's lock, then stored if the source is
  // still the one feeding it.
  TKXSourcePin* Source;
  IKXDestroyLockSection Guard;
  {
    IKXLockSection Lock = ReadLock();
    Source = rtl::ObjectCast<TKXSourcePin>(FConnectionSourcePin);
    if (Source)
      Guard = Source->DestroyLockIntf()->Instance()->KeepAlive();
  }
  if (Source && Guard) {
    const TGUID Up = UpStreamFindConnectionID(Source, Source->GetConnectionID(this));
    IKXLockSection Lock = WriteLock();
    if (FConnectionSourcePin == Source) {
      FConnectedID = Up;
      FSubmitFunction = GetSubmitFunctionID(Up);
    }
  }
  TKXBasicSinkPin::ForthChainReconnect(ADownIID, AUpIID);
}

void TKXSinkPin::BackPopulateStreamChains(TKXObjectListList* AChain, TKXObjectList* AList) {
  TKXBasicSinkPin::BackPopulateStreamChains(AChain, AList);
  if (TKXSourcePin* Source = ChainSource())
    Source->BackPopulateStreamChains(AChain, AList);
}

} // namespace kx
