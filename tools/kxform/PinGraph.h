// The pin graph of forms as their streams store it, read without creating any component or pin,
// and the two verbs that use it: check (references that name no pin, binding classes nobody
// registered) and dot (a Graphviz picture).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/Unicode.h"

namespace kxform {

// Where stored data sits: the component whose record holds it, the property, what inside it
// (the binding "NumberBox1.Value" of a Bindings property), and the byte offset in the binary
// form, or the line for a text form (0 when it could not be told).
struct TWhere {
  std::string Component;
  std::string Property;
  std::string Detail;
  uint64_t Offset = 0;
  int Line = 0;
  int Occurrence = 0; // how many times the same text came before it in the property
};

enum class TPinKind { Unknown, Source, Sink, MultiSink, State };

// One stored reference to another pin; Name is relocated to the reading form's root.
struct TRef {
  std::string Name;
  std::string Stored; // the text as stored, before the form name was applied
  TWhere Where;
};

struct TPin {
  std::string Name;      // full ident name with root: what references store
  std::string Display;   // full display name with root, when a binding stores another one
  std::string Component; // the component that publishes it ("" for the root itself)
  std::string Path;      // the pin's name under its component (a property path, a list position)
  TPinKind Kind = TPinKind::Unknown;
  std::string DataKind; // the kind of data it carries ("Float", "Clock"); empty when unknown
  std::string Link;     // the state link it belongs to
  std::optional<std::pair<std::string, std::string>> Converter; // stream ids from, to
  std::vector<TRef> Refs;   // sinks of a source, sources of a sink or multi-sink
  std::vector<TRef> Afters; // pins after which connections are notified
  TWhere Where;             // where its data begins
};

struct TComponentRecord {
  std::string Name;
  std::string Class;
  std::string Parent; // "" for a child of the root
};

struct TUnknownClass {
  std::string ClassName;
  TWhere Where;
};

struct TForm {
  std::string File; // as shown in messages
  bool Text = false;
  std::string Root;
  std::string RootClass;
  std::vector<TComponentRecord> Components;
  std::vector<TPin> Pins;
  std::vector<TUnknownClass> UnknownClasses;
};

// Reads the pin data of one form file (binary, with or without a resource header, or text).
// Malformed data raises rtl::EReadError (or EEncodingError) naming what and where.
TForm ReadPinGraph(const std::string& AFile, const rtl::TBytes& AData, rtl::TCodePage ACodePage);

// The names of every pin that the stored data of AForms shows to exist.
std::set<std::string> KnownPinNames(const std::vector<TForm>& AForms);

// Writes every problem of AForms to AOut; answers how many there were.
int CheckForms(const std::vector<TForm>& AForms, std::ostream& AOut);

// Writes the Graphviz picture of AForms.
void WriteDot(const std::vector<TForm>& AForms, std::ostream& AOut);

// "line 12" or "byte offset 345".
std::string WhereText(const TForm& AForm, uint64_t AOffset, int ALine);

} // namespace kxform
