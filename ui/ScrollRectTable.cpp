/*
 * Shows a long list or grid through a small set of pooled views under a scroll view's content.
 * LateUpdate watches the content's position: after a move OnScroll limits the overscroll, then
 * Render walks the lines outward from an anchor line, creating views up to the view's edge and
 * pooling those out of sight. Resize moves the content rectangle back under the views, so a
 * content of fixed size can serve a list of any length. Refresh derives the axis vectors on which
 * this arithmetic rests and must run after a layout setting changes. Callbacks can destroy the
 * table or empty it midway, hence the handle and clears_ checks after them.
 */
#include "ui/ScrollRectTable.h"

#include <cmath>

#include "ui/UGUIEventListener.h"

namespace emberlyn {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
float ClampF(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
// The tolerance is absolute up to 1 and relative above it: 0.0001 near 0, but 0.02 around 200.
bool NearlyEqual(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)); }
}  // namespace

// ---------------------------------------------------------------- life

void ScrollRectTableBase::Awake() {
  moveTransform_ = RectTransform::Of(gameObject());
  // Anchors and pivot are fixed at the top left because Resize and Shift compute with a content
  // rectangle that reaches right and down from its local position.
  moveTransform_->set_anchorMin({0, 1});
  moveTransform_->set_anchorMax({0, 1});
  moveTransform_->set_pivot({0, 1});
  GameObject* parent = gameObject()->parent();
  scrollRect_ = parent ? parent->GetComponentInParent<engine::ScrollRect>() : nullptr;
  Hook();
  // Forces the Refresh below to look up the view rectangle and size the content.
  bChanged_ = true;
  Refresh();
}

void ScrollRectTableBase::OnEnable() { Hook(); }

void ScrollRectTableBase::Start() {
  if (bChanged_) Refresh();
}

// The drag handlers come off the scroll view's listener while the table is disabled, and for good when
// it is destroyed: the listener outlives the table on the scroll view's object.
void ScrollRectTableBase::OnDisable() { Unhook(); }

void ScrollRectTableBase::OnDestroy() {
  Unhook();
  if (engine::Scrollbar* bar = scrollbar_.get()) bar->onValueChanged.RemoveListener(scrollbarListener_);
  scrollbarListener_ = 0;
}

void ScrollRectTableBase::Hook() {
  // hookedOn_ keeps the handlers from being added twice when both Awake and OnEnable call this.
  if (hookedOn_ || !scrollRect_) return;
  auto* listener = UGUIEventListener::Get(scrollRect_->gameObject());
  engine::Handle<ScrollRectTableBase> self(this);
  // The callbacks capture a handle, as the listener may outlive the table, and are kept in fields
  // because Unhook must pass the same ones to Remove.
  begin_ = DragCallback([self](GameObject* go, const engine::PointerEventData& e) {
    if (self) self->OnBeginDrag(go, e);
  });
  drag_ = DragCallback([self](GameObject* go, const engine::PointerEventData& e) {
    if (self) self->OnDrag(go, e);
  });
  end_ = DragCallback([self](GameObject* go, const engine::PointerEventData& e) {
    if (self) self->OnEndDrag(go, e);
  });
  listener->onDragBegin.Add(begin_);
  listener->onDrag.Add(drag_);
  listener->onDragEnd.Add(end_);
  hookedOn_ = listener->gameObject();
}

void ScrollRectTableBase::Unhook() {
  GameObject* go = hookedOn_.get();
  // Reset first, so a second Unhook does nothing and a later Hook can subscribe again.
  hookedOn_.reset();
  if (!go) return;
  if (auto* listener = go->GetComponent<UGUIEventListener>()) {
    listener->onDragBegin.Remove(begin_);
    listener->onDrag.Remove(drag_);
    listener->onDragEnd.Remove(end_);
  }
}

void ScrollRectTableBase::set_scrollbar(engine::Scrollbar* s) {
  if (engine::Scrollbar* old = scrollbar_.get()) old->onValueChanged.RemoveListener(scrollbarListener_);
  // The old listener id means nothing to the new scrollbar; Refresh subscribes there and stores a
  // new id.
  scrollbarListener_ = 0;
  scrollbar_ = s;
  Refresh();
}

void ScrollRectTableBase::OnScreenChanged() {
  bChanged_ = true;
  Refresh();
  Resize();
}

// ---------------------------------------------------------------- helpers

