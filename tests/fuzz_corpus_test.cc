// Replays the fuzz corpus, and every input the fuzzer ever found failing, in
// the ordinary test builds: each must pass the same checks as under the
// fuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "pipeline_check.h"
#include "plain_scan.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// The seed corpus and every input either fuzz target found failing (the deep
// checks copy those into regressions/, whose README.md is no input). A
// missing folder would drop its inputs unnoticed, so it fails the test.
std::vector<fs::path> FuzzInputs() {
  std::vector<fs::path> inputs;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path path = fs::path(EPOCHSIEVE_FUZZ_DIR) / folder;
    EXPECT_TRUE(fs::is_directory(path)) << path << " is missing";
    if (!fs::is_directory(path)) continue;
    for (const auto& file : fs::directory_iterator(path)) {
      if (file.path().filename() != "README.md") inputs.push_back(file.path());
    }
  }
  return inputs;
}

TEST(FuzzCorpus, EveryInputPassesThePipelineCheck) {
  const std::vector<fs::path> inputs = FuzzInputs();
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckPipeline(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 10u);
}

TEST(FuzzCorpus, EveryInputPassesTheCheckWithWorkers) {
  const std::vector<fs::path> inputs = FuzzInputs();
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckWorkers(ReadFile(input)), "") << input;
  }
  EXPECT_GE(inputs.size(), 10u);
}

TEST(FuzzCorpus, TheMarkLinePartsAnInputIntoItsTwoFiles) {
  struct Case {
    std::string data;
    std::string timestamp_file;
    std::string pos_file;
  };
  const Case cases[] = {
      {"t1\nt2\n--pos--\np1\n", "t1\nt2\n", "p1\n"},
      {"--pos--\np1\n--pos--\n", "", "p1\n--pos--\n"},
      {"t1\n--pos--", "t1\n--pos--", "t1\n--pos--"},  // no line end: no mark
      {"t1 --pos--\np1\n", "t1 --pos--\np1\n", "t1 --pos--\np1\n"},
  };
  for (const auto& c : cases) {
    const FuzzFiles files = SplitFuzzInput(c.data);
    EXPECT_EQ(files.timestamp_file, c.timestamp_file) << Escaped(c.data);
    EXPECT_EQ(files.pos_file, c.pos_file) << Escaped(c.data);
  }
}

TEST(FuzzCorpus, TheCheckCatchesAWrongOutput) {
  // The check itself must fail where the pipeline and the plain scan differ:
  // an outcome with one record too many is reported.
  PipelineOutcome expected;
  expected.output = "2021/03/14 08:15:30.000 1\n";
  expected.is_untaken = {false};
  expected.records = 1;
  PipelineOutcome actual = expected;
  actual.output += actual.output;
  EXPECT_NE(DescribeDifference(expected, actual), "");
  EXPECT_EQ(DescribeDifference(expected, expected), "");
}

}  // namespace
}  // namespace epochsieve
