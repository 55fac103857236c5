/*
 * Implements sample components that store their data in several ways: published properties with
 * defaults, owned sub-objects, hand-written text, list and binary properties, and a nested list of
 * bindings. RegisterMembers names the plain properties, while DefineProperties adds pairs of read
 * and write methods for data that no plain property stores. The two methods of a pair must agree
 * on order and kind of values, or written data cannot be read back. Parent changes and finished
 * loading go to one shared log when a test has set it. RegisterSampleClasses makes the component
 * classes and colour identifiers known by name.
 */
#include "SampleComponents.h"

#include <cmath>
#include <cstdio>

namespace sample {

// Points to a vector owned by whoever sets it, which must outlive the logging. Null turns logging
// off.
std::vector<std::string>* GLog = nullptr;

namespace {

void Log(const std::string& AEntry) {
  if (GLog)
    GLog->push_back(AEntry);
}

// Fixes the decimal separator to a point. A comma would clash with the commas between the numbers.
const rtl::TFormatSettings PointSettings{'.'};

// "(a,b,...)" with exactly ACount numbers.
bool ParseNumbers(const rtl::String& AText, float* AValues, int ACount) {
  // The length is tested first, because front and back are undefined on an empty string.
  if (AText.size() < 2 || AText.front() != '(' || AText.back() != ')')
    return false;
  const rtl::String Body = AText.substr(1, AText.size() - 2);
  size_t Start = 0;
  for (int I = 0; I < ACount; ++I) {
    const size_t Comma = Body.find(',', Start);
    // A comma must be missing exactly at the last number. With ACount 2, "(1)" fails at the first
    // number, where a comma is due, and "(1,2,3)" at the second, where none may follow.
    if ((Comma == rtl::String::npos) != (I == ACount - 1))
      return false;
    long double V;
    // For the last number Comma is npos, so the count is huge and substr stops at the end of Body.
    // Finiteness is tested after narrowing: 1e39 is a valid long double but becomes infinite as a
    // float.
    if (!rtl::TryStrToFloat(Body.substr(Start, Comma - Start), V, PointSettings) ||
        !std::isfinite(static_cast<float>(V)))
      return false;
    // Stored as the loop goes, so a failure further on leaves the array partly filled. Callers
    // therefore parse into a local array and copy it after success.
    AValues[I] = static_cast<float>(V);
    Start = Comma + 1;
  }
  return true;
}

// The counterpart of ParseNumbers, with the same separators and no spaces: 0.5 and 1 become
// "(0.5,1)".
rtl::String FormatNumbers(const float* AValues, int ACount) {
  rtl::String R = "(";
  for (int I = 0; I < ACount; ++I) {
    if (I > 0)
      R += ',';
    R += rtl::FloatToStr(AValues[I], PointSettings);
  }
  return R + ")";
}

struct TColorName {
  const char* Name;
  TSampleColor Value;
};
// Searched in both directions, so a colour listed here is written by its name and not as digits.
constexpr TColorName ColorNames[] = {
    {"claWhite", claWhite}, {"claBlack", claBlack}, {"claYellow", claYellow}};

// claWhite, or x followed by eight hexadecimal digits.
bool IdentToColor(std::string_view AIdent, int64_t& AValue) {
  for (const TColorName& C : ColorNames)
    if (AIdent == C.Name) {
      AValue = C.Value;
      return true;
    }
  // Nine characters are the x and eight digits. Shorter forms are refused, not padded, and AValue
  // stays untouched whenever the result is false.
  if (AIdent.size() != 9 || AIdent[0] != 'x')
    return false;
  uint32_t V = 0;
  for (char Ch : AIdent.substr(1)) {
    int D;
    if (Ch >= '0' && Ch <= '9')
      D = Ch - '0';
    else if (Ch >= 'A' && Ch <= 'F')
      D = Ch - 'A' + 10;
    else
      return false;
    // Eight digits of four bits fill the 32 bits exactly, so nothing overflows. For x000000FF the
    // last two steps give 15 and then 15 * 16 + 15 = 255.
    V = V * 16 + uint32_t(D);
  }
  // V is unsigned, so a colour with its top bit set stays positive in the 64-bit result.
  AValue = V;
  return true;
}

bool ColorToIdent(int64_t AValue, rtl::String& AIdent) {
  for (const TColorName& C : ColorNames)
    if (AValue == C.Value) {
      AIdent = C.Name;
      return true;
    }
  // The x form has room for 32 bits; a value outside that range gets no identifier.
  if (AValue < 0 || AValue > 0xFFFFFFFF)
    return false;
  char Buf[16];
  // Writes upper-case digits padded to eight, the one form IdentToColor accepts: 255 becomes
  // x000000FF. With the terminator that takes 10 of the 16 bytes.
  std::snprintf(Buf, sizeof Buf, "x%08X", static_cast<unsigned>(AValue));
  AIdent = Buf;
  return true;
}

// Climbs from the intended parent towards the root and looks for AChild on the way; finding it
// means the new link would close a circle. A null parent gives false.
bool IsAncestorOrSelf(const rtl::TComponent* AParent, const rtl::TComponent* AChild) {
  // Bounded walk: a parent chain is never longer than the components that exist.
  for (int Steps = 0; AParent && Steps < 100000; ++Steps) {
    if (AParent == AChild)
      return true;
    AParent = AParent->GetParentComponent();
  }
  return false;
}

} // namespace

const rtl::TTypeInfo* SampleColorType() {
  // The static is initialised once, so callers share one type pointer, and the identifiers
  // registered for it belong to the same type the colour properties use.
  static const rtl::TTypeInfo* T =
      rtl::MakeSimpleType(rtl::TTypeKind::tkInteger, "TSampleColor", {}, true, 4);
  return T;
}

// --- Font, position, bounds -------------------------------------------------------------------

void TSampleFont::SetSize(float AValue) {
  // Both ends are excluded. Written as a negated range so that NaN, for which both comparisons are
  // false, is refused as well.
  if (!(AValue > 0 && AValue < 1000))
    throw rtl::EConvertError("Font size must be between 0 and 1000");
  FSize = AValue;
}

void TSampleFont::RegisterMembers(rtl::TClassBuilder<TSampleFont>& C) {
  // A value equal to its default is left out when writing. The default must therefore match what a
  // new font starts with, or the omitted value would come back different.
  C.Published("Size", &TSampleFont::Size, &TSampleFont::SetSize).DefaultValue(12.0f);
  C.Published("Family", &TSampleFont::Family, &TSampleFont::SetFamily)
      .DefaultValue(rtl::String("Segoe UI"));
  C.Published("Style", &TSampleFont::Style, &TSampleFont::SetStyle)
      .DefaultValue(rtl::TValue::From(TSampleFontStyles{}));
}

void TSamplePosition::RegisterMembers(rtl::TClassBuilder<TSamplePosition>& C) {
  // Published for bindings and designers, stored as Point.
  C.Published("X", &TSamplePosition::X, &TSamplePosition::SetX).Stored(false);
  C.Published("Y", &TSamplePosition::Y, &TSamplePosition::SetY).Stored(false);
}

void TSamplePosition::DefineProperties(rtl::TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // The last argument says whether there is anything to write. It compares with the defaults, not
  // with zero: where they are 0 and 1, a point at (0,0) is stored and one at (0,1) is not.
  AFiler->DefineProperty("Point", rtl::TReaderProc::Bind<&TSamplePosition::ReadPoint>(this),
                         rtl::TWriterProc::Bind<&TSamplePosition::WritePoint>(this),
                         FX != FDefaultX || FY != FDefaultY);
}

void TSamplePosition::ReadPoint(rtl::TReader* AReader) {
  const rtl::String Text = AReader->ReadString();
  float V[2];
  if (!ParseNumbers(Text, V, 2))
    throw rtl::EConvertError("Invalid point '" + Text + "'");
  // Assigned after both numbers have parsed, so bad text leaves the old position in place.
  FX = V[0];
  FY = V[1];
}

void TSamplePosition::WritePoint(rtl::TWriter* AWriter) {
  const float V[2] = {FX, FY};
  AWriter->WriteString(FormatNumbers(V, 2));
}

void TSampleBounds::DefineProperties(rtl::TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // One side other than zero is enough to store all four. A rectangle of zeros is left out, so
  // reading it back relies on new bounds starting at zero.
  const bool HasData = Values[0] != 0 || Values[1] != 0 || Values[2] != 0 || Values[3] != 0;
  AFiler->DefineProperty("Rect", rtl::TReaderProc::Bind<&TSampleBounds::ReadRect>(this),
                         rtl::TWriterProc::Bind<&TSampleBounds::WriteRect>(this), HasData);
}

void TSampleBounds::ReadRect(rtl::TReader* AReader) {
  const rtl::String Text = AReader->ReadString();
  float V[4];
  if (!ParseNumbers(Text, V, 4))
    throw rtl::EConvertError("Invalid rectangle '" + Text + "'");
  // Copied in one go after the whole text has parsed, so an error leaves the old rectangle intact.
  std::copy(V, V + 4, Values);
}

void TSampleBounds::WriteRect(rtl::TWriter* AWriter) {
  AWriter->WriteString(FormatNumbers(Values, 4));
}

// --- Gradient and brush -----------------------------------------------------------------------

void TSampleGradientPoint::RegisterMembers(rtl::TClassBuilder<TSampleGradientPoint>& C) {
  // The explicit type links the number to the colour identifiers that RegisterSampleClasses
  // registers.
  C.Published("Color", &TSampleGradientPoint::Color, &TSampleGradientPoint::SetColor)
      .Type(SampleColorType());
  C.Published("Offset", &TSampleGradientPoint::Offset, &TSampleGradientPoint::SetOffset);
}

TSampleGradient::TSampleGradient()
    : FPoints(rtl::Create<rtl::TOwnedCollection>(this, TSampleGradientPoint::StaticClass())),
      FStart(rtl::Create<TSamplePosition>()), FStop(rtl::Create<TSamplePosition>()) {
  // Set as a default, not just as a value, so that an untouched stop position counts as unchanged
  // and is not written.
  FStop->SetDefault(0, 1);
}

TSampleGradient::~TSampleGradient() {
  // The constructor created these three and the gradient owns them. Their properties have no
  // setters, so the pointers are still the ones made there.
  rtl::FreeObject(FPoints);
  rtl::FreeObject(FStart);
  rtl::FreeObject(FStop);
}

void TSampleGradient::RegisterMembers(rtl::TClassBuilder<TSampleGradient>& C) {
  C.Published("Points", &TSampleGradient::Points);
  C.Published("StartPosition", &TSampleGradient::StartPosition);
  C.Published("StopPosition", &TSampleGradient::StopPosition);
}

TSampleBrush::TSampleBrush() : FGradient(rtl::Create<TSampleGradient>()) {}
TSampleBrush::~TSampleBrush() { rtl::FreeObject(FGradient); }

void TSampleBrush::RegisterMembers(rtl::TClassBuilder<TSampleBrush>& C) {
  C.Published("Kind", &TSampleBrush::Kind, &TSampleBrush::SetKind)
      .DefaultValue(rtl::TValue::From(bkSolid));
  C.Published("Color", &TSampleBrush::Color, &TSampleBrush::SetColor)
      .Type(SampleColorType())
      .DefaultValue(rtl::TValue::From(claWhite));
  C.Published("Gradient", &TSampleBrush::Gradient);
}

// --- Controls ---------------------------------------------------------------------------------

TSampleControl::TSampleControl(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FPosition(rtl::Create<TSamplePosition>()),
      FFont(rtl::Create<TSampleFont>()) {}

TSampleControl::~TSampleControl() {
  rtl::FreeObject(FPosition);
  rtl::FreeObject(FFont);
}

void TSampleControl::SetParentComponent(rtl::TComponent* AParent) {
  // Checked before the assignment, so a refused parent leaves the old one in place. Null passes
  // and takes the control out of its parent.
  if (IsAncestorOrSelf(AParent, this))
    throw rtl::EComponentError("A control cannot be placed inside itself");
  FParent = AParent;
  // Gives entries such as "Parent:Button1=Panel1", or "=nil" at the end when the parent is
  // cleared.
  Log("Parent:" + Name() + "=" + (AParent ? AParent->Name() : std::string("nil")));
}

void TSampleControl::Loaded() {
  inherited::Loaded();
  Log("Loaded:" + Name());
}

void TSampleControl::SetText(const rtl::String& AValue) {
  FText = AValue;
  // Captures the state at the moment of assignment, because the loading flag is gone by the time a
  // test could look.
  TextSetWhileLoading = ComponentState().Contains(rtl::csLoading);
}

void TSampleControl::SetFocusTarget(TSampleControl* AValue) {
  FFocusTarget = AValue;
  // Asks the target to report its own destruction, so that Notification can clear the pointer
  // before it dangles.
  if (AValue)
    AValue->FreeNotification(this);
}

void TSampleControl::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // Two separate tests, since one component can be both parent and focus target and then both
  // pointers must go.
  if (AOperation == rtl::opRemove) {
    if (AComponent == FParent)
      FParent = nullptr;
    if (AComponent == FFocusTarget)
      FFocusTarget = nullptr;
  }
}

void TSampleControl::RegisterMembers(rtl::TClassBuilder<TSampleControl>& C) {
  C.Published("Position", &TSampleControl::Position);
  C.Published("Width", &TSampleControl::Width, &TSampleControl::SetWidth).DefaultValue(int32_t(0));
  C.Published("Height", &TSampleControl::Height, &TSampleControl::SetHeight)
      .DefaultValue(int32_t(0));
  C.Published("Visible", &TSampleControl::Visible, &TSampleControl::SetVisible).DefaultValue(true);
  C.Published("Text", &TSampleControl::Text, &TSampleControl::SetText).Type(rtl::CaptionType());
  C.Published("Font", &TSampleControl::Font);
  // The default is -1, so a tab order of 0 differs from it and is stored.
  C.Published("TabOrder", &TSampleControl::TabOrder, &TSampleControl::SetTabOrder)
      .DefaultValue(rtl::TValue::From(int16_t(-1)));
  C.Published("RotationAngle", &TSampleControl::RotationAngle, &TSampleControl::SetRotationAngle);
  C.Published("FocusTarget", &TSampleControl::FocusTarget, &TSampleControl::SetFocusTarget);
  C.Published("OnClick", &TSampleControl::OnClick, &TSampleControl::OnClick);
}

void TSampleButton::RegisterMembers(rtl::TClassBuilder<TSampleButton>& C) {
  C.Published("Default", &TSampleButton::Default, &TSampleButton::SetDefault).DefaultValue(false);
}

TSampleShape::TSampleShape(rtl::TComponent* AOwner)
    : TSampleControl(AOwner), FFill(rtl::Create<TSampleBrush>()) {}
TSampleShape::~TSampleShape() { rtl::FreeObject(FFill); }

void TSampleShape::RegisterMembers(rtl::TClassBuilder<TSampleShape>& C) {
  C.Published("Fill", &TSampleShape::Fill);
}

void TSampleAnimation::SetParentComponent(rtl::TComponent* AParent) {
  if (IsAncestorOrSelf(AParent, this))
    throw rtl::EComponentError("An animation cannot be placed inside itself");
  FParent = AParent;
  Log("Parent:" + Name() + "=" + (AParent ? AParent->Name() : std::string("nil")));
}

void TSampleAnimation::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // The parent is not owned, so the pointer is dropped when that component goes away.
  if (AOperation == rtl::opRemove && AComponent == FParent)
    FParent = nullptr;
}

