#pragma once
// What an earlier start found when it read the whole installed container against its record: the
// record it matched and the file's identity then (size, device, inode, modification and change
// times). While all of these are the same, the container has not been written since, so a start
// need not read it again to trust it. A stamp is only kept for a container last written well before
// its check began: a write in the same clock tick as the check would leave the times unchanged.
#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

class VFile;

class ContainerStamp {
 public:
  // The file's identity together with the record it is checked against; nullopt when it cannot be
  // read.
  struct Identity {
    std::string text;     // the stamp's whole content
    int64_t mtimeNs = 0;  // modification time, ns since the epoch
  };
  static std::optional<Identity> Describe(const std::string& container, const VFile& record);

  // True when the stamp at `stampPath` was written for this record and the container is unchanged.
  static bool Matches(const std::string& stampPath, const std::string& container, const VFile& record);

  // Records a check that began at `checkStartNs` (realtime ns) with the container as `before`
  // described it. Nothing is written when the container changed during the check or was written too
  // shortly before it. The stamp is replaced by a rename; losing it only costs one more read.
  static void Record(const std::string& stampPath, const std::string& container, const VFile& record,
                     const Identity& before, int64_t checkStartNs);

  // Realtime now in ns, the clock file times are kept in.
  static int64_t NowNs();

  // Asks the next update to check the installed container against its CRC (a bundle failed to open):
  // a mark in the downloads folder.
  static void RequestCheck();
  static constexpr const char* kVerifyMark = "verify.mark";
  // The record of the last start that read the installed container whole and found it sound.
  static constexpr const char* kVerifiedStamp = "res.verified";
};

}  // namespace vorn
