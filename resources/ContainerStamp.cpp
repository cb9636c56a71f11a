/*
 * Spares a full reread of a container by comparing a small text stamp with the file's present
 * state. Describe builds that text from the record and the file's stat data. A caller takes
 * Describe and NowNs before reading the container and passes both to Record afterwards; a later
 * start asks Matches.
 */
#include "resources/ContainerStamp.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/app/Application.h"
#include "engine/text/TextUtils.h"
#include "resources/VFile.h"
#include "engine/files/ReplaceFile.h"

namespace vorn {
namespace {

// A write this close before a check may share its file times with a later write in place.
constexpr int64_t kSettleNs = 1'000'000'000;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

std::optional<ContainerStamp::Identity> ContainerStamp::Describe(const std::string& container, const VFile& record) {
  struct stat st {};
  if (::stat(container.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Identity id;
  id.mtimeNs = Ns(st.st_mtim);
  // The hash is lower-cased so that letter case alone cannot make a stamp differ.
  id.text = "1 " + record.name + " " + engine::AsciiLower(record.hash) + " " + std::to_string(record.len) + " " +
            std::to_string(static_cast<int64_t>(st.st_size)) + " " + std::to_string(static_cast<uint64_t>(st.st_dev)) +
            " " + std::to_string(static_cast<uint64_t>(st.st_ino)) + " " + std::to_string(id.mtimeNs) + " " +
            std::to_string(Ns(st.st_ctim)) + "\n";
  return id;
}

bool ContainerStamp::Matches(const std::string& stampPath, const std::string& container, const VFile& record) {
  auto now = Describe(container, record);
  if (!now) return false;
  std::FILE* f = std::fopen(stampPath.c_str(), "rb");
  if (!f) return false;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof(buf), f);
  std::fclose(f);
  // The text must match in full; one longer than the 512-byte buffer never matches.
  return n == now->text.size() && now->text.compare(0, n, buf, n) == 0;
}

void ContainerStamp::Record(const std::string& stampPath, const std::string& container, const VFile& record,
                            const Identity& before, int64_t checkStartNs) {
  auto after = Describe(container, record);
  // For a check begun at 10.0 s, a file modified at 9.5 s gets no stamp, as 9.5 > 9.0, while one
  // modified at 9.0 s does.
  if (!after || after->text != before.text || before.mtimeNs > checkStartNs - kSettleNs) return;
  // Losing the stamp only costs one more check: no sync.
  engine::ReplaceFileContents(stampPath, after->text, engine::Durability::kUnsynced);
}

int64_t ContainerStamp::NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

void ContainerStamp::RequestCheck() {
  std::string mark = engine::Application::persistentDataPath() + "/DLC/" + kVerifyMark;
  std::FILE* f = std::fopen(mark.c_str(), "wb");
  if (f) std::fclose(f);
}

}  // namespace vorn
