// The order of connections is part of a saved form: a source serves its receivers, and a
// multi-sink asks its sources, in the order they are stored. Random graphs of pin boxes, made in
// random orders and read back with their components in random orders, save the same text and
// deliver in the same order as the graph they were saved from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "StreamedPins.h"
#include "pins/KXGlobals.h"
#include "pins/KXPinRegistry.h"
#include "rtl/ComponentStreaming.h"
#include "rtl/FormText.h"

namespace kxtest {
namespace {

// The receivers each send reached, by the sending box's name.
using TDeliveries = std::map<std::string, std::vector<std::string>>;

// Boxes of a form, by name, with their receivers reporting to one log.
class TLoggedForm {
public:
  explicit TLoggedForm(rtl::TComponent* ARoot) {
    for (int I = 0; I < ARoot->ComponentCount(); ++I)
      if (auto* B = rtl::ObjectCast<TPinBox>(ARoot->Components(I))) {
        const std::string Name = B->Name();
        Boxes[Name] = B;
        B->In->OnData = [this, Name](TIntSink*, int) { FLog.push_back(Name + ".In"); };
        B->Multi->OnData = [this, Name](TBoxMultiSink*, int) { FLog.push_back(Name + ".Multi"); };
      }
  }
  // One send from every box's source, in the order of the boxes' names.
  TDeliveries SendFromEach() {
    TDeliveries Result;
    int Value = 100;
    for (auto& [Name, Box] : Boxes) {
      FLog.clear();
      Box->Out->Send(++Value);
      Result[Name] = FLog;
    }
    return Result;
  }
  TLoggedForm(const TLoggedForm&) = delete; // the receivers report to this object
  TLoggedForm& operator=(const TLoggedForm&) = delete;
  std::map<std::string, TPinBox*> Boxes;

private:
  std::vector<std::string> FLog;
};

// Text form of a root: its header line, one block per owned component, the closing line.
struct TFormBlocks {
  std::string Head;
  std::vector<std::string> Blocks;
  std::string Tail;

  explicit TFormBlocks(const std::string& AText) {
    std::istringstream In(AText);
    std::string Line;
    std::getline(In, Line);
    Head = Line + "\n";
    while (std::getline(In, Line)) {
      if (Line.rfind("  object ", 0) == 0)
        Blocks.emplace_back();
      if (Line == "end") {
        Tail = Line + "\n";
        break;
      }
      Blocks.back() += Line + "\n";
    }
  }
  std::string Text() const {
    std::string T = Head;
    for (const std::string& B : Blocks)
      T += B;
    return T + Tail;
  }
};

// A random graph of 2 to 5 boxes: boxes created in a random order, then connections made in a
// random order from either end, some served after another receiver of their source, some
// replaced or dropped again.
rtl::TComponent* RandomGraph(std::mt19937& ARng) {
  auto Pick = [&ARng](size_t N) { return size_t(ARng() % N); };
  auto* Root = NamedComponent(rtl::Create<TPinForm>(nullptr), "Form1");
  const size_t N = 2 + Pick(4);
  std::vector<size_t> Made(N);
  for (size_t I = 0; I < N; ++I)
    Made[I] = I;
  std::shuffle(Made.begin(), Made.end(), ARng);
  std::vector<TPinBox*> Boxes(N);
  for (size_t I : Made)
    Boxes[I] = NamedComponent(rtl::Create<TPinBox>(Root), ("Box" + std::to_string(I + 1)).c_str());
  const size_t Steps = 1 + Pick(3 * N);
  for (size_t S = 0; S < Steps; ++S) {
    TIntSource* Source = Boxes[Pick(N)]->Out;
    TPinBox* To = Boxes[Pick(N)];
    TKXBasicPin* Receiver =
        Pick(2) ? static_cast<TKXBasicPin*>(To->In) : static_cast<TKXBasicPin*>(To->Multi);
    if (Pick(8) == 0) {
      Source->DisconnectFrom(Receiver);
      continue;
    }
    TKXBasicPin* After = nullptr;
    if (const Integer Count = Source->GetSinkCount(); Count > 0 && Pick(2))
      After = Source->GetSink(Integer(Pick(size_t(Count))));
    if (After == Receiver)
      After = nullptr;
    if (Pick(2))
      Source->ConnectAfter(Receiver, After);
    else
      Receiver->ConnectAfter(Source, After);
  }
  return Root;
}

TEST(ConnectionOrder, SurvivesSaveAndReadInAnyOrder) {
  RegisterStreamedPins();
  const Integer PlaceholdersBefore = GKXUnloadedPins->Count();
  for (uint32_t Seed = 1; Seed <= 200; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Rng(Seed);
    rtl::TOwned<rtl::TComponent> Made(RandomGraph(Rng));
    const std::string Saved = rtl::WriteComponentToText(Made.get());
    TLoggedForm Original(Made.get());
    const TDeliveries Before = Original.SendFromEach();
    // Again, once the first sends put the receivers in their order of service.
    const TDeliveries BeforeAgain = Original.SendFromEach();

    TFormBlocks Form(Saved);
    std::shuffle(Form.Blocks.begin(), Form.Blocks.end(), Rng);
    const std::string Shuffled = Form.Text();
    rtl::TOwned<rtl::TComponent> Read(rtl::ReadComponentFromText(Shuffled));
    EXPECT_EQ(GKXUnloadedPins->Count(), PlaceholdersBefore) << "a placeholder was not claimed";
    const std::string Again = rtl::WriteComponentToText(Read.get());
    EXPECT_EQ(Again, Shuffled) << "saved from:\n" << Saved;
    TLoggedForm Loaded(Read.get());
    EXPECT_EQ(Loaded.SendFromEach(), Before) << "saved as:\n" << Saved;
    EXPECT_EQ(Loaded.SendFromEach(), BeforeAgain) << "saved as:\n" << Saved;
    if (HasFailure())
      break; // one seed is enough to show it
  }
}

} // namespace
} // namespace kxtest
