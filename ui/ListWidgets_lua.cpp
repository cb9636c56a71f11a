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

// Each chain declares one script class, and a `.Doc` text belongs to the entry right before it, so
// a new entry goes after that text, not between the two. The kinds of entry differ in effect:
// `Field` reads and writes the C++ member directly, `Property` goes through a getter and a setter,
// and a `Property` without a setter gives scripts only the reading side. The `EventSystem` entries
// take no instance: each call fetches the event system through `GetOrCreate`, so a script can
// inject a press, moves and a release without setting one up.
void RegisterCanvasBindings(lua::Binder& b) {
  using engine::GameObject;
  using engine::RectTransform;
  using engine::Vector2;
  // Worked size: in an 800 x 600 parent, anchors (0, 0) to (1, 0.5) with `sizeDelta` (-20, 10)
  // give 800 * 1 - 20 = 780 by 600 * 0.5 + 10 = 310. `size` has no setter, being the outcome of
  // that sum; a script changes it through the anchors or `sizeDelta`. Moving one anchor therefore
  // changes the size too unless `sizeDelta` is adjusted with it. `Of` can change the object it is
  // asked about, since it adds a missing rectangle. `ScreenCenter` wraps a static utility so that
  // scripts call it as a method.
  b.Class<RectTransform>("RectTransform")
      .About(
          "The layout rectangle of a canvas element. Its size is the parent's size times (anchorMax - anchorMin) plus "
          "`sizeDelta`, and it sits at `anchoredPosition` from the anchor point; all lengths are canvas pixels. An "
          "element without a parent rectangle is laid out against the screen.")
      .Base<engine::Component>()
      .StaticFunction("Of", [](GameObject* go) { return RectTransform::Of(go); })
      .Doc(
          "The object's rectangle, added when missing (default: anchors and pivot at the centre, 100 x 100); nil for a "
          "nil object.",
          {"go"})
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Doc("The lower-left anchor, as a fraction (0 to 1) of the parent rectangle.")
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Doc("The upper-right anchor, as a fraction (0 to 1) of the parent rectangle.")
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Doc(
          "The point of the rectangle (0 to 1 on each axis, 0.5, 0.5 being the centre) that its position places and "
          "that it scales and turns around.")
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Doc(
          "How much bigger (or smaller, when negative) than the anchors' span the rectangle is, in pixels; with both "
          "anchors at one point it is simply the size.")
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition)
      .Doc("The pivot's offset in pixels from the anchor point.")
      .Property("size", &RectTransform::size)
      .Doc("The rectangle's computed width and height in pixels.")
      .Function("Set", &RectTransform::Set)
      .Doc("Sets the anchors, pivot, size difference and position in one call.",
           {"anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition"})
      .Function("Stretch", &RectTransform::Stretch)
      .Doc("Makes the rectangle fill its whole parent (anchors 0,0 to 1,1, no size difference, no offset).")
      // The centre of the rectangle as a screen point (to aim injected pointer input).
      .Function("ScreenCenter", [](RectTransform& rt) { return engine::RectTransformUtility::ScreenCenter(&rt); })
      .Doc(
          "The centre of the rectangle as a screen point in pixels (origin bottom-left), handy for aiming "
          "`EventSystem.Click`.");
  // `Add` is the shared `GetOrAdd` helper instantiated for this type, so calling it twice on one
  // object gives the same canvas back and does not stack a second one; the other `Add` entries in
  // this function use the same helper. `sortingOrder` is bound as a plain member: a write from a
  // script stores the number and runs no setter. Only the relative order matters: two canvases at
  // 0 and 5 overlap just as they would at 1 and 2.
  b.Class<engine::Canvas>("Canvas")
      .About(
          "The root of a tree of canvas elements: every active canvas is drawn over the screen and hit-tested for the "
          "pointer.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Canvas>)
      .Doc("The object's canvas, added when missing; nil for a nil object.", {"go"})
      .Field("sortingOrder", &engine::Canvas::sortingOrder)
      .Doc("The drawing order among canvases: a higher order draws on top (default 0).");
  // The tint is a product per channel: a sprite pixel of (0.5, 0.5, 0.5) under a `color` of (1, 0,
  // 0) shows as (0.5, 0, 0), so white leaves the sprite as it is. `fillAmount` goes through its
  // accessors while the rest are plain members; bound as a field, it would let a script store 1.5
  // past the clamp to 1. Because `raycastTarget` starts out true, an image laid over another
  // element as decoration takes the press meant for that element until a script clears the flag.
  b.Class<engine::Image>("Image")
      .About("A canvas element that fills its rectangle with a sprite or a plain colour.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Image>)
      .Doc("The object's image, added when missing; nil for a nil object.", {"go"})
      .Field("color", &engine::Image::color)
      .Doc("The tint multiplied with the sprite, or the fill colour without one (default white).")
      .Field("raycastTarget", &engine::Image::raycastTarget)
      .Doc("Whether the image catches pointer presses (default true).")
      .Field("sprite", &engine::Image::sprite)
      .Doc("The name of the sprite drawn; empty draws a plain rectangle in `color`.")
      .Property("fillAmount", &engine::Image::fillAmount, &engine::Image::set_fillAmount)
      .Doc(
          "How much of a filled image (one made filled by the scene data) is shown, from 0 to 1; values outside are "
          "clamped (default 1). Other images ignore it.");
  // The `text` getter lambda has no declared return type, so it returns by value and hands out a
  // string of its own, not a reference into the component. The setter takes its string by value
  // and moves it on to `set_text`, which saves a second copy. `alignment` is row * 3 + column,
  // with rows counted from the top and columns from the left: middle right is 1 * 3 + 2 = 5, and 7
  // splits into row 2, column 1, the lower centre.
  b.Class<engine::Text>("Text")
      .About("A canvas element that draws a text in its rectangle with the default UI font.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::Text>)
      .Doc("The object's text, added when missing; nil for a nil object.", {"go"})
      .Property(
          "text", [](engine::Text& t) { return t.text(); },
          [](engine::Text& t, std::string s) { t.set_text(std::move(s)); })
      .Doc("The string shown; rich-text tags are understood.")
      .Field("color", &engine::Text::color)
      .Doc("The text's colour (default white).")
      .Field("fontSize", &engine::Text::fontSize)
      .Doc("The font size in pixels (default 14).")
      .Field("alignment", &engine::Text::alignment)
      .Doc(
          "Where the text sits in its rectangle: 0 upper left, 1 upper centre, 2 upper right, 3 middle left, 4 middle "
          "centre, 5 middle right, 6 lower left, 7 lower centre, 8 lower right (default 0).")  // 0 upper left ... 8
                                                                                               // lower right
      .Field("raycastTarget", &engine::Text::raycastTarget)
      .Doc("Whether the text catches pointer presses (default true).");
  // There is nothing to set on the mask: the clipped area follows the rectangle of the object it
  // sits on, so a script resizes or moves that `RectTransform` to change what is seen. Since the
  // mask works on elements under its object, the scrolling content has to be a descendant of the
  // masked object. Naming a rectangle as the `viewport` of a `ScrollRect` sets what the content
  // scrolls within, while this class hides what sticks out.
  b.Class<engine::RectMask2D>("RectMask2D")
      .About(
          "Clips the canvas elements under its object to its own rectangle, for example the viewport of a scroll view.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::RectMask2D>)
      .Doc("The object's mask, added when missing; nil for a nil object.", {"go"});
  // The lambdas for `content` and `viewport` convert between the stored reference and the raw
  // pointer that scripts pass. Set `content` before adding a `ScrollList` to the same object,
  // because `ScrollList::Init` gives up without one; that list also clears the listeners of
  // `onValueChanged` when it rebuilds. With the default `decelerationRate` a flick at 1000 pixels
  // per second is down to 135 after one second and about 18 after two. In `normalizedPosition` a
  // vertical view at its top has y = 1, not 0. `velocity` has no setter; `StopMovement` ends the
  // motion.
  b.Class<engine::ScrollRect>("ScrollRect")
      .About(
          "A scroll view: it moves its `content` rectangle inside its `viewport` when dragged, with inertia and an "
          "elastic pull past the edges that springs back.")
      .Base<engine::Component>()
      .StaticFunction("Add", &uibind::GetOrAdd<engine::ScrollRect>)
      .Doc("The object's scroll view, added when missing; nil for a nil object.", {"go"})
      .Property(
          "content", [](engine::ScrollRect& s) { return s.content.get(); },
          [](engine::ScrollRect& s, RectTransform* rt) { s.content = rt; })
      .Doc("The rectangle that scrolls; nil until set.")
      .Property(
          "viewport", [](engine::ScrollRect& s) { return s.viewport.get(); },
          [](engine::ScrollRect& s, RectTransform* rt) { s.viewport = rt; })
      .Doc("The rectangle the content is seen through; nil uses the scroll view's own rectangle.")
      .Field("horizontal", &engine::ScrollRect::horizontal)
      .Doc("Whether the content scrolls sideways (default true).")
      .Field("vertical", &engine::ScrollRect::vertical)
      .Doc("Whether the content scrolls up and down (default true).")
      .Field("inertia", &engine::ScrollRect::inertia)
      .Doc("Whether the content keeps moving after a drag is released (default true).")
      .Field("elasticity", &engine::ScrollRect::elasticity)
      .Doc("How long, in seconds, the content takes to spring back after being pulled past an edge (default 0.1).")
      .Field("decelerationRate", &engine::ScrollRect::decelerationRate)
      .Doc("How fast the inertia dies away: the fraction of the speed kept after one second (default 0.135).")
      .Property("normalizedPosition", &engine::ScrollRect::normalizedPosition,
                &engine::ScrollRect::set_normalizedPosition)
      .Doc("The scroll position, 0 to 1 on each axis (0 left or bottom, 1 right or top).")
      .Property("velocity", &engine::ScrollRect::velocity)
      .Doc("The content's current speed in pixels per second.")
      .Function("StopMovement", &engine::ScrollRect::StopMovement)
      .Doc("Stops the inertia and spring-back motion at once.");
  // Pointer input as the player's touch screen would give it (screen pixels, origin bottom left).
  b.Class<engine::EventSystem>("EventSystem")
      .About(
          "Pointer injection for headless runs and tests: positions are screen pixels with (0, 0) at the bottom-left "
          "corner and y pointing up.")
      .StaticFunction("PointerDown", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerDown(p); })
      .Doc("Presses the pointer at `position` (a `Vector2`); the canvas element under it gets the press.", {"position"})
      .StaticFunction("PointerMove", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerMove(p); })
      .Doc("Moves the pressed pointer to `position`: drags scroll views and raise drag events.", {"position"})
      .StaticFunction("PointerUp", [](Vector2 p) { engine::EventSystem::GetOrCreate()->PointerUp(p); })
      .Doc("Releases the pointer at `position`; a release over the pressed element is a click.", {"position"})
      .StaticFunction("Click", [](Vector2 p) { engine::EventSystem::GetOrCreate()->Click(p); })
      .Doc("A press and a release at `position` in one call.", {"position"});
  // This chain has no `About` or `Base` and adds one static entry under the `GameObject` name. The
  // lambda pins the call to the form with an original and a parent, which is also how
  // `ScrollList::CreateItem` clones its template under the content object. Active flags are
  // copied, so the clone of a hidden template starts out hidden and its user has to activate it;
  // the list does so once the view's index is in sight. A name ending in "(Clone)" is not a plain
  // number, so the list renames its clones before matching them by name.
  b.Class<GameObject>("GameObject")
      .StaticFunction("Instantiate", [](GameObject* original,
                                        GameObject* parent) { return GameObject::Instantiate(original, parent); })
      .Doc(
          "Copies a live object tree (active flags, placement, components) under `parent`, or as a root when nil, and "
          "returns the copy, whose root is named with \"(Clone)\" added; nil for a destroyed original.",
          {"original", "parent"});
}

// Registers the components that work on the `ScrollRect` of their own object. Their `Get` adds a
// missing component as well, so it changes the object and can't serve as a test for presence.
// Handlers such as `onItemRender` and `OnPageChange` are plain fields: assigning one replaces the
// earlier handler instead of joining it. Data and page indices start at 0, whereas Lua sequences
// start at 1, so a script that keeps its rows in a Lua sequence reads `data[index + 1]`.
void RegisterListWidgetBindings(lua::Binder& b) {
  using L = ScrollList;
  // Assigning `arrangement`, an alignment, a gap or a margin only stores the value, so set those
  // first; assigning `Child`, `MaxPerLine` or a changed `ViewPort` runs a rebuild that picks them
  // up. Set `onItemRender` before `Child` and `ChildCount`, since the first views are rendered
  // inside those assignments. `SetChildCount` may be called with one argument: a missing
  // `forceRender` becomes false. `Middle` is bound once, from `HorizontalAlign`, and also serves
  // `verticalAlign`, which holds only while both enums give it the value 1.
  b.Class<L>("ScrollList")
      .About(
          "A virtual list or grid on a scroll view's object: it shows `ChildCount` data items with only the views that "
          "fit in sight plus one line, cloning the item template (`Child`) as needed and asking `onItemRender` to fill "
          "a view for a data index. The list never sees the data, only its count; lengths are canvas pixels.")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<L>)
      .Doc(
          "The object's list, added when missing (the object needs a `ScrollRect` with a content); nil for a nil "
          "object.",
          {"go"})
      .Field("onItemRender", &L::onItemRender)
      .Doc(
          "`fn(index, view)`: fill the view (a `RectTransform`) for data index `index` (0-based); called when the view "
          "scrolls into sight or a refresh asks for it.")
      .Field("OnItemCreate", &L::OnItemCreate)
      .Doc(
          "`fn(view)`: called once with the rectangle of each view newly cloned from the template, to hook up its "
          "buttons.")
      .Field("arrangement", &L::arrangement)
      .Doc(
          "The scroll direction: `ScrollList.Horizontal` (0, a line is a column) or `ScrollList.Vertical` (1, a line "
          "is a row, the default).")
      .Field("rowSpace", &L::rowSpace)
      .Doc("The gap between two rows in pixels (default 0).")
      .Field("columuSpace", &L::columuSpace)
      .Doc("The gap between two columns in pixels (default 0).")
      .Field("horizontalAlign", &L::horizontalAlign)
      .Doc("Where a row sits across a vertical list: `Left` 0 (default), `Middle` 1, `Right` 2.")
      .Field("verticalAlign", &L::verticalAlign)
      .Doc("Where a column sits across a horizontal list: `Top` 0 (default), `Middle` 1, `Bottom` 2.")
      .Field("marginTop", &L::marginTop)
      .Doc("The margin inside the content at the top, in pixels.")
      .Field("marginBottom", &L::marginBottom)
      .Doc("The margin inside the content at the bottom, in pixels.")
      .Field("marginLeft", &L::marginLeft)
      .Doc("The margin inside the content on the left, in pixels.")
      .Field("marginRight", &L::marginRight)
      .Doc("The margin inside the content on the right, in pixels.")
      .Property("Child", &L::Child, &L::SetItem)
      .Doc("The item template; setting it is `SetItem`.")
      .Property("MaxPerLine", &L::MaxPerLine, &L::SetMaxPerLine)
      .Doc("Items per line; setting it is `SetMaxPerLine`.")
      .Property("ViewPort", &L::ViewPort, &L::SetViewPort)
      .Doc("The view area's width and height in pixels; setting it is `SetViewPort`.")
      .Property("ChildCount", &L::ChildCount, &L::set_ChildCount)
      .Doc("The number of data items; setting it is `SetChildCount(count, false)`.")
      .Property("HScrollingNeeded", &L::HScrollingNeeded)
      .Doc("True when the content is wider than the view area.")
      .Property("VScrollingNeeded", &L::VScrollingNeeded)
      .Doc("True when the content is taller than the view area.")
      .Function("Init", &L::Init)
      .Doc(
          "One-time set-up from the scroll view on the object (done when the list is added); it does nothing without a "
          "scroll view content.")
      .Function("ReBuild", &L::ReBuild)
      .Doc(
          "Recomputes the lines, the start position and the views from the current settings, then scrolls back to the "
          "top; call it after changing the arrangement or alignment.")
      .Function("SetItem", &L::SetItem)
      .Doc(
          "Sets the item template that views are cloned from, takes the item size from it and rebuilds; nil is "
          "ignored.",
          {"template"})
      .Function("SetMaxPerLine", &L::SetMaxPerLine)
      .Doc("Sets how many items share a line (a row of a vertical list, a column of a horizontal one) and rebuilds.",
           {"count"})
      .Function("SetViewPort", &L::SetViewPort)
      .Doc("Sets the width and height of the view area in pixels and rebuilds when it changed.", {"size"})
      .Function("SetChildCount",
                [](L& l, int value, std::optional<bool> force) { l.SetChildCount(value, force.value_or(false)); })
      .Doc(
          "Sets the number of data items (negative counts as 0), resizes the content, keeps the scroll inside the new "
          "end and renders every view in sight again (`forceRender` makes no difference).",
          {"count", "forceRender"})
      .Function("AddChild", &L::AddChild)
      .Doc("Adds one item to the count (the index only has to be 0 or more; shift your own data yourself).", {"index"})
      .Function("RemoveChild", &L::RemoveChild)
      .Doc("Removes one item from the count when `index` is between 0 and `ChildCount` - 1; otherwise nothing.",
           {"index"})
      .Function("BackTop", &L::BackTop)
      .Doc("Scrolls back to the start of the list and renders the views in sight.")
      .Function("BackBottom", &L::BackBottom)
      .Doc("Scrolls to the end of the list and renders the views in sight.")
      .Function("RefreshViewItem", &L::RefreshViewItem)
      .Doc("Calls `onItemRender` again for every view in sight, for example after the data changed.")
      .Function("SetArrangement", &L::SetArrangement)
      .Doc(
          "Sets the scroll direction (`ScrollList.Horizontal` or `ScrollList.Vertical`); it takes effect at the next "
          "`ReBuild`.",
          {"arrangement"})
      .Function("SetHorizontal", &L::SetHorizontal)
      .Doc(
          "Sets where a row sits across a vertical list (`Left`, `Middle` or `Right`); it takes effect at the next "
          "`ReBuild`.",
          {"align"})
      .Function("SetVerticle", &L::SetVerticle)
      .Doc(
          "Sets where a column sits across a horizontal list (`Top`, `Middle` or `Bottom`); it takes effect at the "
          "next `ReBuild`.",
          {"align"})
      .Constant("Horizontal", L::Arrangement::Horizontal)
      .Doc("0: the list scrolls sideways.")
      .Constant("Vertical", L::Arrangement::Vertical)
      .Doc("1: the list scrolls up and down.")
      .Constant("Left", L::HorizontalAlign::Left)
      .Doc("0: a vertical list's rows sit on the left.")
      .Constant("Middle", L::HorizontalAlign::Middle)
      .Doc("1: rows or columns are centred across the list.")
      .Constant("Right", L::HorizontalAlign::Right)
      .Doc("2: a vertical list's rows sit on the right.")
      .Constant("Top", L::VerticalAlign::Top)
      .Doc("0: a horizontal list's columns sit at the top.")
      .Constant("Bottom", L::VerticalAlign::Bottom)
      .Doc("2: a horizontal list's columns sit at the bottom.");

  using P = ScrollPage;
  // The drag entries take the event data by value and hand the handler that local copy, so changes
  // made to it do not reach the caller. They let a script drive a drag as the pointer would:
  // begin, moves, end. At 60 frames per second a `Smooting` of 5 covers 5 / 60, a twelfth, of what
  // is left: 50 of 600 pixels, then about 46 of the remaining 550. `TotalItemCnt` and
  // `PerPageItemCount` each recompute the pages, so the positions are final once both are set: 12
  // items at 4 per page give a `TotalIndex` of 2.
  b.Class<P>("ScrollPage")
      .About(
          "Turns a scroll view into a paged one: it spaces the pages evenly from the item count and the items per "
          "page, lets the user drag freely, glides to the nearest page when the drag ends and reports the page.")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<P>)
      .Doc("The object's pager, added when missing (the object needs a `ScrollRect`); nil for a nil object.", {"go"})
      .Function("Init", &P::Init)
      .Doc("Finds the scroll view on the object and recomputes the page positions (done when the pager is added).")
      .Function("OnBeginDrag", [](P& p, engine::PointerEventData e) { p.OnBeginDrag(e); })
      .Doc("Starts a drag, as the pointer does, and calls `OnBeginDragEvent`.", {"eventData"})
      .Function("OnDrag", [](P& p, engine::PointerEventData e) { p.OnDrag(e); })
      .Doc("During a drag, calls `OnCenterChange(page)` with the page nearest the position.", {"eventData"})
      .Function("OnEndDrag", [](P& p, engine::PointerEventData e) { p.OnEndDrag(e); })
      .Doc("Ends a drag: picks the nearest page as the target, calls `OnPageChange(page)` then `OnEndDragEvent`.",
           {"eventData"})
      .Function("BtnLeftGo", &P::BtnLeftGo)
      .Doc("Goes to the previous page (nothing past the first).")
      .Function("BtnRightGo", &P::BtnRightGo)
      .Doc("Goes to the next page (nothing past the last).")
      .Function("MoveToIndex", &P::MoveToIndex)
      .Doc("Glides to page `index` (0-based, clamped to the pages there are) and calls `OnPageChange(page)`.",
           {"index"})
      .Function("ResetPage", &P::ResetPage)
      .Doc("Jumps back to page 0 at once and calls `OnPageChange(0)`.")
      .Field("Smooting", &P::Smooting)
      .Doc(
          "How fast the view glides to a page: each frame it covers frame time x `Smooting` of the remaining distance "
          "(default 5), so it slows near the page and never overshoots.")
      .Field("IsVertical", &P::IsVertical)
      .Doc("Whether the pages run up and down (otherwise sideways).")
      .Field("OnCenterChange", &P::OnCenterChange)
      .Doc("`fn(page)`: during a drag, the page nearest the current position.")
      .Field("OnPageChange", &P::OnPageChange)
      .Doc("`fn(page)`: the page chosen at the end of a drag, by a button, by `MoveToIndex` or by `ResetPage`.")
      .Field("OnBeginDragEvent", &P::OnBeginDragEvent)
      .Doc("`fn()`: a drag began.")
      .Field("OnEndDragEvent", &P::OnEndDragEvent)
      .Doc("`fn()`: a drag ended.")
      .Property("TotalItemCnt", &P::TotalItemCnt, &P::set_TotalItemCnt)
      .Doc("The number of items; setting it recomputes the pages.")
      .Property("PerPageItemCount", &P::PerPageItemCount, &P::set_PerPageItemCount)
      .Doc("Items per page; setting it recomputes the pages.")
      .Property("TotalIndex", &P::TotalIndex)
      .Doc("The index of the last page (the page count minus 1); a partly filled last page is not counted.")
      .Property("CurIndex", &P::CurIndex)
      .Doc("The current page index, from 0.");

  using N = ScrollRectNavigation;
  // Both calls need an existing rectangle, not a data index. In content filled by `ScrollList` an
  // item far out of sight has no view of its own, and a view kept by a script may later show
  // another index, so fetch the target just before the call. Worked centring: in a view 400 high,
  // an item whose centre lies 900 below the content's top needs a scroll of 900 - 200 = 700. If
  // the content is 1000 high, the scroll ends at 1000 - 400 = 600 and the item stays 100 below the
  // middle.
  b.Class<N>("ScrollRectNavigation")
      .About("Scrolls the scroll view on its object so that a given item sits in the middle of the view.")
      .Base<engine::Component>()
      .StaticFunction("Get", &uibind::GetOrAdd<N>)
      .Doc("The object's navigator, added when missing; nil for a nil object.", {"go"})
      .Function("FocusOnItem", &N::FocusOnItem)
      .Doc(
          "Centres the item `target` (a `RectTransform` inside the content) in the view at once, as far as the content "
          "allows.",
          {"target"})
      .Function("ScrollToItem", &N::ScrollToItem)
      .Doc(
          "Scrolls smoothly over `time` seconds until `target` is centred; a new call replaces a scroll still running.",
          {"target", "time"});
}

}  // namespace emberlyn
