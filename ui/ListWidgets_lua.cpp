// Script bindings of the canvas elements the scripts build screens from, the scroll views, the list
// widgets and pointer injection.
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "binder/Binder.h"
#include "ui/ScrollList.h"
#include "ui/ScrollPage.h"
#include "ui/UIBindingHelpers.h"
#include "ui/UIBindings.h"

namespace emberlyn {


void RegisterCanvasBindings(lua::Binder& b) {
  using engine::GameObject;
  using engine::RectTransform;
  using engine::Vector2;
  b.Class<RectTransform>("RectTransform")
      .Base<engine::Component>()
      .StaticFunction("Of", [](GameObject* go) { return RectTransform::Of(go); })
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition)
      .Property("size", &RectTransform::size)
      .Function("Set", &RectTransform::Set)
      .Function("Stretch", &RectTransform::Stretch)
      // The centre of the rectangle as a screen point (to aim injected pointer input).
      .Function("ScreenCenter", [](RectTransform& rt) { return engine::RectTransformUtility::ScreenCenter(&rt); });
  b.Class<engine::Canvas>("Canvas")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Canvas>)
      .Field("sortingOrder", &engine::Canvas::sortingOrder);
  b.Class<engine::Image>("Image")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Image>)
      .Field("color", &engine::Image::color)
      .Field("raycastTarget", &engine::Image::raycastTarget)
      .Field("sprite", &engine::Image::sprite)
      .Property("fillAmount", &engine::Image::fillAmount, &engine::Image::set_fillAmount);
  b.Class<engine::Text>("Text")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Text>)
      .Property("text", [](engine::Text& t) { return t.text(); },
                [](engine::Text& t, std::string s) { t.set_text(std::move(s)); })
      .Field("color", &engine::Text::color)
      .Field("fontSize", &engine::Text::fontSize)
      .Field("alignment", &engine::Text::alignment)  // 0 upper left ... 8 lower right
      .Field("raycastTarget", &engine::Text::raycastTarget);
  b.Class<engine::RectMask2D>("RectMask2D").Base<engine::Component>().StaticFunction("Add", &uibind::GetOrAdd<engine::RectMask2D>);
  b.Class<engine::ScrollRect>("ScrollRect")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::ScrollRect>)
      .Property("content", [](engine::ScrollRect& s) { return s.content.get(); },
                [](engine::ScrollRect& s, RectTransform* rt) { s.content = rt; })
      .Property("viewport", [](engine::ScrollRect& s) { return s.viewport.get(); },
                [](engine::ScrollRect& s, RectTransform* rt) { s.viewport = rt; })
      .Field("horizontal", &engine::ScrollRect::horizontal)
      .Field("vertical", &engine::ScrollRect::vertical)
      .Field("inertia", &engine::ScrollRect::inertia)
      .Field("elasticity", &engine::ScrollRect::elasticity)
      .Field("decelerationRate", &engine::ScrollRect::decelerationRate)
      .Property("normalizedPosition", &engine::ScrollRect::normalizedPosition,
                &engine::ScrollRect::set_normalizedPosition)
      .Property("velocity", &engine::ScrollRect::velocity)
      .Function("StopMovement", &engine::ScrollRect::StopMovement);
  // Pointer input as the player's touch screen would give it (screen pixels, origin bottom left).
  b.Class<engine::EventSystem>("EventSystem")
      .StaticFunction("PointerDown", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerDown(p); })
      .StaticFunction("PointerMove", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerMove(p); })
      .StaticFunction("PointerUp", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerUp(p); })
      .StaticFunction("Click", [](Vector2 p) { engine::EventSystem::GetOrCreate()->Click(p); });
  b.Class<GameObject>("GameObject")
      .StaticFunction("Instantiate", [](GameObject* original, GameObject* parent) {
        return GameObject::Instantiate(original, parent);
      });
}

