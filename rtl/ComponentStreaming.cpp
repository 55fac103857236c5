// Component level of TReader and TWriter: object records, properties through run-time type
// information, collections, component references, events and defined properties.
#include "ComponentStreaming.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Collection.h"
#include "Rtti.h"
#include "SysUtils.h"

namespace rtl {

namespace detail {
bool FindIntegerConsts(const TTypeInfo* AType, TIdentToInt& AIdentToInt, TIntToIdent& AIntToIdent);
}

namespace {

// The named constants of an integer type: its own, else those registered for form streams.
bool IntegerConstsOf(const TTypeInfo* AType, TIdentToInt& AIdentToInt, TIntToIdent& AIntToIdent) {
  // One converter is enough to take this branch, so the other may come back null. Callers
  // therefore test the pointer they need as well as the result: the reader IdentToInt, the writer
  // IntToIdent.
  if (AType->IdentToInt || AType->IntToIdent) {
    AIdentToInt = AType->IdentToInt;
    AIntToIdent = AType->IntToIdent;
    return true;
  }
  return detail::FindIntegerConsts(AType, AIdentToInt, AIntToIdent);
}

// The published property of that name of AInstance's class, or nullptr.
const TRttiProperty* PublishedProperty(const TObject* AInstance, std::string_view AName) {
  if (AName.empty())
    return nullptr;
  // The visibility is tested after the lookup, so a property that exists but is not published
  // counts as absent. ReadProperty then goes on to the properties the object defines itself.
  const TRttiProperty* P = AInstance->ClassType()->FindProperty(AName);
  return P && P->Visibility() == TMemberVisibility::mvPublished ? P : nullptr;
}

bool IsSmallIntegerValue(TValueType AValue) {
  return AValue == vaInt8 || AValue == vaInt16 || AValue == vaInt32;
}

// Integer values count as numbers too, so a whole number stored in integer form can still be read
// into a floating-point property.
bool IsFloatValue(TValueType AValue) {
  return AValue == vaExtended || AValue == vaSingle || AValue == vaDouble || AValue == vaDate ||
         AValue == vaCurrency || IsIntegerValueType(AValue);
}

// Keeps BeginUpdate/EndUpdate paired when reading a collection fails.
class TCollectionUpdate {
public:
  explicit TCollectionUpdate(TCollection* ACollection) : FCollection(ACollection) {
    FCollection->BeginUpdate();
  }
  // Destructors are noexcept by default. Without noexcept(false), an error from EndUpdate on the
  // normal path would end the program instead of reaching the caller.
  ~TCollectionUpdate() noexcept(false) {
    // EndUpdate reports the change; while an exception is on its way out, stay quiet.
    if (std::uncaught_exceptions() > FExceptions) {
      // A second exception leaving a destructor during unwinding would call std::terminate, so the
      // one already on its way wins.
      try {
        FCollection->EndUpdate();
      } catch (...) {
      }
    } else {
      FCollection->EndUpdate();
    }
  }

private:
  TCollection* FCollection;
  // Taken at construction, so the guard also works when it is created while another exception is
  // unwinding. With 1 at construction, 1 in the destructor means a normal exit and 2 means that
  // reading this collection failed.
  int FExceptions = std::uncaught_exceptions();
};

} // namespace

// --- Reading ----------------------------------------------------------------------------------

String TReader::InstancePath(const String& AProperty) const {
  // For the component Button1 and "Font.Size" this gives "Button1.Font.Size". An unnamed component
  // is shown by its class name, and outside any component the property path stands alone.
  if (!FCurrent)
    return AProperty;
  const String& Owner = FCurrent->Name().empty() ? FCurrent->ClassName() : FCurrent->Name();
  return AProperty.empty() ? Owner : Owner + "." + AProperty;
}

// Runs AWork; an error of the framework other than a filer error becomes an EReadError that
// says what was being read and where.
template <class F>
static void WithContext(const TReader& AReader, const String& AWhat, uint64_t AOffset, F&& AWork) {
  try {
    // Filer errors pass through unchanged, so nested calls do not wrap a message twice and the
    // innermost position is kept. Exceptions that do not derive from Exception pass through as
    // well.
    AWork();
  } catch (const EFilerError&) {
    throw;
  } catch (const Exception& E) {
    AReader.ReadErrorAt("Error reading " + AWhat + ": " + E.Message(), AOffset);
  }
}

namespace {
// The mutex and the list are function-local statics, built on first use, so a static initialiser
// in another source file can register a hook whatever the order of initialisation.
std::mutex& RootLoadedHooksGuard() {
  static std::mutex M;
  return M;
}
std::vector<TRootLoadedHook>& RootLoadedHooks() {
  static std::vector<TRootLoadedHook> Hooks;
  return Hooks;
}
} // namespace

void AddRootLoadedHook(TRootLoadedHook AHook) {
  std::lock_guard Guard(RootLoadedHooksGuard());
  auto& Hooks = RootLoadedHooks();
  // Null hooks and duplicates are ignored. A hook added twice runs once per root, and a single
  // removal takes it out.
  if (AHook && std::find(Hooks.begin(), Hooks.end(), AHook) == Hooks.end())
    Hooks.push_back(AHook);
}

void RemoveRootLoadedHook(TRootLoadedHook AHook) {
  std::lock_guard Guard(RootLoadedHooksGuard());
  std::erase(RootLoadedHooks(), AHook);
}

// Works in two stages. First the whole tree is read and its references are resolved, with each
// component marked by Loading; then Loaded runs on each in reading order, followed by the hooks.
// With a null ARoot the class named in the stream is created; otherwise ARoot must derive from
// that class and is filled in place.
TComponent* TReader::ReadRootComponent(TComponent* ARoot) {
  // A read that failed part way leaves values such as FCurrentPath and FCollectionItems as they
  // stood, so all state kept per stream starts afresh here.
  FCreated.clear();
  FLoaded.clear();
  FLoadedSet.clear();
  FLoadedInSet = 0;
  FFixups.clear();
  FCollectionItems = 0;
  FCurrent = nullptr;
  FCurrentPath.clear();
  FNesting = 0;

  ReadSignature();
  TFilerFlags Flags;
  int32_t ChildPos;
  ReadPrefix(Flags, ChildPos);
  // Positions are noted before the string is read, so that an error points at the start of the
  // offending value and not past it.
  const uint64_t ClassAt = Position();
  const String ClassName = ReadStr();
  TComponent* Root = ARoot;
  const bool Created = Root == nullptr;
  if (Created) {
    const TClass Class = GetClass(ClassName);
    if (!Class)
      ReadErrorAt("Class " + ClassName + " not found (is it registered?)", ClassAt);
    if (!Class->InheritsFrom(TComponent::StaticClass()))
      ReadErrorAt(ClassName + " is not a component class", ClassAt);
    WithContext(*this, "the root " + ClassName, ClassAt,
                [&] { Root = CreateComponent(Class, nullptr); });
  } else if (!Root->ClassType()->InheritsFromName(ClassName)) {
    ReadErrorAt("The stream holds a " + ClassName + ", which " + Root->ClassName() +
                    " does not derive from",
                ClassAt);
  }

  // Must come before any data is read: Root() is the owner of new components and the place where
  // component and method names are looked up.
  SetRoot(Root);
  try {
    Root->Loading();
    // Listed only after Loading has succeeded, so that CancelLoading is never called on a root
    // whose Loading failed.
    FLoaded.push_back(Root);
    const uint64_t NameAt = Position();
    const String Name = ReadStr();
    WithContext(*this, "the name of the root", NameAt, [&] { Root->SetName(Name); });
    TNestingScope Scope(*this);
    ReadData(Root);
    // All components exist by now, so references that pointed forward can be set. It has to happen
    // before the Loaded calls below, which may rely on those references.
    ResolveFixups();
  } catch (...) {
    CleanUpAfterError(Root, Created);
    throw;
  }

  // The list moves to a local and the reader's own state is emptied before any Loaded method runs.
  // The clear() calls matter because a moved-from vector has no specified content.
  std::vector<TComponent*> Loaded = std::move(FLoaded);
  FLoaded.clear();
  FLoadedSet.clear();
  FLoadedInSet = 0;
  FCreated.clear();
  FCurrent = nullptr;
  try {
    for (size_t I = 0; I < Loaded.size(); ++I) {
      try {
        Loaded[I]->Loaded();
      } catch (...) {
        // Components after the failing one have had Loading but will get no Loaded, so their
        // loading state is cancelled. If the second of four fails, the third and fourth are
        // cancelled.
        for (size_t J = I + 1; J < Loaded.size(); ++J)
          Loaded[J]->CancelLoading();
        throw;
      }
    }
    std::vector<TRootLoadedHook> Hooks;
    {
      std::lock_guard Guard(RootLoadedHooksGuard());
      // Working on a copy also means that a hook added or removed while the hooks run takes effect
      // only with the next root.
      Hooks = RootLoadedHooks();
    }
    // Without the guard: a hook may read forms of its own.
    for (TRootLoadedHook Hook : Hooks)
      Hook(Root);
  } catch (...) {
    // A root this read made goes with its failure, as on an error while reading.
    if (Created)
      Root->Free();
    throw;
  }
  return Root;
}

// Gives the smaller of the configured maximum and the number of records of AMinBytes that could
// fit in the stream. With AMax 1000, a stream of 120 bytes and AMinBytes 12 the limit is 10. A
// negative AMax counts as 0, and AMinBytes must not be zero. The result never exceeds AMax, so the
// cast to int cannot overflow.
int TReader::LimitByLength(int AMax, int AMinBytes) const {
  // The whole stream's length rather than what remains: the same limit at any position.
  return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(AMax, 0)),
                                             FStream->Size() / uint64_t(AMinBytes)));
}

