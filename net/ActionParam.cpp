#include "net/ActionParam.h"

#include <algorithm>
#include <cctype>

namespace emberlyn {

bool ActionParamLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast matters because tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::any ActionParam::operator[](const std::string& name) const {
  if (!hasMap_) return {};
  auto it = _param.find(name);
  return it == _param.end() ? std::any() : it->second;
}

void ActionParam::Set(const std::string& name, std::any value) {
  if (!hasMap_) return;
  // Replacing a value keeps the spelling of the name stored first.
  _param[name] = std::move(value);
}

std::vector<std::pair<std::string, std::any>> ActionParam::ToArray() const { return {_param.begin(), _param.end()}; }

void ActionParam::Foreach(const std::function<bool(const std::string&, const std::any&)>& func) const {
  for (auto& [k, v] : _param) {
    if (!func(k, v)) return;
  }
}

}  // namespace emberlyn