Vector2 ScrollRectTableBase::ViewSize() const { return viewRect_ ? viewRect_->size() : Vector2{}; }

Vector2 ScrollRectTableBase::ContentPos() const {
  Vector3 p = moveTransform_ ? moveTransform_->localPosition() : Vector3{};
  return {p.x, p.y};
}

void ScrollRectTableBase::SetContentPos(Vector2 p) {
  if (moveTransform_) moveTransform_->set_localPosition({p.x, p.y, 0});
}

// Gives the first index of the line that holds a fractional index. The double modulo also rounds
// negative values down: with 3 per line, 7.6 gives 6 and -1 gives -3.
int ScrollRectTableBase::LineOf(float index) const {
  int i = static_cast<int>(std::floor(index));
  return i - (i % m_Unit + m_Unit) % m_Unit;
}

RectTransform* ScrollRectTableBase::ViewOf(int i) const {
  auto it = renders_.find(i);
  return it == renders_.end() ? nullptr : it->second.get();
}

std::vector<int> ScrollRectTableBase::RenderedIndexes() const {
  std::vector<int> out;
  for (auto& [i, v] : renders_) out.push_back(i);
  return out;
}

// A returned view is moved away but stays active, and aliveCount_ counts such views. LateUpdate
// deactivates them on a frame without a render, so a view reused before then is not switched off
// and on.
void ScrollRectTableBase::Push(RectTransform* view) {
  ++aliveCount_;
  view->set_localPosition(FARAWAY);
  pool_.emplace_back(view);
}

RectTransform* ScrollRectTableBase::Pop() {
  while (!pool_.empty()) {
    // Taken from the back, where the views that are still active lie; LateUpdate relies on the
    // same order. Views destroyed while pooled are dropped.
    engine::Handle<RectTransform> h = pool_.back();
    pool_.pop_back();
    if (!h) continue;
    if (aliveCount_ > 0) --aliveCount_;
    h->gameObject()->SetActive(true);
    return h.get();
  }
  if (!m_Item || !moveTransform_) return nullptr;
  GameObject* go = GameObject::Instantiate(m_Item.get(), moveTransform_->gameObject());
  if (!go) return nullptr;
  RectTransform* rt = RectTransform::Of(go);
  // Views are placed by their centres.
  rt->Set({0, 1}, {0, 1}, {0.5f, 0.5f}, rt->sizeDelta(), {0, 0});
  rt->set_localPosition({0, 0, 0});
  go->localScale = {1, 1, 1};
  go->localRotation = engine::Quaternion::identity();
  go->SetActive(true);
  return rt;
}

// ---------------------------------------------------------------- refresh and clear

void ScrollRectTableBase::Refresh() {
  float a = -1, b = -1;
  switch (m_Corner) {
    case Corner::LeftTop:
      a = -1;
      b = 1;
      break;
    case Corner::LeftBottom:
      a = -1;
      b = -1;
      break;
    case Corner::RightTop:
      a = 1;
      b = 1;
      break;
    case Corner::RightBottom:
      a = 1;
      b = -1;
      break;
  }
  const bool v = m_Axis == Axis::Vertical;
  // layout_ points along a line and shift_ from one line to the next. A vertical table from the
  // left top has layout_ (1, 0), shift_ (0, -1) and anchor_ (-0.5, 0.5): cells run right, lines
  // run down.
  layout_ = {v ? -a : 0, v ? 0 : -b};
  shift_ = {v ? 0 : -a, v ? -b : 0};
  anchor_ = {a / 2, b / 2};
  // m_Anchor slides the focus point across the view along shift_: 0 is the front edge, 0.5 the
  // middle, 1 the back edge.
  baseAnchor_ = focusAnchor_ = anchor_ + shift_ * m_Anchor;
  m_Unit = std::max(m_Unit, 1);
  index_ -= index_ % m_Unit;
  // First index of the last line: with 3 per line, 10 items give 9 and 9 items give 6.
  maxIndex_ = m_Unit * ((DataCount() - 1) / m_Unit);
  index_ = std::max(0, std::min(index_, maxIndex_));
  m_Elastic = ClampF(m_Elastic, 0, 0.5f);
  m_Align = ClampF(m_Align, 0, 1);
  bFited_ = false;
  if (!moveTransform_) return;
  if (bChanged_) {
    GameObject* parent = gameObject()->parent();
    viewRect_ = parent ? RectTransform::Of(parent) : nullptr;
    Vector2 vs = ViewSize();
    // 21 view sizes leave ten on either side of the visible one when Resize puts the content at
    // ten.
    moveTransform_->set_sizeDelta({vs.x * 21, vs.y * 21});
    bChanged_ = false;
  }
  engine::Handle<ScrollRectTableBase> self(this);
  if (!Redraw()) return;
  if (engine::Scrollbar* bar = scrollbar_.get()) {
    // Removed before it is added, so repeated refreshes leave a single subscription.
    bar->onValueChanged.RemoveListener(scrollbarListener_);
    scrollbarListener_ = bar->onValueChanged.AddListener([self](float value) {
      if (self) self->SetValue(value);
    });
  }
}