// A root made by this read is destroyed whole. A root passed in by the caller survives: only the
// components this read added are freed, and those that were there before merely leave their
// loading state.
void TReader::CleanUpAfterError(TComponent* ARoot, bool ARootCreated) {
  FFixups.clear();
  FCurrent = nullptr;
  // Compared by address only: some of them may be freed already.
  const std::unordered_set<TComponent*> Created(FCreated.begin(), FCreated.end());
  if (ARootCreated) {
    ARoot->Free(); // with everything it owns
  } else {
    // Through the root's own list, which is always valid, rather than through FCreated, whose
    // entries a component's own clean-up might already have freed.
    for (int I = ARoot->ComponentCount() - 1; I >= 0; --I) {
      // Freeing one component may take others out of the list, so the index can lie past its end.
      // If freeing the last of six leaves three, the indexes 4 and 3 are skipped and the walk goes
      // on at 2.
      if (I >= ARoot->ComponentCount())
        continue;
      TComponent* C = ARoot->Components(I);
      if (Created.count(C))
        C->Free();
    }
    // An address found in Created may already be freed, so the set is asked before the component
    // is touched.
    for (TComponent* C : FLoaded)
      if (!Created.count(C))
        C->CancelLoading();
  }
  FCreated.clear();
  FLoaded.clear();
  FLoadedSet.clear();
  FLoadedInSet = 0;
}

