/*
 * Keeps a keyed store of texts and numbers in one JSON file, with a memory cache filled on first
 * access. Reads go through Find, which loads the file if needed and then searches the cache in
 * order. Changes load first, edit a copy of the cached list and hand it to Write, which puts the
 * whole list on disk and only then adopts it as the cache. Load also sets two flags that Write
 * obeys: one refuses writing, the other has the old file moved aside first.
 */
#include "engine/save/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/files/ReplaceFile.h"
#include "engine/files/ScriptFiles.h"
#include "engine/text/TextUtils.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormat = "emberlyn-save";
constexpr int kVersion = 1;

}  // namespace

// ---- SaveFileSettings

SaveFileSettings::SaveFileSettings(std::string path)
    : path_(std::move(path)), fullPath_(SaveFileHelper::FullPath(path_)) {}

// The pointer goes into values_, so it holds only until the next write or reload replaces the
// list. The getters copy the value out at once.
SaveFileSettings::Value* SaveFileSettings::Find(const std::string& key) {
  Load();
  auto it = std::find_if(values_.begin(), values_.end(), [&](const Value& v) { return v.key == key; });
  return it == values_.end() ? nullptr : &*it;
}

// Clearing the flags too lets a path that was blocked or unreadable be judged afresh on the next
// access.
void SaveFileSettings::Reload() {
  loaded_ = false;
  unreadable_ = false;
  blocked_ = false;
  values_.clear();
}

void SaveFileSettings::Load() {
  if (loaded_) return;
  // Set before reading, so a failed read is not retried or logged again on each access; only
  // Reload allows another try.
  loaded_ = true;
  values_.clear();
  // A writer killed mid-write left its temporary; the save itself is whole.
  RemoveStaleReplacementTemporaries(fullPath_);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(fullPath_, ec))) return;  // no file yet: an empty save
  std::string why;
  std::optional<std::string> bytes = ReadRegularFile(fullPath_, ScriptFileReadLimit(), &why);
  if (!bytes) {
    // Not a file this helper may read or replace (a folder, a device, far too large): left alone.
    blocked_ = true;
    Debug::LogError("save file " + why + "; reading it as empty and not writing it");
    return;
  }
  try {
    auto j = nlohmann::json::parse(*bytes);
    if (!j.is_object() || j.value("format", "") != kFormat) throw std::runtime_error("not a save file");
    // A version 2 file is refused here and then handled like one that did not parse. A missing
    // version counts as 0 and passes.
    if (j.value("version", 0) > kVersion) throw std::runtime_error("newer save format");
    const auto& vals = j.at("values");
    if (!vals.is_array()) throw std::runtime_error("bad values");
    for (const auto& e : vals) {
      Value v;
      v.key = e.at("k").get<std::string>();
      if (e.contains("s")) {
        v.text = e.at("s").get<std::string>();
      } else {
        v.isText = false;
        const auto& n = e.at("n");
        if (n.is_string()) {
          auto t = n.get<std::string>();
          // Text under "n" stands for a non-finite number: "inf" and "-inf" give the infinities,
          // other text gives NaN.
          v.number = t == "inf" ? INFINITY : t == "-inf" ? -INFINITY : NAN;
        } else {
          v.number = n.get<double>();
        }
      }
      values_.push_back(std::move(v));
    }
  } catch (const std::exception& e) {
    // Entries read before the failure are dropped too, so a save loads whole or as empty.
    values_.clear();
    unreadable_ = true;
    Debug::LogError("save file " + fullPath_ + " is unreadable (" + e.what() + "); reading it as empty");
  }
}

bool SaveFileSettings::Write(const std::vector<Value>& values) {
  if (blocked_) {
    Debug::LogError("save file " + fullPath_ + " is not a regular file this helper may replace; not saved");
    return false;
  }
  auto vals = nlohmann::json::array();
  for (const auto& v : values) {
    nlohmann::json e = {{"k", v.key}};
    if (v.isText) {
      // JSON has no NaN or infinity, and the library would dump them as null, which Load could not
      // read back as a double.
      e["s"] = v.text;
    } else if (std::isnan(v.number)) {
      e["n"] = "nan";
    } else if (std::isinf(v.number)) {
      e["n"] = v.number > 0 ? "inf" : "-inf";
    } else {
      e["n"] = v.number;
    }
    vals.push_back(std::move(e));
  }
  nlohmann::json j = {{"format", kFormat}, {"version", kVersion}, {"values", std::move(vals)}};
  if (unreadable_) {
    // Keep the file we could not read instead of overwriting it: someone may still recover it.
    std::error_code ec;
    // Must come before the replacement below, which puts the new save under this same name.
    fs::rename(fullPath_, fullPath_ + ".unreadable", ec);
    unreadable_ = false;
  }
  std::string error;
  // Keys and texts were checked to be UTF-8, so the file holds them exactly.
  if (!ReplaceFileContents(fullPath_, j.dump(), Durability::kSynced, &error)) {
    Debug::LogError("save file: " + error);
    return false;
  }
  values_ = values;
  return true;
}

bool SaveFileSettings::Put(const std::string& key, const Value& value) {
  if (!IsValidUtf8(key) || (value.isText && !IsValidUtf8(value.text))) {
    Debug::LogError("save file " + fullPath_ + ": the " + (IsValidUtf8(key) ? "text" : "key") +
                    " is not valid UTF-8; not saved");
    return false;
  }
  // Without loading first, the copy would lack the keys on disk and the write would lose them.
  Load();
  std::vector<Value> values = values_;
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.key == key; });
  if (it == values.end()) {
    values.push_back(value);
  } else {
    *it = value;
  }
  return Write(values);
}

bool SaveFileSettings::SetString(const std::string& key, const std::string& value) {
  return Put(key, Value{key, true, value, 0});
}

bool SaveFileSettings::SetNumber(const std::string& key, double value) {
  return Put(key, Value{key, false, {}, value});
}

bool SaveFileSettings::Delete(const std::string& key) {
  Load();
  std::vector<Value> values = values_;
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.key == key; });
  // A missing key counts as deleted, and the file is not touched.
  if (it == values.end()) return true;
  values.erase(it);
  return Write(values);
}

std::optional<std::string> SaveFileSettings::GetString(const std::string& key) {
  Value* v = Find(key);
  if (!v || !v->isText) return std::nullopt;
  return v->text;
}

std::optional<double> SaveFileSettings::GetNumber(const std::string& key) {
  Value* v = Find(key);
  if (!v || v->isText) return std::nullopt;
  return v->number;
}

bool SaveFileSettings::Has(const std::string& key) { return Find(key) != nullptr; }

std::vector<std::string> SaveFileSettings::Keys() {
  Load();
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& v : values_) keys.push_back(v.key);
  return keys;
}

// ---- SaveFileHelper

void SaveFileHelper::Init() {
  std::error_code ec;
  fs::create_directories(Application::persistentDataPath(), ec);
}

// Normalising is purely textual: "a/../b" becomes "b" under the data folder, without looking at
// the disk.
std::string SaveFileHelper::FullPath(const std::string& path) {
  fs::path p(path);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(Application::persistentDataPath()) / p).lexically_normal().string();
}

bool SaveFileHelper::FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(FullPath(path), ec);
}

bool SaveFileHelper::DeleteFile(const std::string& path) {
  std::error_code ec;
  // Removing a missing file sets no error, so the result is true. A SaveFileSettings already
  // loaded for this path keeps its cache, and its next write brings those values back.
  fs::remove(FullPath(path), ec);
  return !ec;
}

}  // namespace engine
