// Editor texts of the pin kinds, typed connections, and the candidate lists behind them.
//
// Locks: every text is composed from copies taken under the pin's read lock (records) or from a
// link's kept members; names take no lock. Typed connections take no lock of the pin while they
// enumerate or connect: a connection takes the peer's lock and the link's.
#include "KXEditorStrings.h"

#include <algorithm>

#include "KXGlobals.h"
#include "KXMultiSinkPin.h"
#include "KXNaming.h"
#include "KXPinRegistry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "KXStateDispatcher.h"
#include "KXStatePin.h"
#include "KXUnloadedPin.h"

namespace kx {

// --- candidate lists ----------------------------------------------------------------------

bool KXGetPinsValueListSingleRoot(rtl::TStrings* AList, rtl::TComponent* AOwnerComponent,
                                  TKXBasicPin* APin, TKXPinValueFilters AFilters,
                                  const String& ARootName, const String& ASeparator) {
  if (!AList || !AOwnerComponent || !APin)
    return false;
  bool Result = true;
  const bool Save = AFilters.Contains(pvoSaveValue);
  for (int I = 0; I < AOwnerComponent->ComponentCount(); ++I) {
    rtl::TComponent* C = AOwnerComponent->Components(I);
    rtl::TStringList Found;
    if (!KXGetClassPropertiesOfTypeName(C, "TKXPin", &Found, Save))
      Result = false; // what was found is still offered
    for (int K = 0; K < Found.Count(); ++K) {
      auto* Candidate = rtl::ObjectCast<TKXBasicPin>(Found.Objects(K));
      if (!Candidate || Candidate == APin || Candidate->GetOwnerComponent() != C)
        continue;
      bool Accept;
      if (AFilters.Contains(pvoFullList))
        Accept =
            APin->IsCompatible(Candidate, true) &&
            !(AFilters.Contains(pvoExcludeDirectDependency) && APin->DirectDependsOn(Candidate));
      else
        Accept = APin->CanConnectTo(Candidate, true);
      if (!Accept)
        continue;
      String Line = C->Name() + ASeparator + Found.Strings(K);
      if (!ARootName.empty())
        Line = ARootName + ASeparator + Line;
      AList->AddObject(Line, Candidate);
    }
    if (C->ComponentCount() > 0 &&
        !KXGetPinsValueListSingleRoot(AList, C, APin, AFilters, ARootName, ASeparator))
      Result = false;
  }
  return Result;
}

bool KXGetPinsValueListSingle(rtl::TStrings* AList, rtl::TComponent* AOwnerComponent,
                              TKXBasicPin* APin, TKXPinValueFilters AFilters,
                              const String& ARootName, const String& ASeparator) {
  return KXGetPinsValueListSingleRoot(AList, KXGetMainOwnerComponent(AOwnerComponent), APin,
                                      AFilters, ARootName, ASeparator);
}

bool KXGetPinsValueList(rtl::TStrings* AList, TKXBasicPin* APin, const String& ASeparator,
                        TKXPinValueFilters AFilters) {
  if (!APin)
    return false;
  return KXGetPinsValueListSingleRoot(AList, APin->GetRoot(), APin, AFilters, String(), ASeparator);
}

namespace {

// The candidate listed as AName: in ARoot under ARoot's name when ARoot is another root than
// APin's, else in APin's root. With AOwnRootPrefix a name with APin's root name in front matches
// a candidate of APin's root too, whichever root is given (a state pin shows its peer with root).
TKXBasicPin* FindListed(TKXBasicPin* APin, rtl::TComponent* ARoot, const String& AName,
                        TKXPinValueFilters AFilters, bool AOwnRootPrefix) {
  rtl::TComponent* Own = APin->GetRoot();
  if (ARoot && ARoot != Own) {
    rtl::TStringList Candidates;
    KXGetPinsValueListSingle(&Candidates, ARoot, APin, AFilters, ARoot->Name(), ".");
    for (int I = 0; I < Candidates.Count(); ++I)
      if (Candidates.Strings(I) == AName)
        return rtl::ObjectCast<TKXBasicPin>(Candidates.Objects(I));
    // A peer of APin's own root shows with that root's name in front (a state link's member):
    // found there too, whichever root the editor offers.
    if (!AOwnRootPrefix)
      return nullptr;
  }
  rtl::TStringList Candidates;
  KXGetPinsValueList(&Candidates, APin, ".", AFilters);
  const String Prefix = AOwnRootPrefix ? APin->GetRootName() + "." : String();
  for (int I = 0; I < Candidates.Count(); ++I)
    if (Candidates.Strings(I) == AName ||
        (AOwnRootPrefix && Prefix.size() > 1 && Prefix + Candidates.Strings(I) == AName))
      return rtl::ObjectCast<TKXBasicPin>(Candidates.Objects(I));
  return nullptr;
}

// A name typed into an editor asks for a connection: one that is there already is kept, as the
// text shown for it typed back must be (connecting again would refuse it).
bool ConnectOrKeep(TKXBasicPin* APin, TKXBasicPin* APeer) {
  return APin->IsConnectedTo(APeer) || APin->Connect(APeer);
}

// TryLinkTo of the pins with several peers (source, multi-sink): an empty name disconnects
// unless the form is being saved; otherwise the candidate of that name is connected.
bool TryLinkToListed(TKXBasicPin* APin, rtl::TComponent* ARoot, const String& APinName,
                     bool ASaveForm) {
  if (APinName.empty()) {
    if (!ASaveForm)
      APin->Disconnect();
    return true;
  }
  TKXPinValueFilters Filters{pvoFullList};
  if (ASaveForm)
    Filters = Filters + pvoSaveValue;
  // With the root's name in front too: a peer in a state link shows that way.
  TKXBasicPin* Peer = FindListed(APin, ARoot, APinName, Filters, true);
  return Peer && ConnectOrKeep(APin, Peer);
}

// Whether a placeholder may be made for AName: a component's name and a pin's, each part
// non-empty, with the root's name in front or not. A placeholder of any other name would show
// as no connection (its name without the root is empty) or as a name that finds another pin.
bool CouldNameAPin(const String& AName, const String& ARootName) {
  size_t Parts = 0;
  bool FirstIsRoot = false;
  for (size_t From = 0;; ++Parts) {
    const size_t Dot = AName.find('.', From);
    const size_t End = Dot == String::npos ? AName.size() : Dot;
    if (End == From)
      return false;
    if (Parts == 0)
      FirstIsRoot = !ARootName.empty() && AName.compare(0, End, ARootName) == 0;
    if (Dot == String::npos)
      break;
    From = Dot + 1;
  }
  return Parts + 1 >= (FirstIsRoot ? 3u : 2u);
}

// Whether APin is in the link named AName: what it shows in a link of more than two members,
// typed back, keeps it there.
bool InLinkNamed(TKXBasicPin* APin, const String& AName) {
  TKXLinkRef Own = APin->LinkRef();
  return Own && Own->Name() == AName;
}

bool IsDisconnectText(const String& AValue) {
  return AValue.empty() || AValue == KXDisconnectedText;
}

String LinksText(Integer ACount) { return "( " + std::to_string(ACount) + " Links )"; }

// Other members of APin's link, 0 without one.
Integer OtherLinkMembers(TKXBasicPin* APin) {
  TKXLinkRef Link = APin->LinkRef();
  return Link ? Integer(Link->KeepMembers().size()) - 1 : 0;
}

// The link of that name of APin's kind (designed or running), with a hold.
TKXLinkRef LinkNamed(TKXBasicPin* APin, const String& AName) {
  return TKXStateDispatcher::HoldByName(AName, APin->OwnerInDesigning(true));
}

// The name of the other member of APin's link when the link has two members, else empty.
String LinkPeerName(TKXBasicPin* APin, const std::vector<TKXKeptMember>& AMembers) {
  if (AMembers.size() != 2)
    return {};
  TKXBasicPin* Other = AMembers[0].Pin;
  if (Other->GetFullIdentName(true) == APin->GetFullIdentName(true))
    Other = AMembers[1].Pin;
  return Other->GetFullName(true);
}

// Whether AValue is the other member of a link of two that APin shows as its whole state: typed
// back, it keeps the link, where linking to that pin directly would leave it.
bool ShowsLinkPeer(TKXBasicPin* APin, const String& AValue) {
  TKXLinkRef Link = APin->LinkRef();
  return Link && LinkPeerName(APin, Link->KeepMembers()) == AValue &&
         APin->GetEditorString() == AValue;
}

} // namespace

// --- texts --------------------------------------------------------------------------------

// The state row, also what any pin shows without other connections.
String TKXBasicPin::GetEditorString() {
  TKXLinkRef Link = LinkRef();
  if (!Link)
    return KXDisconnectedText;
  std::vector<TKXKeptMember> Members = Link->KeepMembers();
  return Members.size() == 2 ? LinkPeerName(this, Members) : Link->Name();
}

String TKXSourcePin::GetEditorString() {
  const Integer Sinks = GetSinkCount();
  if (Sinks == 0)
    return TKXBasicPin::GetEditorString();
  const Integer Others = OtherLinkMembers(this);
  if (Sinks == 1 && Others <= 0 && !LinkRef())
    return GetLinkStr(0);
  return LinksText(Sinks + std::max<Integer>(0, Others));
}

String TKXMultiSinkPin::GetEditorString() {
  const Integer Sources = GetSourceCount();
  if (Sources == 0)
    return TKXBasicPin::GetEditorString();
  const Integer Others = OtherLinkMembers(this);
  if (Sources == 1 && !LinkRef())
    return GetLinkStr(0);
  return LinksText(Sources + std::max<Integer>(0, Others));
}

String TKXSinkPin::GetEditorString() {
  String Source = GetLinkStr();
  return Source.empty() ? TKXBasicPin::GetEditorString() : Source;
}

// --- typed connections --------------------------------------------------------------------

bool TKXSourcePin::TryLinkTo(rtl::TComponent* ARoot, const String& APinName, const String&,
                             const String&, bool ASaveForm) {
  return TryLinkToListed(this, ARoot, APinName, ASaveForm);
}

bool TKXMultiSinkPin::TryLinkTo(rtl::TComponent* ARoot, const String& APinName, const String&,
                                const String&, bool ASaveForm) {
  return TryLinkToListed(this, ARoot, APinName, ASaveForm);
}

bool TKXSinkPin::TryLinkTo(rtl::TComponent*, const String& ASourceName, const String& ADisplayName,
                           bool) {
  if (ASourceName == "nil") {
    Connect(nullptr);
    return true;
  }
  String Ident = ASourceName, Disp = ADisplayName;
  ApplyFormName(Ident);
  ApplyFormName(Disp);
  if (Ident.empty())
    return false;
  // No lock of this pin: resolving enters the registry, connecting takes the source's lock.
  if (!CouldNameAPin(Ident, GetRootName()) && !GKXPins->GetByIdentName(GetRoot(), Ident) &&
      !GKXPins->GetByDisplayName(GetRoot(), Disp))
    return false;
  TKXBasicPin* Source =
      GKXPins->GetByNameCreate(GetRoot(), ptSource, Ident, Disp, GetFullName(true));
  if (!Source)
    return false;
  const bool Connected = Connect(Source);
  if (!Connected)
    Source->CheckRemove(); // a placeholder made for nothing goes again
  return Connected;
}

bool TKXStatePin::TryLinkTo(rtl::TComponent* ARoot, const String& APinName) {
  if (APinName.empty()) {
    Disconnect();
    return true;
  }
  TKXBasicPin* Peer = FindListed(this, ARoot, APinName, TKXPinValueFilters{pvoFullList}, true);
  return Peer && ConnectOrKeep(this, Peer);
}

bool TKXSourcePin::SetEditorString(rtl::TComponent* ARoot, const String& AValue) {
  if (InLinkNamed(this, AValue) || ShowsLinkPeer(this, AValue))
    return true;
  // What the editor shows for no connection disconnects, as an empty text does.
  return TryLinkTo(ARoot, AValue == KXDisconnectedText ? String() : AValue, AValue, String(),
                   false);
}

bool TKXMultiSinkPin::SetEditorString(rtl::TComponent* ARoot, const String& AValue) {
  if (InLinkNamed(this, AValue) || ShowsLinkPeer(this, AValue))
    return true;
  return TryLinkTo(ARoot, AValue == KXDisconnectedText ? String() : AValue, AValue, String(),
                   false);
}

bool TKXSinkPin::SetEditorString(rtl::TComponent* ARoot, const String& AValue) {
  const bool Was = IsConnected();
  if (IsDisconnectText(AValue)) {
    Disconnect();
    return Was;
  }
  // Resolving the link's name as a pin name would leave the link for a placeholder of that name.
  if (InLinkNamed(this, AValue) || ShowsLinkPeer(this, AValue))
    return true;
  if (TryLinkTo(ARoot, AValue, AValue, false))
    return true;
  TKXLinkRef Link = LinkNamed(this, AValue);
  if (Link && ConnectToState(Link.Get()))
    return true;
  return Was;
}

bool TKXStatePin::SetEditorString(rtl::TComponent* ARoot, const String& AValue) {
  if (IsDisconnectText(AValue)) {
    Disconnect();
    return true;
  }
  TKXLinkRef Link = LinkNamed(this, AValue);
  if (Link) {
    if (Link.Get() == static_cast<TKXStateDispatcher*>(FDispatcher))
      return true; // already a member: the text shown, typed back
    if (ConnectToState(Link.Get()))
      return true;
  }
  // The other member of a link of two, shown as the whole state: also one of another root,
  // which the candidates of the root given do not list.
  if (ShowsLinkPeer(this, AValue))
    return true;
  return TryLinkTo(ARoot, AValue);
}

// --- after pins ---------------------------------------------------------------------------

void TKXSourcePin::SetNotifyAfterByName(TKXPin* APin, const String& AAfterPinName) {
  // Held: nothing else. The after pin is one of this pin's receivers, so no other pin's lock is
  // needed to record it.
  IKXLockSection Lock = WriteLock();
  TKXPinEntry* Entry = FSinkPins.GetItemByPin(APin);
  if (!Entry)
    return;
  TKXBasicPin* After = nullptr;
  for (bool WithRoot : {false, true}) {
    for (Integer I = 0; I < FSinkPins.Count() && !After; ++I) {
      TKXBasicPin* Sink = FSinkPins.Items(I)->RealPin;
      if (Sink != APin && Sink->GetFullName(WithRoot) == AAfterPinName)
        After = Sink;
    }
    if (After)
      break;
  }
  // An after pin whose own chain leads back to APin would make the order circular.
  if (!After || AfterChainReaches(After, APin))
    return;
  Entry->NotifyAfterPin = After;
  After->MarkReferenced();
  FSinkPins.Changed();
  FSinkPins.OrderDirty = true;
}

} // namespace kx
