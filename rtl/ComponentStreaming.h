// Component trees to and from binary form streams: a root component, the components it owns,
// and their properties. The work is done by TReader::ReadRootComponent and
// TWriter::WriteRootComponent (Filer.h); these functions wrap them for the usual cases.
//
// What is stored of a component:
// - published properties that are stored (TRttiProperty::IsStored) and, for all but
//   sub-objects, writable, when they differ from their default: with a default value, when
//   unequal to it; without, integers, enumerations and sets always, Int64s, floats and strings
//   when not zero or empty, events when bound to a published method of the root;
// - a published property holding a TPersistent: its properties, under dotted names
//   ("Font.Size"); a TCollection: its items (`< item ... end >`); a TComponent the object does
//   not own: the name of that component, which must be the root or owned by it;
// - the properties an object defines itself in DefineProperties, after its published ones;
// - the components GetChildren lists, each in its own record inside the parent's.
//
// Reading creates components by registered class name (rtl::RegisterClass); see
// TReader::ReadRootComponent for csLoading, Loaded and what happens on an error. Components are
// used by the thread that owns them; these functions add no locking.
#pragma once

#include <span>

#include "Component.h"
#include "Filer.h"
#include "Streams.h"

namespace rtl {

// Reads a binary form (from the stream's position) into ARoot, or into a new root made from
// the stream's registered class when ARoot is nullptr; answers the root. Bad data raises
// EReadError.
TComponent* ReadComponentFromStream(TStream* AStream, TComponent* ARoot = nullptr);
TComponent* ReadComponentFromBinary(std::span<const uint8_t> AData, TComponent* ARoot = nullptr);

// Called after a root's tree has been read and each of its components has had Loaded, with the
// root, in the order added: what a library built on the framework finishes once a form is whole
// (links between objects that name each other, whichever was read first). Added once, usually
// when the library's unit starts; any thread.
using TRootLoadedHook = void (*)(TComponent* ARoot);
void AddRootLoadedHook(TRootLoadedHook AHook);
void RemoveRootLoadedHook(TRootLoadedHook AHook);

// Writes ARoot and its tree as a binary form.
void WriteComponentToStream(TStream* AStream, TComponent* ARoot);
TBytes WriteComponentToBinary(TComponent* ARoot);

} // namespace rtl
