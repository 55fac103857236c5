/*
 * Builds the list operations that need no storage of their own, such as splitting text, searching
 * and copying, on a few virtual accessors, and supplies those accessors over a vector of string
 * and object pairs. Bulk changes run between BeginUpdate and EndUpdate, whose nesting count holds
 * back notification until the outermost end. An owning list frees objects when their strings are
 * deleted or cleared, or when it is destroyed.
 */
#include "Strings.h"

#include "List.h"
#include "Rtti.h"
#include "SysUtils.h"

namespace rtl {

int TStrings::Add(const String& AValue) {
  const int Index = Count();
  Insert(Index, AValue);
  return Index;
}

int TStrings::AddObject(const String& AValue, TObject* AObject) {
  const int Index = Add(AValue);
  PutObject(Index, AObject);
  return Index;
}

void TStrings::InsertObject(int AIndex, const String& AValue, TObject* AObject) {
  Insert(AIndex, AValue);
  PutObject(AIndex, AObject);
}

bool TStrings::SameString(std::string_view A, std::string_view B) const {
  return FCaseSensitive ? A == B : SameText(A, B);
}

int TStrings::IndexOf(std::string_view AValue) const {
  for (int I = 0, N = Count(); I < N; ++I)
    if (SameString(Get(I), AValue))
      return I;
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  for (int I = 0, N = Count(); I < N; ++I)
    if (GetObject(I) == AObject)
      return I;
  return -1;
}

String TStrings::GetText() const {
  String R;
  for (int I = 0, N = Count(); I < N; ++I) {
    R += Get(I);
    R += FLineBreak;
  }
  return R;
}

// "a\r\n\nb" gives "a", an empty line and "b": CR LF is passed over as a pair, then the second LF
// ends an empty line.
void TStrings::SetText(std::string_view AValue) {
  BeginUpdate();
  try {
    Clear();
    size_t Start = 0;
    while (Start < AValue.size()) {
      size_t End = AValue.find_first_of("\r\n", Start);
      if (End == std::string_view::npos) {
        Add(String(AValue.substr(Start)));
        break;
      }
      Add(String(AValue.substr(Start, End - Start)));
      Start = End + 1;
      if (AValue[End] == '\r' && Start < AValue.size() && AValue[Start] == '\n')
        ++Start;
    }
  } catch (...) {
    // Balances the count before rethrowing; otherwise it would stay above zero and OnChange would
    // remain silent.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* ASource) {
  auto* Source = ObjectCast<TStrings>(ASource);
  if (!Source) {
    TPersistent::Assign(ASource);
    return;
  }
  // Clear would empty the source before it is copied.
  if (Source == this)
    return;
  BeginUpdate();
  try {
    Clear();
    // Only object pointers are copied, so at most one of the two lists may own them.
    for (int I = 0, N = Source->Count(); I < N; ++I)
      AddObject(Source->Get(I), Source->GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares exactly, whatever CaseSensitive says.
bool TStrings::Equals(const TStrings& AOther) const {
  if (Count() != AOther.Count())
    return false;
  for (int I = 0, N = Count(); I < N; ++I)
    if (Get(I) != AOther.Get(I))
      return false;
  return true;
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0)
    SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // The count is already zero when SetUpdateState runs, which lets Changed notify from there; a
  // surplus call does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    SetUpdateState(false);
}

void TStrings::RegisterMembers(TClassBuilder<TStrings>& C) {
  C.Public("Count", &TStrings::Count);
  C.Public("Text", &TStrings::GetText, &TStrings::SetText);
}

TStringList::~TStringList() {
  if (FOwnsObjects)
    for (auto& [S, O] : std::exchange(FList, {}))
      FreeObject(O);
}

// ALimit is exclusive: with 3 strings, Insert passes 4 and accepts index 3, while Get passes 3 and
// rejects it.
void TStringList::Check(int AIndex, int ALimit) const {
  if (AIndex < 0 || AIndex >= ALimit)
    ThrowListIndexError(AIndex);
}

String TStringList::Get(int AIndex) const {
  Check(AIndex, Count());
  return FList[size_t(AIndex)].first;
}

void TStringList::Put(int AIndex, const String& AValue) {
  Check(AIndex, Count());
  FList[size_t(AIndex)].first = AValue;
  Changed();
}

TObject* TStringList::GetObject(int AIndex) const {
  Check(AIndex, Count());
  return FList[size_t(AIndex)].second;
}

// The replaced object is not freed, even by an owning list.
void TStringList::PutObject(int AIndex, TObject* AObject) {
  Check(AIndex, Count());
  FList[size_t(AIndex)].second = AObject;
  Changed();
}

void TStringList::Insert(int AIndex, const String& AValue) {
  Check(AIndex, Count() + 1);
  FList.insert(FList.begin() + AIndex, {AValue, nullptr});
  Changed();
}

void TStringList::Delete(int AIndex) {
  Check(AIndex, Count());
  TObject* Obj = FList[size_t(AIndex)].second;
  // Removed before the object is freed, so code run by its destructor no longer finds it here.
  FList.erase(FList.begin() + AIndex);
  if (FOwnsObjects)
    FreeObject(Obj);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty())
    return;
  // Detaches all entries first, so a destructor that looks back sees an empty list.
  auto Old = std::exchange(FList, {});
  if (FOwnsObjects)
    for (auto& [S, O] : Old)
      FreeObject(O);
  Changed();
}

void TStringList::SetUpdateState(bool AUpdating) {
  if (!AUpdating)
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange.Assigned())
    OnChange(this);
}

RTL_IMPLEMENT_CLASS(TStrings)
RTL_IMPLEMENT_CLASS(TStringList)

} // namespace rtl