void TSampleAnimation::RegisterMembers(rtl::TClassBuilder<TSampleAnimation>& C) {
  C.Published("Duration", &TSampleAnimation::Duration, &TSampleAnimation::SetDuration)
      .DefaultValue(0.2);
  C.Published("Loop", &TSampleAnimation::Loop, &TSampleAnimation::SetLoop).DefaultValue(false);
  C.Published("Enabled", &TSampleAnimation::Enabled, &TSampleAnimation::SetEnabled)
      .DefaultValue(false);
  C.Published("PropertyName", &TSampleAnimation::PropertyName, &TSampleAnimation::SetPropertyName);
  // The explicit type marks the number as a date and time instead of a plain floating-point value.
  C.Published("StartTime", &TSampleAnimation::StartTime, &TSampleAnimation::SetStartTime)
      .Type(rtl::DateTimeType());
}

// --- Blob -------------------------------------------------------------------------------------

void TSampleBlob::RegisterMembers(rtl::TClassBuilder<TSampleBlob>& C) {
  // These are data members, so one member pointer serves for both reading and writing.
  C.Published("ShortText", &TSampleBlob::ShortText, &TSampleBlob::ShortText);
  C.Published("LongText", &TSampleBlob::LongText, &TSampleBlob::LongText);
  C.Published("WideText", &TSampleBlob::WideText, &TSampleBlob::WideText);
  C.Published("UTF8Text", &TSampleBlob::UTF8Text, &TSampleBlob::UTF8Text);
  C.Published("Big", &TSampleBlob::Big, &TSampleBlob::Big);
  C.Published("Counter", &TSampleBlob::Counter, &TSampleBlob::Counter)
      .DefaultValue(rtl::TValue::From<uint32_t>(0));
  C.Published("Ratio", &TSampleBlob::Ratio, &TSampleBlob::Ratio);
}