void ScrollRectTableBase::Clear() {
  // Tells a render pass that is still running further up the stack that its views are gone.
  ++clears_;
  RunPass([this] {
    // The views are moved out before the callbacks run, so these find an empty table and cannot
    // disturb the loop.
    auto renders = std::move(renders_);
    renders_.clear();
    indexDict_.clear();
    for (auto& [i, h] : renders) {
      if (!h) continue;
      if (!ReleaseItem(i, h.get())) return;
      if (h) Push(h.get());
    }
  });
}

bool ScrollRectTableBase::Redraw() {
  engine::Handle<ScrollRectTableBase> self(this);
  Clear();
  if (!self) return false;
  Render();
  if (!self) return false;
  // Leftover inertia would carry the new layout away from the index just shown.
  if (scrollRect_) scrollRect_->StopMovement();
  return true;
}

// ---------------------------------------------------------------- render

// A render asked for by a callback of a running one, or while new data waits, is left to the next
// late update.
void ScrollRectTableBase::Render() {
  if (rendering_ || dataPending_) {
    renderFlag_ = true;
    return;
  }
  RunPass([this] {
    engine::Handle<ScrollRectTableBase> self(this);
    // Marks the pass as running, so that a Render from one of its callbacks only sets renderFlag_
    // instead of changing renders_ under the loop.
    rendering_ = true;
    RenderPass();
    if (self) rendering_ = false;
  });
}

