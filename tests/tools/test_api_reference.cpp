// The committed script API reference is what `emberlyn api` prints now, so it never drifts from
// the bindings. After changing bindings: build/tools/emberlyn api > docs/script-api.md (or run
// this test with EMBERLYN_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
      "- `vorn.Assets.LoadBundle(name: string): vorn.BundleRequest` — Loads a bundle",
      "## vorn.BundleRequest\n\nClass; inherits `vorn.AssetRequest`.",
      "- `obj.OnGetMsg: function(SocketPackage)` (callback: set a function, or nil to clear)",
      "- `AppBehaviour.Instance: AppBehaviour` (read only)",
      "## Looper",
      "- `obj.data: table?` (read only)",
  };
  for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e;
}

// A newcomer reads what a call does and what its arguments are from the reference alone: every
// member a script can reach is described, and every class, module and enumeration has a paragraph.
TEST(ApiReference, EveryMemberAndClassIsDescribed) {
  const std::string text = emberlyn::tools::ApiReferenceText();
  std::vector<std::string> bare;
  std::string heading;
  bool headingDescribed = true;
  size_t pos = 0;
  auto closeHeading = [&] {
    if (!heading.empty() && !headingDescribed) bare.push_back(heading + " (no paragraph)");
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("## ", 0) == 0) {
      closeHeading();
      heading = line;
      headingDescribed = false;
    } else if (line.rfind("- ", 0) == 0) {
      // Enumeration values are their own description.
      if (line.find(" — ") == std::string::npos && line.find(" = ") == std::string::npos) bare.push_back(line);
    } else if (!heading.empty() && !line.empty() && line.rfind("**", 0) != 0 && line != "Class." &&
               line != "Enumeration." && line != "Table of functions." && line.rfind("Class; inherits", 0) != 0) {
      headingDescribed = true;
    }
  }
  closeHeading();
  std::string all;
  for (const auto& b : bare) all += b + "\n";
  EXPECT_TRUE(bare.empty()) << bare.size() << " undescribed:\n" << all;
}

}  // namespace
