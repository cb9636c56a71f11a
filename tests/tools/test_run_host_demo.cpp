// The demo's use of the script host, seen from `emberlyn run`: a data object read as a table, a
// save file in the data folder, and the sandbox refusing ffi and files outside that folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;

TEST(RunHostDemo, DataObjectsSaveFilesAndTheSandboxAsTheDemoUsesThem) {
  emberlyn::testing::TempDir dir;
  auto r = emberlyn::testing::RunPackedDemo(dir.str());
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_NE(r.Find("lua: data: DemoSettings, difficulty normal, 3 save slots, music town"), -1) << r.Text();
  EXPECT_NE(r.Find("lua: save: written and read back"), -1) << r.Text();
  EXPECT_NE(r.Find("lua: sandbox: ffi unavailable, /etc/passwd refused"), -1) << r.Text();
}
