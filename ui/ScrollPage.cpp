/*
 * Snaps a scroll view to pages and centres single items in one. In ScrollPage the drag handlers
 * and MoveToIndex choose _nowindex and _targetPos, while Update does the moving frame by frame and
 * rests during a drag. Operations that call script callbacks run inside RunPass, which holds back
 * new page positions until the outermost operation ends. ScrollRectNavigation compares the centres
 * of item and viewport in the scroll view's own space, turns the distance into a normalized
 * position, and sets it at once or tweens to it.
 */
#include "ui/ScrollPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace emberlyn {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

void ScrollPage::Init() {
  _srect = GetComponent<engine::ScrollRect>();
  // A missing scroll view is only logged: Position then reads 0, SetPosition does nothing and
  // Update returns early.
  if (!_srect) engine::Debug::LogError("ScrollPage " + gameObject()->name() + " needs a ScrollRect on its object.");
  UpdateListPageValue();
}

void ScrollPage::set_TotalItemCnt(int v) { SetCount(_totalItemCnt, v, "TotalItemCnt"); }

void ScrollPage::set_PerPageItemCount(int v) { SetCount(_perPageItemCnt, v, "PerPageItemCount"); }

void ScrollPage::SetCount(int& field, int v, const char* name) {
  // The range check comes before the store, so a refused value leaves the old count in place.
  if (v < 0 || v > kMaxItemCount)
    throw std::out_of_range("ScrollPage." + std::string(name) + " must lie in 0.." + std::to_string(kMaxItemCount) +
                            ", not " + std::to_string(v));
  field = v;
  // Inside a running callback the count is stored but the page list waits for RunPass, so the
  // operation keeps working on the pages it started with.
  if (passDepth_ > 0)
    pagesPending_ = true;
  else
    UpdateListPageValue();
}

template <class F>
void ScrollPage::RunPass(F&& body) {
  // A callback in `body` may destroy the component, so no member is touched after it until the
  // handle has been checked.
  engine::Handle<ScrollPage> self(this);
  ++passDepth_;
  body();
  if (!self) return;
  // Callbacks can start further operations, so only the outermost pass rebuilds the pages.
  if (--passDepth_ > 0 || !pagesPending_) return;
  pagesPending_ = false;
  UpdateListPageValue();
  // The page in use stays one of the new pages.
  _nowindex = std::clamp(_nowindex, 0.0f, _pageIndex);
  _targetPos = PagePosition(_nowindex);
}

void ScrollPage::UpdateListPageValue() {
  // Page 0 at position 0 is always present, so PagePosition and CalculateIndex can read the list
  // without an emptiness check.
  _listPageValue.assign(1, 0.0f);
  if (_perPageItemCnt == 0) return;
  // The division drops a partly filled page, and n is the last page's index. With 10 items and 3
  // per page, 10 / 3 - 1 = 2, giving the positions 0, 0.5 and 1.
  int n = std::max(_totalItemCnt / _perPageItemCnt - 1, 0);
  _pageIndex = static_cast<float>(n);
  if (_totalItemCnt != 0 && n >= 1)
    for (int k = 1; k <= n; ++k) _listPageValue.push_back(static_cast<float>(k) / static_cast<float>(n));
}

// Page positions are only as many as the item count allows; past them the last one holds.
float ScrollPage::PagePosition(float index) const {
  size_t i = static_cast<size_t>(std::max(index, 0.0f));
  return i < _listPageValue.size() ? _listPageValue[i] : _listPageValue.back();
}

float ScrollPage::Position() const {
  if (!_srect) return 0;
  return IsVertical ? _srect->verticalNormalizedPosition() : _srect->horizontalNormalizedPosition();
}

void ScrollPage::SetPosition(float v) {
  if (!_srect) return;
  if (IsVertical)
    _srect->set_verticalNormalizedPosition(v);
  else
    _srect->set_horizontalNormalizedPosition(v);
}

// Picks the page by a linear search with a strict comparison, so a tie goes to the lower page.
// With pages at 0, 0.5 and 1, position 0.7 gives page 1 and position 0.25 gives page 0.
int ScrollPage::CalculateIndex() {
  float pos = Position();
  size_t best = 0;
  for (size_t i = 1; i < _listPageValue.size(); ++i)
    if (std::fabs(_listPageValue[i] - pos) < std::fabs(_listPageValue[best] - pos)) best = i;
  _nowindex = static_cast<float>(best);
  _targetPos = _listPageValue[best];
  return static_cast<int>(best);
}

void ScrollPage::OnBeginDrag(engine::PointerEventData&) {
  _isDrag = true;
  RunPass([this] {
    engine::Handle<ScrollPage> self(this);
    engine::InvokeOn(self, OnBeginDragEvent);
  });
}

void ScrollPage::OnDrag(engine::PointerEventData&) {
  // Without a listener the page is not tracked during the drag; OnEndDrag works it out anyway.
  if (!_isDrag || !OnCenterChange) return;
  RunPass([this] {
    int page = CalculateIndex();
    engine::Handle<ScrollPage> self(this);
    engine::InvokeOn(self, OnCenterChange, page);
  });
}

void ScrollPage::OnEndDrag(engine::PointerEventData&) {
  _isDrag = false;
  RunPass([this] {
    engine::Handle<ScrollPage> self(this);
    if (!_listPageValue.empty()) {
      int page = CalculateIndex();
      // OnPageChange comes before OnEndDragEvent, which is skipped if the first callback destroyed
      // the component.
      if (!engine::InvokeOn(self, OnPageChange, page)) return;
    }
    engine::InvokeOn(self, OnEndDragEvent);
  });
}