// Reads one record: prefix, class name, name, properties, children. An inherited record changes a
// component that already exists; any other creates a new one owned by the root. AParent is the
// component whose child list holds the record, which need not be the owner.
void TReader::ReadComponent(TComponent* AParent) {
  TNestingScope Scope(*this);
  TFilerFlags Flags;
  int32_t ChildPos;
  ReadPrefix(Flags, ChildPos);
  const uint64_t ClassAt = Position();
  const String ClassName = ReadStr();
  const uint64_t NameAt = Position();
  const String Name = ReadStr();
  TComponent* Root = this->Root();
  TComponent* C = nullptr;
  if (Flags.Contains(ffInherited)) {
    // The lookup also accepts the root's own name and names qualified by it, such as
    // "Form1.Button1". Neither is valid in an inherited record, hence the extra tests below.
    C = FindReferencedComponent(Name);
    if (!C || C == Root || Name.find('.') != String::npos)
      ReadErrorAt("Inherited component " + Name + " not found in " + InstancePath(""), NameAt);
    if (!C->ClassType()->InheritsFromName(ClassName))
      ReadErrorAt("Inherited component " + Name + " is a " + C->ClassName() + ", not a " +
                      ClassName,
                  ClassAt);
    // Listed once however often the stream names it. The set catches up with FLoaded only
    // here, so that forms without inherited records never fill it.
    for (; FLoadedInSet < FLoaded.size(); ++FLoadedInSet)
      FLoadedSet.insert(FLoaded[FLoadedInSet]);
    // The insertion succeeds only the first time, so a component named by several inherited
    // records gets one Loading and later one Loaded.
    if (FLoadedSet.insert(C).second) {
      C->Loading();
      FLoaded.push_back(C);
      // C has just been put into the set directly, so the count moves on with it and the catch-up
      // loop does not visit it again.
      ++FLoadedInSet;
    }
  } else {
    const TClass Class = GetClass(ClassName);
    if (!Class)
      ReadErrorAt("Class " + ClassName + " not found (is it registered?)", ClassAt);
    if (!Class->InheritsFrom(TComponent::StaticClass()))
      ReadErrorAt(ClassName + " is not a component class", ClassAt);
    // Tested before the component is made: with a limit of 10, ten are created and the eleventh is
    // refused. The root and inherited components are not in FCreated and do not count.
    if (const int Limit = LimitByLength(FMaxComponents, MinStreamComponentBytes);
        static_cast<int64_t>(FCreated.size()) >= Limit)
      ReadErrorAt("More than " + std::to_string(Limit) +
                      " components in one stream (the reader's limit)",
                  ClassAt);
    WithContext(*this, "a " + ClassName, ClassAt, [&] { C = CreateComponent(Class, Root); });
    // Recorded before anything else is done with it, so that a failure in Loading, SetName or a
    // property still gets the component freed by CleanUpAfterError.
    FCreated.push_back(C);
    C->Loading();
    FLoaded.push_back(C); // new, so not listed yet
    WithContext(*this, "the name of a " + ClassName, NameAt, [&] { C->SetName(Name); });
  }
  // The parent is set before the properties are read, so property setters run on a component that
  // already has its parent. Inherited components are attached to AParent in the same way.
  WithContext(*this, "the parent of " + Name, NameAt, [&] { C->SetParentComponent(AParent); });
  ReadData(C);
}

// Reads two lists, each closed by an end mark: first the properties, then the child components,
// which come back here through ReadComponent. The current component and path are saved because a
// child replaces them, and the path starts empty because it is relative to the component being
// read.
void TReader::ReadData(TComponent* AInstance) {
  TComponent* const SavedCurrent = FCurrent;
  String SavedPath = std::move(FCurrentPath);
  FCurrent = AInstance;
  FCurrentPath.clear();
  while (!EndOfList())
    ReadProperty(AInstance);
  ReadListEnd();
  while (!EndOfList())
    ReadComponent(AInstance);
  ReadListEnd();
  FCurrent = SavedCurrent;
  FCurrentPath = std::move(SavedPath);
}

