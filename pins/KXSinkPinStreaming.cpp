// Persistence of the sink pin: its source as "SourcePin" (and as the no-state part of a list
// entry), the converter through which it belongs to a state link as "StateConverter", and the
// editor helpers that name its source.
#include "KXFormatConverter.h"
#include "KXGlobals.h"
#include "KXNotifier.h"
#include "KXPinRegistry.h"
#include "KXSinkPin.h"
#include "KXSourcePin.h"
#include "KXUnloadedPin.h"
#include "detail/KXConnectionGrammar.h"

namespace kx {

void TKXSinkPin::DefineProperties(rtl::TFiler* AFiler) {
  TKXBasicSinkPin::DefineProperties(AFiler);
  const bool Writing = rtl::ObjectCast<rtl::TWriter>(AFiler) != nullptr;
  AFiler->DefineProperty(
      "SourcePin", rtl::TReaderProc::Bind<&TKXBasicPin::ReadConnectionsData>(this),
      rtl::TWriterProc::Bind<&TKXSinkPin::WriteConnectionsData>(this), Writing && DoWrite());
  AFiler->DefineProperty(
      "StateConverter",
      rtl::TReaderProc::Bind<&TKXSinkPin::ReadStateConverterConnectionsData>(this),
      rtl::TWriterProc::Bind<&TKXSinkPin::WriteStateConverterConnectionsData>(this),
      Writing && DoStateConverterWrite());
}

bool TKXSinkPin::DoWrite() {
  {
    IKXLockSection Lock = ReadLock();
    if (!FRealSourcePin)
      return false;
  }
  return !DoStateWrite() && !DoStateConverterWrite();
}

bool TKXSinkPin::DoStateConverterWrite() {
  IKXLockSection Lock = ReadLock();
  return DoStateWrite() && FConnectionSourcePin != nullptr;
}

bool TKXSinkPin::DoFormWrite() { return DoStateWrite() || DoWrite(); }

namespace {

// Resolves and connects a stored source of ASink, which holds no lock.
void ConnectStoredSource(rtl::TReader& AReader, TKXSinkPin& ASink,
                         const detail::TKXStoredRef& ARef) {
  if (ARef.Ident.empty()) {
    ASink.Connect(nullptr); // stored as nil: no source
    return;
  }
  detail::CheckKinds(AReader, ASink, {ARef}, {ptSource});
  TKXBasicPin* After = detail::Resolve(ASink, ptSink, ARef.After, ARef.After);
  TKXBasicPin* Source = detail::Resolve(ASink, ptSource, ARef.Ident, ARef.Disp);
  ASink.ConnectAfter(Source, After);
  // A reference that did not connect leaves no placeholder behind.
  KXReleaseUnusedPlace(After);
  KXReleaseUnusedPlace(Source);
}

} // namespace

void TKXSinkPin::ReadConnectionsData(rtl::TReader* AReader) {
  CheckVirtualList();
  detail::TKXStoredRef Ref;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
    Ref = detail::ReadSinkValue(*AReader, *this);
  }
  // Without this pin's lock: a connection takes the source's lock before this pin's.
  ConnectStoredSource(*AReader, *this, Ref);
}

void TKXSinkPin::ReadNoStateListEntry(rtl::TReader* AReader, const String& AIdent) {
  if (AIdent.empty()) {
    ReadConnectionsData(AReader);
    return;
  }
  CheckVirtualList();
  detail::TKXStoredRef Ref;
  Ref.Offset = AReader->Position();
  Ref.Ident = AIdent;
  Ref.Disp = AIdent;
  ApplyFormName(Ref.Ident);
  ApplyFormName(Ref.Disp);
  ConnectStoredSource(*AReader, *this, Ref);
}

namespace {

// The names of ASink's source as stored, or nothing when it has none.
bool SourceNames(TKXSinkPin& ASink, TKXBasicPin* ASource, detail::TKXPeerNames& ANames) {
  if (!ASource)
    return false;
  // Kept from being freed while asked, with no lock of the sink held (the source's lock comes
  // before the sink's).
  IKXDestroyLockSection Alive = ASource->DestroyLockIntf()->Instance()->KeepAlive();
  if (!Alive)
    return false;
  TKXBasicPin* After = ASource->GetConnectedAfterForPin(&ASink);
  // As the source stores it: a real pin the source no longer serves orders nothing.
  if (After && After->GetIsRealPin() && !ASource->IsConnectedTo(After))
    After = nullptr;
  ANames = detail::PeerNames(ASource, After);
  return true;
}

} // namespace

void TKXSinkPin::WriteConnectionsData(rtl::TWriter* AWriter) {
  TKXBasicPin* Source;
  {
    IKXLockSection Lock = ReadLock(); // held: nothing else
    Source = FRealSourcePin;
  }
  detail::TKXPeerNames Names;
  if (SourceNames(*this, Source, Names))
    detail::WriteSinkValue(*AWriter, Names);
  else
    AWriter->WriteIdent("nil"); // the source went since DoWrite asked: read back as none
}

