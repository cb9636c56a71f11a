// UI root layout list in its text archive, and the text list view with lines of their own heights.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/LayoutGroup.h"
#include "tests/ui/scroll_fixture.h"
#include "ui/TextListView.h"

using namespace engine;
using emberlyn::SerializeText;
using emberlyn::SerializeType;
using emberlyn::TextListView;
using emberlyn::TextListViewItem;
using emberlyn::UIRootLoader;

namespace {

// The span only points into the caller's characters, so the string behind it must outlive the
// read; literals and the local text below both do.
std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(UIRootLoaderTest, WritesAndReadsPairsInOrder) {
  UIRootLoader out;
  out.PushChiid("MainPanel", "BagPanel");
  out.PushChiid("MainPanel", "ShopPanel");
  SerializeText w(SerializeType::write);
  out.Serialize(w);
  std::string text(w.text());
  // Position 0, not merely found: the version line has to open the archive, and lines end in CR
  // LF.
  EXPECT_EQ(text.find("Version:0\r\n"), 0u);
  EXPECT_NE(text.find("ChildCount:2\r\n"), std::string::npos);

  UIRootLoader in;
  in.PushChiid("Old", "Stale");  // reading replaces, never appends
  in.ReadFrom(Bytes(text));
  ASSERT_EQ(in.m_AllChild.size(), 2u);
  EXPECT_EQ(in.m_AllChild[0].m_szParentName, "MainPanel");
  EXPECT_EQ(in.m_AllChild[0].m_szChildName, "BagPanel");
  EXPECT_EQ(in.m_AllChild[1].m_szChildName, "ShopPanel");

  // Runs on the loader filled just above, so the two pairs still there show that a read without
  // bytes returns before clearing the list.
  in.ReadFrom(std::nullopt);  // no bytes: nothing changes
  EXPECT_EQ(in.m_AllChild.size(), 2u);
}

TEST(UIRootLoaderTest, ADamagedCountGivesAnEmptyList) {
  UIRootLoader in;
  in.PushChiid("A", "B");
  // The count claims 1048577 pairs while one follows. The list must end up empty: neither that one
  // pair nor the A/B pushed earlier may remain.
  in.ReadFrom(Bytes("Version:0\r\nChildCount:1048577\r\nParentName:A\r\nChildName:B\r\n"));
  EXPECT_TRUE(in.m_AllChild.empty());
  // Same loader again, so a rejected archive must not spoil the next read.
  in.ReadFrom(Bytes("Version:0\r\nChildCount:1\r\nParentName:Root\r\nChildName:Tip\r\n"));
  ASSERT_EQ(in.m_AllChild.size(), 1u);
  EXPECT_EQ(in.m_AllChild[0].m_szChildName, "Tip");
}

class TextListViewTest : public uitest::ScrollFixture {};

TEST_F(TextListViewTest, LinesTakeTheHeightOfTheirText) {
  MakeScrollView({300, 100});
  // The font pointer is dereferenced below for the line height, so a null one has to stop the test
  // here.
  ASSERT_NE(FontByName(""), nullptr) << "the default UI font is installed";
  // Line template: a vertical group that fits its height to a 20-point text.
  GameObject* tpl = GameObject::Create("Line", canvas);
  tpl->AddComponent<VerticalLayoutGroup>();
  tpl->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  GameObject* label = GameObject::Create("Text", tpl);
  auto* text = label->AddComponent<Text>();
  text->fontSize = 20;
  auto* item = tpl->AddComponent<TextListViewItem>();
  item->Text = text;
  tpl->SetActive(false);
  // The view is as tall as the first three items.
  RectTransform::Of(scroll)->set_sizeDelta({300, 5 * static_cast<float>(FontByName("")->lineHeight(20))});

  auto* view = scroll->AddComponent<TextListView>();
  view->DefaultItem = item;
  EXPECT_EQ(view->AddLine("one line"), 0);
  EXPECT_EQ(view->AddLine("three\nlines\nhere"), 1);
  EXPECT_EQ(view->AddLine("last"), 2);
  ASSERT_NE(FontByName(""), nullptr);
  const float line = static_cast<float>(FontByName("")->lineHeight(20));
  // No frame has run since AddLine, so heights, content size and shown items must already be
  // current.
  EXPECT_FLOAT_EQ(view->DataSource[0].Height(), line);
  // Two newlines make three text lines; with the single lines before and after, the content is 1 +
  // 3 + 1 = 5 lines tall.
  EXPECT_FLOAT_EQ(view->DataSource[1].Height(), 3 * line);
  EXPECT_FLOAT_EQ(RectTransform::Of(content)->size().y, 5 * line);
  auto shown = view->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1]->Text->text(), "three\nlines\nhere");
  EXPECT_NE(shown[1]->Text.get(), text) << "each line shows its own copy of the label";
  // Items 0 and 1 take 1 + 3 lines, so item 2 starts four lines down, and down is negative y.
  EXPECT_FLOAT_EQ(RectTransform::Of(shown[2]->gameObject())->anchoredPosition().y, -4 * line);

  // Scrolled past the first line, only the lines in sight have components.
  for (int i = 0; i < 20; ++i) view->AddLine("more " + std::to_string(i));
  RectTransform::Of(content)->set_anchoredPosition({0, 3 * line});  // inside the three-line item
  eng().Frame();
  shown = view->shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front()->Index, 1);
  EXPECT_LE(shown.size(), 7u);
}

}  // namespace
