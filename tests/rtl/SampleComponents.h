// Registered components for the form-stream tests and the fuzz targets: a small form framework
// with the shapes a real form stores. Controls nest inside their parent's record; fonts are
// persistent sub-objects ("Font.Size"); positions and margins store themselves through defined
// properties ("Position.Point = '(56,64)'"); a brush holds a gradient with a collection of
// points; colours are integers written as identifiers; a blob stores binary data and strings of
// every kind; a bindings component stores lists of identifiers and strings, the way a binding
// manager does.
//
// The classes keep write -> read -> write stable, which the fuzz targets check: whatever a
// stream sets, writing it again and reading that gives the same stream.
#pragma once

#include <string>
#include <vector>

#include "rtl/Rtl.h"

namespace sample {

enum TSampleFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TSampleFontStyles = rtl::TSet<TSampleFontStyle>;
enum TSampleBrushKind : uint8_t { bkNone, bkSolid, bkGradient };

// The colour type: a Cardinal under its own name, written as claWhite or xFF3560C5.
using TSampleColor = uint32_t;
const rtl::TTypeInfo* SampleColorType();
constexpr TSampleColor claWhite = 0xFFFFFFFF;
constexpr TSampleColor claBlack = 0xFF000000;
constexpr TSampleColor claYellow = 0xFFFFFF00;

// Events of loading, when a log is set: "Loaded:<name>", "Parent:<name>=<parent>".
extern std::vector<std::string>* GLog;

class TSampleFont : public rtl::TPersistent {
  RTL_CLASS(TSampleFont, rtl::TPersistent)
public:
  float Size() const { return FSize; }
  void SetSize(float AValue);
  const rtl::String& Family() const { return FFamily; }
  void SetFamily(const rtl::String& AValue) { FFamily = AValue; }
  TSampleFontStyles Style() const { return FStyle; }
  void SetStyle(TSampleFontStyles AValue) { FStyle = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleFont>& C);

private:
  float FSize = 12;
  rtl::String FFamily = "Segoe UI";
  TSampleFontStyles FStyle;
};

// X and Y, stored together as the defined property Point = '(x,y)'.
class TSamplePosition : public rtl::TPersistent {
  RTL_CLASS(TSamplePosition, rtl::TPersistent)
public:
  float X() const { return FX; }
  void SetX(float AValue) { FX = AValue; }
  float Y() const { return FY; }
  void SetY(float AValue) { FY = AValue; }
  // The point that is not stored (the owner's initial position).
  void SetDefault(float AX, float AY) {
    FX = FDefaultX = AX;
    FY = FDefaultY = AY;
  }
  static void RegisterMembers(rtl::TClassBuilder<TSamplePosition>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

private:
  void ReadPoint(rtl::TReader* AReader);
  void WritePoint(rtl::TWriter* AWriter);
  float FX = 0;
  float FY = 0;
  float FDefaultX = 0;
  float FDefaultY = 0;
};

// Left, Top, Right, Bottom, stored together as Rect = '(l,t,r,b)'.
class TSampleBounds : public rtl::TPersistent {
  RTL_CLASS(TSampleBounds, rtl::TPersistent)
public:
  float Values[4] = {0, 0, 0, 0};

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

private:
  void ReadRect(rtl::TReader* AReader);
  void WriteRect(rtl::TWriter* AWriter);
};

class TSampleGradientPoint : public rtl::TCollectionItem {
  RTL_CLASS(TSampleGradientPoint, rtl::TCollectionItem)
public:
  using rtl::TCollectionItem::TCollectionItem;
  TSampleColor Color() const { return FColor; }
  void SetColor(TSampleColor AValue) { FColor = AValue; }
  float Offset() const { return FOffset; }
  void SetOffset(float AValue) { FOffset = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleGradientPoint>& C);

private:
  TSampleColor FColor = claBlack;
  float FOffset = 0;
};

class TSampleGradient : public rtl::TPersistent {
  RTL_CLASS(TSampleGradient, rtl::TPersistent)
public:
  TSampleGradient();
  ~TSampleGradient() override;
  rtl::TOwnedCollection* Points() const { return FPoints; }
  TSamplePosition* StartPosition() const { return FStart; }
  TSamplePosition* StopPosition() const { return FStop; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleGradient>& C);

private:
  rtl::TOwnedCollection* FPoints;
  TSamplePosition* FStart;
  TSamplePosition* FStop;
};

class TSampleBrush : public rtl::TPersistent {
  RTL_CLASS(TSampleBrush, rtl::TPersistent)
public:
  TSampleBrush();
  ~TSampleBrush() override;
  TSampleBrushKind Kind() const { return FKind; }
  void SetKind(TSampleBrushKind AValue) { FKind = AValue; }
  TSampleColor Color() const { return FColor; }
  void SetColor(TSampleColor AValue) { FColor = AValue; }
  TSampleGradient* Gradient() const { return FGradient; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleBrush>& C);

private:
  TSampleBrushKind FKind = bkSolid;
  TSampleColor FColor = claWhite;
  TSampleGradient* FGradient;
};

// A visual control: it sits inside a parent (the form or another control) and is stored in its
// parent's record.
class TSampleControl : public rtl::TComponent {
  RTL_CLASS(TSampleControl, rtl::TComponent)
public:
  explicit TSampleControl(rtl::TComponent* AOwner);
  ~TSampleControl() override;

