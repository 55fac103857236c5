// Reads the pin data that forms store: the properties of published pins and pin lists, and the
// Bindings property of binding managers. Nothing is created: the stream is walked record by
// record, and the values that are not pin data are skipped.
#include "PinGraph.h"

#include <cctype>
#include <map>

#include "binding/KXBindingRegistry.h"
#include "rtl/Filer.h"
#include "rtl/FormText.h"

namespace kxform {

namespace {

using rtl::TReader;
using rtl::TValueType;

// What the registry says of a binding class: the pin kind, the name extension of its pin, the
// kind of data; nullopt when no row has the class.
struct TBindingInfo {
  TPinKind Kind;
  std::string Extension;
  std::string DataKind;
};

std::optional<TBindingInfo> BindingInfo(const std::string& AClassName) {
  if (!kx::KXGetBindingClassByName(AClassName) || !kx::GKXRegisteredBindings)
    return std::nullopt;
  for (int I = 0; I < kx::GKXRegisteredBindings->Count(); ++I) {
    const kx::TKXRegisteredBinding* Row = kx::GKXRegisteredBindings->Items(I);
    if (Row->BindingClass().ClassName() != AClassName)
      continue;
    TBindingInfo Info;
    switch (Row->Mode()) {
    case kx::brwRead:
    case kx::brwClockSource:
      Info = {TPinKind::Source, "OutputPin", {}};
      break;
    case kx::brwWrite:
    case kx::brwClockSink:
      Info = {TPinKind::Sink, "InputPin", {}};
      break;
    case kx::brwMultiWrite:
      Info = {TPinKind::MultiSink, "InputPin", {}};
      break;
    case kx::brwReadWrite:
      Info = {TPinKind::State, "StatePin", {}};
      break;
    }
    // The friendly name is the kind of data, then the pin kind ("Float SourcePin").
    const std::string& Friendly = Row->FriendlyName();
    Info.DataKind = Friendly.substr(0, Friendly.find(' '));
    return Info;
  }
  return std::nullopt;
}

class TGraphReader {
public:
  TGraphReader(TReader& AReader, TForm& AForm) : R(AReader), F(AForm) {}

  void ReadObject(const std::string& AParent, bool AIsRoot) {
    TReader::TNestingScope Scope(R);
    rtl::TFilerFlags Flags;
    int32_t ChildPos = 0;
    R.ReadPrefix(Flags, ChildPos);
    const std::string Class = R.ReadStr();
    const std::string Name = R.ReadStr();
    if (AIsRoot) {
      F.Root = Name;
      F.RootClass = Class;
    } else {
      F.Components.push_back({Name, Class, AParent});
    }
    Component = AIsRoot ? std::string() : Name;
    Record = Name;
    while (!R.EndOfList())
      ReadProperty();
    R.ReadListEnd();
    while (!R.EndOfList())
      ReadObject(AIsRoot ? std::string() : Name, false);
    R.ReadListEnd();
  }

private:
  // The full name of the pin at APath under the current component.
  std::string PinName(const std::string& AComponent, const std::string& APath) const {
    return F.Root + "." + (AComponent.empty() ? std::string() : AComponent + ".") + APath;
  }

  TPin& PinAt(const std::string& AComponent, const std::string& APath) {
    const std::string Name = PinName(AComponent, APath);
    auto [It, Added] = Index.try_emplace(Name, F.Pins.size());
    if (Added) {
      TPin& P = F.Pins.emplace_back();
      P.Name = Name;
      P.Component = AComponent;
      P.Path = APath;
      P.Where = Here(Property, Detail, R.Position());
    }
    return F.Pins[It->second];
  }

  TWhere Here(const std::string& AProperty, const std::string& ADetail, uint64_t AOffset) {
    TWhere W;
    W.Component = Record;
    W.Property = AProperty;
    W.Detail = ADetail;
    W.Offset = AOffset;
    return W;
  }

