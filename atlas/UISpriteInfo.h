#pragma once
// One sprite of the atlas configuration: where it lies in which atlas texture.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Types.h"

namespace emberlyn {

class CSerialize;
class SerializeText;

class UISpriteInfo {
 public:
  static constexpr const char* kNewName = "Sprite";

  std::string name = kNewName;
  engine::Rect outer{0, 0, 1, 1};  // in the unit of the atlas's coordinates mode
  engine::Rect inner{0, 0, 1, 1};  // the stretching part of a nine-slice sprite
  bool rotated = false;
  float paddingLeft = 0;
  float paddingRight = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  int32_t m_nNameID = 0;   // 1-based; 0 = none
  int32_t m_nAtlasID = 0;  // 0 = none
  std::string m_szAtlasName;

  bool hasPadding() const { return paddingLeft != 0 || paddingRight != 0 || paddingTop != 0 || paddingBottom != 0; }
  void Copy(const UISpriteInfo& src) { *this = src; }
  std::shared_ptr<UISpriteInfo> Clone() const { return std::make_shared<UISpriteInfo>(*this); }

  // The fields from `name` on; which ones depends on the archive's version (ids from version 1).
  void Serailize(CSerialize& ar);
  void SerializeToTxt(SerializeText& ar);
};

using UISpriteInfoPtr = std::shared_ptr<UISpriteInfo>;

}  // namespace emberlyn
