#pragma once
// The widget kit's vertical list view with items of their own heights, on a canvas scroll view.
// Only the components of items in sight exist (clones of DefaultItem, pooled); each item's height is
// measured once, by filling a component with it and laying that component out, and is kept in the
// item (its Height). Derived views fill a component for an item (SetData) and colour it.
#include <algorithm>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace emberlyn {

// One shown item: the component on a clone of the list's template.
class ListViewItem : public engine::Component {
 public:
  int Index = -1;
};

template <class TComponent, class TItem>
class ListViewCustomHeight : public engine::Component {
 public:
  engine::Handle<TComponent> DefaultItem;  // the template (inactive), a child of the content or not
  engine::Handle<engine::ScrollRect> scrollRect;
  float Spacing = 0;
  std::vector<TItem> DataSource;

  // Appends an item and returns its index.
  int Add(TItem item) {
    DataSource.push_back(std::move(item));
    UpdateView();
    return static_cast<int>(DataSource.size()) - 1;
  }
  // Measures new items, sizes the content and shows the items in sight.
  void UpdateView() {
    if (!scrollRect) scrollRect = GetComponent<engine::ScrollRect>();
    engine::RectTransform* content = scrollRect ? scrollRect->content.get() : nullptr;
    if (!content || !DefaultItem) return;
    engine::Handle<ListViewCustomHeight> self(this);
    tops_.resize(DataSource.size());
    float y = 0;
    for (size_t i = 0; i < DataSource.size(); ++i) {
      if (!(DataSource[i].Height() > 0)) {
        TComponent* probe = Take();
        if (!probe) return;
        SetData(probe, DataSource[i]);
        if (!self) return;
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(engine::RectTransform::Of(probe->gameObject()));
        DataSource[i].set_Height(engine::RectTransform::Of(probe->gameObject())->size().y);
        Give(probe);
      }
      tops_[i] = y;
      y += DataSource[i].Height() + Spacing;
    }
    float height = DataSource.empty() ? 0 : y - Spacing;
    content->set_anchorMin({0, 1});
    content->set_anchorMax({1, 1});
    content->set_pivot({0, 1});
    content->set_sizeDelta({0, height});
    Show();
  }
  // Components now shown (inspection).
  std::vector<TComponent*> shown() const {
    std::vector<TComponent*> out;
    for (auto& h : shown_)
      if (h) out.push_back(h.get());
    return out;
  }

  virtual void SetData(TComponent* component, const TItem& item) = 0;
  virtual void HighlightColoring(TComponent* component) {}
  virtual void SelectColoring(TComponent* component) {}
  virtual void DefaultColoring(TComponent* component) {}

  void Awake() override {
    if (!scrollRect) scrollRect = GetComponent<engine::ScrollRect>();
  }
  void LateUpdate() override {
    engine::RectTransform* content = scrollRect ? scrollRect->content.get() : nullptr;
    if (!content) return;
    float y = content->anchoredPosition().y;
    if (y != lastY_) Show();
  }

 private:
  TComponent* Take() {
    while (!pool_.empty()) {
      engine::Handle<TComponent> h = pool_.back();
      pool_.pop_back();
      if (h) {
        h->gameObject()->SetActive(true);
        return h.get();
      }
    }
    engine::GameObject* go =
        engine::GameObject::Instantiate(DefaultItem->gameObject(), scrollRect->content->gameObject());
    if (!go) return nullptr;
    go->SetActive(true);
    return go->template GetComponent<TComponent>();
  }
  void Give(TComponent* c) {
    c->gameObject()->SetActive(false);
    pool_.emplace_back(c);
  }
  void Show() {
    engine::RectTransform* content = scrollRect->content.get();
    lastY_ = content->anchoredPosition().y;
    float top = std::max(lastY_, 0.0f);
    float bottom = lastY_ + scrollRect->viewRect()->size().y;
    for (auto& h : shown_)
      if (h) Give(h.get());
    shown_.clear();
    engine::Handle<ListViewCustomHeight> self(this);
    auto first = std::upper_bound(tops_.begin(), tops_.end(), top);
    size_t i = first == tops_.begin() ? 0 : static_cast<size_t>(first - tops_.begin()) - 1;
    float width = content->size().x;
    for (; i < DataSource.size() && tops_[i] < bottom; ++i) {
      TComponent* c = Take();
      if (!c) return;
      c->Index = static_cast<int>(i);
      shown_.emplace_back(c);
      SetData(c, DataSource[i]);
      if (!self) return;
      DefaultColoring(c);
      if (!self) return;
      auto* rt = engine::RectTransform::Of(c->gameObject());
      rt->Set({0, 1}, {0, 1}, {0, 1}, {width, DataSource[i].Height()}, {0, -tops_[i]});
    }
  }

  std::vector<float> tops_;
  std::vector<engine::Handle<TComponent>> shown_;
  std::vector<engine::Handle<TComponent>> pool_;
  float lastY_ = 0;
};

}  // namespace emberlyn
