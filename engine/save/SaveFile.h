#pragma once
// The platform's save-file helper: one file per save path, holding texts and numbers under keys.
//
// A save path is relative to Application::persistentDataPath() unless it is absolute. Every change
// rewrites the whole file under a temporary name next to it, syncs it and renames it over the old
// one, so a crash leaves either the old or the new file, never a torn one; temporaries of writers
// killed mid-write are removed when the save is next read. Keys and texts must be UTF-8 (the file is
// JSON). A path that is not a regular file, or a file larger than ScriptFileReadLimit(), reads as
// empty and is never replaced.
//
// File format (UTF-8 JSON, the same on every device):
//   {"format":"emberlyn-save","version":1,"values":[{"k":"<key>","s":"<text>"} | {"k":"<key>","n":<number>}]}
// Non-finite numbers are written as the texts "nan", "inf" and "-inf" under "n".
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One save file and its cached values. The cache is filled on first use; Reload drops it so the
// next access reads the file again (after the file was replaced behind the helper's back).
class SaveFileSettings {
 public:
  explicit SaveFileSettings(std::string path);

  const std::string& path() const { return path_; }
  const std::string& fullPath() const { return fullPath_; }

  // Setters write the file at once; false when the write failed or a key or text is not valid UTF-8
  // (logged; the cache keeps what the file holds).
  bool SetString(const std::string& key, const std::string& value);
  bool SetNumber(const std::string& key, double value);
  bool Delete(const std::string& key);
  // Nullopt for a missing key or one holding the other kind of value.
  std::optional<std::string> GetString(const std::string& key);
  std::optional<double> GetNumber(const std::string& key);
  bool Has(const std::string& key);
  // In the order the keys were first saved.
  std::vector<std::string> Keys();

  void Reload();

 private:
  struct Value {
    std::string key;
    bool isText = true;
    std::string text;
    double number = 0;
  };
  void Load();
  // Writes `values` and, once they are on the disk, makes them the cache: the two never disagree.
  bool Write(const std::vector<Value>& values);
  bool Put(const std::string& key, const Value& value);
  Value* Find(const std::string& key);

  std::string path_;
  std::string fullPath_;
  bool loaded_ = false;
  bool unreadable_ = false;  // the file on disk did not parse; kept aside before the next write
  bool blocked_ = false;     // the path is no regular file (or too large to read): never replaced
  std::vector<Value> values_;
};

class SaveFileHelper {
 public:
  // Makes sure the persistent data folder exists.
  static void Init();
  static std::string FullPath(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool DeleteFile(const std::string& path);
};

}  // namespace engine