// Resolves a dotted name from AInstance. For "Font.Size" the loop takes "Font", steps into the
// object it holds and leaves "Size" as the last part, which is looked up on that object.
void TReader::ReadProperty(TPersistent* AInstance) {
  const uint64_t At = Position();
  const String Name = ReadStr();
  if (Name.empty())
    ReadErrorAt("Expected a property name", At);
  // Path is for messages and fixups, while the lookup below uses only Name. Inside a collection
  // item the prefix may be "Items[2].", so "Text" becomes "Items[2].Text".
  const String Path = FCurrentPath + Name;

  // Every part but the last names a published property holding a persistent object.
  TPersistent* Obj = AInstance;
  size_t Start = 0;
  for (size_t Dot; (Dot = Name.find('.', Start)) != String::npos; Start = Dot + 1) {
    const std::string_view Part = std::string_view(Name).substr(Start, Dot - Start);
    const TRttiProperty* P = PublishedProperty(Obj, Part);
    if (!P || P->PropertyType()->Kind != TTypeKind::tkClass)
      ReadErrorAt("Property " + InstancePath(Path) + " does not exist: " + Obj->ClassName() +
                      " has no published object property " + String(Part),
                  At);
    TObject* Sub = nullptr;
    WithContext(*this, InstancePath(Path), At, [&] { Sub = P->GetValue(Obj).AsObject(); });
    Obj = ObjectCast<TPersistent>(Sub);
    if (!Obj)
      ReadErrorAt("Property " + InstancePath(Path) + " cannot be set: " + String(Part) +
                      " holds no persistent object",
                  At);
  }
  const String Last = Name.substr(Start);

  // A published property takes precedence over a defined one of the same name.
  if (const TRttiProperty* P = PublishedProperty(Obj, Last)) {
    ReadPropValue(Obj, P, Path);
    return;
  }

  // A property the object stores itself: DefineProperty calls the reader declared for it.
  String SavedName = std::exchange(FPropName, Last);
  const bool SavedHandled = std::exchange(FPropHandled, false);
  bool Handled = false;
  try {
    WithContext(*this, InstancePath(Path), At, [&] { Obj->CallDefineProperties(this); });
    // Fetched before the saved pair is put back, which overwrites the flag with that of the outer
    // property.
    Handled = FPropHandled;
  } catch (...) {
    FPropName = std::move(SavedName);
    FPropHandled = SavedHandled;
    throw;
  }
  FPropName = std::move(SavedName);
  FPropHandled = SavedHandled;
  // When no declaration matched, the value is still unread, and the stream cannot be followed past
  // it.
  if (!Handled)
    ReadErrorAt("Property " + InstancePath(Path) + " does not exist in " + Obj->ClassName(), At);
}

void TReader::DefineProperty(const String& AName, TReaderProc AReadData, TWriterProc, bool) {
  if (FPropHandled || !AReadData.Assigned() || FPropName.empty() || AName != FPropName)
    return;
  // Set before the call, so a second declaration of the same name does not try to read the value
  // again.
  FPropHandled = true;
  AReadData(this);
}

void TReader::DefineBinaryProperty(const String& AName, TStreamProc AReadData, TStreamProc, bool) {
  if (FPropHandled || !AReadData.Assigned() || FPropName.empty() || AName != FPropName)
    return;
  FPropHandled = true;
  // The whole block is taken from the stream first, so the reader stands behind the value however
  // much of Data the callback consumes.
  TMemoryStream Data(ReadBinary());
  AReadData(&Data);
}