void ScrollRectTableBase::RenderPass() {
  if (!moveTransform_ || !viewRect_) return;
  engine::Handle<ScrollRectTableBase> self(this);
  const unsigned clears = clears_;
  // A callback emptied the table or handed over new data: this pass ends, what follows redoes it.
  auto changed = [&] { return dataPending_ || clears_ != clears; };
  const bool vertical = m_Axis == Axis::Vertical;
  const Vector2 pos = ContentPos();
  // Tells which way the content moved along the line direction; it decides which of the two walks
  // below comes first.
  const int s = Dot(pos - lastMovePos_, shift_) > 0 ? 1 : -1;
  lastMovePos_ = pos;
  rendered_ = true;

  const Vector2 vs = ViewSize();
  const engine::Rect vr = viewRect_->rect();
  // The view's centre in content coordinates, the space in which the item views are placed.
  // `front` is the view's corner where the list starts, `back` the opposite one.
  const Vector2 centre{vr.x + vr.width / 2 - pos.x, vr.y + vr.height / 2 - pos.y};
  const Vector2 front = centre + Mul(vs, anchor_);
  const Vector2 back = centre - Mul(vs, anchor_);
  const Vector2 focus = centre + Mul(vs, focusAnchor_);
  // Projected on shift_, positions become plain numbers that grow with the line index, whatever
  // the axis and corner. For a vertical table from the top, y = -800 becomes t = 800.
  const float tFront = Dot(front, shift_), tBack = Dot(back, shift_), tFocus = Dot(focus, shift_);
  const int count = DataCount();
  const float unit = static_cast<float>(m_Unit);

  // Start values beyond both ends, so the first visible line replaces them.
  startIndex_ = static_cast<float>(maxIndex_ + 1);
  endIndex_ = -1;

  auto lineHasViews = [&](int line) {
    for (int i = line; i < line + m_Unit; ++i)
      if (HasView(i)) return true;
    return false;
  };
  // Both passes start from the anchor line the base point belongs to (the first pass may move index_).
  const int anchorLine = index_;
  // With views still present, the anchor line's recorded place holds. Otherwise the line is laid
  // out anew at its stored distance from the focus point, as after Clear or SetIndex.
  const Vector2 base = lineHasViews(anchorLine) ? basePos_ : focus + Mul(baseOffset_, shift_);

  for (int k = 0; k < 2; ++k) {
    const int d = INCREMENTS[k] * s;
    // The forward walk includes the anchor line; the backward one starts at the line before it.
    int line = d > 0 ? anchorLine : anchorLine - m_Unit;
    if (line < 0) continue;
    const float fd = static_cast<float>(d);
    const Vector2 farEdge = d > 0 ? back : front;
    // Multiplying by the walk direction lets the same comparisons serve both walks: u grows in the
    // direction walked.
    const float uFar = Dot(farEdge, shift_) * fd;
    Vector2 run = base;
    while (line >= 0 && line < count) {
      const Vector2 lineStart = run;
      Vector2 cursor = run;
      float extent = 0;
      bool any = false, allCreated = true, anyCreated = false;
      struct Member {
        int i;
        bool created;
        float extent;
      };
      std::vector<Member> members;
      const int lineEnd = std::min(line + m_Unit, count);
      for (int i = line; i < lineEnd; ++i) {
        RectTransform* view = ViewOf(i);
        bool created = false;
        if (!view) {
          // A view is created only where the cursor has not yet reached the far edge, and only
          // below the limit on views.
          bool beforeFar = Dot(cursor - farEdge, shift_) * fd < 0;
          if (beforeFar && static_cast<int>(renders_.size()) < maxRenderNumber) {
            view = Pop();
            if (!self) return;
            if (view) {
              // Entered before RenderItem, so the item's callback can already find its view.
              renders_[i] = view;
              engine::Handle<RectTransform> hv(view);
              if (!RenderItem(i, view)) return;
              if (changed()) {
                renderFlag_ = true;
                return;
              }
              // The callback may have destroyed the view it was given.
              if (!hv) {
                renders_.erase(i);
                view = nullptr;
              } else {
                // The size is read after RenderItem, because the callback may have resized the
                // view.
                Vector2 sz = view->size() + m_Spacing;
                Vector2 lm = vertical ? Vector2{1, fd} : Vector2{fd, 1};
                // Moves from the line's edge to the view's centre, with `lm` flipping the side
                // when walking back. For a vertical table from the left top, a 100 x 40 cell at
                // cursor (0, -80) is centred at (50, -100) going forward and (50, -60) going back.
                Vector2 p = cursor - Vector2{sz.x * anchor_.x * lm.x, sz.y * anchor_.y * lm.y};
                view->set_localPosition({p.x, p.y, 0});
                created = true;
                anyCreated = true;
              }
            }
          }
        }
        if (!view) {
          allCreated = false;
          continue;
        }
        if (!created) allCreated = false;
        any = true;
        Vector2 sz = view->size() + m_Spacing;
        float e = std::max(std::fabs(Dot(sz, shift_)), kMinLineExtent);
        extent = std::max(extent, e);
        members.push_back({i, created, e});
        cursor += Mul(sz, layout_);
      }
      // A line without a single view lies past the far edge or the view limit, so the walk ends.
      if (!any) break;

      // The line in the along-lines coordinate t (growing in the direction lines follow).
      const float tRun = Dot(run, shift_);
      // Walking back, `run` is the line's later edge. With tRun 120 and extent 40 the line covers
      // 80 to 120 and the next one continues at 80.
      const float t0 = d > 0 ? tRun : tRun - extent;
      const float t1 = t0 + extent;
      const Vector2 p0 = lineStart + shift_ * (t0 - tRun);
      const Vector2 p1 = p0 + shift_ * extent;
      const float uStart = (d > 0 ? t0 : t1) * fd, uEnd = (d > 0 ? t1 : t0) * fd, uFocus = tFocus * fd;

      // Anchor line: the one holding the focus point.
      if (uStart <= uFocus) index_ = std::min(index_, line);
      if (uEnd <= uFocus) index_ = std::max(0, std::min(line + d * m_Unit, maxIndex_));
      if (line == index_) {
        basePos_ = p0;
        // Stored relative to the focus point, so the line can be placed again after its views are
        // gone.
        baseOffset_ = Mul(p0 - focus, shift_);
        float before = extent > 0 ? (tFocus - t0) / extent : 0;
        baseIndex_ = static_cast<float>(line) + ClampF(before * unit, 0, unit - EPSILON);
      }
      if (t1 <= tFront || t0 >= tBack) {
        // Out of sight: its views go back to the pool.
        indexDict_.erase(line);
        for (const Member& m : members) {
          // The entry goes before ReleaseItem runs, so the callback no longer finds the view in
          // the table; the copied handle shows whether the view survived.
          engine::Handle<RectTransform> hv = renders_[m.i];
          renders_.erase(m.i);
          if (!hv) continue;
          if (!ReleaseItem(m.i, hv.get())) return;
          if (hv) Push(hv.get());
          if (changed()) {
            renderFlag_ = true;
            return;
          }
        }
      } else {
        if (static_cast<float>(line) <= startIndex_) {
          beginPos_ = p0;
          float h = extent > 0 ? (tFront - t0) / extent : 0;
          startIndex_ = static_cast<float>(line) + ClampF(h * unit, 0, unit - EPSILON);
        }
        if (static_cast<float>(line) >= endIndex_) {
          endPos_ = p1;
          float h = extent > 0 ? (t1 - tBack) / extent : 0;
          endIndex_ = static_cast<float>(line) + ClampF((1 - h) * unit, 0, unit - EPSILON);
        }
        if (anyCreated) {
          Vector2 centreBy;
          if (m_Center) {
            // Uses the length of the cells actually in the line, so a short last line is centred
            // by itself: three 100-wide cells in a 400-wide view move by 50.
            float length = std::fabs(Dot(cursor - lineStart, layout_));
            float room = std::fabs(Dot(vs, layout_));
            centreBy = layout_ * ((room - length) / 2);
          }
          for (const Member& m : members) {
            // Views from earlier passes already have this offset; applying it again would make
            // them drift.
            if (!m.created) continue;
            RectTransform* view = ViewOf(m.i);
            if (!view) continue;
            float spare = extent - m.extent;
            // A thinner view starts flush with the edge the walk came from, so the backward walk
            // uses the complement. With spare 20 and m_Align 0.25 it moves 5 forward or 15 back,
            // ending in the same place.
            Vector2 move = centreBy + shift_ * (fd * spare * (d > 0 ? m_Align : 1 - m_Align));
            if (!(move == Vector2{})) {
              Vector3 lp = view->localPosition();
              view->set_localPosition({lp.x + move.x, lp.y + move.y, 0});
            }
          }
        }
        // Remembers a view as thick as its line, from whose place Shift can compute the edges of
        // the whole line.
        if (!indexDict_.count(line))
          for (const Member& m : members)
            if (NearlyEqual(m.extent, extent)) {
              indexDict_[line] = m.i;
              break;
            }
      }
      // Only a wholly new line may stop the walk at the far edge. Past a line with older views the
      // walk goes on, so that views which have left the sight are reached and released.
      if (allCreated && uEnd >= uFar) break;
      run = lineStart + shift_ * (extent * fd);
      line += d * m_Unit;
    }
  }

  atFront_ = startIndex_ < unit || HasView(0);
  atBack_ = startIndex_ >= static_cast<float>(maxIndex_) || HasView(maxIndex_);
  if (atFront_ && atBack_) {
    atBoth_ = true;
    // Gaps along the line axis: `fs` from the view's front to the first line, `bs` from the last
    // line to the view's back; negative where the list sticks out.
    Vector2 fs = Mul(beginPos_ - front, shift_), bs = Mul(back - endPos_, shift_);
    float u = fs.x, v = fs.y, B = bs.x, w = bs.y;
    // The gaps add up to at least 0 exactly when the list is no longer than the view. endPos_ is
    // then moved on by that sum, which makes the list count as view-sized.
    if (u + v + B + w >= 0) {
      endPos_ += Mul({u + B, v + w}, shift_);
      bFited_ = true;
      auto ref = indexDict_.find(0);
      if (ref != indexDict_.end())
        if (RectTransform* rv = ViewOf(ref->second)) {
          Vector2 isz = rv->size();
          Vector2 keep{std::max(vs.x * m_Elastic - isz.x - m_Spacing.x, 0.0f),
                       std::max(vs.y * m_Elastic - isz.y - m_Spacing.y, 0.0f)};
          endPos_ -= Mul(keep, shift_);
        }
    }
    if (u < 0 || v < 0 || B < 0 || w < 0) atBoth_ = false;
    // The list sticks out further at the front than it leaves free at the back, so Resize should
    // align to the back. Gaps of -60 and 20 clear atFront_.
    if ((u < B && B < -u) || (v < w && w < -v)) atFront_ = false;
  } else {
    atBoth_ = false;
  }
  // During the user's drag the content is not rebased; OnEndDrag catches up. Moves made by the
  // table itself are exempt.
  if (!(dragging_ && !moving_)) Resize();

  if (engine::Scrollbar* bar = scrollbar_.get()) {
    float total = static_cast<float>(maxIndex_) + unit - EPSILON;
    float shown = endIndex_ - startIndex_;
    float size = 1, value = 1;
    if (shown < total && count > 0) {
      size = shown / total;
      // The sum of shift_ is 1 or -1 and flips the value for lines that run down or left. With
      // total 10, shown 4, start 1.5 and lines running down, 1.5 / 6 = 0.25 becomes 0.75. SetValue
      // inverts this.
      value = (startIndex_ / (total - shown) - 0.5f) * (shift_.x + shift_.y) + 0.5f;
    }
    scrollbarValue_ = value;
    bar->set_size(size);
    bar->SetValueWithoutNotify(value);  // SetValue answers the user's moves, not ours
  }
}

