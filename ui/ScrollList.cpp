/*
 * Recycles a small pool of item views so that a long list scrolls with few objects. Changes go
 * through `RunPass`, which runs one operation at a time and queues what callbacks ask for
 * meanwhile. A rebuild works out the pool size and start position, the count step creates missing
 * views and sizes the content, and `UpdateRectItem` places and renders the views in sight.
 * Scrolling enters the same path when the first visible line changes. Nothing is laid out until
 * `Init` has found the content and a template is set.
 */
#include "ui/ScrollList.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Invoke.h"
#include "engine/core/Log.h"

namespace emberlyn {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {
constexpr Vector2 kTopLeft{0, 1};

// Succeeds only when the whole name is a number: "12" gives 12, while "12 (Clone)" fails although
// `out` has already been written, so test the result before using `out`.
bool ParseIndex(const std::string& name, int& out) {
  auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), out);
  return ec == std::errc() && p == name.data() + name.size();
}
}  // namespace

// A failed set-up leaves `_inited` false, so a later call tries again. The top-left anchors and
// pivot make the content's y grow from 0 as a vertical list scrolls down and its x fall from 0 as
// a horizontal one scrolls right; the scroll arithmetic below relies on those signs.
void ScrollList::Init() {
  if (_inited) return;
  if (maxPerLine_ == 0) maxPerLine_ = 1;
  items_.clear();
  contains_.clear();
  outOfContains_.clear();
  scrollRect_ = GetComponent<engine::ScrollRect>();
  if (!scrollRect_) {
    engine::Debug::LogError("ScrollList " + gameObject()->name() + " needs a ScrollRect on its object.");
    return;
  }
  content_ = scrollRect_->content;
  if (!content_) {
    engine::Debug::Log("ScrollRect " + scrollRect_->gameObject()->name() + " Has No Content, Please Check And Retry.");
    return;
  }
  viewPort_ = RectTransform::Of(scrollRect_->gameObject())->size();
  content_->set_anchorMin(kTopLeft);
  content_->set_anchorMax(kTopLeft);
  content_->set_pivot(kTopLeft);
  _inited = true;
}

void ScrollList::SetItem(GameObject* child) {
  if (!child || !engine::Object::IsAlive(child)) return;
  item_ = child;
  RectTransform* rt = RectTransform::Of(child);
  rt->set_pivot(kTopLeft);
  // The size is read once here: a template resized later is not noticed until it is set again.
  itemSize_ = rt->size();
  ReBuild();
}

void ScrollList::SetMaxPerLine(int max) {
  // A line holds at least one item: 0 or less would leave every index without a line.
  maxPerLine_ = std::max(max, 1);
  ReBuild();
}

void ScrollList::SetViewPort(Vector2 port) {
  if (port == viewPort_) return;
  viewPort_ = port;
  ReBuild();
}

// Hides the old views without destroying them; `CreateItem` takes the content's children back by
// position, so the children of the content are all treated as item views.
void ScrollList::ResetChildren() {
  items_.clear();
  if (RectTransform* c = content_.get())
    for (GameObject* ch : c->gameObject()->children()) ch->SetActive(false);
}

// Callbacks (item creation, rendering, the scroll view's listeners) may change the count, the
// layout or the position while a pass walks the views: the pass stops after that callback and the
// work runs once it is over, so no pass ever reads positions another one rebuilt.
bool ScrollList::Defer(Deferred op) {
  if (passDepth_ == 0) return false;
  // Counted even when the request is merged below, so that a pass holding an earlier `mark` can
  // notice it.
  ++requests_;
  // A count or a refresh asked for twice in a row is done once.
  if (deferred_.empty() || deferred_.back().op != op || op == Deferred::Top || op == Deferred::Bottom)
    deferred_.push_back({op});
  return true;
}

// Puts the interrupted work ahead of the queue so that the remaining views are filled first. A
// queued rebuild or count lays out and renders again by itself, so nothing is resumed then.
void ScrollList::Resume(Work w) {
  for (const Work& q : deferred_)
    if (q.op == Deferred::Rebuild || q.op == Deferred::Count) return;
  deferred_.insert(deferred_.begin(), w);
}

void ScrollList::Run(const Work& w) {
  switch (w.op) {
    case Deferred::Rebuild:
      DoReBuild();
      break;
    case Deferred::Count:
      DoSetChildCount();
      break;
    case Deferred::Refresh:
      UpdateRectItem(scrollLineIndex_, true);
      break;
    case Deferred::Scroll: {
      // The line is worked out anew, since the position may have changed while the request waited.
      int line = GetCurLineIndex();
      if (line != scrollLineIndex_) UpdateRectItem(line, false);
      break;
    }
    case Deferred::Top:
      DoBackTop();
      break;
    case Deferred::Bottom:
      DoBackBottom();
      break;
    case Deferred::Resume:
      UpdateRectItem(w.line, w.force);
      break;
  }
}

