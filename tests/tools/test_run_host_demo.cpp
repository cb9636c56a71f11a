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
  fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", dir / "src", fs::copy_options::recursive);
  auto packed = emberlyn::tools::PackContent((dir / "src").string(), (dir / "content").string(), 1);
  ASSERT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  ASSERT_TRUE(host.Start(0));
  auto r = emberlyn::testing::RunChild(
      {EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data", (dir / "data").string()});
  host.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_NE(r.Find("lua: data: DemoSettings, difficulty normal, 3 save slots, music town"), -1) << r.Text();
  EXPECT_NE(r.Find("lua: save: written and read back"), -1) << r.Text();
  EXPECT_NE(r.Find("lua: sandbox: ffi unavailable, /etc/passwd refused"), -1) << r.Text();
}
