#pragma once
// Replacing a file whole: the bytes go to a temporary next to the target, which is then renamed
// over it, so a reader (or a crash) sees the old file or the new one, never a torn one.
//
// Durability says what survives a power loss. kSynced flushes the file before the rename and the
// folder entry after it: once the call returned, the new file is on the disk. kUnsynced only
// orders the rename after the write; after a power loss the file may be the old one (or, on some
// file systems, empty) - for files that are cheap to make again.
#include <string>
#include <string_view>

namespace engine {

enum class Durability { kSynced, kUnsynced };

// The temporary a writer in this process uses for path: "<path>.wr<pid>~". Per process, so two
// processes replacing one file never share a temporary.
std::string ReplacementTemporary(const std::string& path);

// True for a name made by ReplacementTemporary for file name `base` ("<base>.wr<digits>~"); pid
// receives the writer's process id.
bool IsReplacementTemporaryOf(std::string_view name, std::string_view base, long* pid = nullptr);

// Writes bytes to path through its temporary. Creates missing folders. False with error set on a
// failure; the old file is then untouched and the temporary removed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, Durability durability,
                         std::string* error = nullptr);

// Renames a finished file over `to` (the last step of a replacement whose bytes were written
// elsewhere). Across file systems the file is copied to `to`'s temporary first. False with error set
// on a failure; `to` is then untouched and `from` kept.
bool MoveFileIntoPlace(const std::string& from, const std::string& to, Durability durability,
                       std::string* error = nullptr);

// Flushes a file and then its folder entry to the disk.
void SyncFileAndFolder(const std::string& path);

// Removes the temporaries that writers of `path` left behind when they died mid-write (writers that
// still run are left alone).
void RemoveStaleReplacementTemporaries(const std::string& path);

}  // namespace engine