void TSampleBlob::DefineProperties(rtl::TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  AFiler->DefineBinaryProperty("Data", rtl::TStreamProc::Bind<&TSampleBlob::ReadData>(this),
                               rtl::TStreamProc::Bind<&TSampleBlob::WriteData>(this),
                               !Data.empty());
  // A separate flag decides here, because samples that are all zero are still valid data and must
  // be written.
  AFiler->DefineProperty("Samples", rtl::TReaderProc::Bind<&TSampleBlob::ReadSamples>(this),
                         rtl::TWriterProc::Bind<&TSampleBlob::WriteSamples>(this), HasSamples);
}

void TSampleBlob::ReadData(rtl::TStream* AStream) {
  // Sized first, because ReadBuffer needs the room. The whole stream is taken as the content of
  // this property.
  Data.resize(static_cast<size_t>(AStream->Size()));
  AStream->ReadBuffer(Data.data(), Data.size());
}

void TSampleBlob::WriteData(rtl::TStream* AStream) { AStream->WriteBytes(Data); }

void TSampleBlob::ReadSamples(rtl::TReader* AReader) {
  // The values carry no names, so their order and kinds must match WriteSamples exactly.
  AReader->ReadListBegin();
  SingleSample = AReader->ReadSingle();
  DoubleSample = AReader->ReadDouble();
  CurrencySample = AReader->ReadCurrency();
  DateSample = AReader->ReadDate();
  Int64Sample = AReader->ReadInt64();
  AReader->ReadListEnd();
  // Set last, so a read that fails halfway does not mark the samples as present.
  HasSamples = true;
}

