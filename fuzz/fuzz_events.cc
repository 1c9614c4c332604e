// libFuzzer entry: one input is an event file and a photo list (see
// SplitEventFuzzInput), the event file read in every format, its format
// looked at as a run looks at it, and its events paired with the photos,
// under the sanitizers. A reading that depends on how the file comes, an
// event of the wrong shape or a photo paired twice ends the run like a
// crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "event_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string account =
      epochsieve::CheckEvents(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!account.empty()) {
    std::fprintf(stderr, "events check failed:\n%s", account.c_str());
    std::abort();
  }
  return 0;
}
