#pragma once
// Virtual grid list on a canvas scroll view: shows `ChildCount` data items with only the views that
// fit in the view area plus one line. Views are clones of the item template, named by the data index
// they show, and re-targeted to the indexes that scroll into sight; the scripts fill a view for an
// index in onItemRender(index, view). The list never sees the data, only its count.
//
// Geometry: line = index / maxPerLine, col = index % maxPerLine. A Vertical list (a line is a row)
// places index i at startPos + (col * (w + columuSpace), -line * (h + rowSpace)); a Horizontal one at
// startPos + (line * (w + columuSpace), -col * (h + rowSpace)); (w, h) is the template's size.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Types.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace emberlyn {

class ScrollList : public engine::Component {
 public:
  enum class Arrangement { Horizontal = 0, Vertical = 1 };
  enum class HorizontalAlign { Left = 0, Middle = 1, Right = 2 };
  enum class VerticalAlign { Top = 0, Middle = 1, Bottom = 2 };
  using OnItemRender = std::function<void(int index, engine::RectTransform* child)>;
  using OnItemCreateFn = std::function<void(engine::RectTransform* view)>;

  OnItemRender onItemRender;
  OnItemCreateFn OnItemCreate;
  Arrangement arrangement = Arrangement::Vertical;
  float rowSpace = 0;
  float columuSpace = 0;
  HorizontalAlign horizontalAlign = HorizontalAlign::Left;
  VerticalAlign verticalAlign = VerticalAlign::Top;
  float marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;

  void Init();
  void ReBuild();
  void SetItem(engine::GameObject* child);
  engine::GameObject* Child() const { return item_.get(); }
  void SetMaxPerLine(int max);
  int MaxPerLine() const { return maxPerLine_; }
  void SetViewPort(engine::Vector2 port);
  engine::Vector2 ViewPort() const { return viewPort_; }
  void SetChildCount(int value, bool forceRender);
  int ChildCount() const { return childCount_; }
  void set_ChildCount(int value) { SetChildCount(value, false); }
  void AddChild(int index);
  void RemoveChild(int index);
  void BackTop();
  void BackBottom();
  void RefreshViewItem();
  void SetArrangement(Arrangement a) { arrangement = a; }
  void SetHorizontal(HorizontalAlign h) { horizontalAlign = h; }
  void SetVerticle(VerticalAlign v) { verticalAlign = v; }
  bool HScrollingNeeded() const;
  bool VScrollingNeeded() const;

  // Inspection (tests, tools).
  bool inited() const { return _inited; }
  int totalCount() const { return totalCount_; }
  int scrollLineIndex() const { return scrollLineIndex_; }
  int startIndex() const { return startIndex_; }
  int endIndex() const { return endIndex_; }
  engine::Vector2 startPos() const { return startPos_; }
  engine::Vector2 itemSize() const { return itemSize_; }
  engine::ScrollRect* scrollRect() const { return scrollRect_.get(); }
  engine::RectTransform* content() const { return content_.get(); }
  // Every view the list owns, in creation order (destroyed ones left out).
  std::vector<engine::RectTransform*> items() const;
  // The first line in view, from the content's position.
  int GetCurLineIndex() const;

  void Awake() override { Init(); }
  void Start() override { ReBuild(); }

  // How often one call re-runs its pass for changes its callbacks made before it gives up.
  static constexpr int kMaxRestarts = 16;

 private:
  // Work a callback asked for while a pass over the views was running, done in order once the pass
  // ends. Each reads the list's state when it runs.
  enum class Deferred { Rebuild, Count, Refresh, Scroll, Top, Bottom, Resume };
  struct Work {
    Deferred op;
    int line = 0;  // Resume: the pass that was cut short
    bool force = false;
  };
  // Runs `op` as a pass over the views, then what the callbacks asked for meanwhile.
  void RunPass(Deferred op);
  // True (and `op` queued) while a pass runs.
  bool Defer(Deferred op);
  void Run(const Work& w);
  // A pass cut short by a callback is done again first, unless queued work redoes all views.
  void Resume(Work w);
  // A callback asked for work since `mark`: the running pass stops, the work redoes it.
  bool Interrupted(unsigned mark) const { return requests_ != mark; }
  void DoReBuild();
  void DoSetChildCount();
  void DoBackTop();
  void DoBackBottom();
  void ResetChildren();
  void OnValueChanged(engine::Vector2 v);
  void UpdateRectItem(int curLineIndex, bool forceRender);
  engine::RectTransform* CreateItem(int index);
  engine::Vector2 CellOffset(int index) const;
  // Calls onItemRender; false when the list died in the callback.
  bool Render(int index, engine::RectTransform* view);

  engine::Handle<engine::GameObject> item_;
  engine::Handle<engine::ScrollRect> scrollRect_;
  engine::Vector2 viewPort_;
  engine::Handle<engine::RectTransform> content_;
  engine::Vector2 itemSize_;
  std::vector<engine::Handle<engine::RectTransform>> items_;
  std::unordered_map<int, int> contains_;
  std::vector<int> outOfContains_;
  int childCount_ = 0;
  int scrollLineIndex_ = 0;
  int totalCount_ = 0;
  engine::Vector2 startPos_;
  int startIndex_ = 0, endIndex_ = 0;
  int maxPerLine_ = 0;
  bool _inited = false;
  int passDepth_ = 0;
  std::vector<Work> deferred_;
  unsigned requests_ = 0;
};

}  // namespace emberlyn
