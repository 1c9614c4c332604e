// The tests' temporary folders: each a new one, straight in the system's
// temporary folder, whatever the test's name holds, so that nothing of one
// run is left for another run, or another user, to trip over.

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, EachIsNewAndEmptyAndStraightInTheTemporaryFolder) {
  // A parameterised test's name holds a '/'.
  const fs::path first = MakeTempFolder("epochsieve-temp", "Name/Param");
  const fs::path second = MakeTempFolder("epochsieve-temp", "Name/Param");
  EXPECT_NE(first, second);
  for (const fs::path& folder : {first, second}) {
    // By name: Wine tells no file identity of a folder.
    EXPECT_EQ((folder.parent_path() / "").lexically_normal(),
              (fs::temp_directory_path() / "").lexically_normal())
        << folder;
    EXPECT_TRUE(folder.filename().string().starts_with("epochsieve-temp-Name_Param-")) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(fs::is_empty(folder)) << folder;
  }
  fs::remove_all(first);
  fs::remove_all(second);
}

}  // namespace
}  // namespace epochsieve