void ScrollPage::MoveToIndex(int index) {
  RunPass([this, index] {
    // Steps beyond either end stay on the end page, and OnPageChange is still called for it.
    _nowindex = std::clamp(static_cast<float>(index), 0.0f, _pageIndex);
    engine::Handle<ScrollPage> self(this);
    if (!engine::InvokeOn(self, OnPageChange, static_cast<int>(_nowindex))) return;
    // Read after the callback, so that a page chosen by a nested MoveToIndex also decides the
    // target here.
    _targetPos = PagePosition(_nowindex);
  });
}

void ScrollPage::ResetPage() {
  // The target is cleared along with the position; otherwise Update would glide back to the former
  // page.
  _targetPos = 0;
  _nowindex = 0;
  RunPass([this] {
    engine::Handle<ScrollPage> self(this);
    if (!engine::InvokeOn(self, OnPageChange, 0)) return;
    SetPosition(0);
  });
}

void ScrollPage::Update() {
  if (_isDrag || !_srect) return;
  // The cap at 1 keeps a long frame from overshooting. With Smooting 5 and a frame of 0.02 s, t is
  // 0.1, so a tenth of the remaining way is covered.
  float t = std::min(engine::Time::deltaTime() * Smooting, 1.0f);
  float pos = Position();
  float next = pos + (_targetPos - pos) * t;
  if (next != pos) SetPosition(next);
}

// ---------------------------------------------------------------- ScrollRectNavigation

void ScrollRectNavigation::Awake() { Find(); }

bool ScrollRectNavigation::Find() {
  // Content and viewport are read only when the scroll view is looked up. A failed lookup is tried
  // again at the next call.
  if (!_scrollRect) {
    _scrollRect = GetComponent<engine::ScrollRect>();
    if (_scrollRect) {
      _contentTrans = _scrollRect->content;
      _viewportTrans = _scrollRect->viewRect();
    }
  }
  return _scrollRect && _contentTrans && _viewportTrans;
}

void ScrollRectNavigation::OnDestroy() {
  if (_moveTween) _moveTween->Kill(false);
  _moveTween.reset();
}

// Returns the centre of the rectangle, whatever its pivot. A 100 x 40 item with pivot (0, 1) has
// its centre at (50, -20) from its local position; the parent's matrix then takes that point to
// world space.
Vector3 ScrollRectNavigation::GetWidgetWorldPoint(RectTransform* target) {
  Vector2 size = target->size(), pivot = target->pivot();
  Vector3 local = target->localPosition() + Vector3{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y, 0};
  engine::GameObject* parent = target->gameObject()->parent();
  if (!parent) return local;
  if (auto* prt = parent->GetComponent<RectTransform>()) return prt->localToWorld().MultiplyPoint3x4(local);
  return parent->localToWorldMatrix().MultiplyPoint3x4(local);
}

Vector3 ScrollRectNavigation::GetWorldPointInWidget(RectTransform* target, Vector3 worldPoint) {
  return target->localToWorld().inverse().MultiplyPoint3x4(worldPoint);
}

namespace {
std::string Point(Vector3 p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
  return buf;
}
}  // namespace

// Needs a successful Find first, since the cached handles are used unchecked.
Vector2 ScrollRectNavigation::GetNewNormalizePosition(RectTransform* target) {
  RectTransform* own = RectTransform::Of(_scrollRect->gameObject());
  Vector3 item = GetWorldPointInWidget(own, GetWidgetWorldPoint(target));
  Vector3 view = GetWorldPointInWidget(own, GetWidgetWorldPoint(_viewportTrans.get()));
  engine::Debug::Log("Item Anchor Pos In Scroll: " + Point(item));
  engine::Debug::Log("Target Anchor Pos In Scroll: " + Point(view));
  Vector3 d = view - item;
  Vector2 extra = _contentTrans->size() - _viewportTrans->size();
  Vector2 now = _scrollRect->normalizedPosition();
  // No room to scroll along an axis: that axis stays where it is.
  Vector2 out = now;
  // `extra` is the content length that lies outside the viewport. With content 1000 and viewport
  // 200 high, an item centre 80 below the viewport centre gives d.y = 80 and lowers y by 80 / 800
  // = 0.1.
  if (extra.x != 0) out.x = std::clamp(now.x - d.x / extra.x, 0.0f, 1.0f);
  if (extra.y != 0) out.y = std::clamp(now.y - d.y / extra.y, 0.0f, 1.0f);
  return out;
}

void ScrollRectNavigation::FocusOnItem(RectTransform* target) {
  if (!target || !Find()) {
    engine::Debug::LogError("ScrollRectNavigation: no scroll view with a content, or no item to focus on.");
    return;
  }
  _scrollRect->set_normalizedPosition(GetNewNormalizePosition(target));
}

void ScrollRectNavigation::ScrollToItem(RectTransform* target, float time) {
  // The running tween ends before the checks, so a call that fails also stops the earlier scroll.
  if (_moveTween) _moveTween->Kill(false);
  _moveTween.reset();
  if (!target || !Find()) {
    engine::Debug::LogError("ScrollRectNavigation: no scroll view with a content, or no item to scroll to.");
    return;
  }
  // The tween's functions hold a handle, not the component, because the scroll view may be
  // destroyed while the tween runs.
  engine::Handle<engine::ScrollRect> sr = _scrollRect;
  // The end is computed once here; an item that moves during the tween is not followed.
  Vector2 end = GetNewNormalizePosition(target);
  auto tween = engine::Tweens::To<Vector2>([sr] { return sr ? sr->normalizedPosition() : Vector2{}; },
                                           [sr](Vector2 v) {
                                             if (sr) sr->set_normalizedPosition(v);
                                           },
                                           end, time);
  tween->SetTarget(sr.get());
  _moveTween = tween;
}

}  // namespace emberlyn