// Looks at the kind of the next value without consuming it, checks it against the type of the
// property, and only then reads and assigns it. Errors therefore carry the position where the
// value starts.
void TReader::ReadPropValue(TPersistent* AInstance, const TRttiProperty* AProperty,
                            const String& APath) {
  const TTypeInfo* T = AProperty->PropertyType();
  const uint64_t At = Position();
  const TValueType Kind = NextValue();
  const String What = InstancePath(APath);
  auto Expected = [&](const char* AExpected) {
    UnexpectedValue((String(AExpected) + " for " + What + " (" + T->Name + ")").c_str(), Kind, At);
  };
  auto Set = [&](const TValue& AValue) {
    WithContext(*this, What, At, [&] { AProperty->SetValue(AInstance, AValue); });
  };
  // Object properties are exempt here: a collection is filled in place and needs no setter, and
  // ReadComponentReference tests for writability itself.
  if (T->Kind != TTypeKind::tkClass && !AProperty->IsWritable())
    ReadErrorAt("Property " + What + " is read-only", At);

  switch (T->Kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64: {
    TIdentToInt IdentToInt = nullptr;
    TIntToIdent IntToIdent = nullptr;
    if (IsIntegerValueType(Kind)) {
      const int64_t V = ReadInt64();
      // Unsigned 64-bit values travel as the signed number with the same bits.
      // 18446744073709551615 is stored as -1 and the cast turns it back; WriteProperty makes the
      // opposite cast.
      Set(T->Unsigned && T->Size == 8 ? TValue::From<uint64_t>(static_cast<uint64_t>(V))
                                      : TValue(V));
    } else if (IntegerConstsOf(T, IdentToInt, IntToIdent) && IdentToInt) {
      // A type with constants of its own also reads them from quoted text, as forms written
      // when such a type was a string type hold them.
      const bool Quoted = T->IdentToInt && IsStringValueType(Kind);
      // Quoted text is accepted only if the type has its own IdentToInt; constants registered for
      // form streams must appear as identifiers.
      if (Kind != vaIdent && !Quoted)
        Expected("an integer or an identifier");
      const String Ident = Quoted ? ReadString() : ReadIdent();
      int64_t V = 0;
      if (!IdentToInt(Ident, V))
        ReadErrorAt("Invalid value " + Ident + " for " + What + " (" + T->Name + ")", At);
      Set(TValue(V));
    } else {
      Expected("an integer");
    }
    break;
  }
  case TTypeKind::tkEnumeration:
    if (T->IsBoolean()) {
      if (Kind != vaFalse && Kind != vaTrue)
        Expected("a Boolean");
      Set(TValue(ReadBoolean()));
    } else {
      if (Kind != vaIdent)
        Expected("an identifier");
      const String Ident = ReadIdent();
      const int Ordinal = T->EnumOrdinal(Ident);
      if (Ordinal < 0)
        ReadErrorAt("Invalid value " + Ident + " for " + What + " (" + T->Name + ")", At);
      Set(TValue::FromOrdinal(T, Ordinal));
    }
    break;
  case TTypeKind::tkFloat:
    if (!IsFloatValue(Kind))
      Expected("a number");
    Set(TValue::FromFloat(T, ReadAnyFloat()));
    break;
  case TTypeKind::tkString:
    if (!IsStringValueType(Kind))
      Expected("a string");
    Set(TValue::FromString(T, ReadString()));
    break;
  case TTypeKind::tkSet: {
    if (Kind != vaSet)
      Expected("a set");
    uint64_t Bits = 0;
    // Each member sets the bit of its ordinal, so the ordinals 0 and 3 give 9 and an empty set
    // gives 0. Ordinals from 64 up do not fit the mask and are refused, as is every member when
    // the element type is unknown.
    for (const String& Member : ReadSet()) {
      const int Ordinal = T->CompType ? T->CompType->EnumOrdinal(Member) : -1;
      if (Ordinal < 0 || Ordinal >= 64)
        ReadErrorAt("Invalid set member " + Member + " for " + What + " (" + T->Name + ")", At);
      Bits |= uint64_t(1) << Ordinal;
    }
    Set(TValue::FromSet(T, Bits));
    break;
  }
  case TTypeKind::tkMethod: {
    if (Kind != vaIdent && Kind != vaNil)
      Expected("a method name or nil");
    const String MethodName = ReadIdent();
    if (Kind == vaNil) {
      Set(TValue::FromMethod(T, TMethod{}));
      break;
    }
    TComponent* R = Root();
    const TMethod M = FindMethodInstance(R, MethodName);
    if (!M.Assigned())
      ReadErrorAt("Method " + MethodName + " for " + What + " not found in " +
                      (R ? R->ClassName() : String("the root")),
                  At);
    // The parameters are compared only if the root's class has a method of this name with the same
    // code address and the property type carries a signature. Otherwise the method found is
    // accepted as it is.
    if (const TRttiMethod* RM = R ? R->ClassType()->FindMethod(MethodName) : nullptr;
        RM && RM->CodeAddress() == M.Code && T->Signature && RM->Signature() != *T->Signature)
      ReadErrorAt("Method " + MethodName + " does not have the parameters of " + T->Name + " for " +
                      What,
                  At);
    Set(TValue::FromMethod(T, M));
    break;
  }
  case TTypeKind::tkClass:
    if (Kind == vaCollection) {
      TObject* O = nullptr;
      // The owning object must already hold the collection: the getter supplies it, its items are
      // replaced, and the property itself is not assigned.
      WithContext(*this, What, At, [&] { O = AProperty->GetValue(AInstance).AsObject(); });
      auto* C = ObjectCast<TCollection>(O);
      if (!C)
        ReadErrorAt("Property " + What + " holds no collection", At);
      ReadCollectionAt(C, APath);
    } else if (Kind == vaIdent || Kind == vaNil) {
      ReadComponentReference(AInstance, AProperty, APath);
    } else {
      Expected("a collection or a component name");
    }
    break;
  case TTypeKind::tkUnknown:
    ReadErrorAt("Property " + What + " of type " + T->Name + " cannot be read from a form stream",
                At);
  }
}

// For callers that have no property at hand; the class name of the collection takes the place of
// the property name in paths.
void TReader::ReadCollection(TCollection* ACollection) {
  ReadCollectionAt(ACollection, FCurrentPath + ACollection->ClassName());
}

