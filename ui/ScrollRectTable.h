#pragma once
// Virtualised list or grid with items of their own sizes, on the content rectangle of a canvas scroll
// view. Only the views that meet the view area exist; they come from a pool (parked far away, then
// deactivated on an idle frame), are filled through onRender and given back through onRelease, and are
// measured after filling. Lines of m_Unit items follow each other from the start corner along m_Axis.
// A focus anchor keeps the content from jumping when views come and go; the list has elastic ends
// with callbacks, and an optional scrollbar shows the position as a fraction of the item count.
//
// The content is 21 view sizes large and re-centred when it drifts out of the 5..15 band, so that
// the scroll view's own limits only act at the list's real ends, where the content's edge is put at
// the list's end.
//
// Positions here are in the content's local frame; the content's pivot and anchors are its top-left
// corner, the viewport's pivot is its top left too (as the scroll views of the kit are made).
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/math/Types.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace emberlyn {

// A list, an array or only a count.
template <class T>
class SimpleEnumerable {
 public:
  void SetData(std::vector<T> list) {
    list_ = std::move(list);
    size_ = 0;
  }
  void SetData(int size) {
    list_.reset();
    size_ = std::max(size, 0);
  }
  int Count() const { return list_ ? static_cast<int>(list_->size()) : size_; }
  // The element, or null for a count-only source. An index outside the count is an error.
  const T* operator[](int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("SimpleEnumerable index " + std::to_string(i));
    return list_ ? &(*list_)[static_cast<size_t>(i)] : nullptr;
  }

 private:
  std::optional<std::vector<T>> list_;
  int size_ = 0;
};

class ScrollRectTableBase : public engine::Component {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Corner { LeftTop = 0, LeftBottom = 1, RightTop = 2, RightBottom = 3 };
  static constexpr int RADIUS = 10;
  static constexpr float EPSILON = 0.001f;
  static constexpr int INCREMENTS[2] = {1, -1};
  static constexpr engine::Vector3 FARAWAY{100000, 100000, 100000};
  // A line of items without size along the line direction takes this much room, so that such items
  // fill the view after a bounded number of lines instead of all of the data.
  static constexpr float kMinLineExtent = 1;
  // How often data handed over by callbacks is taken in a row before the rest is dropped.
  static constexpr int kMaxDataRestarts = 16;

  engine::Handle<engine::GameObject> m_Item;
  int m_Unit = 1;
  float m_Elastic = 0.2f;
  engine::Vector2 m_Spacing;
  Axis m_Axis = Axis::Vertical;
  Corner m_Corner = Corner::LeftTop;
  bool m_Center = false;
  float m_Anchor = 0;
  float m_Align = 0;
  bool m_Fixed = false;
  int maxRenderNumber = 10000;

  std::function<void()> onDragFront, onDragBack, onEndDragFront, onEndDragBack;

  engine::Scrollbar* scrollbar() const { return scrollbar_.get(); }
  void set_scrollbar(engine::Scrollbar* s);

  void OnScreenChanged();
  void SetIndex(float index);
  void NearIndex(float index) {
    NearIndex(index, startIndex_, 0);
    Clamp();
  }
  void SetValue(float value);
  void Stop(bool force);
  void Move(float diatance, float time) {}
  void MoveTo(float index, float time) {}
  void OnBeginDrag(engine::GameObject* go, const engine::PointerEventData& data);
  void OnDrag(engine::GameObject* go, const engine::PointerEventData& data);
  void OnEndDrag(engine::GameObject* go, const engine::PointerEventData& data);

  float baseIndex() const { return baseIndex_; }
  float startIndex() const { return startIndex_; }
  float endIndex() const { return endIndex_; }
  int index() const { return index_; }
  float scrollbarValue() const { return scrollbarValue_; }
  bool dragging() const { return dragging_; }
  bool moving() const { return moving_; }
  void set_baseIndex(float v) { baseIndex_ = v; }
  void set_startIndex(float v) { startIndex_ = v; }
  void set_endIndex(float v) { endIndex_ = v; }
  void set_index(int v) { index_ = v; }
  void set_scrollbarValue(float v) { scrollbarValue_ = v; }
  void set_dragging(bool v) { dragging_ = v; }
  void set_moving(bool v) { moving_ = v; }

  // Inspection (tests, tools).
  bool atFront() const { return atFront_; }
  bool atBack() const { return atBack_; }
  bool fitted() const { return bFited_; }
  int maxIndex() const { return maxIndex_; }
  int renderedCount() const { return static_cast<int>(renders_.size()); }
  int pooledCount() const { return static_cast<int>(pool_.size()); }
  int aliveCount() const { return aliveCount_; }
  // The view showing data item i, or null.
  engine::RectTransform* ViewOf(int i) const;
  std::vector<int> RenderedIndexes() const;
  engine::ScrollRect* scrollRect() const { return scrollRect_.get(); }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformParentChanged() override { bChanged_ = true; }
  void LateUpdate() override;

 protected:
  virtual int DataCount() const = 0;
  // Call the owner's callbacks; false when this component died meanwhile.
  virtual bool RenderItem(int index, engine::RectTransform* view) = 0;
  virtual bool ReleaseItem(int index, engine::RectTransform* view) = 0;
  void Refresh();
  void Clear();
  bool Clamp();

  // Runs `body` as a pass over the views. Data a callback hands over meanwhile (HandOverData) is
  // taken (TakeData) once the outermost pass is done, so no pass reads items the data no longer has.
  template <class F>
  void RunPass(F&& body) {
    engine::Handle<ScrollRectTableBase> self(this);
    ++passDepth_;
    body();
    if (!self) return;
    for (int n = 0; passDepth_ == 1 && dataPending_ && n < kMaxDataRestarts; ++n) {
      dataPending_ = false;
      TakeData();
      if (!self) return;
    }
    if (passDepth_ == 1 && dataPending_) {
      dataPending_ = false;
      DropData();
      engine::Debug::LogWarning("ScrollRectTable " + gameObject()->name() +
                                ": its callbacks replaced the data on every pass; the last data is dropped.");
    }
    --passDepth_;
  }
  bool InPass() const { return passDepth_ > 0; }
  void HandOverData() { dataPending_ = true; }
  virtual void TakeData() = 0;
  virtual void DropData() = 0;

 private:
  void Hook();
  void Unhook();
  void Render();
  void RenderPass();
  // All views back to the pool, rendered anew, the scroll view's motion stopped; false when this
  // table died in a callback.
  bool Redraw();
  void Resize();
  void OnScroll();
  void NearIndex(float index, float lastIndex, float delta);
  void Shift(int line, float offset);
  void Push(engine::RectTransform* view);
  engine::RectTransform* Pop();
  engine::Vector2 ViewSize() const;
  engine::Vector2 ContentPos() const;
  void SetContentPos(engine::Vector2 p);
  int LineOf(float index) const;
  bool HasView(int i) const { return renders_.count(i) != 0; }

  engine::Handle<engine::Scrollbar> scrollbar_;
  engine::UIEvent<float>::Id scrollbarListener_ = 0;
  float baseIndex_ = 0, startIndex_ = 0, endIndex_ = 0;
  int index_ = 0;
  float scrollbarValue_ = 0;
  bool dragging_ = false, moving_ = false;
  engine::Handle<engine::ScrollRect> scrollRect_;
  engine::Handle<engine::RectTransform> viewRect_;
  engine::Handle<engine::RectTransform> moveTransform_;
  engine::Vector2 lastMovePos_, beginPos_, endPos_, basePos_, baseOffset_;
  engine::Vector2 anchor_, baseAnchor_, focusAnchor_, layout_, shift_;
  int maxIndex_ = -1;
  bool atFront_ = false, atBack_ = false, atBoth_ = false, bFited_ = false;
  bool bDragFront_ = false, bDragBack_ = false, bEndDragFront_ = false, bEndDragBack_ = false;
  bool bChanged_ = true;
  bool bMovable_ = true;
  bool renderFlag_ = false;
  bool rendered_ = false;
  int passDepth_ = 0;
  bool dataPending_ = false;
  bool rendering_ = false;
  unsigned clears_ = 0;  // counts Clear calls, so a pass sees that a callback emptied the table
  std::map<int, engine::Handle<engine::RectTransform>> renders_;
  std::unordered_map<int, int> indexDict_;
  std::vector<engine::Handle<engine::RectTransform>> pool_;
  int aliveCount_ = 0;
  // The drag handlers hung on the scroll view's listener, kept to take them off again.
  using DragCallback = Callback<engine::GameObject*, const engine::PointerEventData&>;
  DragCallback begin_, drag_, end_;
  engine::Handle<engine::GameObject> hookedOn_;
};

// The table over data items of type T: onRender / onRelease get the index, the view and the item
// (null for a count-only source).
template <class T>
class ScrollRectTable : public ScrollRectTableBase {
 public:
  using ItemFn = std::function<void(int index, engine::RectTransform* view, const T* item)>;
  ItemFn onRender = [](int, engine::RectTransform*, const T*) {};
  ItemFn onRelease = [](int, engine::RectTransform*, const T*) {};

  // Inside a callback of this table the new data waits until the running pass is over.
  void SetData(std::vector<T> list) {
    SimpleEnumerable<T> d;
    d.SetData(std::move(list));
    Replace(std::move(d));
  }
  void SetData(int size) {
    SimpleEnumerable<T> d;
    d.SetData(size);
    Replace(std::move(d));
  }
  const SimpleEnumerable<T>& data() const { return data_; }

 protected:
  int DataCount() const override { return data_.Count(); }
  bool RenderItem(int index, engine::RectTransform* view) override {
    engine::Handle<ScrollRectTable> self(this);
    return engine::InvokeOn(self, onRender, index, view, data_[index]);
  }
  bool ReleaseItem(int index, engine::RectTransform* view) override {
    engine::Handle<ScrollRectTable> self(this);
    const T* item = index < data_.Count() ? data_[index] : nullptr;
    return engine::InvokeOn(self, onRelease, index, view, item);
  }
  void TakeData() override {
    SimpleEnumerable<T> d = std::move(*pending_);
    pending_.reset();
    Apply(std::move(d));
  }
  void DropData() override { pending_.reset(); }

 private:
  void Replace(SimpleEnumerable<T> d) {
    if (InPass()) {
      pending_ = std::move(d);
      HandOverData();
      return;
    }
    RunPass([&] { Apply(std::move(d)); });
  }
  void Apply(SimpleEnumerable<T> d) {
    Clear();
    data_ = std::move(d);
    Refresh();
    Clamp();
  }

  SimpleEnumerable<T> data_;
  std::optional<SimpleEnumerable<T>> pending_;
};

}  // namespace emberlyn