// Moves the content and shifts the views by the opposite amount, so nothing moves on screen. At an
// end of the list the content's edge is laid on the first or last line, so the content ends where
// the list does.
void ScrollRectTableBase::Resize() {
  if (!moveTransform_ || !viewRect_) return;
  const bool vertical = m_Axis == Axis::Vertical;
  const Vector2 size = moveTransform_->size(), vs = ViewSize();
  const Vector2 pos = lastMovePos_;
  Vector2 off;
  if (atFront_) {
    off = beginPos_ + Vector2{(-0.5f - anchor_.x) * size.x, (0.5f - anchor_.y) * size.y};
  } else if (atBack_) {
    Vector2 m = vertical ? Vector2{1, -1} : Vector2{-1, 1};
    off = endPos_ + Vector2{(-0.5f - anchor_.x * m.x) * size.x, (0.5f - anchor_.y * m.y) * size.y};
  } else if (vertical) {
    // Between the ends the content is kept 5 to 15 view sizes along and put back to 10 when it
    // leaves that range. With a view 400 high, y = 1900 is below 2000 and moves by 2100 to 4000.
    if (pos.y < 5 * vs.y || pos.y > 15 * vs.y) off.y = 10 * vs.y - pos.y;
  } else {
    if (pos.x > -5 * vs.x || pos.x < -15 * vs.x) off.x = -10 * vs.x - pos.x;
  }
  // Across the scroll axis the content stays at its corner; for a left corner this is simply 0 -
  // pos.x.
  if (vertical)
    off.x = (-0.5f - anchor_.x) * (size.x - vs.x) - pos.x;
  else
    off.y = (0.5f - anchor_.y) * (size.y - vs.y) - pos.y;
  if (off == Vector2{}) return;
  SetContentPos(pos + off);
  // lastMovePos_ follows, so LateUpdate does not take the rebase for a scroll; the stored line
  // positions are in content coordinates and move like the views.
  lastMovePos_ += off;
  beginPos_ -= off;
  endPos_ -= off;
  basePos_ -= off;
  for (auto& [i, h] : renders_)
    if (RectTransform* v = h.get()) {
      Vector3 lp = v->localPosition();
      v->set_localPosition({lp.x - off.x, lp.y - off.y, lp.z});
    }
}