  // Counts the stored text in the current property, so that a text form can find it again.
  TWhere HereFor(const std::string& AText, uint64_t AOffset) {
    TWhere W = Here(Property, Detail, AOffset);
    W.Occurrence = Occurrences[AText]++;
    return W;
  }

  // The form name stored for the pin (or pin list) at the current prefix relocates references.
  std::string Relocated(const std::string& AName) const {
    auto It = FormNames.find(Prefix);
    if (It == FormNames.end() || It->second.empty())
      return AName;
    const std::string& Form = It->second;
    if (AName.size() > Form.size() && AName.compare(0, Form.size(), Form) == 0 &&
        AName[Form.size()] == '.')
      return F.Root + AName.substr(Form.size());
    return AName;
  }

  TRef ReadRef() {
    const uint64_t At = R.Position();
    if (R.NextValue() != rtl::vaIdent)
      R.ReadErrorAt("Expected the name of a pin but found " + rtl::ValueTypeName(R.NextValue()),
                    At);
    TRef Ref;
    Ref.Stored = R.ReadIdent();
    Ref.Name = Relocated(Ref.Stored);
    Ref.Where = HereFor(Ref.Stored, At);
    return Ref;
  }

  void ReadAfter(TPin& APin) { APin.Afters.push_back(ReadRef()); }

  // item = ident | (ident [after] ['disp'])
  void ReadPeerItem(TPin& APin) {
    if (R.NextValue() != rtl::vaList) {
      APin.Refs.push_back(ReadRef());
      return;
    }
    R.ReadValue();
    ReadPeerItemRest(APin);
  }

  // What follows the opening of a listed item: ident [after] ['disp'] and the list's end.
  void ReadPeerItemRest(TPin& APin) {
    APin.Refs.push_back(ReadRef());
    if (R.NextValue() == rtl::vaIdent)
      ReadAfter(APin);
    if (rtl::IsStringValueType(R.NextValue()))
      R.ReadString();
    R.ReadListEnd();
  }

  void ReadPeerList(TPin& APin) {
    R.ReadListBegin();
    while (!R.EndOfList())
      ReadPeerItem(APin);
    R.ReadListEnd();
  }

  // ident | (ident, 'disp') | ((ident, after)) | (((ident, 'disp'), after))
  void ReadSinkValue(TPin& APin) {
    if (R.NextValue() != rtl::vaList) {
      APin.Refs.push_back(ReadRef());
      return;
    }
    R.ReadValue();
    if (R.NextValue() == rtl::vaList) {
      R.ReadValue();
      if (R.NextValue() == rtl::vaList) {
        R.ReadValue();
        APin.Refs.push_back(ReadRef());
        R.ReadString();
        R.ReadListEnd();
      } else {
        APin.Refs.push_back(ReadRef());
      }
      ReadAfter(APin);
      R.ReadListEnd();
    } else {
      APin.Refs.push_back(ReadRef());
      R.ReadString();
    }
    R.ReadListEnd();
  }

  // The value of a multi-sink's or a sink's "SourcePin": a sink's shapes are lists of one item
  // that a multi-sink list could hold as well, so one reading serves both.
  void ReadSourcePin(TPin& APin) {
    if (R.NextValue() != rtl::vaList) {
      APin.Kind = TPinKind::Sink;
      APin.Refs.push_back(ReadRef());
      return;
    }
    R.ReadValue();
    if (R.NextValue() == rtl::vaList) {
      R.ReadValue();
      if (R.NextValue() == rtl::vaList) { // (((ident, 'disp'), after))
        APin.Kind = TPinKind::Sink;
        R.ReadValue();
        APin.Refs.push_back(ReadRef());
        R.ReadString();
        R.ReadListEnd();
        ReadAfter(APin);
        R.ReadListEnd();
        R.ReadListEnd();
        return;
      }
      ReadPeerItemRest(APin);
    } else {
      APin.Refs.push_back(ReadRef());
      if (rtl::IsStringValueType(R.NextValue())) { // (ident, 'disp')
        APin.Kind = TPinKind::Sink;
        R.ReadString();
        R.ReadListEnd();
        return;
      }
    }
    if (APin.Kind == TPinKind::Unknown && !R.EndOfList())
      APin.Kind = TPinKind::MultiSink;
    while (!R.EndOfList())
      ReadPeerItem(APin);
    R.ReadListEnd();
  }

