// libFuzzer entry: one input is a photo whose tags are read, under the
// sanitizers (tests/support/exif_check.h). A reading that depends on how
// the bytes come or on bytes it did not read, more read than the reader's
// bound, or tags out of range end the run like a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exif_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string account =
      epochsieve::CheckExif(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!account.empty()) {
    std::fprintf(stderr, "exif check failed:\n%s", account.c_str());
    std::abort();
  }
  return 0;
}