// ---------------------------------------------------------------- ends and dragging

void ScrollRectTableBase::OnScroll() {
  bEndDragFront_ = bEndDragBack_ = false;
  if (!atFront_ && !atBack_) return;
  if (renders_.empty()) {
    // Without views there is no line to measure from, so the next render starts at the focus point
    // itself.
    baseOffset_ = {};
    return;
  }
  engine::Handle<ScrollRectTableBase> self(this);
  const Vector2 pos = ContentPos(), vs = ViewSize();
  const engine::Rect vr = viewRect_->rect();
  const Vector2 centre{vr.x + vr.width / 2 - pos.x, vr.y + vr.height / 2 - pos.y};
  const Vector2 front = centre + Mul(vs, anchor_), back = centre - Mul(vs, anchor_);
  Vector2 held = pos;
  bool over = false;
  auto hold = [&](Vector2 o, float sign) {
    for (int a = 0; a < 2; ++a) {
      float oa = a == 0 ? o.x : o.y;
      if (oa > 0) {
        over = true;
        (a == 0 ? held.x : held.y) += sign * oa * (a == 0 ? shift_.x : shift_.y);
      }
    }
  };
  if (atFront_) {
    // What exceeds the elastic share of the view: with m_Elastic 0.25 and a view 400 high, a gap
    // of 130 before the first line is 30 too much, and the content is set back by 30.
    Vector2 o = Mul(beginPos_ - front, shift_) - vs * m_Elastic;
    hold(o, -1);
    if (over && dragging_) {
      // Reported once per drag; OnBeginDrag clears the flag.
      if (!bDragFront_) {
        bDragFront_ = true;
        if (!engine::InvokeOn(self, onDragFront)) return;
      }
      // Recomputed on each scroll, so onEndDragFront is called only if the list was still pulled
      // too far at the last one before release.
      bEndDragFront_ = true;
    }
  } else {
    Vector2 o = Mul(back - endPos_, shift_) - vs * m_Elastic;
    hold(o, 1);
    if (over && dragging_) {
      if (!bDragBack_) {
        bDragBack_ = true;
        if (!engine::InvokeOn(self, onDragBack)) return;
      }
      bEndDragBack_ = true;
    }
  }
  if (atBoth_ && m_Fixed)
    SetContentPos(lastMovePos_);
  else if (over)
    SetContentPos(held);
}