  // 'LinkName' | ('LinkName', member ...); the members are the link's pins in other forms.
  std::string ReadStateData() {
    if (R.NextValue() != rtl::vaList)
      return R.ReadString();
    R.ReadValue();
    std::string Link = R.ReadString();
    while (!R.EndOfList())
      R.SkipValue();
    R.ReadListEnd();
    return Link;
  }

  void ReadNoState(TPin& APin, const std::string& AKeyword, uint64_t AAt) {
    if (AKeyword == "Sinks") {
      APin.Kind = TPinKind::Source;
      ReadPeerList(APin);
    } else if (AKeyword == "Sources") {
      APin.Kind = TPinKind::MultiSink;
      ReadPeerList(APin);
    } else { // any other name is the source of a sink
      if (APin.Kind == TPinKind::Unknown)
        APin.Kind = TPinKind::Sink;
      TRef Ref;
      Ref.Stored = AKeyword;
      Ref.Name = Relocated(AKeyword);
      Ref.Where = HereFor(AKeyword, AAt);
      APin.Refs.push_back(std::move(Ref));
    }
  }

  // A pin's list entry, as pin lists and bindings store it.
  void ReadListEntry(TPin& APin) {
    const uint64_t At = R.Position();
    const TValueType Next = R.NextValue();
    if (Next == rtl::vaList) {
      ReadSinkValue(APin);
      if (APin.Kind == TPinKind::Unknown)
        APin.Kind = TPinKind::Sink;
      return;
    }
    if (Next != rtl::vaIdent && Next != rtl::vaNil)
      R.ReadErrorAt("Expected a pin's connections (a name, a list, Sinks, Sources, State or nil) "
                    "but found " +
                        rtl::ValueTypeName(Next),
                    At);
    const std::string Ident = R.ReadIdent();
    if (Ident == "nil")
      return;
    if (Ident != "State") {
      ReadNoState(APin, Ident, At);
      return;
    }
    R.ReadListBegin();
    APin.Link = ReadStateData();
    if (APin.Kind == TPinKind::Unknown)
      APin.Kind = TPinKind::State;
    if (R.NextValue() == rtl::vaList) {
      ReadSinkValue(APin);
    } else if (R.NextValue() == rtl::vaIdent) {
      const uint64_t KeywordAt = R.Position();
      ReadNoState(APin, R.ReadIdent(), KeywordAt);
    }
    R.ReadListEnd();
  }

  void ReadPinList() {
    R.ReadListBegin();
    int Position = 0;
    while (!R.EndOfList()) {
      TPin& P = PinAt(Component, Prefix + "._Pin" + std::to_string(Position++));
      ReadListEntry(P);
    }
    R.ReadListEnd();
  }

