#include "KXPropertyPath.h"

#include <algorithm>

#include "rtl/Collection.h"
#include "rtl/Strings.h"
#include "rtl/SysUtils.h"

namespace kx::detail {

namespace {
// The text after a full stop is cut to this length at every level of a path.
constexpr size_t MaxSubPathLength = 200000;

// An index segment is a marker character followed by a decimal number; the first character is
// dropped unexamined, and anything that is not a number selects 0.
int32_t SegmentIndex(std::string_view ASegment) {
  if (ASegment.empty())
    return 0;
  int32_t Index = 0;
  return rtl::TryStrToInt(ASegment.substr(1), Index) ? Index : 0;
}
} // namespace

const rtl::TRttiProperty* KXSubObjectProperty(rtl::TClass AClass, std::string_view AName) {
  for (const rtl::TRttiProperty* P : AClass->GetProperties())
    if (P->IsPublicOrPublished() && P->PropertyType() &&
        P->PropertyType()->Kind == rtl::TTypeKind::tkClass && P->Name() == AName)
      return P;
  return nullptr;
}

TKXPropertyPath::TKXPropertyPath(String APath) : FPath(std::move(APath)) {}

TKXPropertyPath::TStep TKXPropertyPath::Decide(rtl::TClass AClass, size_t APos, size_t ALen,
                                               bool AReachedAsSubObject) const {
  const std::string_view Text = std::string_view(FPath).substr(APos, ALen);
  TStep Step{AClass, TStepKind::Leaf};
  if (AReachedAsSubObject) {
    if (AClass->InheritsFrom(rtl::TCollection::StaticClass())) {
      const size_t Dot = Text.find('.');
      if (Dot != std::string_view::npos) {
        const size_t RestLen = std::min(Text.size() - Dot - 1, MaxSubPathLength);
        if (RestLen > 0) {
          Step.Kind = TStepKind::Item;
          Step.Index = SegmentIndex(Text.substr(0, Dot));
          Step.NextPos = APos + Dot + 1;
          Step.NextLen = RestLen;
          return Step;
        }
      }
    }
    if (FUse == TUse::Value && AClass->InheritsFrom(rtl::TStrings::StaticClass())) {
      Step.Kind = TStepKind::Line;
      Step.Index = SegmentIndex(Text);
      return Step;
    }
    // Anything else goes on as a path of its own on the same object.
  }
  const size_t Dot = Text.find('.');
  if (Dot == std::string_view::npos) {
    Step.Property = AClass->FindPublicProperty(Text);
    Step.Method = AClass->FindMethod(Text);
    return Step;
  }
  Step.Kind = TStepKind::SubObject;
  Step.Property = KXSubObjectProperty(AClass, Text.substr(0, Dot));
  Step.NextPos = APos + Dot + 1;
  Step.NextLen = std::min(Text.size() - Dot - 1, MaxSubPathLength);
  return Step;
}

TKXPropertyPath::TTarget TKXPropertyPath::Resolve(rtl::TObject* AInstance, TUse AUse) {
  if (FUse != AUse) {
    FSteps.clear();
    FUse = AUse;
  }
  rtl::TObject* Object = AInstance;
  size_t Pos = 0;
  size_t Len = FPath.size();
  bool ReachedAsSubObject = false;
  for (size_t I = 0;; ++I) {
    if (!Object)
      return {};
    const rtl::TClass Class = Object->ClassType();
    if (I == FSteps.size() || FSteps[I].Class != Class) {
      FSteps.resize(I);
      FSteps.push_back(Decide(Class, Pos, Len, ReachedAsSubObject));
    }
    const TStep& Step = FSteps[I];
    switch (Step.Kind) {
    case TStepKind::Item:
      // An index outside the collection raises EListError from the collection itself.
      Object = static_cast<rtl::TCollection*>(Object)->Items(Step.Index);
      ReachedAsSubObject = false;
      break;
    case TStepKind::SubObject:
      Object = Step.Property ? Step.Property->GetValue(Object).AsObject() : nullptr;
      ReachedAsSubObject = true;
      break;
    case TStepKind::Line:
    case TStepKind::Leaf:
      return {Object, &Step};
    }
    Pos = Step.NextPos;
    Len = Step.NextLen;
  }
}

rtl::TValue TKXPropertyPath::Get(rtl::TObject* AInstance) {
  const TTarget T = Resolve(AInstance, TUse::Value);
  if (!T.Object)
    return {};
  if (T.Leaf->Kind == TStepKind::Line) {
    auto* Lines = static_cast<rtl::TStrings*>(T.Object);
    // Beyond the last line is not an error; a negative index is, raised by the list.
    if (T.Leaf->Index < Lines->Count())
      return rtl::TValue(Lines->Get(T.Leaf->Index));
    return rtl::TValue(String());
  }
  if (T.Leaf->Property)
    return T.Leaf->Property->GetValue(T.Object);
  if (T.Leaf->Method)
    return T.Leaf->Method->Invoke(T.Object, {});
  return {};
}

void TKXPropertyPath::Set(rtl::TObject* AInstance, const rtl::TValue& AValue) {
  const TTarget T = Resolve(AInstance, TUse::Value);
  if (!T.Object)
    return;
  if (T.Leaf->Kind == TStepKind::Line) {
    auto* Lines = static_cast<rtl::TStrings*>(T.Object);
    if (T.Leaf->Index < Lines->Count())
      Lines->Put(T.Leaf->Index, AValue.AsString());
    return;
  }
  if (T.Leaf->Property) {
    // A write that fails (a value that does not convert, a read-only property, a setter that
    // raises) is dropped: a received value must never break the delivery that brought it.
    try {
      T.Leaf->Property->SetValue(T.Object, AValue);
    } catch (...) {
    }
    return;
  }
  if (T.Leaf->Method)
    T.Leaf->Method->Invoke(T.Object, std::span<const rtl::TValue>(&AValue, 1));
}

void TKXPropertyPath::Call(rtl::TObject* AInstance) {
  const TTarget T = Resolve(AInstance, TUse::Call);
  if (T.Object && T.Leaf->Method)
    T.Leaf->Method->Invoke(T.Object, {});
}

bool KXComponentWritable(rtl::TComponent* AComponent) {
  return AComponent && !AComponent->Freeing() &&
         !AComponent->ComponentState().Contains(rtl::csDestroying);
}

} // namespace kx::detail