void ScrollRectTableBase::OnBeginDrag(GameObject*, const engine::PointerEventData&) {
  dragging_ = true;
  bDragFront_ = bDragBack_ = bEndDragFront_ = bEndDragBack_ = false;
}

void ScrollRectTableBase::OnDrag(GameObject*, const engine::PointerEventData&) { dragging_ = true; }

void ScrollRectTableBase::OnEndDrag(GameObject*, const engine::PointerEventData&) {
  dragging_ = false;
  // Asks the next late update for a scroll check and render even if the content has not moved
  // since.
  renderFlag_ = true;
  engine::Handle<ScrollRectTableBase> self(this);
  if (bEndDragFront_) {
    bEndDragFront_ = false;
    if (!engine::InvokeOn(self, onEndDragFront)) return;
  }
  if (bEndDragBack_) {
    bEndDragBack_ = false;
    if (!engine::InvokeOn(self, onEndDragBack)) return;
  }
  if (bFited_) {
    if (scrollRect_) scrollRect_->StopMovement();
    if (startIndex_ > 0) Clamp();
  }
  Resize();
}

void ScrollRectTableBase::LateUpdate() {
  if (!moveTransform_) return;
  Vector2 pos = ContentPos();
  // Moves of up to 1 unit are passed over but not lost: lastMovePos_ stays put, so slow scrolling
  // adds up until it counts.
  if (std::fabs(pos.x - lastMovePos_.x) > 1 || std::fabs(pos.y - lastMovePos_.y) > 1 || renderFlag_) {
    engine::Handle<ScrollRectTableBase> self(this);
    // Runs before Render because it may set the content back, and the views must be laid out for
    // the final position.
    OnScroll();
    if (!self) return;
    Render();
    if (self) renderFlag_ = false;
    return;
  }
  if (aliveCount_ > 0) {
    for (auto it = pool_.rbegin(); it != pool_.rend() && aliveCount_ > 0; ++it)
      if (RectTransform* v = it->get())
        if (v->gameObject()->activeSelf()) {
          v->gameObject()->SetActive(false);
          --aliveCount_;
        }
    aliveCount_ = 0;
  }
}

void ScrollRectTableBase::Stop(bool force) {
  bMovable_ = !force;
  if (scrollRect_) scrollRect_->StopMovement();
}

// ---------------------------------------------------------------- moves to an index

bool ScrollRectTableBase::Clamp() {
  // While the user drags, the list may be pulled past its ends, unless it fits the view.
  if (dragging_ && !moving_ && !bFited_) return false;
  const float last = static_cast<float>(maxIndex_ + m_Unit) - EPSILON;
  if (startIndex_ <= 0 || bFited_) {
    focusAnchor_ = anchor_;
    NearIndex(0, startIndex_, 0);
  } else if (NearlyEqual(endIndex_, last)) {
    // The opposite corner as focus brings the end of the last line to the view's back edge.
    focusAnchor_ = -anchor_;
    NearIndex(last, endIndex_, 0);
  } else {
    return false;
  }
  // The end alignment borrowed the focus point; it returns to the configured one before the next
  // render.
  focusAnchor_ = baseAnchor_;
  Render();
  return true;
}

