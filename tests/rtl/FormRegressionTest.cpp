// Every input kept in fuzz/corpus (seeds, and inputs that once crashed, hung or broke a round
// trip) runs through the checks of the fuzz targets in the normal suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FormChecks.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles(const char* ATarget) {
  const fs::path Dir =
      fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / ATarget;
  std::vector<fs::path> Files;
  if (fs::is_directory(Dir))
    for (const auto& Entry : fs::directory_iterator(Dir))
      if (Entry.is_regular_file())
        Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string Content(const fs::path& AFile) {
  std::ifstream In(AFile, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(FormRegressionTest, SavedBinaryInputsAreReadOrRefusedCleanly) {
  const auto Files = CorpusFiles("binary_reader");
  ASSERT_FALSE(Files.empty()) << "fuzz/corpus/binary_reader is missing";
  for (const fs::path& F : Files) {
    const std::string Data = Content(F);
    EXPECT_EQ(sample::CheckBinaryForm({reinterpret_cast<const uint8_t*>(Data.data()), Data.size()}),
              "")
        << F.filename();
  }
}

TEST(FormRegressionTest, SavedTextInputsAreParsedOrRefusedCleanly) {
  const auto Files = CorpusFiles("text_parser");
  ASSERT_FALSE(Files.empty()) << "fuzz/corpus/text_parser is missing";
  for (const fs::path& F : Files)
    EXPECT_EQ(sample::CheckTextForm(Content(F)), "") << F.filename();
}

} // namespace