void ScrollList::RunPass(Deferred op) {
  if (Defer(op)) return;
  // A callback may destroy the list, so the handle is tested after each run before a member is
  // touched.
  engine::Handle<ScrollList> self(this);
  ++passDepth_;
  Run({op});
  if (!self) return;
  int ran = 0;
  for (; !deferred_.empty() && ran < kMaxRestarts; ++ran) {
    const Work next = deferred_.front();
    // Taken off before it runs, because `Run` may put resumed work at the front.
    deferred_.erase(deferred_.begin());
    Run(next);
    if (!self) return;
  }
  if (!deferred_.empty()) {
    deferred_.clear();
    engine::Debug::LogWarning("ScrollList " + gameObject()->name() +
                              ": its callbacks changed the list on every pass; the last change is not shown.");
  }
  --passDepth_;
}

void ScrollList::ReBuild() { RunPass(Deferred::Rebuild); }

void ScrollList::DoReBuild() {
  if (!scrollRect_ || !content_ || !item_) return;
  ResetChildren();
  Vector2 size = RectTransform::Of(scrollRect_->gameObject())->size();
  const float W = size.x, H = size.y;
  const float n = static_cast<float>(maxPerLine_);
  if (arrangement == Arrangement::Horizontal) {
    // An item without width would need endless columns: nothing is laid out.
    totalCount_ = itemSize_.x > 0 ? static_cast<int>(std::ceil(W / itemSize_.x)) + 1 : 0;
    startPos_.x = marginLeft;
    switch (verticalAlign) {
      case VerticalAlign::Top:
        startPos_.y = -marginTop;
        break;
      case VerticalAlign::Middle:
        // Centres the whole column: with H = 400 and two items of 100 with a gap of 20 the block
        // is 220 high, so it starts at -(200 - 110) = -90.
        startPos_.y = -(H * 0.5f - (itemSize_.y * n + rowSpace * (n - 1)) * 0.5f);
        break;
      case VerticalAlign::Bottom:
        startPos_.y = -(H - marginBottom - itemSize_.y * n - rowSpace * (n - 1));
        break;
      default:
        startPos_.y = 0;
    }
  } else if (arrangement == Arrangement::Vertical) {
    // Enough lines to cover the view plus one for a line cut at the edge: a height of 500 with
    // items of 120 gives ceil(4.17) + 1 = 6.
    totalCount_ = itemSize_.y > 0 ? static_cast<int>(std::ceil(H / itemSize_.y)) + 1 : 0;
    startPos_.y = -marginTop;
    switch (horizontalAlign) {
      case HorizontalAlign::Left:
        startPos_.x = marginLeft;
        break;
      case HorizontalAlign::Middle:
        startPos_.x = W * 0.5f - (itemSize_.x * n + columuSpace * (n - 1)) * 0.5f;
        break;
      case HorizontalAlign::Right:
        startPos_.x = W - marginRight - itemSize_.x * n - columuSpace * (n - 1);
        break;
      default:
        startPos_.x = 0;
    }
  } else {
    totalCount_ = 0;
  }
  if (totalCount_ == 0 && (arrangement == Arrangement::Horizontal || arrangement == Arrangement::Vertical))
    engine::Debug::LogWarning("ScrollList " + gameObject()->name() + ": the item template has no size.");
  engine::Handle<ScrollList> self(this);
  // This renders the views in sight and `DoBackTop` renders again, so one rebuild can call
  // `onItemRender` twice for the same index.
  DoSetChildCount();
  if (!self) return;
  DoBackTop();
  if (!self || !scrollRect_) return;
  // Clearing first keeps repeated rebuilds from stacking listeners, and it also removes listeners
  // that other code put on this scroll view. The lambda holds a handle, so an event after the list
  // is gone does nothing.
  scrollRect_->onValueChanged.RemoveAllListeners();
  scrollRect_->onValueChanged.AddListener([self](Vector2 v) {
    if (self) self->OnValueChanged(v);
  });
}

Vector2 ScrollList::CellOffset(int index) const {
  const int line = index / maxPerLine_;
  const int col = index - line * maxPerLine_;
  const float w = itemSize_.x + columuSpace, h = itemSize_.y + rowSpace;
  if (arrangement == Arrangement::Vertical) return {static_cast<float>(col) * w, -static_cast<float>(line) * h};
  return {static_cast<float>(line) * w, -static_cast<float>(col) * h};
}

