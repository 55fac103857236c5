#include "EditorStringCheck.h"

#include <array>
#include <utility>
#include <vector>

#include "StreamedPins.h"
#include "pins/KXEditorStrings.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "pins/KXStateDispatcher.h"
#include "pins/KXUnloadedPin.h"

namespace kxtest {

namespace {

constexpr size_t KPins = 16;
// Enough texts to build and undo a few connections; more only slows the fuzzer down.
constexpr size_t KMaxLines = 64;

struct TCounts {
  Integer Pins = GKXPins->Count();
  Integer Placeholders = GKXUnloadedPins->Count();
  int32_t Links = TKXStateDispatcher::Live();
  bool operator==(const TCounts&) const = default;
};

// Two forms of pin boxes, freed with the object.
class TEditedForms {
public:
  TEditedForms() {
    Form1 = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form1");
    Form2 = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form2");
    const std::array<TPinBox*, 4> Boxes{NamedComponent(rtl::Create<TPinBox>(Form1), "Box1"),
                                        NamedComponent(rtl::Create<TPinBox>(Form1), "Box2"),
                                        NamedComponent(rtl::Create<TPinBox>(Form1), "Box3"),
                                        NamedComponent(rtl::Create<TPinBox>(Form2), "Box1")};
    for (size_t I = 0; I < Boxes.size(); ++I) {
      Pins[I * 4] = Boxes[I]->Out;
      Pins[I * 4 + 1] = Boxes[I]->In;
      Pins[I * 4 + 2] = Boxes[I]->Multi;
      Pins[I * 4 + 3] = Boxes[I]->State;
    }
  }
  ~TEditedForms() {
    rtl::FreeObject(Form1);
    rtl::FreeObject(Form2);
  }
  TEditedForms(const TEditedForms&) = delete;
  TEditedForms& operator=(const TEditedForms&) = delete;

  // Every connection of every pin: what a retyped text must not change. Compared by address, as
  // naming every pin twice per typed text was most of the fuzzer's time; named for a report.
  // A placeholder is also compared by name: another may take a freed one's address.
  using TSnapshot = std::vector<std::vector<std::pair<const void*, String>>>;
  TSnapshot Connections() {
    TSnapshot S;
    for (TKXBasicPin* P : Pins) {
      auto& Row = S.emplace_back();
      for (Integer I = 0; I < P->GetConnectedPinCount(); ++I) {
        TKXBasicPin* Peer = P->GetConnectedPin(I);
        Row.emplace_back(Peer, KXIsUnloadedPin(Peer) ? Peer->GetFullIdentName(true) : String());
      }
      for (Integer I = 0; I < P->GetDispatcherCount(); ++I)
        if (TKXStateDispatcher* Link = P->GetDispatcher(I)) {
          Row.emplace_back(Link, Link->Name());
          for (const TKXKeptMember& M : Link->KeepMembers())
            Row.emplace_back(M.Pin, String());
        }
    }
    return S;
  }
  std::string Named() {
    std::string S;
    for (TKXBasicPin* P : Pins) {
      S += P->GetFullIdentName(true) + " ->";
      for (Integer I = 0; I < P->GetConnectedPinCount(); ++I)
        if (TKXBasicPin* Peer = P->GetConnectedPin(I))
          S += " " + Peer->GetFullIdentName(true);
      for (Integer I = 0; I < P->GetDispatcherCount(); ++I)
        if (TKXStateDispatcher* Link = P->GetDispatcher(I)) {
          S += " link " + Link->Name() + " (";
          for (const TKXKeptMember& M : Link->KeepMembers())
            S += " " + M.Pin->GetFullIdentName(true);
          S += " )";
        }
      S += "\n";
    }
    return S;
  }

  TPinForm* Form1 = nullptr;
  TPinForm* Form2 = nullptr;
  std::array<TKXBasicPin*, KPins> Pins{};
};

bool IsLinksSummary(const String& AText) {
  return AText.size() > 10 && AText.starts_with("( ") && AText.ends_with(" Links )");
}

std::string Quoted(std::string_view AText) { return "\"" + std::string(AText) + "\""; }

// Types ALine into its pin; answers what went wrong, or nothing.
std::string TypeLine(TEditedForms& AForms, std::string_view ALine) {
  const auto Selector = static_cast<unsigned char>(ALine[0]);
  TKXBasicPin* Pin = AForms.Pins[Selector % KPins];
  rtl::TComponent* Root = (Selector / KPins) % 2 == 0 ? AForms.Form1 : AForms.Form2;
  const String Typed(ALine.substr(1));
  if (!Pin->SetEditorString(Root, Typed))
    return {};
  const String Shown = Pin->GetEditorString();
  const std::string Where = Pin->GetFullIdentName(true) + " (root " + Root->Name() + ") typed " +
                            Quoted(Typed) + " shows " + Quoted(Shown);
  if (Shown.empty())
    return Where + ": an empty text";
  const auto Before = AForms.Connections();
  const bool Again = Pin->SetEditorString(Root, Shown);
  // The pins of the state before may be gone (a placeholder let go of): only the state after is
  // named.
  if (AForms.Connections() != Before)
    return Where + ", which typed again changes the connections, to\n" + AForms.Named();
  bool Expected = true;
  if (IsLinksSummary(Shown))
    Expected = false;
  else if (Shown == KXDisconnectedText && Pin->GetPinType() == ptSink)
    Expected = false; // a sink answers whether the text disconnected it
  if (Again != Expected)
    return Where + ", which typed again answers " + (Again ? "true" : "false");
  return {};
}

} // namespace

std::string CheckEditorStrings(std::string_view AInput) {
  RegisterStreamedPins();
  const TCounts Before;
  const size_t Unresolved = KXUnresolvedReferences().size();
  std::string Failure;
  {
    TEditedForms Forms;
    size_t Lines = 0;
    while (!AInput.empty() && Lines < KMaxLines && Failure.empty()) {
      const size_t End = AInput.find('\n');
      const std::string_view Line = AInput.substr(0, End);
      AInput.remove_prefix(End == std::string_view::npos ? AInput.size() : End + 1);
      if (Line.empty())
        continue;
      ++Lines;
      Failure = TypeLine(Forms, Line);
    }
  }
  if (!Failure.empty())
    return Failure;
  if (KXUnresolvedReferences().size() != Unresolved)
    return "a placeholder outlived the forms";
  if (!(TCounts() == Before))
    return "freeing the forms left pins, placeholders or links";
  return {};
}

} // namespace kxtest
