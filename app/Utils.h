#pragma once
// Small helpers shared by the framework and the scripts.
#include <cstddef>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace emberlyn {

class MathUtils {
 public:
  // Cuts towards zero to cnt decimals (cnt 0..9): trunc(p * num) / p with p = 10^cnt. A cnt below 0
  // counts as 0 and one above 18 as 18.
  static double Truncate(double num, int cnt);
};

class RandomHelper {
 public:
  // The engine's random integer: min inclusive, max exclusive.
  static int RangeInt(int min, int max);
};

class EngineObjExtention {
 public:
  // True when the engine object is null or destroyed.
  static bool IsNull(const engine::Object* o) { return !engine::Object::IsAlive(o); }
  template <class T>
  static bool IsNull(const engine::Handle<T>& h) {
    return !h;
  }
};

// A growable text buffer with a capacity, as StringBuilderCache hands out.
class StringBuilder {
 public:
  static constexpr size_t DefaultCapacity = 16;
  explicit StringBuilder(size_t capacity = DefaultCapacity) : capacity_(capacity) { text_.reserve(capacity); }
  StringBuilder& Append(std::string_view s) {
    text_ += s;
    Grow();
    return *this;
  }
  StringBuilder& Append(char c) {
    text_ += c;
    Grow();
    return *this;
  }
  void Clear() { text_.clear(); }
  size_t Capacity() const { return capacity_; }
  size_t Length() const { return text_.size(); }
  const std::string& ToString() const { return text_; }

 private:
  void Grow() {
    while (capacity_ < text_.size()) capacity_ = capacity_ ? capacity_ * 2 : DefaultCapacity;
  }
  std::string text_;
  size_t capacity_;
};

// One cached builder for main-thread text assembly.
class StringBuilderCache {
 public:
  static constexpr size_t MAX_BUILDER_SIZE = 512;
  static StringBuilder Acquire(size_t capacity = StringBuilder::DefaultCapacity);
  static std::string GetStringAndRelease(StringBuilder sb);
  static void Release(StringBuilder sb);
  static bool HasCached() { return _cache.has_value(); }
  static size_t CachedCapacity() { return _cache ? _cache->Capacity() : 0; }

 private:
  static inline std::optional<StringBuilder> _cache = StringBuilder();
};

// Record kept for the scripts' file lists.
struct LuaFileInfo {
  std::string FileMd5;
  std::string FullFileName;
  std::string SourceDir;
};

// A component whose hooks do nothing.
class LuaBehaviour : public engine::Component {
 public:
  void Start() override {}
  void Update() override {}
};

}  // namespace emberlyn