void ScrollList::SetChildCount(int value, bool forceRender) {
  (void)forceRender;  // every view in range is rendered again
  value = std::max(value, 0);
  // Inside a pass the callback reads its new count at once; the views follow when the pass is over.
  if (passDepth_ > 0 && value == childCount_) return;
  // Outside a pass an unchanged count still gets here and renders the views in sight again.
  childCount_ = value;
  RunPass(Deferred::Count);
}

void ScrollList::DoSetChildCount() {
  if (totalCount_ < 1) return;
  engine::Handle<ScrollList> self(this);
  const unsigned mark = requests_;
  // The pool stops at what the view needs: 100 items, 3 per line and 6 lines make 18 views. After
  // a smaller count the surplus views stay, and `UpdateRectItem` hides them.
  const int upTo = std::min(childCount_, maxPerLine_ * totalCount_);
  for (int i = static_cast<int>(items_.size()); i < upTo; ++i) {
    RectTransform* view = CreateItem(i);
    if (!self) return;
    if (Interrupted(mark)) return Resume({Deferred::Count});
    if (!view) continue;
    view->set_anchorMax(kTopLeft);
    view->set_anchorMin(kTopLeft);
    view->set_pivot(kTopLeft);
    view->set_anchoredPosition(startPos_ + CellOffset(i));
  }
  RectTransform* c = content_.get();
  if (!c) return;
  const float n = static_cast<float>(maxPerLine_);
  const float lines = std::ceil(static_cast<float>(childCount_) / n);
  Vector2 size;
  if (arrangement == Arrangement::Vertical) {
    size.x = std::max(marginLeft + marginRight + itemSize_.x * n + columuSpace * (n - 1), viewPort_.x);
    size.y = marginTop + marginBottom + itemSize_.y * lines + rowSpace * (lines - 1);
  } else {
    size.x = marginLeft + marginRight + itemSize_.x * lines + columuSpace * (lines - 1);
    size.y = std::max(viewPort_.y, marginTop + marginBottom + itemSize_.y * n + rowSpace * (n - 1));
  }
  c->set_sizeDelta(size);
  Vector2 pos = c->anchoredPosition();
  if (arrangement == Arrangement::Vertical) {
    // Pulls the scroll back when the content shrank: at 700 high in a view of 400, a position of
    // 600 becomes 300. This comes before the line is computed below, which reads the position.
    if (size.y > viewPort_.y && pos.y > size.y - viewPort_.y) c->set_anchoredPosition({pos.x, size.y - viewPort_.y});
  } else {
    if (size.x > viewPort_.x && pos.x < viewPort_.x - size.x) c->set_anchoredPosition({viewPort_.x - size.x, pos.y});
  }
  UpdateRectItem(GetCurLineIndex(), true);
}

RectTransform* ScrollList::CreateItem(int index) {
  RectTransform* c = content_.get();
  if (!c) return nullptr;
  GameObject* view = nullptr;
  // A child left from an earlier build is reused, and `OnItemCreate` is not called for it again.
  if (c->gameObject()->childCount() > index) {
    view = c->gameObject()->GetChild(index);
  } else {
    if (!item_) return nullptr;
    view = GameObject::Instantiate(item_.get(), c->gameObject());
    if (!view) return nullptr;
    view->localRotation = engine::Quaternion::identity();
    view->localScale = Vector3{1, 1, 1};
    engine::Handle<ScrollList> self(this);
    engine::Handle<GameObject> hv(view);
    if (!engine::InvokeOn(self, OnItemCreate, RectTransform::Of(view)) || !hv) return nullptr;
  }
  view->set_name(std::to_string(index));
  RectTransform* rt = RectTransform::Of(view);
  items_.emplace_back(rt);
  return rt;
}

int ScrollList::GetCurLineIndex() const {
  RectTransform* c = content_.get();
  if (!c) return 0;
  // How far the content is scrolled past the leading margin; pulled before the start is line 0.
  float scrolled = 0, margin = 0, pitch = 0;
  if (arrangement == Arrangement::Horizontal) {
    scrolled = -c->anchoredPosition().x;
    margin = marginLeft;
    pitch = columuSpace + itemSize_.x;
  } else if (arrangement == Arrangement::Vertical) {
    scrolled = c->anchoredPosition().y;
    margin = marginTop;
    pitch = rowSpace + itemSize_.y;
  } else {
    return 0;
  }
  if (!(pitch > 0)) return 0;
  float lines = std::floor((scrolled - margin) / pitch);
  // The cap keeps the float within the range of int before the cast.
  return lines > 0 ? static_cast<int>(std::min(lines, 2.0e9f)) : 0;
}

void ScrollList::OnValueChanged(Vector2) {
  // During a pass the stored line may be out of date, so the request is queued and checked again
  // when it runs.
  if (passDepth_ > 0 || GetCurLineIndex() != scrollLineIndex_) RunPass(Deferred::Scroll);
}