bool TKXSinkPin::WriteNoStateListEntry(rtl::TWriter* AWriter) {
  if (!DoWrite())
    return false;
  WriteConnectionsData(AWriter);
  return true;
}

void TKXSinkPin::WriteStateConverterConnectionsData(rtl::TWriter* AWriter) {
  TKXConverterRef Converter = GetFormatConverter();
  TKXFormatConverter* C = Converter ? Converter->GetInstance() : nullptr;
  AWriter->WriteListBegin();
  WriteStateConnectionsData(AWriter);
  AWriter->WriteString(
      KXGetStreamGUIDFromID(C && C->InputPin() ? C->InputPin()->GetDownStreamID() : KXNULLID));
  AWriter->WriteString(KXGetStreamGUIDFromID(
      C && C->OutputPin() ? C->OutputPin()->GetPrimaryConnectionID() : KXNULLID));
  AWriter->WriteListEnd();
}

void TKXSinkPin::ReadStateConverterConnectionsData(rtl::TReader* AReader) {
  CheckVirtualList();
  String Name;
  TGUID From, To;
  uint64_t TypesAt;
  {
    IKXLockSection Lock = WriteLock(); // held: nothing else of the pin core
    AReader->CheckValue(rtl::vaList);
    Name = detail::ReadStateData(*AReader);
    TypesAt = AReader->Position();
    const String FromText = detail::ReadStoredString(*AReader, "a stream type id");
    const String ToText = detail::ReadStoredString(*AReader, "a stream type id");
    AReader->CheckValue(rtl::vaNull);
    const auto F = TGUID::TryParse(FromText);
    const auto T = TGUID::TryParse(ToText);
    if (!F || !T)
      AReader->ReadErrorAt("Expected two stream type ids {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, "
                           "found '" +
                               FromText + "' and '" + ToText + "'",
                           TypesAt);
    From = *F;
    To = *T;
  }
  const TKXFormatConverterClass Class = KXGetConverter(From, To);
  if (!Class || !Class->InheritsFrom(TKXFormatConverter::StaticClass()))
    AReader->ReadErrorAt("Expected stream types with a registered format converter, found none "
                         "from " +
                             KXGetStreamGUIDFromID(From) + " to " + KXGetStreamGUIDFromID(To),
                         TypesAt);

  // "State" came first and may have let this pin join the link directly. Among other members
  // that is a working membership already; alone in it, the pin leaves so as to join through
  // the stored converter, which the members still to come need.
  if (TKXLinkRef Own = LinkRef()) {
    if (Own->Name() != Name || DoStateConverterWrite() || Own->PinCount() > 1)
      return;
    LeaveStateLink();
  }
  const bool Design = OwnerInDesigning(false);
  TKXStateDispatcher::GetByNameCreate(this, Name, Design);
  TKXLinkRef Link = TKXStateDispatcher::HoldByName(Name, Design);
  if (!Link)
    return;
  auto* Made = static_cast<TKXFormatConverter*>(Class->CreateInstance(nullptr));
  TKXConverterRef Converter(static_cast<IKXFormatConverter*>(Made));
  TKXSinkPin* Input = Made->InputPin();
  TKXSourcePin* Output = Made->OutputPin();
  if (!Input || !Output) {
    Link->DropIfUnused();
    return;
  }
  // Listed before the record exists, as a join through a converter does: a member leaving
  // meanwhile finds it to let go of.
  Link->AddFormatConverter(Converter);
  if (!Output->ConnectAfter(this, nullptr) || !Link->AddPinAfter(Input, this, nullptr)) {
    if (Output->IsConnectedTo(this))
      Output->DisconnectFrom(this);
    Link->RemoveFormatConverter(Converter);
    Link->DropIfUnused();
    return;
  }
  KXNotifyConnected(this, Link.Get());
  KXNotifyChangePin(this);
  UpdateStateValue();
}

String TKXSinkPin::GetLinkStr() {
  TKXBasicPin* Source;
  {
    IKXLockSection Lock = ReadLock(); // held: nothing else
    Source = FRealSourcePin;
  }
  if (!Source)
    return String();
  IKXDestroyLockSection Alive = Source->DestroyLockIntf()->Instance()->KeepAlive();
  if (!Alive)
    return String();
  const bool OtherRoot = Source->GetRootName() != GetRootName();
  String Shown = Source->GetFullIdentName(OtherRoot);
  // Without its root in front, a placeholder's name may be another root's pin ("Form2.Box1.Out"
  // for a component Form2 still to come in this root): the root stays in front then, so that the
  // text typed back finds this source again.
  if (!OtherRoot)
    if (TKXBasicPin* Named = GKXPins->GetByIdentName(GetRoot(), Shown); Named && Named != Source)
      Shown = Source->GetFullIdentName(true);
  return Shown;
}

bool TKXSinkPin::IsLinkedTo(const String& APinName) { return GetLinkStr() == APinName; }

} // namespace kx
