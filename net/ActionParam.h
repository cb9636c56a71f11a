#pragma once
#include <any>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace emberlyn {

// Case-insensitive (ASCII) ordering of parameter names.
struct ActionParamLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Named values of a request, or one single value.
class ActionParam {
 public:
  ActionParam() : hasMap_(true) {}
  explicit ActionParam(std::any value) : _value(std::move(value)), HasValue(true) {}
  virtual ~ActionParam() = default;

  // Null (empty any) when the name is absent or there is no map.
  std::any operator[](const std::string& name) const;
  // Stores or replaces; ignored without map.
  void Set(const std::string& name, std::any value);
  // Throws std::bad_any_cast when the value is of another type (or absent).
  template <class T>
  T Get(const std::string& name) const {
    return std::any_cast<T>((*this)[name]);
  }
  template <class T>
  void SetValue(T value) {
    _value = std::move(value);
  }
  template <class T>
  T GetValue() const {
    return std::any_cast<T>(_value);
  }
  const std::any& Value() const { return _value; }
  std::vector<std::pair<std::string, std::any>> ToArray() const;
  // Stops when func returns false.
  void Foreach(const std::function<bool(const std::string&, const std::any&)>& func) const;
  bool HasMap() const { return hasMap_; }

 private:
  std::map<std::string, std::any, ActionParamLess> _param;
  std::any _value;
  bool hasMap_ = false;

 public:
  bool HasValue = false;
};

}  // namespace emberlyn
