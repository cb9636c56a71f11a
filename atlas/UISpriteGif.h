#pragma once
// Animated sprites: a numbered sequence of atlas sprites, each shown for its own time. The table
// (UISpriteGifManager) is filled only from a configuration object (SetSpriteCfgConfig); HUDGif is the
// frame timer of one shown instance.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "serialize/ISerializable.h"

namespace emberlyn {

class CSerialize;

// ---- configuration records ----

struct UIGifXMLFrame : ISerializable {
  std::string SpriteName;  // a sprite name of the atlas configuration, or a sprite id in decimal
  float fNextGapTime = 0;  // seconds shown before the next frame
  int32_t OffsetX = 0, OffsetY = 0, ScaleWidth = 0, ScaleHeight = 0;
  void Serialize(CSerialize& ar) override;
};

struct UIGifXMLList : ISerializable {
  int32_t ID = 0;
  int32_t Width = 0, Height = 0;
  std::vector<UIGifXMLFrame> frame;
  void Serialize(CSerialize& ar) override;
};

struct UISpriteGifConfig : ISerializable {
  std::vector<UIGifXMLList> gifList;
  void Serialize(CSerialize& ar) override;
};

// ---- table records ----

struct UISpriteGifFrame {
  float m_fNextGapTime = 0;
  int32_t m_nOffsetX = 0, m_nOffsetY = 0, m_nScaleWidth = 0, m_nScaleHeight = 0;
  int32_t m_nChangeSpriteID = 0;  // resolved sprite id, 0 until resolved
  std::string m_SpriteName;

  void Set(const UIGifXMLFrame& frame);
  // The sprite id: resolved once from the name (atlas sprite name, else a decimal id) and cached. A
  // name that resolves to 0 (before the atlas configuration is read, say) is kept for the next read.
  int32_t m_nSpriteID();
};

class UISpriteGif {
 public:
  int32_t m_nID = 0, m_nWidth = 0, m_nHeight = 0;
  std::shared_ptr<std::vector<UISpriteGifFrame>> m_FrameInfo = std::make_shared<std::vector<UISpriteGifFrame>>();
  void Set(const UIGifXMLList& gif);
};

class UISpriteGifManager {
 public:
  static UISpriteGifManager& Instance();
  static void ResetForTests();

  void SetSpriteCfgConfig(const UISpriteGifConfig* pCfg);
  void LoadXmlEditorMode() {}
  int32_t GetMaxGifID() const { return m_nMaxID; }
  bool IsValidGif(int32_t nGifID) const { return m_SpriteGif.count(nGifID) != 0; }
  UISpriteGif* GetSpriteGif(int32_t nGifID) const;
  int32_t GetSpriteGifWidth(int32_t nGifID) const;
  int32_t GetSpriteGifHeight(int32_t nGifID) const;

  std::unordered_map<int32_t, std::shared_ptr<UISpriteGif>> m_SpriteGif;
  int32_t m_nMaxID = 0;
};

// Parses a whole decimal integer; 0 for empty text or text that is not one.
int32_t IntParse(const std::string& s);

class HUDGif {
 public:
  void InitGif(int32_t nGifID);
  // True when the frame changed. The time advances by the engine's frame time (the argument is
  // kept for callers and not used).
  bool Update(float deltaTime);
  int32_t GetSpriteID();

  std::shared_ptr<std::vector<UISpriteGifFrame>> m_FrameInfo;
  float m_fPassTime = 0;
  int32_t m_nCurFrame = 0;
};

}  // namespace emberlyn