void TReader::ReadCollectionAt(TCollection* ACollection, const String& APath) {
  const uint64_t At = Position();
  CheckValue(vaCollection);
  TNestingScope Scope(*this);
  String SavedPath = FCurrentPath;
  // Built after the check for vaCollection, so a value of the wrong kind leaves the collection
  // untouched, and before Clear, so that clearing and refilling fall into one update.
  TCollectionUpdate Update(ACollection);
  WithContext(*this, InstancePath(APath), At, [&] { ACollection->Clear(); });
  for (int Index = 0; !EndOfList(); ++Index) {
    if (IsSmallIntegerValue(NextValue()))
      ReadInteger(); // the item's position in an ancestor; items are read in order
    const uint64_t ItemAt = Position();
    // The count runs over the whole stream and not per collection. With a limit of 10 and two
    // collections of six items, the fifth item of the second is refused, being the eleventh.
    if (const int Limit = LimitByLength(FMaxCollectionItems, MinStreamCollectionItemBytes);
        ++FCollectionItems > Limit)
      ReadErrorAt("More than " + std::to_string(Limit) +
                      " collection items in one stream (the reader's limit)",
                  ItemAt);
    TCollectionItem* Item = nullptr;
    // The trailing dot lets ReadProperty append the property name directly, as in "Items[2].Text".
    FCurrentPath = APath + "[" + std::to_string(Index) + "].";
    WithContext(*this, InstancePath(APath), ItemAt, [&] { Item = ACollection->Add(); });
    ReadListBegin();
    while (!EndOfList())
      ReadProperty(Item);
    ReadListEnd();
  }
  ReadListEnd();
  FCurrentPath = std::move(SavedPath);
}

// Returns null for a name not found, which ReadComponentReference takes as "not read yet". Of
// "Form1.Button1" the first six characters are dropped when the root is Form1; "Form1." alone has
// nothing after the dot and is looked up unchanged.
TComponent* TReader::FindReferencedComponent(std::string_view AName) const {
  TComponent* R = Root();
  if (!R || AName.empty())
    return nullptr;
  if (SameText(AName, R->Name()))
    return R;
  // "Form1.Button1" names a component of the root Form1.
  if (!R->Name().empty() && AName.size() > R->Name().size() + 1 && AName[R->Name().size()] == '.' &&
      SameText(AName.substr(0, R->Name().size()), R->Name()))
    AName.remove_prefix(R->Name().size() + 1);
  return R->FindComponent(AName);
}

void TReader::ReadComponentReference(TPersistent* AInstance, const TRttiProperty* AProperty,
                                     const String& APath) {
  const TTypeInfo* T = AProperty->PropertyType();
  const uint64_t At = Position();
  const String What = InstancePath(APath);
  if (!AProperty->IsWritable() || !T->ClassType ||
      !T->ClassType->InheritsFrom(TComponent::StaticClass()))
    ReadErrorAt("Property " + What + " takes no component reference", At);
  const bool IsNil = NextValue() == vaNil;
  const String Name = ReadIdent();
  TObject* Target = nullptr;
  if (!IsNil) {
    Target = FindReferencedComponent(Name);
    if (!Target) {
      // Not read yet: set once the whole tree is there, through the path from the component
      // (the object holding the property may be a collection item read again meanwhile).
      if (!FCurrent)
        ReadErrorAt("Component " + Name + " referred to by " + What + " not found", At);
      // The path is relative to FCurrent, so ResolveFixups can start from that component. The
      // offset lets a late failure still point at the place in the stream where the reference
      // stood.
      FFixups.push_back({FCurrent, APath, Name, At});
      return;
    }
  }
  // For nil the target is still null, so the property is actively cleared and does not keep an
  // earlier value.
  WithContext(*this, What, At, [&] { AProperty->SetValue(AInstance, TValue(Target)); });
}

void TReader::ResolveFixups() {
  std::vector<TFixup> Fixups = std::move(FFixups);
  FFixups.clear();
  for (const TFixup& F : Fixups) {
    // Set for InstancePath, so that messages name the component holding the reference, as they did
    // while it was being read.
    FCurrent = F.Component;
    const String What = InstancePath(F.Path);
    TComponent* Target = FindReferencedComponent(F.Name);
    if (!Target)
      ReadErrorAt("Component " + F.Name + " referred to by " + What + " not found", F.Offset);
    // Walk the path again: "Fill.Items[2].Link".
    TObject* Obj = F.Component;
    const TRttiProperty* Prop = nullptr;
    size_t Start = 0;
    // For "Fill.Items[2].Link" the first pass steps into the object held by Fill, the second takes
    // item 2 of its Items collection, and the third finds the property Link on that item and
    // leaves the loop with Obj and Prop set.
    for (;;) {
      const size_t Dot = F.Path.find('.', Start);
      String Part = F.Path.substr(Start, Dot == String::npos ? String::npos : Dot - Start);
      int Index = -1;
      if (const size_t Bracket = Part.find('['); Bracket != String::npos) {
        // std::stoi stops at the first character that is no digit, so "2]" gives 2.
        Index = std::stoi(Part.substr(Bracket + 1));
        Part.resize(Bracket);
      }
      // A step that leads nowhere leaves Obj null, and the walk runs on to the last part. The
      // single test after the loop then covers every way the path can fail, including a collection
      // that now has fewer items.
      Prop = Obj ? PublishedProperty(Obj, Part) : nullptr;
      if (Dot == String::npos)
        break;
      TObject* Next = nullptr;
      if (Prop)
        WithContext(*this, What, F.Offset, [&] { Next = Prop->GetValue(Obj).AsObject(); });
      if (Index >= 0) {
        auto* C = ObjectCast<TCollection>(Next);
        Next = C && Index < C->Count() ? C->Items(Index) : nullptr;
      }
      Obj = Next;
      Start = Dot + 1;
    }
    if (!Obj || !Prop)
      ReadErrorAt("The object holding " + What + " no longer exists", F.Offset);
    WithContext(*this, What, F.Offset,
                [&] { Prop->SetValue(Obj, TValue(static_cast<TObject*>(Target))); });
  }
  FCurrent = nullptr;
}