  void ReadBindings() {
    R.ReadListBegin();
    while (R.NextValue() == rtl::vaIdent) {
      const std::string Bound = R.ReadIdent();
      while (R.NextValue() == rtl::vaList) {
        R.ReadValue();
        const std::string PropertyName = R.ReadIdent();
        Detail = Bound + "." + PropertyName;
        const uint64_t ClassAt = R.Position();
        const std::string ClassName = R.ReadIdent();
        const TWhere ClassWhere = HereFor(ClassName, ClassAt);
        const std::string PinName = R.ReadString();
        const std::optional<TBindingInfo> Info = BindingInfo(ClassName);
        if (!Info)
          F.UnknownClasses.push_back({ClassName, ClassWhere});
        // References store the save name (property name and extension); the display name
        // is the stored string. Without the class only the display name is known.
        TPin& P = PinAt(Bound, Info ? PropertyName + Info->Extension : PinName);
        if (P.Path != PinName)
          P.Display = PinName;
        if (Info) {
          P.Kind = Info->Kind;
          P.DataKind = Info->DataKind;
        }
        ReadListEntry(P);
        while (!R.EndOfList()) // what the class stores after the pin (a clock's handler)
          R.SkipValue();
        R.ReadListEnd();
        Detail.clear();
      }
    }
    R.ReadListEnd();
  }

  void ReadProperty() {
    Property = R.ReadStr();
    Occurrences.clear();
    const size_t Dot = Property.rfind('.');
    const std::string Last = Dot == std::string::npos ? Property : Property.substr(Dot + 1);
    Prefix = Dot == std::string::npos ? std::string() : Property.substr(0, Dot);
    const TValueType Next = R.NextValue();
    const bool List = Next == rtl::vaList;
    if (Property == "Bindings" && List) {
      ReadBindings();
    } else if (Prefix.empty()) {
      R.SkipValue();
    } else if (Last == "Form" && Next == rtl::vaIdent) {
      FormNames[Prefix] = R.ReadIdent();
    } else if (Last == "State" && (List || rtl::IsStringValueType(Next))) {
      TPin& P = PinAt(Component, Prefix);
      P.Link = ReadStateData();
      if (P.Kind == TPinKind::Unknown)
        P.Kind = TPinKind::State;
    } else if (Last == "SinkPins") {
      TPin& P = PinAt(Component, Prefix);
      P.Kind = TPinKind::Source;
      ReadPeerList(P);
    } else if (Last == "SourcePin") {
      ReadSourcePin(PinAt(Component, Prefix));
    } else if (Last == "StateConverter") {
      TPin& P = PinAt(Component, Prefix);
      P.Kind = TPinKind::Sink;
      R.ReadListBegin();
      P.Link = ReadStateData();
      std::string From = R.ReadString();
      std::string To = R.ReadString();
      P.Converter.emplace(std::move(From), std::move(To));
      R.ReadListEnd();
    } else if (Last == "Pins" && List) {
      ReadPinList();
    } else {
      R.SkipValue();
    }
  }

  TReader& R;
  TForm& F;
  std::string Component; // the publishing component of pins in the current record
  std::string Record;    // the current record's name
  std::string Property;
  std::string Prefix; // the property name without its last part: the pin's path
  std::string Detail;
  std::map<std::string, size_t> Index;
  std::map<std::string, std::string> FormNames;
  std::map<std::string, int> Occurrences;
};

// Finds stored names again in the text of a form: the record's "object Name:" line, then the
// property, then the n-th identifier of that text in it. Strings, numbers and binary data are
// skipped, so only identifiers are compared.
class TTextLocator {
public:
  explicit TTextLocator(std::string_view AText) {
    int Line = 1;
    size_t I = 0;
    while (I < AText.size()) {
      const unsigned char C = static_cast<unsigned char>(AText[I]);
      if (C == '\n') {
        ++Line;
        ++I;
      } else if (C == '\'') {
        for (++I; I < AText.size() && AText[I] != '\'' && AText[I] != '\n'; ++I) {
        }
        ++I;
      } else if (C == '{') {
        for (; I < AText.size() && AText[I] != '}'; ++I)
          Line += AText[I] == '\n';
        ++I;
      } else if (std::isalpha(C) || C == '_' || C >= 0x80) {
        const size_t Start = I;
        while (I < AText.size() &&
               (std::isalnum(static_cast<unsigned char>(AText[I])) || AText[I] == '_' ||
                AText[I] == '.' || static_cast<unsigned char>(AText[I]) >= 0x80))
          ++I;
        Tokens.push_back({std::string(AText.substr(Start, I - Start)), Line});
      } else if (C == '=' || C == ':') {
        Tokens.push_back({std::string(1, char(C)), Line});
        ++I;
      } else {
        ++I;
      }
    }
  }

