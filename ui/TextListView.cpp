#include "ui/TextListView.h"

#include "engine/ui/LayoutGroup.h"

namespace emberlyn {

namespace {
// More pairs than any layout could have: the count is damaged.
constexpr int32_t kMaxPanels = 1048576;
}  // namespace

void UIRootLoader::ReadFrom(std::optional<std::span<const uint8_t>> fileData) {
  if (!fileData) return;
  SerializeText ar(SerializeType::read, fileData->data(), static_cast<int64_t>(fileData->size()));
  Serialize(ar);
}

void UIRootLoader::Serialize(SerializeText& ar) {
  uint8_t version = 0;
  ar.ReadWriteValue("Version", version);
  if (ar.IsLoading()) {
    int32_t count = 0;
    ar.Read("ChildCount", count);
    // An implausible count gives an empty list: -1 and 1048577 both become 0, while 1048576 still
    // passes.
    if (count > kMaxPanels || count < 0) count = 0;
    m_AllChild.clear();
    for (int32_t i = 0; i < count; ++i) {
      RootChildPanel p;
      ar.Read("ParentName", p.m_szParentName);
      ar.Read("ChildName", p.m_szChildName);
      m_AllChild.push_back(std::move(p));
    }
  } else {
    int32_t count = static_cast<int32_t>(m_AllChild.size());
    ar.Write("ChildCount", count);
    // Names are written in the order the loading branch reads them, parent before child.
    for (auto& p : m_AllChild) {
      ar.Write("ParentName", p.m_szParentName);
      ar.Write("ChildName", p.m_szChildName);
    }
  }
}

void TextListViewItem::SetData(const TextListViewData& data) {
  if (Text) Text->set_text(data.TextData);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(engine::RectTransform::Of(gameObject()));
}

}  // namespace emberlyn