// --- Writing ----------------------------------------------------------------------------------

namespace {
class TWriteNesting {
public:
  TWriteNesting(int& ANesting, const String& AWhat) : FNesting(ANesting) {
    // Thrown before the counter goes up. The destructor does not run for an object whose
    // constructor throws, so the count stays right.
    if (FNesting >= MaxStreamNesting)
      throw EWriteError("Objects nest deeper than " + std::to_string(MaxStreamNesting) +
                        " levels at " + AWhat);
    ++FNesting;
  }
  ~TWriteNesting() { --FNesting; }

private:
  int& FNesting;
};
} // namespace

void TWriter::WriteRootComponent(TComponent* ARoot) {
  // Needed before writing, since the method names and component references that can be stored
  // depend on Root().
  SetRoot(ARoot);
  FPropPath.clear();
  FNesting = 0;
  FSubObjectNesting = 0;
  WriteSignature();
  WriteComponent(ARoot);
}

// Writes the record in the order ReadComponent expects: prefix, class name, name, properties, end
// mark, children, end mark. GetChildren calls back into this method for each child, which gives
// the recursion.
void TWriter::WriteComponent(TComponent* AComponent) {
  TWriteNesting Nesting(FNesting, AComponent->Name());
  WriteObjectClass({}, 0, vaNull, AComponent->ClassName());
  WriteStr(AComponent->Name());
  // Property names are relative to their own component, so the prefix starts empty.
  String SavedPath = std::exchange(FPropPath, String());
  WriteProperties(AComponent);
  FPropPath = std::move(SavedPath);
  WriteListEnd();
  AComponent->GetChildren(TGetChildProc::Bind<&TWriter::WriteComponent>(this), Root());
  WriteListEnd();
}

void TWriter::WriteProperties(TPersistent* AInstance) {
  for (const TRttiProperty* P : AInstance->ClassType()->GetPublishedProperties())
    WriteProperty(AInstance, P);
  AInstance->CallDefineProperties(this);
}

// Inside a sub-object the prefix is something like "Font.", so "Size" goes out as "Font.Size",
// which ReadProperty takes apart again.
void TWriter::WritePropName(std::string_view AName) {
  if (FPropPath.empty())
    WriteStr(AName);
  else
    WriteStr(FPropPath + String(AName));
}