  int LineOf(const std::string& ARecord, const std::string& AProperty, const std::string& AText,
             int AOccurrence) const {
    size_t I = 0;
    for (; I + 2 < Tokens.size(); ++I)
      if ((Tokens[I].Text == "object" || Tokens[I].Text == "inherited" ||
           Tokens[I].Text == "inline") &&
          Tokens[I + 1].Text == ARecord && Tokens[I + 2].Text == ":")
        break;
    for (; I + 1 < Tokens.size(); ++I)
      if (Tokens[I].Text == AProperty && Tokens[I + 1].Text == "=")
        break;
    if (I + 1 >= Tokens.size())
      return 0;
    const int PropertyLine = Tokens[I].Line;
    for (I += 2; I < Tokens.size(); ++I) {
      if (Tokens[I].Text == "=")
        break; // the next property
      if (Tokens[I].Text == AText && AOccurrence-- == 0)
        return Tokens[I].Line;
    }
    return PropertyLine;
  }

private:
  struct TToken {
    std::string Text;
    int Line;
  };
  std::vector<TToken> Tokens;
};

bool IsText(const rtl::TBytes& AData) {
  if (rtl::IsBinaryForm(AData) || rtl::HasResourceHeader(AData))
    return false;
  return true;
}

} // namespace

std::string WhereText(const TForm& AForm, uint64_t AOffset, int ALine) {
  if (AForm.Text)
    return ALine > 0 ? "line " + std::to_string(ALine) : std::string("(line not found)");
  return "byte offset " + std::to_string(AOffset);
}

std::set<std::string> KnownPinNames(const std::vector<TForm>& AForms) {
  std::set<std::string> Names;
  for (const TForm& F : AForms)
    for (const TPin& P : F.Pins)
      Names.insert(P.Name);
  return Names;
}

TForm ReadPinGraph(const std::string& AFile, const rtl::TBytes& AData, rtl::TCodePage ACodePage) {
  TForm F;
  F.File = AFile;
  F.Text = IsText(AData);
  const std::string_view Text(reinterpret_cast<const char*>(AData.data()), AData.size());
  const rtl::TBytes Binary = F.Text ? rtl::ObjectTextToBinary(Text, ACodePage) : rtl::TBytes();
  rtl::TPointerStream Stream(F.Text ? Binary : AData);
  TReader Reader(&Stream);
  Reader.SetCodePage(ACodePage);
  if (!F.Text && rtl::HasResourceHeader(AData))
    Reader.ReadResourceHeader();
  Reader.ReadSignature();
  try {
    TGraphReader(Reader, F).ReadObject(std::string(), true);
  } catch (const rtl::EEncodingError&) {
    throw;
  } catch (const rtl::EReadError& E) {
    if (!F.Text)
      throw;
    // The text itself was valid; its pin data was not, and only the binary form has offsets.
    throw rtl::EReadError(E.Message() + " of its binary form (kxform tobinary writes it)");
  }

  if (F.Text) {
    const TTextLocator Locator(Text);
    auto Locate = [&](TWhere& W, const std::string& AText) {
      W.Line = Locator.LineOf(W.Component, W.Property, AText, W.Occurrence);
    };
    for (TPin& P : F.Pins) {
      for (TRef& Ref : P.Refs)
        Locate(Ref.Where, Ref.Stored);
      for (TRef& Ref : P.Afters)
        Locate(Ref.Where, Ref.Stored);
    }
    for (TUnknownClass& U : F.UnknownClasses)
      Locate(U.Where, U.ClassName);
  }
  return F;
}

} // namespace kxform