void TSampleBlob::WriteSamples(rtl::TWriter* AWriter) {
  AWriter->WriteListBegin();
  AWriter->WriteSingle(SingleSample);
  AWriter->WriteDouble(DoubleSample);
  AWriter->WriteCurrency(CurrencySample);
  AWriter->WriteDate(DateSample);
  // Names the 64-bit kind explicitly, so that even a small number is stored as one.
  AWriter->WriteIntegerOfKind(rtl::vaInt64, Int64Sample);
  AWriter->WriteListEnd();
}

// --- Bindings ---------------------------------------------------------------------------------

void TSampleBindings::DefineProperties(rtl::TFiler* AFiler) {
  AFiler->DefineProperty("Bindings", rtl::TReaderProc::Bind<&TSampleBindings::ReadBindings>(this),
                         rtl::TWriterProc::Bind<&TSampleBindings::WriteBindings>(this),
                         !Bindings.empty());
}

namespace {
// An identifier of the Bindings grammar: one or more dotted parts, none of them a word the
// writer would store as a special kind.
std::string ReadName(rtl::TReader* AReader, bool AAllowNil = false) {
  const std::string Name = AReader->ReadIdent();
  // Tested before the reserved words below, which would refuse it. Just the exact lower-case
  // spelling passes, and just where the caller allows it.
  if (AAllowNil && Name == "nil")
    return Name;
  size_t Start = 0;
  for (;;) {
    const size_t Dot = Name.find('.', Start);
    // Cuts out one dotted part. For "Edit1.Text" the dot is at 5, giving "Edit1", and Start moves
    // to 6; then no dot is found and the count npos takes the rest, "Text".
    const std::string Part = Name.substr(Start, Dot == std::string::npos ? Dot : Dot - Start);
    // The reserved words are refused in any letter case and in any part, since the writer would
    // not store them as ordinary names.
    if (!rtl::IsValidIdent(Part) || rtl::SameText(Part, "nil") || rtl::SameText(Part, "Null") ||
        rtl::SameText(Part, "True") || rtl::SameText(Part, "False"))
      throw rtl::EConvertError("'" + Name + "' is not a name in Bindings");
    if (Dot == std::string::npos)
      return Name;
    Start = Dot + 1;
  }
}
} // namespace

