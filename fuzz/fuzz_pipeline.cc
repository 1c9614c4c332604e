// libFuzzer entry: one input is a timestamp file and a pos file (see
// SplitFuzzInput), run through the whole in-memory pipeline in one pass, in
// every mode, under the sanitizers. A disagreement with the plain scan, or an
// output of the wrong shape, ends the run like a crash. The pool of workers
// that reads a large pos file has a target of its own, fuzz_workers.cc.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pipeline_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string account =
      epochsieve::CheckPipeline(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!account.empty()) {
    std::fprintf(stderr, "pipeline check failed:\n%s", account.c_str());
    std::abort();
  }
  return 0;
}
