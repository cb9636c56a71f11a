#pragma once
// Paging and scroll-to-item on a canvas scroll view.
//
// ScrollPage: page positions evenly spaced from 0 to 1 (normalized scroll position) for
// TotalItemCnt / PerPageItemCount pages (a partly filled last page gets no position of its own).
// Free drag; at the drag's end the nearest page becomes the target and the view glides there every
// frame by the fraction frame time * Smooting (at most 1). Buttons step pages.
//
// ScrollRectNavigation: scrolls so that an item rectangle sits in the middle of the viewport, at once
// or by a tween of the normalized position.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace emberlyn {

class ScrollPage : public engine::Component,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
 public:
  float Smooting = 5;
  bool IsVertical = false;
  std::function<void(int)> OnCenterChange;
  std::function<void(int)> OnPageChange;
  std::function<void()> OnBeginDragEvent;
  std::function<void()> OnEndDragEvent;

  // Largest item count and items per page: a page position is kept per page. Larger or negative
  // values are refused (std::out_of_range, a script error for the scripts).
  static constexpr int kMaxItemCount = 1000000;

  void Init();
  int TotalItemCnt() const { return _totalItemCnt; }
  void set_TotalItemCnt(int v);
  int PerPageItemCount() const { return _perPageItemCnt; }
  void set_PerPageItemCount(int v);
  int TotalIndex() const { return static_cast<int>(_pageIndex); }
  int CurIndex() const { return static_cast<int>(_nowindex); }
  const std::vector<float>& pagePositions() const { return _listPageValue; }
  float targetPos() const { return _targetPos; }
  bool isDragging() const { return _isDrag; }

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;
  void BtnLeftGo() { MoveToIndex(CurIndex() - 1); }
  void BtnRightGo() { MoveToIndex(CurIndex() + 1); }
  void MoveToIndex(int index);
  void ResetPage();

  void Awake() override { Init(); }
  void Update() override;

 private:
  // Runs `body`, an operation that calls the scripts' callbacks; counts they set meanwhile take
  // effect when it is done.
  template <class F>
  void RunPass(F&& body);
  void SetCount(int& field, int v, const char* name);
  void UpdateListPageValue();
  float PagePosition(float index) const;
  // Nearest page to the present position; sets _nowindex and _targetPos.
  int CalculateIndex();
  float Position() const;
  void SetPosition(float v);

  engine::Handle<engine::ScrollRect> _srect;
  float _pageIndex = 0;
  bool _isDrag = false;
  std::vector<float> _listPageValue{0};
  float _targetPos = 0;
  float _nowindex = 0;
  int _totalItemCnt = 0;
  int _perPageItemCnt = 0;
  int passDepth_ = 0;
  bool pagesPending_ = false;
};

class ScrollRectNavigation : public engine::Component {
 public:
  void FocusOnItem(engine::RectTransform* target);
  void ScrollToItem(engine::RectTransform* target, float time);
  engine::Vector2 GetNewNormalizePosition(engine::RectTransform* target);
  static engine::Vector3 GetWidgetWorldPoint(engine::RectTransform* target);
  static engine::Vector3 GetWorldPointInWidget(engine::RectTransform* target, engine::Vector3 worldPoint);
  // The running scroll tween, or null.
  engine::TweenPtr moveTween() const { return _moveTween && _moveTween->IsActive() ? _moveTween : nullptr; }

  void Awake() override;
  void OnDestroy() override;

 private:
  bool Find();
  engine::Handle<engine::ScrollRect> _scrollRect;
  engine::Handle<engine::RectTransform> _contentTrans;
  engine::Handle<engine::RectTransform> _viewportTrans;
  engine::TweenPtr _moveTween;
};

}  // namespace emberlyn
