// TKXPinList: a named, growable list of pins that a component publishes instead of one property
// per pin. Each position holds a member and an optional given name; members are named
// "<list>._Pin<n>" when stored and "<list>.<given name>" (or "<list>.Pin [<n>]") when shown.
// The list stores the connections of all its members in one property ("Pins", with "Form"
// before it) and can be read before its owner creates the members: a position without a pin
// holds a placeholder, which hands its connections to the first pin added after it.
//
// Decisions the stored format leaves open:
// - an entry of a position reads whatever a pin's own list entry accepts: after pins inside
//   "Sinks" and "Sources", and a no-state part after the state data of a "State" entry;
// - a "State" entry for a position without a member is kept with the position; the pin that
//   takes the position joins that link by name, and until then the entry is written back;
// - every position is written, placeholders included, so that what waits for a pin survives a
//   save; a placeholder is handed over only by its list, never claimed by a pin of that name
//   (positions move, names by position move with them);
// - a placeholder leaving the list (deleted, cleaned up) is let go, not freed: it stays while
//   connections wait in it, as any placeholder does;
// - a member that is freed elsewhere leaves every list that holds it.
//
// Thread contract: every operation may be called from any thread. The list's own lock guards its
// positions and is a leaf: nothing else is taken while it is held (no pin's lock, no link's, not
// GlobalStorageSection), and observers, pins and placeholders are called with it let go. So an
// observer may call back into the list, and a pin may be named (which reads the list) under its
// own lock. Swap reports before it exchanges; a change made by another thread between the two is
// that thread's race.
//
// Lifetime: made with rtl::Create (it announces itself in AfterConstruction) and freed with
// Free() by the component that publishes it. A list created as pins owner frees its members when
// they leave it (Delete, Remove, Clear, its own destruction); otherwise members only leave it.
#pragma once

#include <vector>

#include "KXObject.h"
#include "KXTypes.h"
#include "rtl/Component.h"
#include "rtl/Rtti.h"

namespace rtl {
class TReader;
class TWriter;
} // namespace rtl

namespace kx {

class TKXPinList : public TKXObject {
  RTL_CLASS(TKXPinList, TKXObject)
public:
  explicit TKXPinList(rtl::TComponent* AOwner, bool AIsPinsOwner = false);
  // AOwnerLock: the owner's lock, let go of while this list waits for its own.
  TKXPinList(rtl::TComponent* AOwner, const rtl::TIntf<IKXLock>& AOwnerLock, bool AIsPinsOwner);
  ~TKXPinList() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  IKXLockSection ReadLock() override;
  IKXLockSection WriteLock() override;

  // Slots, in order.
  // A stored Count is read and ignored: the members decide it.
  virtual void SetCount(Integer AValue);
  virtual void ReadConnectionsData(rtl::TReader* AReader);
  virtual void WriteConnectionsData(rtl::TWriter* AWriter);
  // True when some position has something to store.
  virtual bool DoWrite();

  rtl::TComponent* GetRoot();
  // The members, placeholders left at the end not counted. Outside design and loading, a
  // placeholder standing before a real member is taken out first.
  Integer GetCount();
  // nullptr outside 0..positions-1.
  TKXBasicPin* GetPin(Integer AIndex);
  // Puts APin at an existing position; the member there leaves (freed when the list owns it).
  // Raises EListError for a position that does not exist.
  void SetPin(Integer AIndex, TKXBasicPin* APin);
  // The given name, or "Pin [<n>]" without one; empty outside the list.
  String GetName(Integer AIndex);
  String GetStoredName(Integer AIndex);
  // "Pin [<n>]" is stored as no name. A position that does not exist changes nothing.
  void SetName(Integer AIndex, const String& AName);
  void SetPinName(TKXBasicPin* APin, const String& AName);
  // The owner's property that holds this list, shown or stored.
  String GetListName();
  String GetListNameInt(bool ASaveForm);

  // A placeholder added takes the end; a pin takes the place of the first placeholder, which
  // hands it its connections. Answers the position.
  Integer Add(TKXBasicPin* APin);
  Integer AddNamed(TKXBasicPin* APin, const String& AName);
  // At AIndex without taking a placeholder's place; at the end when AIndex is past it.
  // A negative index raises EListError.
  void Insert(Integer AIndex, TKXBasicPin* APin);
  void InsertNamed(Integer AIndex, TKXBasicPin* APin, const String& AName);
  // Raise EListError for a position that does not exist.
  void Delete(Integer AIndex);
  void Swap(Integer AIndex1, Integer AIndex2);
  // Every position holding APin; false when none did.
  bool Remove(TKXBasicPin* APin);
  void Clear();
  // The first position holding APin, placeholders counted; -1 when none.
  Integer IndexOf(TKXBasicPin* APin);
  // Every position, placeholders included, and the member at one of them without the clean-up
  // of placeholders (nullptr outside the list): what naming and enumeration read.
  Integer PositionCount();
  TKXBasicPin* PinAt(Integer AIndex);

