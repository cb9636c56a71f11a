// The committed script API reference is what `emberlyn api` prints now, so it never drifts from
// the bindings. After changing bindings: build/tools/emberlyn api > docs/script-api.md (or run
// this test with EMBERLYN_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;

TEST(ApiReference, TheCommittedCopyMatchesTheBindings) {
  const fs::path copy = fs::path(EMBERLYN_SOURCE_DIR) / "docs/script-api.md";
  const std::string now = emberlyn::tools::ApiReferenceText();
  if (const char* u = std::getenv("EMBERLYN_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    emberlyn::testing::WriteFile(copy, now);
  }
  ASSERT_TRUE(fs::exists(copy)) << copy;
  EXPECT_TRUE(now == emberlyn::testing::ReadFile(copy))
      << "docs/script-api.md is out of date: build/tools/emberlyn api > docs/script-api.md";
}

TEST(ApiReference, ListsClassesMembersTypesAndCallbacks) {
  const std::string text = emberlyn::tools::ApiReferenceText();
  const char* expected[] = {
      "## vorn.Assets",
      "- `vorn.Assets.LoadBundle(string): vorn.BundleRequest`",
      "## vorn.BundleRequest\n\nClass; inherits `vorn.AssetRequest`.",
      "- `obj.OnGetMsg: function(SocketPackage)` (callback: set a function, or nil to clear)",
      "- `AppBehaviour.Instance: AppBehaviour` (read only)",
      "## Looper",
      "- `obj.data: table?` (read only)",
  };
  for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e;
}

}  // namespace
