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

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormat = "emberlyn-save";
constexpr int kVersion = 1;

}  // namespace

// ---- SaveFileSettings

SaveFileSettings::SaveFileSettings(std::string path)
    : path_(std::move(path)), fullPath_(SaveFileHelper::FullPath(path_)) {}

SaveFileSettings::Value* SaveFileSettings::Find(const std::string& key) {
  Load();
  auto it = std::find_if(values_.begin(), values_.end(), [&](const Value& v) { return v.key == key; });
  return it == values_.end() ? nullptr : &*it;
}

SaveFileSettings::Value* SaveFileSettings::Slot(const std::string& key) {
  if (Value* v = Find(key)) return v;
  Value v;
  v.key = key;
  values_.push_back(std::move(v));
  return &values_.back();
}

void SaveFileSettings::Reload() {
  loaded_ = false;
  unreadable_ = false;
  values_.clear();
}

void SaveFileSettings::Load() {
  if (loaded_) return;
  loaded_ = true;
  values_.clear();
  std::ifstream in(fullPath_, std::ios::binary);
  if (!in) return;  // no file yet: an empty save
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    auto j = nlohmann::json::parse(ss.str());
    if (!j.is_object() || j.value("format", "") != kFormat) throw std::runtime_error("not a save file");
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
          v.number = t == "inf" ? INFINITY : t == "-inf" ? -INFINITY : NAN;
        } else {
          v.number = n.get<double>();
        }
      }
      values_.push_back(std::move(v));
    }
  } catch (const std::exception& e) {
    values_.clear();
    unreadable_ = true;
    Debug::LogError("save file " + fullPath_ + " is unreadable (" + e.what() + "); reading it as empty");
  }
}

bool SaveFileSettings::Write() {
  auto vals = nlohmann::json::array();
  for (const auto& v : values_) {
    nlohmann::json e = {{"k", v.key}};
    if (v.isText) {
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
    fs::rename(fullPath_, fullPath_ + ".unreadable", ec);
    unreadable_ = false;
  }
  std::string error;
  // Texts may hold any bytes; invalid UTF-8 is replaced rather than failing the save.
  if (!ReplaceFileContents(fullPath_, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                           Durability::kSynced, &error)) {
    Debug::LogError("save file: " + error);
    return false;
  }
  return true;
}

bool SaveFileSettings::SetString(const std::string& key, const std::string& value) {
  Value* v = Slot(key);
  v->isText = true;
  v->text = value;
  v->number = 0;
  return Write();
}

bool SaveFileSettings::SetNumber(const std::string& key, double value) {
  Value* v = Slot(key);
  v->isText = false;
  v->text.clear();
  v->number = value;
  return Write();
}

bool SaveFileSettings::Delete(const std::string& key) {
  Load();
  auto it = std::find_if(values_.begin(), values_.end(), [&](const Value& v) { return v.key == key; });
  if (it == values_.end()) return true;
  values_.erase(it);
  return Write();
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
  fs::remove(FullPath(path), ec);
  return !ec;
}

}  // namespace engine