// Reads component names, each followed by its lists. A list holds property, class name, pin name
// as a string and keyword, and after Sinks or State an inner list of links.
void TSampleBindings::ReadBindings(rtl::TReader* AReader) {
  AReader->ReadListBegin();
  // Anything but an identifier ends the loop, and ReadListEnd then expects the end of the outer
  // list.
  while (AReader->NextValue() == rtl::vaIdent) {
    const std::string Component = ReadName(AReader);
    while (AReader->NextValue() == rtl::vaList) {
      AReader->ReadListBegin();
      TSampleBinding B;
      // The name is copied into each binding, which turns the grouped form into a flat vector.
      B.Component = Component;
      B.Property = ReadName(AReader);
      B.ClassName = ReadName(AReader);
      B.PinName = AReader->ReadString();
      // The keyword is the one name here that may be nil.
      B.Keyword = ReadName(AReader, true);
      if (B.Keyword == "Sinks" || B.Keyword == "State") {
        AReader->ReadListBegin();
        // Links are strings after State and checked names after Sinks; WriteBindings makes the
        // same distinction.
        while (!AReader->EndOfList())
          B.Links.push_back(B.Keyword == "State" ? AReader->ReadString() : ReadName(AReader));
        AReader->ReadListEnd();
      }
      AReader->ReadListEnd();
      // Appended when its list is complete. Entries already in the vector are kept, not replaced.
      Bindings.push_back(std::move(B));
    }
  }
  AReader->ReadListEnd();
}

