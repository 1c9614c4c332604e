// libFuzzer entry: one input is a timestamp file and a pos file (see
// SplitFuzzInput), its pos file read by a pool of workers in small blocks
// under the sanitizers. A disagreement with the plain scan ends the run like a
// crash. It is a target of its own because starting the workers costs far
// more than the one-pass runs of fuzz_pipeline.cc.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pipeline_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string account =
      epochsieve::CheckWorkers(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!account.empty()) {
    std::fprintf(stderr, "check with workers failed:\n%s", account.c_str());
    std::abort();
  }
  return 0;
}