void TWriter::WriteProperty(TPersistent* AInstance, const TRttiProperty* AProperty) {
  if (!AProperty->IsStored() || !AProperty->IsReadable())
    return;
  const TTypeInfo* T = AProperty->PropertyType();
  // A read-only object property can still be written, because its contents are read back into the
  // object already there.
  if (T->Kind != TTypeKind::tkClass && !AProperty->IsWritable())
    return;
  const TValue V = AProperty->GetValue(AInstance);
  const bool HasDefault = AProperty->HasDefault();
  if (HasDefault && V == AProperty->Default())
    return;
  const String& Name = AProperty->Name();

  switch (T->Kind) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64: {
    const int64_t Value =
        T->Unsigned && T->Size == 8 ? static_cast<int64_t>(V.AsUInt64()) : V.AsInt64();
    // With no declared default, a zero tkInt64 is left out, while a zero tkInteger is still
    // written.
    if (!HasDefault && T->Kind == TTypeKind::tkInt64 && Value == 0)
      return;
    TIdentToInt IdentToInt = nullptr;
    TIntToIdent IntToIdent = nullptr;
    String Ident;
    // The name goes out only after the last early return of the branch. A name without a value
    // after it would make the reader take the next item for the value.
    WritePropName(Name);
    if (IntegerConstsOf(T, IdentToInt, IntToIdent) && IntToIdent && IntToIdent(Value, Ident))
      WriteIdent(Ident);
    else
      WriteInteger(Value);
    break;
  }
  case TTypeKind::tkEnumeration:
    WritePropName(Name);
    if (T->IsBoolean())
      WriteBoolean(V.AsBoolean());
    else
      WriteIdent(T->EnumName(V.AsOrdinal()));
    break;
  case TTypeKind::tkFloat: {
    const long double X = V.AsExtended();
    if (!HasDefault && X == 0)
      return;
    WritePropName(Name);
    if (T->IsDateTime())
      WriteDate(static_cast<double>(X));
    else
      WriteFloat(X);
    break;
  }
  case TTypeKind::tkString: {
    const String S = V.AsString();
    if (!HasDefault && S.empty())
      return;
    WritePropName(Name);
    WriteString(S);
    break;
  }
  case TTypeKind::tkSet: {
    std::vector<String> Names;
    const uint64_t Bits = V.AsSetBits();
    for (int I = 0; I < 64; ++I)
      if (Bits & (uint64_t(1) << I))
        Names.push_back(T->CompType ? T->CompType->EnumName(I) : IntToStr(I));
    WritePropName(Name);
    WriteSet(Names);
    break;
  }
  case TTypeKind::tkMethod: {
    const TMethod M = V.AsMethod();
    if (!M.Assigned())
      return;
    const String MethodName = FindMethodName(M);
    if (MethodName.empty())
      return; // bound to something other than a published method of the root
    WritePropName(Name);
    WriteIdent(MethodName);
    break;
  }
  case TTypeKind::tkClass: {
    TObject* O = V.AsObject();
    if (!O)
      return;
    if (auto* C = ObjectCast<TCollection>(O)) {
      if (C->Count() == 0)
        return;
      WritePropName(Name);
      WriteCollection(C);
      return;
    }
    auto* Component = ObjectCast<TComponent>(O);
    auto* Self = ObjectCast<TComponent>(AInstance);
    // A component owned by the instance itself is not a reference: it falls through and has its
    // properties written as a sub-object. Any other component is stored by name.
    if (Component && !(Self && Component->Owner() == Self)) {
      // A reference to another component of the form, stored by name.
      TComponent* R = Root();
      if (!AProperty->IsWritable() || !R || Component->Name().empty())
        return;
      if (Component != R && Component->Owner() != R)
        return; // outside this form: the reader could not find it again
      WritePropName(Name);
      WriteIdent(Component->Name());
      return;
    }
    auto* Sub = ObjectCast<TPersistent>(O);
    if (!Sub)
      return;
    // Sub-objects have a counter of their own. Objects that hold each other in a circle end in an
    // EWriteError here instead of recursing without limit.
    TWriteNesting Nesting(FSubObjectNesting, FPropPath + Name);
    String SavedPath = FPropPath;
    FPropPath += Name;
    FPropPath += '.';
    // A sub-object gets no record of its own; its properties join the list of the enclosing object
    // under dotted names.
    WriteProperties(Sub);
    FPropPath = std::move(SavedPath);
    break;
  }
  case TTypeKind::tkUnknown:
    break;
  }
}

void TWriter::WriteCollection(TCollection* ACollection) {
  TWriteNesting Nesting(FNesting, FPropPath + ACollection->ClassName());
  WriteValue(vaCollection);
  for (int I = 0; I < ACollection->Count(); ++I) {
    WriteListBegin();
    // Each item is a list of its own and ReadCollectionAt reads its names relative to the item, so
    // the outer prefix must not appear in them.
    String SavedPath = std::exchange(FPropPath, String());
    WriteProperties(ACollection->Items(I));
    FPropPath = std::move(SavedPath);
    WriteListEnd();
  }
  WriteListEnd();
}

void TWriter::DefineProperty(const String& AName, TReaderProc, TWriterProc AWriteData,
                             bool AHasData) {
  // Without data not even the name is written, so the reader never comes across the property.
  if (!AHasData || !AWriteData.Assigned())
    return;
  WritePropName(AName);
  AWriteData(this);
}

void TWriter::DefineBinaryProperty(const String& AName, TStreamProc, TStreamProc AWriteData,
                                   bool AHasData) {
  if (!AHasData || !AWriteData.Assigned())
    return;
  TMemoryStream Data;
  // The data is gathered before the name is written, so a failure in AWriteData leaves no name
  // without a value in the stream.
  AWriteData(&Data);
  WritePropName(AName);
  WriteBinary(Data.Bytes());
}

// --- Conveniences -----------------------------------------------------------------------------

TComponent* ReadComponentFromStream(TStream* AStream, TComponent* ARoot) {
  TReader Reader(AStream);
  // With a null ARoot the result is a new component without an owner, which the caller has to
  // free.
  return Reader.ReadRootComponent(ARoot);
}

TComponent* ReadComponentFromBinary(std::span<const uint8_t> AData, TComponent* ARoot) {
  TPointerStream Stream(AData);
  return ReadComponentFromStream(&Stream, ARoot);
}

void WriteComponentToStream(TStream* AStream, TComponent* ARoot) {
  TWriter Writer(AStream);
  Writer.WriteRootComponent(ARoot);
}

TBytes WriteComponentToBinary(TComponent* ARoot) {
  TMemoryStream Stream;
  WriteComponentToStream(&Stream, ARoot);
  return Stream.TakeBytes();
}

} // namespace rtl
