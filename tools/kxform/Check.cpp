// kxform check: the stored references that name no pin of the given forms, and the binding
// classes that the registry does not hold. Either would leave a placeholder or a failed load
// behind when the form is loaded, without a word at design time.
#include <algorithm>
#include <ostream>

#include "PinGraph.h"
#include "Printable.h"

namespace kxform {

namespace {

size_t EditDistance(const std::string& A, const std::string& B) {
  std::vector<size_t> Row(B.size() + 1);
  for (size_t J = 0; J <= B.size(); ++J)
    Row[J] = J;
  for (size_t I = 1; I <= A.size(); ++I) {
    size_t Diagonal = Row[0];
    Row[0] = I;
    for (size_t J = 1; J <= B.size(); ++J) {
      const size_t Up = Row[J];
      Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (A[I - 1] != B[J - 1])});
      Diagonal = Up;
    }
  }
  return Row[B.size()];
}

// The known name closest to AName, when it is close enough to be a slip of the keyboard.
std::string Nearest(const std::string& AName, const std::set<std::string>& AKnown) {
  std::string Best;
  size_t BestDistance = std::max<size_t>(2, AName.size() / 8) + 1;
  for (const std::string& K : AKnown) {
    const size_t D = EditDistance(AName, K);
    if (D < BestDistance) {
      Best = K;
      BestDistance = D;
    }
  }
  return Best;
}

// Why AName names no pin: which part of it the given forms do not have.
std::string Reason(const std::string& AName, const std::vector<TForm>& AForms) {
  const size_t Dot = AName.find('.');
  const std::string Root = AName.substr(0, Dot);
  const auto Form =
      std::find_if(AForms.begin(), AForms.end(), [&](const TForm& F) { return F.Root == Root; });
  if (Form == AForms.end())
    return "no given form is named " + Root;
  if (Dot == std::string::npos)
    return "it names a form, not a pin";
  const size_t Dot2 = AName.find('.', Dot + 1);
  const std::string Component = AName.substr(Dot + 1, Dot2 - Dot - 1);
  const bool HasComponent =
      std::any_of(Form->Components.begin(), Form->Components.end(),
                  [&](const TComponentRecord& C) { return C.Name == Component; });
  if (!HasComponent)
    return Root + " has no component " + Component;
  if (Dot2 == std::string::npos)
    return "it names a component, not a pin";
  return Root + "." + Component + " stores no pin " + AName.substr(Dot2 + 1);
}

std::string Location(const TForm& AForm, const TWhere& AWhere) {
  std::string S = AForm.File + ": " + WhereText(AForm, AWhere.Offset, AWhere.Line) +
                  ": component " + Printable(AWhere.Component) + ", property " +
                  Printable(AWhere.Property);
  if (!AWhere.Detail.empty())
    S += " (binding " + Printable(AWhere.Detail) + ")";
  return S;
}

} // namespace

int CheckForms(const std::vector<TForm>& AForms, std::ostream& AOut) {
  const std::set<std::string> Known = KnownPinNames(AForms);
  int Problems = 0;
  auto CheckRef = [&](const TForm& F, const TRef& ARef, const char* AWhat) {
    if (Known.count(ARef.Name))
      return;
    ++Problems;
    AOut << Location(F, ARef.Where) << ": " << AWhat << " " << Printable(ARef.Name)
         << " names no pin of the given forms (" << Printable(Reason(ARef.Name, AForms));
    const std::string Near = Nearest(ARef.Name, Known);
    if (!Near.empty())
      AOut << "; did you mean " << Printable(Near) << "?";
    AOut << ")\n";
  };
  for (const TForm& F : AForms) {
    for (const TPin& P : F.Pins) {
      for (const TRef& Ref : P.Refs)
        CheckRef(F, Ref, "the reference");
      for (const TRef& Ref : P.Afters)
        CheckRef(F, Ref, "the after-pin reference");
    }
    for (const TUnknownClass& U : F.UnknownClasses) {
      ++Problems;
      AOut << Location(F, U.Where) << ": the binding class " << Printable(U.ClassName)
           << " is not registered (a load of the form fails on it)\n";
    }
  }
  return Problems;
}

} // namespace kxform