void TSampleBindings::WriteBindings(rtl::TWriter* AWriter) {
  AWriter->WriteListBegin();
  for (size_t I = 0; I < Bindings.size(); ++I) {
    const TSampleBinding& B = Bindings[I];
    // Writes the component name when it differs from the previous entry's. A, A, B gives A with
    // two lists, then B with one. A, B, A writes A twice, which keeps the order when read back.
    if (I == 0 || Bindings[I - 1].Component != B.Component)
      AWriter->WriteIdent(B.Component);
    AWriter->WriteListBegin();
    AWriter->WriteIdent(B.Property);
    AWriter->WriteIdent(B.ClassName);
    AWriter->WriteString(B.PinName);
    AWriter->WriteIdent(B.Keyword);
    // Must name the same keywords as the reader, which expects an inner list after these two and
    // none after others. The list is written even when Links is empty.
    if (B.Keyword == "Sinks" || B.Keyword == "State") {
      AWriter->WriteListBegin();
      for (const std::string& L : B.Links)
        if (B.Keyword == "State")
          AWriter->WriteString(L);
        else
          AWriter->WriteIdent(L);
      AWriter->WriteListEnd();
    }
    AWriter->WriteListEnd();
  }
  AWriter->WriteListEnd();
}

// --- Form -------------------------------------------------------------------------------------

