/*
 * Serves typed settings from a map in memory that is filled from a JSON file on first access and
 * written back by Save. Key operations lock one mutex and then call LoadLocked, which also
 * switches files when the persistent folder has moved. Each stored entry is a small object whose
 * member name gives the type: "i", "f", "s", or "x" for hex bytes.
 */
#include "engine/app/PlayerPrefs.h"

#include <limits>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/files/ReplaceFile.h"
#include "engine/text/TextUtils.h"

namespace engine {
namespace {
using Value = std::variant<int, float, std::string>;
// `loaded` means `values` belongs to the file at `path`; `dirty` means it has changes that file
// has not received.
struct Prefs {
  std::recursive_mutex mu;
  bool loaded = false;
  bool dirty = false;
  std::string path;
  std::map<std::string, Value> values;
};
Prefs& P() {
  // Never deleted, so code that runs during static destruction can still reach the settings.
  static Prefs* p = new Prefs();
  return *p;
}

bool SaveLocked(Prefs& p);

// The file is JSON, which holds only UTF-8 text; other byte strings (keys or values) are kept as hex.
bool IsUtf8(const std::string& s) { return IsValidUtf8(s); }
std::string ToHex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  // Unsigned, because a negative char would index outside `digits`. Byte 0xFF becomes "ff".
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
// Reverses ToHex: "4a" gives 4 * 16 + 10 = 74, the letter J. Odd lengths and uppercase digits are
// refused; after a failure `out` may hold a partial result and must not be used.
bool FromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The caller holds `p.mu`. Returns at once while the path is unchanged, so it is cheap to call on
// each access.
void LoadLocked(Prefs& p) {
  std::string path = PlayerPrefs::filePath();
  if (p.loaded && p.path == path) return;
  // The persistent folder moved: keep what was set under the old one.
  if (p.loaded && p.dirty) SaveLocked(p);
  p.values.clear();
  // Set before the file is read, so a missing or unreadable file counts as loaded and empty
  // instead of being tried again on each access.
  p.loaded = true;
  p.dirty = false;
  p.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  // The last argument turns exceptions off; bad text comes back as a discarded value, tested next.
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Debug::LogWarning("PlayerPrefs: unreadable settings file " + path + ", starting empty");
    return;
  }
  for (auto& [name, v] : j.items()) {
    if (!v.is_object()) continue;
    std::string key = name;
    if (v.contains("k")) {  // a key that is not UTF-8 text, kept as hex
      // The decoded bytes replace the member name as the key; an entry whose hex is bad is
      // skipped.
      if (!v["k"].is_string() || !FromHex(v["k"].get<std::string>(), key)) continue;
    }
    std::string raw;
    if (v.contains("i") && v["i"].is_number_integer()) {
      // Stored integers are ints; a wider number (a hand-edited or foreign file) is not cut down to
      // some other value but left out.
      const bool fits = v["i"].is_number_unsigned()
                            ? v["i"].get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                            : v["i"].get<int64_t>() >= std::numeric_limits<int>::min() &&
                                  v["i"].get<int64_t>() <= std::numeric_limits<int>::max();
      // 2147483647 is kept, 2147483648 is left out with a warning.
      if (fits) {
        p.values[key] = v["i"].get<int>();
      } else {
        Debug::LogWarning("PlayerPrefs: " + key + " holds an integer outside the int range; ignored");
      }
    } else if (v.contains("f") && v["f"].is_number())
      p.values[key] = static_cast<float>(v["f"].get<double>());
    else if (v.contains("s") && v["s"].is_string())
      p.values[key] = v["s"].get<std::string>();
    else if (v.contains("x") && v["x"].is_string() && FromHex(v["x"].get<std::string>(), raw))
      p.values[key] = std::move(raw);
  }
}

// Types are not converted: a key holding the int 5 read as a float gives `def`, not 5.0.
template <class T>
T Get(const std::string& key, const T& def) {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  LoadLocked(p);
  auto it = p.values.find(key);
  if (it == p.values.end()) return def;
  if (auto* v = std::get_if<T>(&it->second)) return *v;
  return def;
}

// Replaces both value and type, and marks the settings changed even when the same value is stored
// again.
void Set(const std::string& key, Value v) {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  LoadLocked(p);
  p.values[key] = std::move(v);
  p.dirty = true;
}
}  // namespace

std::string PlayerPrefs::filePath() { return Application::persistentDataPath() + "/playerprefs.json"; }

int PlayerPrefs::GetInt(const std::string& key, int def) { return Get<int>(key, def); }
void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return Get<float>(key, def); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return Get<std::string>(key, def);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }

bool PlayerPrefs::HasKey(const std::string& key) {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  LoadLocked(p);
  return p.values.count(key) > 0;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  LoadLocked(p);
  // Deleting an absent key leaves `dirty` alone, so it causes no write.
  if (p.values.erase(key)) p.dirty = true;
}

void PlayerPrefs::DeleteAll() {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  LoadLocked(p);
  // Tested before the clear, which would hide whether there was anything to delete.
  if (!p.values.empty()) p.dirty = true;
  p.values.clear();
}

bool PlayerPrefs::Save() {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  return SaveLocked(p);
}

namespace {
bool SaveLocked(Prefs& p) {
  // Nothing loaded or nothing changed counts as success. Otherwise the write goes to `p.path`, the
  // file the values came from, which is how LoadLocked can save to the old folder after a move.
  if (!p.loaded || !p.dirty) return true;
  nlohmann::json j = nlohmann::json::object();
  for (auto& [key, v] : p.values) {
    nlohmann::json entry;
    if (auto* i = std::get_if<int>(&v))
      entry = {{"i", *i}};
    else if (auto* f = std::get_if<float>(&v))
      entry = {{"f", static_cast<double>(*f)}};
    else if (const std::string& s = std::get<std::string>(v); IsUtf8(s))
      entry = {{"s", s}};
    else
      entry = {{"x", ToHex(s)}};
    if (IsUtf8(key)) {
      j[key] = std::move(entry);
    } else {
      // A key of the single byte 0xFF is stored under "#ff" with "k": "ff"; LoadLocked takes the
      // key from "k".
      entry["k"] = ToHex(key);
      j["#" + ToHex(key)] = std::move(entry);
    }
  }
  std::string text = j.dump(1);
  std::string error;
  // Settings are few and written rarely: on the disk before the call returns.
  if (!ReplaceFileContents(p.path, text, Durability::kSynced, &error)) {
    // `dirty` stays set on failure, so the next Save tries again.
    Debug::LogError("PlayerPrefs: " + error);
    return false;
  }
  p.dirty = false;
  return true;
}
}  // namespace

// Unsaved changes are dropped, not written; call Save first to keep them.
void PlayerPrefs::ResetCache() {
  auto& p = P();
  std::lock_guard<std::recursive_mutex> g(p.mu);
  p.loaded = false;
  p.dirty = false;
  p.values.clear();
  p.path.clear();
}

}  // namespace engine