  bool HasParent() const override { return true; }
  rtl::TComponent* GetParentComponent() const override { return FParent; }
  // Refuses a parent that would make a cycle.
  void SetParentComponent(rtl::TComponent* AParent) override;
  void Loaded() override;

  TSamplePosition* Position() const { return FPosition; }
  TSampleFont* Font() const { return FFont; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue) { FWidth = AValue; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t AValue) { FHeight = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  const rtl::String& Text() const { return FText; }
  void SetText(const rtl::String& AValue);
  int16_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int16_t AValue) { FTabOrder = AValue; }
  float RotationAngle() const { return FRotationAngle; }
  void SetRotationAngle(float AValue) { FRotationAngle = AValue; }
  TSampleControl* FocusTarget() const { return FFocusTarget; }
  void SetFocusTarget(TSampleControl* AValue);
  rtl::TNotifyEvent OnClick;

  // Whether the last Text was set while the control was loading.
  bool TextSetWhileLoading = false;

  static void RegisterMembers(rtl::TClassBuilder<TSampleControl>& C);

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

private:
  rtl::TComponent* FParent = nullptr;
  TSamplePosition* FPosition;
  TSampleFont* FFont;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FVisible = true;
  rtl::String FText;
  int16_t FTabOrder = -1;
  float FRotationAngle = 0;
  TSampleControl* FFocusTarget = nullptr;
};

class TSampleButton : public TSampleControl {
  RTL_CLASS(TSampleButton, TSampleControl)
public:
  using TSampleControl::TSampleControl;
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleButton>& C);

private:
  bool FDefault = false;
};

class TSampleShape : public TSampleControl {
  RTL_CLASS(TSampleShape, TSampleControl)
public:
  explicit TSampleShape(rtl::TComponent* AOwner);
  ~TSampleShape() override;
  TSampleBrush* Fill() const { return FFill; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleShape>& C);

private:
  TSampleBrush* FFill;
};

// A non-visual component that still lives inside a control (an animation of a shape).
class TSampleAnimation : public rtl::TComponent {
  RTL_CLASS(TSampleAnimation, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  bool HasParent() const override { return true; }
  rtl::TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(rtl::TComponent* AParent) override;

  double Duration() const { return FDuration; }
  void SetDuration(double AValue) { FDuration = AValue; }
  bool Loop() const { return FLoop; }
  void SetLoop(bool AValue) { FLoop = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  const rtl::String& PropertyName() const { return FPropertyName; }
  void SetPropertyName(const rtl::String& AValue) { FPropertyName = AValue; }
  rtl::TDateTime StartTime() const { return FStartTime; }
  void SetStartTime(rtl::TDateTime AValue) { FStartTime = AValue; }
  static void RegisterMembers(rtl::TClassBuilder<TSampleAnimation>& C);

protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

private:
  rtl::TComponent* FParent = nullptr;
  double FDuration = 0.2;
  bool FLoop = false;
  bool FEnabled = false;
  rtl::String FPropertyName;
  rtl::TDateTime FStartTime = 0;
};

// Binary data, numbers and strings of every kind.
class TSampleBlob : public rtl::TComponent {
  RTL_CLASS(TSampleBlob, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  rtl::TBytes Data;
  rtl::String ShortText, LongText, WideText, UTF8Text;
  int64_t Big = 0;
  uint32_t Counter = 0;
  double Ratio = 0;
  // Stored through the defined property Samples = (1.5s 2.25f 12.5c 45000.0d Int64(7)).
  float SingleSample = 0;
  double DoubleSample = 0;
  int64_t CurrencySample = 0; // in units of 1/10000
  rtl::TDateTime DateSample = 0;
  int64_t Int64Sample = 0;
  bool HasSamples = false;
  static void RegisterMembers(rtl::TClassBuilder<TSampleBlob>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

private:
  void ReadData(rtl::TStream* AStream);
  void WriteData(rtl::TStream* AStream);
  void ReadSamples(rtl::TReader* AReader);
  void WriteSamples(rtl::TWriter* AWriter);
};

// A stand-in for a binding manager: one defined property, Bindings, a list of component groups
// (an identifier, then entries: a list of property, class, pin name and a connection entry).
struct TSampleBinding {
  std::string Component;
  std::string Property;
  std::string ClassName;
  std::string PinName;
  std::string Keyword;            // "Sinks", "State", a source name, or "nil"
  std::vector<std::string> Links; // after Sinks: pin names; after State: the link name
  bool operator==(const TSampleBinding&) const = default;
};

class TSampleBindings : public rtl::TComponent {
  RTL_CLASS(TSampleBindings, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  std::vector<TSampleBinding> Bindings;

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

private:
  void ReadBindings(rtl::TReader* AReader);
  void WriteBindings(rtl::TWriter* AWriter);
};

class TSampleForm : public rtl::TComponent {
  RTL_CLASS(TSampleForm, rtl::TComponent)
public:
  explicit TSampleForm(rtl::TComponent* AOwner);
  ~TSampleForm() override;
  void Loaded() override;

  const rtl::String& Caption() const { return FCaption; }
  void SetCaption(const rtl::String& AValue) { FCaption = AValue; }
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  bool Visible = true;
  rtl::String StyleLookup;
  TSampleBounds* Margins() const { return FMargins; }

  // Event handlers for the stored forms.
  void ButtonClick(rtl::TObject* ASender);
  void OtherClick(rtl::TObject* ASender);
  int32_t Compute(int32_t AValue) { return AValue; } // not an event handler
  rtl::TObject* LastSender = nullptr;
  int Clicks = 0;

  static void RegisterMembers(rtl::TClassBuilder<TSampleForm>& C);

private:
  rtl::String FCaption;
  TSampleBounds* FMargins;
};

// The small form embedded through the resource table.
class TResourceTestForm : public rtl::TComponent {
  RTL_CLASS(TResourceTestForm, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  rtl::String Caption;
  int32_t Size = 0;
  static void RegisterMembers(rtl::TClassBuilder<TResourceTestForm>& C);
};

class TResourceTestChild : public rtl::TComponent {
  RTL_CLASS(TResourceTestChild, rtl::TComponent)
public:
  using rtl::TComponent::TComponent;
  int32_t Size = 0;
  static void RegisterMembers(rtl::TClassBuilder<TResourceTestChild>& C);
};

// Registers every class above and the colour identifiers; safe to call more than once.
void RegisterSampleClasses();

} // namespace sample

RTL_DECLARE_ENUM_TYPE(sample::TSampleFontStyle, "TSampleFontStyle", "fsBold", "fsItalic",
                      "fsUnderline", "fsStrikeOut");
RTL_DECLARE_SET_TYPE(sample::TSampleFontStyles, "TSampleFontStyles");
RTL_DECLARE_ENUM_TYPE(sample::TSampleBrushKind, "TSampleBrushKind", "bkNone", "bkSolid",
                      "bkGradient");