TSampleForm::TSampleForm(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FMargins(rtl::Create<TSampleBounds>()) {}
TSampleForm::~TSampleForm() { rtl::FreeObject(FMargins); }

void TSampleForm::Loaded() {
  inherited::Loaded();
  // Logged after the inherited call, so an entry means that the base class has finished its own
  // part.
  Log("Loaded:" + Name());
}

void TSampleForm::ButtonClick(rtl::TObject* ASender) {
  LastSender = ASender;
  ++Clicks;
}

// Leaves Clicks alone, which tells it apart from ButtonClick when both store the same sender.
void TSampleForm::OtherClick(rtl::TObject* ASender) { LastSender = ASender; }

void TSampleForm::RegisterMembers(rtl::TClassBuilder<TSampleForm>& C) {
  C.Published("Left", &TSampleForm::Left, &TSampleForm::Left);
  C.Published("Top", &TSampleForm::Top, &TSampleForm::Top);
  C.Published("Caption", &TSampleForm::Caption, &TSampleForm::SetCaption).Type(rtl::CaptionType());
  C.Published("ClientWidth", &TSampleForm::ClientWidth, &TSampleForm::ClientWidth);
  C.Published("ClientHeight", &TSampleForm::ClientHeight, &TSampleForm::ClientHeight);
  C.Published("Margins", &TSampleForm::Margins);
  C.Published("Visible", &TSampleForm::Visible, &TSampleForm::Visible).DefaultValue(true);
  C.Published("StyleLookup", &TSampleForm::StyleLookup, &TSampleForm::StyleLookup);
  // Registering the handlers makes them available by name, which is how an event in a form refers
  // to them.
  C.Method<&TSampleForm::ButtonClick>("ButtonClick", {"Sender"});
  C.Method<&TSampleForm::OtherClick>("OtherClick", {"Sender"});
  C.Method<&TSampleForm::Compute>("Compute", {"AValue"});
}

void TResourceTestForm::RegisterMembers(rtl::TClassBuilder<TResourceTestForm>& C) {
  C.Published("Caption", &TResourceTestForm::Caption, &TResourceTestForm::Caption);
  // With 0 as the default, a size such as 7 has to be stored, while 0 is left out.
  C.Published("Size", &TResourceTestForm::Size, &TResourceTestForm::Size).DefaultValue(0);
}

void TResourceTestChild::RegisterMembers(rtl::TClassBuilder<TResourceTestChild>& C) {
  C.Published("Size", &TResourceTestChild::Size, &TResourceTestChild::Size).DefaultValue(0);
}

RTL_IMPLEMENT_CLASS(TSampleFont)
RTL_IMPLEMENT_CLASS(TSamplePosition)
RTL_IMPLEMENT_CLASS(TSampleBounds)
RTL_IMPLEMENT_CLASS(TSampleGradientPoint)
RTL_IMPLEMENT_CLASS(TSampleGradient)
RTL_IMPLEMENT_CLASS(TSampleBrush)
RTL_IMPLEMENT_CLASS(TSampleControl)
RTL_IMPLEMENT_CLASS(TSampleButton)
RTL_IMPLEMENT_CLASS(TSampleShape)
RTL_IMPLEMENT_CLASS(TSampleAnimation)
RTL_IMPLEMENT_CLASS(TSampleBlob)
RTL_IMPLEMENT_CLASS(TSampleBindings)
RTL_IMPLEMENT_CLASS(TSampleForm)
RTL_IMPLEMENT_CLASS(TResourceTestForm)
RTL_IMPLEMENT_CLASS(TResourceTestChild)

void RegisterSampleClasses() {
  // The font, position, brush and other sub-object classes are absent: their owners' constructors
  // create them, so they are not looked up by name.
  rtl::RegisterClasses({TSampleControl::StaticClass(), TSampleButton::StaticClass(),
                        TSampleShape::StaticClass(), TSampleAnimation::StaticClass(),
                        TSampleBlob::StaticClass(), TSampleBindings::StaticClass(),
                        TSampleForm::StaticClass(), TResourceTestForm::StaticClass(),
                        TResourceTestChild::StaticClass()});
  // The two functions must stay inverses of each other, or a colour written as an identifier would
  // read back as another value.
  rtl::RegisterIntegerConsts(SampleColorType(), &IdentToColor, &ColorToIdent);
}

} // namespace sample