void ScrollList::RefreshViewItem() { RunPass(Deferred::Refresh); }

bool ScrollList::Render(int index, RectTransform* view) {
  engine::Handle<ScrollList> self(this);
  return engine::InvokeOn(self, onItemRender, index, view);
}

void ScrollList::UpdateRectItem(int curLineIndex, bool forceRender) {
  if (curLineIndex < 0) return;
  const unsigned mark = requests_;
  startIndex_ = maxPerLine_ * curLineIndex;
  endIndex_ = static_cast<int>(
      std::min<long long>(static_cast<long long>(totalCount_ + curLineIndex) * maxPerLine_, childCount_));
  contains_.clear();
  outOfContains_.clear();
  // Has to come first: `contains_` and `outOfContains_` hold positions in `items_`, which a later
  // erase would shift.
  std::erase_if(items_, [](const engine::Handle<RectTransform>& h) { return !h; });
  for (int pos = 0; pos < static_cast<int>(items_.size()); ++pos) {
    RectTransform* v = items_[static_cast<size_t>(pos)].get();
    int index = -1;
    // The object's name is the record of which index a view shows, so renaming a view elsewhere
    // makes it count as free. A second view with the same index is freed too.
    if (ParseIndex(v->gameObject()->name(), index) && index >= startIndex_ && index < endIndex_ &&
        !contains_.count(index)) {
      v->gameObject()->SetActive(true);
      contains_[index] = pos;
    } else {
      outOfContains_.push_back(pos);
      v->gameObject()->SetActive(false);
    }
  }
  // A callback cannot rebuild items_ under this loop (that waits for the pass to end), but it can
  // destroy views: they are reached through their handles.
  size_t nextFree = 0;
  for (int index = startIndex_; index < endIndex_; ++index) {
    auto hit = contains_.find(index);
    if (hit != contains_.end()) {
      RectTransform* v = items_[static_cast<size_t>(hit->second)].get();
      if (forceRender && v && !Render(index, v)) return;
    } else {
      if (nextFree >= outOfContains_.size()) break;
      RectTransform* v = items_[static_cast<size_t>(outOfContains_[nextFree++])].get();
      if (!v) continue;
      v->gameObject()->SetActive(true);
      Vector2 p = startPos_ + CellOffset(index);
      v->set_localPosition({p.x, p.y, 0});
      v->gameObject()->set_name(std::to_string(index));
      if (!Render(index, v)) return;
    }
    if (Interrupted(mark)) return Resume({Deferred::Resume, curLineIndex, forceRender});
  }
  // Stored only when the pass gets through, so after an interruption a queued scroll still
  // compares against the last finished line.
  scrollLineIndex_ = curLineIndex;
}

void ScrollList::AddChild(int index) {
  if (index < 0) return;
  SetChildCount(childCount_ + 1, false);
}

void ScrollList::RemoveChild(int index) {
  if (index < 0 || index >= childCount_) return;
  SetChildCount(childCount_ - 1, false);
}

void ScrollList::BackTop() { RunPass(Deferred::Top); }

void ScrollList::BackBottom() { RunPass(Deferred::Bottom); }

void ScrollList::DoBackTop() {
  if (RectTransform* c = content_.get()) c->set_localPosition({0, 0, 0});
  UpdateRectItem(0, true);
}

void ScrollList::DoBackBottom() {
  RectTransform* c = content_.get();
  if (!c) return;
  Vector2 size = c->size();
  if (arrangement == Arrangement::Vertical)
    c->set_localPosition({0, size.y - viewPort_.y, 0});
  else
    c->set_localPosition({viewPort_.x - size.x, 0, 0});
  int lines = static_cast<int>(std::ceil(static_cast<float>(childCount_) / static_cast<float>(maxPerLine_)));
  // Picks the first line so that the pool ends one past the last: 40 items at 4 per line are 10
  // lines, and with a pool of 6 lines that gives 10 + 1 - 6 = 5, indices 20 to 39.
  UpdateRectItem(lines + 1 - totalCount_, true);
}

bool ScrollList::HScrollingNeeded() const {
  RectTransform* c = content_.get();
  // The small tolerance keeps rounding from reporting a content as wide as the view as scrollable.
  return c && c->size().x > viewPort_.x + 0.01f;
}

bool ScrollList::VScrollingNeeded() const {
  RectTransform* c = content_.get();
  return c && c->size().y > viewPort_.y + 0.01f;
}

// Destroyed views are skipped, so positions here need not match `items_`; hidden spare views are
// included.
std::vector<RectTransform*> ScrollList::items() const {
  std::vector<RectTransform*> out;
  for (auto& h : items_)
    if (h) out.push_back(h.get());
  return out;
}

}  // namespace emberlyn