  // Connects the member at AIndex (made a placeholder of kind AType when the position does not
  // exist yet, as are the positions before it) to the pin named AIdent / AIdentName, resolved
  // as a pin of kind AToType (a placeholder when it does not exist yet). Used while reading.
  bool ConnectPin(Integer AIndex, TKXPinType AType, TKXPinType AToType, const String& AIdent,
                  const String& AIdentName);

  // "Form".
  void ReadFormName(rtl::TReader* AReader);
  void WriteFormName(rtl::TWriter* AWriter);
  void ApplyFormName(String& AIdent);
  void ReadPinsOwner(rtl::TReader* AReader);

  // Properties.
  Integer Count() { return GetCount(); }
  String Name() { return GetListName(); }
  rtl::TComponent* Owner() const { return FOwner; }
  bool PinsOwner() const { return FPinsOwner; }
  TKXBasicPin* Pins(Integer AIndex) { return GetPin(AIndex); }

  static void RegisterMembers(rtl::TClassBuilder<TKXPinList>& C);

protected:
  void DefineProperties(rtl::TFiler* AFiler) override;

private:
  struct TPosition {
    String Name;
    TKXBasicPin* Pin = nullptr;
    bool Unloaded = false; // Pin is a placeholder
    String Link;           // a stored state link the position's pin is to join
  };
  struct TEntry; // one stored position, parsed
  friend void KXPinListsForget(TKXBasicPin* APin);

  Integer CountValue() const { return const_cast<TKXPinList*>(this)->GetCount(); }
  // Every position holding APin goes (a freed pin). Called under GlobalStorageSection.
  void ForgetPin(TKXBasicPin* APin);
  void CleanUnloaded();
  bool CanClean();
  // Takes position AIndex out; answers what left. Under the write lock.
  TPosition TakeOut(Integer AIndex);
  // What a member that left needs, with no lock of the list held: a placeholder is let go, a
  // pin of an owning list is freed, another forgets the list.
  void Release(TPosition& AGone, bool AFree);
  // Marks APin as held at one more position; sets its list when it is the owner's.
  void Hold(TKXBasicPin* APin);
  // A real pin takes a placeholder's place: connections and a waiting link pass to it.
  void HandOver(TPosition& APlace, TKXBasicPin* APin);
  void Changed();
  void WriteEntry(rtl::TWriter& AWriter, TKXBasicPin* APin, bool AUnloaded, const String& ALink);
  // The member of position AIndex, positions up to it made as placeholders of kind AType.
  TKXBasicPin* PositionFor(Integer AIndex, TKXPinType AType);

  rtl::TComponent* FOwner;
  rtl::TIntf<IKXLock> FOwnerLock;
  const bool FPinsOwner;
  // Guarded by the list's lock.
  std::vector<TPosition> FPinsList;
  Integer FUnloadedCount = 0;
  String FLoadFormName;
  bool FInUnload = false;
};

// The typed form: a list whose members are pins of class T.
template <class T>
class TKXTypedPinList : public TKXPinList {
public:
  using TKXPinList::TKXPinList;
  // nullptr also when the member there is a placeholder.
  T* GetPin(Integer AIndex) { return rtl::ObjectCast<T>(TKXPinList::GetPin(AIndex)); }
  T* Pins(Integer AIndex) { return GetPin(AIndex); }
  Integer Add(T* APin) { return TKXPinList::Add(APin); }
  Integer AddNamed(T* APin, const String& AName) { return TKXPinList::AddNamed(APin, AName); }
  void Insert(Integer AIndex, T* APin) { TKXPinList::Insert(AIndex, APin); }
  void InsertNamed(Integer AIndex, T* APin, const String& AName) {
    TKXPinList::InsertNamed(AIndex, APin, AName);
  }
};

// Takes a freed pin out of every list that holds it (the pin's destruction calls it).
void KXPinListsForget(TKXBasicPin* APin);

} // namespace kx