void RegisterListWidgetBindings(lua::Binder& b) {
  using L = ScrollList;
  b.Class<L>("ScrollList")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<L>)
      .Field("onItemRender", &L::onItemRender)
      .Field("OnItemCreate", &L::OnItemCreate)
      .Field("arrangement", &L::arrangement)
      .Field("rowSpace", &L::rowSpace)
      .Field("columuSpace", &L::columuSpace)
      .Field("horizontalAlign", &L::horizontalAlign)
      .Field("verticalAlign", &L::verticalAlign)
      .Field("marginTop", &L::marginTop)
      .Field("marginBottom", &L::marginBottom)
      .Field("marginLeft", &L::marginLeft)
      .Field("marginRight", &L::marginRight)
      .Property("Child", &L::Child, &L::SetItem)
      .Property("MaxPerLine", &L::MaxPerLine, &L::SetMaxPerLine)
      .Property("ViewPort", &L::ViewPort, &L::SetViewPort)
      .Property("ChildCount", &L::ChildCount, &L::set_ChildCount)
      .Property("HScrollingNeeded", &L::HScrollingNeeded)
      .Property("VScrollingNeeded", &L::VScrollingNeeded)
      .Function("Init", &L::Init)
      .Function("ReBuild", &L::ReBuild)
      .Function("SetItem", &L::SetItem)
      .Function("SetMaxPerLine", &L::SetMaxPerLine)
      .Function("SetViewPort", &L::SetViewPort)
      .Function("SetChildCount",
                [](L& l, int value, std::optional<bool> force) { l.SetChildCount(value, force.value_or(false)); })
      .Function("AddChild", &L::AddChild)
      .Function("RemoveChild", &L::RemoveChild)
      .Function("BackTop", &L::BackTop)
      .Function("BackBottom", &L::BackBottom)
      .Function("RefreshViewItem", &L::RefreshViewItem)
      .Function("SetArrangement", &L::SetArrangement)
      .Function("SetHorizontal", &L::SetHorizontal)
      .Function("SetVerticle", &L::SetVerticle)
      .Constant("Horizontal", L::Arrangement::Horizontal)
      .Constant("Vertical", L::Arrangement::Vertical)
      .Constant("Left", L::HorizontalAlign::Left)
      .Constant("Middle", L::HorizontalAlign::Middle)
      .Constant("Right", L::HorizontalAlign::Right)
      .Constant("Top", L::VerticalAlign::Top)
      .Constant("Bottom", L::VerticalAlign::Bottom);

  using P = ScrollPage;
  b.Class<P>("ScrollPage")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<P>)
      .Function("Init", &P::Init)
      .Function("OnBeginDrag", [](P& p, engine::PointerEventData e) { p.OnBeginDrag(e); })
      .Function("OnDrag", [](P& p, engine::PointerEventData e) { p.OnDrag(e); })
      .Function("OnEndDrag", [](P& p, engine::PointerEventData e) { p.OnEndDrag(e); })
      .Function("BtnLeftGo", &P::BtnLeftGo)
      .Function("BtnRightGo", &P::BtnRightGo)
      .Function("MoveToIndex", &P::MoveToIndex)
      .Function("ResetPage", &P::ResetPage)
      .Field("Smooting", &P::Smooting)
      .Field("IsVertical", &P::IsVertical)
      .Field("OnCenterChange", &P::OnCenterChange)
      .Field("OnPageChange", &P::OnPageChange)
      .Field("OnBeginDragEvent", &P::OnBeginDragEvent)
      .Field("OnEndDragEvent", &P::OnEndDragEvent)
      .Property("TotalItemCnt", &P::TotalItemCnt, &P::set_TotalItemCnt)
      .Property("PerPageItemCount", &P::PerPageItemCount, &P::set_PerPageItemCount)
      .Property("TotalIndex", &P::TotalIndex)
      .Property("CurIndex", &P::CurIndex);

  using N = ScrollRectNavigation;
  b.Class<N>("ScrollRectNavigation")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<N>)
      .Function("FocusOnItem", &N::FocusOnItem)
      .Function("ScrollToItem", &N::ScrollToItem);
}

}  // namespace emberlyn