void ScrollRectTableBase::NearIndex(float index, float lastIndex, float delta) {
  // Counts the empty places of the last line too: 10 items at 3 per line end just below 12, not
  // 10.
  const float last = static_cast<float>(maxIndex_ + m_Unit) - EPSILON;
  index = std::max(0.0f, std::min(index, last));
  const int key = LineOf(index);
  if (!indexDict_.count(key)) {
    float away = std::fabs(index - static_cast<float>(index_));
    // A target further off than the rendered views plus two lines is jumped to with a full redraw;
    // a nearer one is approached line by line.
    if (away > static_cast<float>(renders_.size() + 2 * static_cast<size_t>(m_Unit))) {
      SetIndex(index + delta);
      return;
    }
    engine::Handle<ScrollRectTableBase> self(this);
    if (lastIndex < index) {
      for (int line = index_; line < key && self; line += m_Unit)
        if (!indexDict_.count(line + m_Unit)) Shift(line, 1.001f);
    } else {
      for (int line = index_; line > key && self; line -= m_Unit)
        if (!indexDict_.count(line - m_Unit)) Shift(line, -0.001f);
    }
    if (!self) return;
  }
  Shift(key, (index - static_cast<float>(key)) / static_cast<float>(m_Unit) + delta);
}

void ScrollRectTableBase::SetIndex(float index) {
  const float last = static_cast<float>(maxIndex_ + m_Unit) - EPSILON;
  index = std::max(0.0f, std::min(index, last));
  const int line = LineOf(index);
  const float f = (index - static_cast<float>(line)) / static_cast<float>(m_Unit);
  // Placed one unit before the focus point, the line covers that point in the next render and
  // stays the anchor line.
  baseOffset_ = (line == 0 && m_Anchor == 0) ? Vector2{0.1f, 0.1f} : Vector2{-1, -1};
  index_ = line;
  if (!moveTransform_) return;
  engine::Handle<ScrollRectTableBase> self(this);
  // Redraw drops the views, so RenderPass places the line from baseOffset_ instead of its former
  // position.
  if (!Redraw()) return;
  if (f != 0) Shift(index_, f);
  if (self) Clamp();
}

// Scrolls until the point at fraction `offset` of a line lies on the focus point. Does nothing for
// a line that has no entry in indexDict_, that is, one not in sight.
void ScrollRectTableBase::Shift(int line, float offset) {
  auto ref = indexDict_.find(line);
  if (ref == indexDict_.end()) return;
  RectTransform* item = ViewOf(ref->second);
  if (!item) return;
  // Maps the fraction to a signed half size around the view's centre: 0 is the line's front edge,
  // 0.5 its middle, 1 its back edge.
  const float o = 2 * offset - 1;
  const Vector2 size = item->size(), vs = ViewSize();
  const Vector3 ip = item->localPosition();
  const Vector2 p = lastMovePos_;
  Vector2 np;
  // Only the axis of shift_ changes, and p cancels out there. In a vertical table from the top
  // with the focus at the front, a 40-high view centred at -100 gives y = -20 + 100 = 80 for
  // offset 0.
  np.x = p.x +
         shift_.x * (shift_.x * (anchor_.x * o * (size.x + m_Spacing.x) - ip.x + vs.x * (focusAnchor_.x + 0.5f) - p.x));
  np.y = p.y +
         shift_.y * (shift_.y * (anchor_.y * o * (size.y + m_Spacing.y) - ip.y + vs.y * (focusAnchor_.y - 0.5f) - p.y));
  SetContentPos(np);
  Render();
}

void ScrollRectTableBase::SetValue(float value) {
  if (moving_) return;
  engine::Handle<ScrollRectTableBase> self(this);
  const float unit = static_cast<float>(m_Unit);
  // `shown` depends on the sizes of the lines in sight, which change with the move, so the step
  // repeats until the value stored by the render matches, at most five times.
  for (int pass = 0; pass < 5 && self && !NearlyEqual(scrollbarValue_, value); ++pass) {
    float total = static_cast<float>(maxIndex_) + unit - EPSILON;
    float shown = endIndex_ - startIndex_;
    if (!(shown < total) || DataCount() <= 0) break;
    focusAnchor_ = anchor_;
    NearIndex((total - shown) * ((value - 0.5f) * (shift_.x + shift_.y) + 0.5f), startIndex_, 0);
    if (!self) return;
    focusAnchor_ = baseAnchor_;
    Render();
    if (!self) return;
    Clamp();
  }
}

}  // namespace emberlyn
