#pragma once
// Objects loaded from asset bundles. Assets are shared: a bundle hands out the same object for
// the same entry until it is unloaded; unloading a bundle "with its loaded objects" marks them
// destroyed (alive() false) so holders can tell, like a destroyed engine object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// Payload kinds of a bundle entry (the byte values are part of the bundle format).
enum class AssetKind : uint8_t { Any = 0, Bytes = 1, Texture = 2, Data = 3, Template = 4, Scene = 5, Bundle = 6 };

const char* AssetKindName(AssetKind kind);

class Asset {
 public:
  virtual ~Asset() = default;
  virtual AssetKind kind() const = 0;
  // Class name of data objects and templates ("vorn.Manifest"); empty for the others.
  virtual const std::string& typeName() const { return empty_; }

  const std::string& name() const { return name_; }  // file name, e.g. "Main.lua.bytes"
  const std::string& path() const { return path_; }  // full path inside the bundle
  void set_name(std::string n) { name_ = std::move(n); }
  void set_path(std::string p) { path_ = std::move(p); }
  bool alive() const { return !destroyed_; }
  explicit operator bool() const { return alive(); }
  virtual void MarkDestroyed() { destroyed_ = true; }

 private:
  static inline const std::string empty_;
  std::string name_;
  std::string path_;
  bool destroyed_ = false;
};

using AssetPtr = std::shared_ptr<Asset>;

// The type a caller asks for: a kind (Any accepts every kind) and, for data objects and
// templates, an optional class name that must match.
struct AssetType {
  AssetKind kind = AssetKind::Any;
  std::string typeName;

  static AssetType Any() { return {}; }
  static AssetType Of(AssetKind k, std::string type = {}) { return {k, std::move(type)}; }
  template <class T>
  static AssetType Of() {
    return {T::kKind, {}};
  }
  bool Accepts(AssetKind k, std::string_view type) const {
    if (kind == AssetKind::Any) return true;
    if (kind != k) return false;
    return typeName.empty() || typeName == type;
  }
  bool Accepts(const Asset& a) const { return Accepts(a.kind(), a.typeName()); }
  bool operator==(const AssetType&) const = default;
};

// Raw bytes (script files, binary configuration, plain text).
class TextAsset : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Bytes;
  TextAsset() = default;
  explicit TextAsset(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return kKind; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<uint8_t> bytes_;
};

// A data object: a class name and its fields as JSON.
class DataObject : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Data;
  DataObject() = default;
  DataObject(std::string type, nlohmann::json data) : type_(std::move(type)), data_(std::move(data)) {}
  AssetKind kind() const override { return kKind; }
  const std::string& typeName() const override { return type_; }
  const nlohmann::json& data() const { return data_; }
  nlohmann::json& data() { return data_; }

 private:
  std::string type_;
  nlohmann::json data_;
};

template <class T>
std::shared_ptr<T> AssetCast(const AssetPtr& a) {
  if (!a || a->kind() != T::kKind) return nullptr;
  return std::static_pointer_cast<T>(a);
}

}  // namespace engine
