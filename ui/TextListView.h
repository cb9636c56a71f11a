#pragma once
// UI root layout list (which panel sits under which, in a text archive) and a scrolling list of text
// lines of different heights.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "serialize/SerializeText.h"
#include "ui/ListViewCustomHeight.h"

namespace emberlyn {

class UIRootLoader {
 public:
  struct RootChildPanel {
    std::string m_szParentName;
    std::string m_szChildName;
  };
  std::vector<RootChildPanel> m_AllChild;

  void PushChiid(std::string szParentName, std::string szChildName) {
    m_AllChild.push_back({std::move(szParentName), std::move(szChildName)});
  }
  // Reads the list from a text archive's bytes; no bytes change nothing.
  void ReadFrom(std::optional<std::span<const uint8_t>> fileData);
  // Reads or writes the list, by the archive's mode.
  void Serialize(SerializeText& ar);
};

struct TextListViewData {
  TextListViewData() = default;
  explicit TextListViewData(std::string text) : TextData(std::move(text)) {}
  std::string TextData;
  float Height() const { return height_; }
  void set_Height(float h) { height_ = h; }

 private:
  float height_ = 0;
};

class TextListViewItem : public ListViewItem {
 public:
  EMBERLYN_CLONEABLE(TextListViewItem)
  engine::Handle<engine::Text> Text;
  // Shows the line; the item's layout is redone so its height follows the text.
  void SetData(const TextListViewData& data);
  void RemapReferences(const engine::CloneMap& map) override { map.Remap(Text); }
};

class TextListView : public ListViewCustomHeight<TextListViewItem, TextListViewData> {
 public:
  int AddLine(std::string text) { return Add(TextListViewData{std::move(text)}); }
  void SetData(TextListViewItem* component, const TextListViewData& item) override { component->SetData(item); }
  // Lines keep their own colours when highlighted or selected.
  void HighlightColoring(TextListViewItem*) override {}
  void SelectColoring(TextListViewItem*) override {}
  void DefaultColoring(TextListViewItem*) override {}
};

}  // namespace emberlyn
