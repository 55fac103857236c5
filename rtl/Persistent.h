// TPersistent, the base of objects that can be assigned and stored in form streams, and TFiler,
// on which an object declares the properties it stores itself.
#pragma once

#include "Closure.h"
#include "Object.h"

namespace rtl {

class TComponent;
class TReader;
class TWriter;
class TFiler;
class TStream;

using TReaderProc = TClosure<void(TReader* AReader)>;
using TWriterProc = TClosure<void(TWriter* AWriter)>;
// Reads or writes the bytes of a binary property (DefineBinaryProperty).
using TStreamProc = TClosure<void(TStream* AStream)>;

class TPersistent : public TObject {
  RTL_CLASS(TPersistent, TObject)
  // The first three virtual slots of every persistent class, in this order: AssignTo,
  // DefineProperties, Assign.
protected:
  // Copies this object into ADest; the base raises EConvertError.
  virtual void AssignTo(TPersistent* ADest);
  // Declares the properties the object stores itself; the base declares none.
  virtual void DefineProperties(TFiler* AFiler);

public:
  // Copies ASource into this object: ASource->AssignTo(this), which raises EConvertError unless
  // a class along the way knows how to copy. Overriders handle the sources they know and pass
  // the rest to inherited::Assign.
  virtual void Assign(TPersistent* ASource);
  // Dotted path of the object for messages and designers.
  virtual String GetNamePath() const;
  // The object this one belongs to (a collection's owner, an item's collection), or nullptr.
  virtual TPersistent* GetOwner() const { return nullptr; }

  // The filer calls this to learn the properties an object stores itself.
  void CallDefineProperties(TFiler* AFiler) { DefineProperties(AFiler); }

protected:
  [[noreturn]] void AssignError(TPersistent* ASource) const;
};

// A form-stream reader or writer as seen by DefineProperties.
class TFiler : public TObject {
  RTL_CLASS(TFiler, TObject)
public:
  // Declares a property the object stores itself: AReadData is called when a property of that
  // name is read, AWriteData when the object is written and AHasData is true.
  virtual void DefineProperty(const String& AName, TReaderProc AReadData, TWriterProc AWriteData,
                              bool AHasData) = 0;
  // Declares a property stored as binary data ({ hex } in the text form): AReadData gets a
  // stream over the stored bytes, AWriteData a stream to fill. A filer that stores no binary
  // data ignores the declaration, as this base does.
  virtual void DefineBinaryProperty(const String& AName, TStreamProc AReadData,
                                    TStreamProc AWriteData, bool AHasData);

  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* ARoot) { FRoot = ARoot; }
  // The object the written one is compared with (nullptr: compare with defaults).
  TPersistent* Ancestor() const { return FAncestor; }
  void SetAncestor(TPersistent* AAncestor) { FAncestor = AAncestor; }

private:
  TComponent* FRoot = nullptr;
  TPersistent* FAncestor = nullptr;
};

} // namespace rtl
