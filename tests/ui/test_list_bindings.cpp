// What scripts see of the canvas elements and the list widgets: a list screen built from Lua.
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "ui/ScrollList.h"
#include "ui/ScrollPage.h"
#include "ui/UIBindings.h"

namespace {
using emberlyn::lua::State;

// Builds list and paging screens from Lua chunks that check themselves: a failed assert makes Run
// return false, and its message lands in errors_. Globals set by one chunk, such as list, center
// and rendered, are read by later ones, while locals are gone. Between chunks the C++ side runs
// engine frames to carry the drag and the fling along. The Lua state is closed before the engine
// resets.
class ListBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Screen::width = 800;
    engine::Screen::height = 600;
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterUIBindings(b);
  }
  void TearDown() override {
    state_.Close();
    engine::Engine::Reset();
  }
  bool Run(const std::string& code) { return state_.DoString(code, "=list_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }

  State state_;
  std::vector<std::string> errors_;
};

TEST_F(ListBindings, AScriptBuildsAScrolledGrid) {
  // Callbacks and counts are set before list.Child, because setting the template builds the views.
  // Three cells of 100 fit in the 300 height, plus one line: 4 lines of 4 are 16 views. The 500
  // items make 125 lines, far taller than the view, while four columns just fill its 400 width.
  ASSERT_TRUE(Run(R"(
    local root = GameObject.Create("Root")
    RectTransform.Of(root):Stretch()
    Canvas.Add(root)
    local view = GameObject.Create("List", root)
    RectTransform.Of(view):Set(Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(400, 300), Vector2(0, 0))
    Image.Add(view)
    local port = GameObject.Create("Viewport", view)
    RectTransform.Of(port):Set(Vector2(0, 0), Vector2(1, 1), Vector2(0, 1), Vector2(0, 0), Vector2(0, 0))
    local content = GameObject.Create("Content", port)
    local sr = ScrollRect.Add(view)
    sr.content = RectTransform.Of(content)
    sr.viewport = RectTransform.Of(port)
    sr.horizontal = false
    local tpl = GameObject.Create("Cell", root)
    RectTransform.Of(tpl).sizeDelta = Vector2(100, 100)
    Text.Add(GameObject.Create("Label", tpl))
    tpl:SetActive(false)

    list = ScrollList.Get(view)
    assert(list.arrangement == ScrollList.Vertical)
    list.columuSpace = 0
    list.MaxPerLine = 4
    list.ChildCount = 500
    created = 0
    list.OnItemCreate = function(rt) created = created + 1 end
    rendered = {}
    list.onItemRender = function(index, rt)
      rendered[#rendered + 1] = index
      rt.gameObject:GetChild(0):SetActive(true)
    end
    list.Child = tpl
    assert(created == 16, "4 lines of 4: " .. created)
    assert(list.VScrollingNeeded and not list.HScrollingNeeded)
    center = RectTransform.Of(view):ScreenCenter()
  )")) << Last();
  // A drag over frames, injected the way the demo does it.
  ASSERT_TRUE(Run("EventSystem.PointerDown(center)")) << Last();
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(Run("EventSystem.PointerMove(Vector2(center.x, center.y + " + std::to_string(60 * i) + "))")) << Last();
    engine::Engine::Get().Frame();
  }
  ASSERT_TRUE(Run(R"(
    EventSystem.PointerUp(Vector2(center.x, center.y + 300))
    rendered = {}
  )")) << Last();
  engine::Engine::Get().RunFrames(3);
  ASSERT_TRUE(Run(R"(
    assert(#rendered > 0, "the fling shows further lines")
    for _, i in ipairs(rendered) do assert(i >= 8, i) end
    list:BackTop()
    assert(list.ChildCount == 500)
    list:SetChildCount(3)
    assert(list.ChildCount == 3)
  )")) << Last();
}

TEST_F(ListBindings, PagingFromScripts) {
  // Nine items at 3 a page give pages 0 to 2, so TotalIndex is the last page's index, not the
  // number of pages. The step right, the jump and the reset report 1, 2 and 0.
  ASSERT_TRUE(Run(R"(
    local view = GameObject.Create("Pages")
    ScrollRect.Add(view)
    local p = ScrollPage.Get(view)
    p.PerPageItemCount = 3
    p.TotalItemCnt = 9
    assert(p.TotalIndex == 2)
    seen = {}
    p.OnPageChange = function(i) seen[#seen + 1] = i end
    p:BtnRightGo()
    p:MoveToIndex(7)
    p:ResetPage()
    assert(table.concat(seen, ",") == "1,2,0", table.concat(seen, ","))
    assert(p.CurIndex == 0)
    ScrollRectNavigation.Get(view):FocusOnItem(RectTransform.Of(view))
  )")) << Last();
  // Counts outside 0 .. the cap are a script error, and the pages stay as they were.
  for (const char* bad : {"p.PerPageItemCount = -1; p.TotalItemCnt = -2147483648", "p.TotalItemCnt = 2000000000"}) {
    SCOPED_TRACE(bad);
    // Here p is a global, because the bad chunk and the final assert run separately and have to
    // find it.
    ASSERT_TRUE(Run(R"(
      local view = GameObject.Create("Pages")
      ScrollRect.Add(view)
      p = ScrollPage.Get(view)
      p.PerPageItemCount = 3
      p.TotalItemCnt = 9
    )")) << Last();
    EXPECT_FALSE(Run(bad));
    EXPECT_NE(Last().find("must lie in 0..1000000"), std::string::npos) << Last();
    // The refused count must not have been stored, nor the pages worked out from it.
    ASSERT_TRUE(Run("assert(p.TotalItemCnt == 9 and p.TotalIndex == 2)")) << Last();
  }
}

}  // namespace
