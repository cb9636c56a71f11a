// The boot screen's handling of the update's events, its prompts and its views.
#include <gtest/gtest.h>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "app/EventData.h"
#include "app/Events.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "update/AppTextData.h"
#include "update/UpdateView.h"

namespace {
using emberlyn::AppMgr;
using emberlyn::ErrorEvent;
using emberlyn::Events;
using emberlyn::ProgressEvent;
using emberlyn::SimpleEventData;
using vorn::UpdateView;

// Feeds the view by hand: a test sends events through the app's event manager and reads the
// outcome back from the view's widgets, so no updater or content host takes part.
class UpdateViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    view_ = std::make_unique<UpdateView>();
  }
  void TearDown() override {
    // The view goes first, so its destructor still runs against the engine state it was built in;
    // the reset after it leaves nothing for the next test.
    view_.reset();
    engine::Engine::Reset();
  }
  void Send(emberlyn::EventPtr e) { AppMgr::EventManager()->TriggerEvent(std::move(e)); }
  void Simple(uint32_t id) { Send(std::make_shared<SimpleEventData>(id, 0)); }
  // Without a label the marker text is returned, so a comparison fails with a readable value
  // instead of going through a null pointer.
  std::string Text() const { return view_->label() ? view_->label()->text() : "<gone>"; }
  void Click(engine::GameObject* button) { engine::EventSystem::GetOrCreate()->ClickObject(button); }

  std::unique_ptr<UpdateView> view_;
  engine::LogCapture log_;
};

// 181 of 400 is 45.25 and becomes 45.2, while 183 of 400 is 45.75 and becomes 45.8: a tie goes to
// the even digit. Whole results carry no decimal, and a total of zero gives 0 instead of a
// division by zero.
TEST(UpdPercent, RoundsToOneDecimalTiesToEven) {
  struct {
    int cur, total;
    const char* text;
  } cases[] = {{45, 100, "45"},    {91, 200, "45.5"}, {1, 3, "33.3"}, {2, 3, "66.7"}, {181, 400, "45.2"},
               {183, 400, "45.8"}, {0, 7, "0"},       {7, 7, "100"},  {1, 0, "0"}};
  for (auto& c : cases) EXPECT_EQ(vorn::FormatPercent(c.cur, c.total), c.text) << c.cur << "/" << c.total;
}

TEST_F(UpdateViewTest, BuildsTheBootScreenWithHiddenParts) {
  ASSERT_NE(view_->screen(), nullptr);
  EXPECT_EQ(view_->screen()->name(), "AppStartView");
  EXPECT_FALSE(view_->progressSliderObject()->activeSelf());
  EXPECT_FALSE(view_->downLoadLabel()->enabled());
  ASSERT_NE(view_->tipBox(), nullptr);
  EXPECT_FALSE(view_->tipBox()->shown());
}

TEST_F(UpdateViewTest, TextsAndProgress) {
  view_->OnMessage("正在获取版本信息...");
  EXPECT_EQ(Text(), "正在获取版本信息...");
  EXPECT_FALSE(view_->progressSliderObject()->activeSelf());  // hidden until the first value
  view_->OnProgress(0.25f);
  EXPECT_TRUE(view_->progressSliderObject()->activeSelf());
  EXPECT_FLOAT_EQ(view_->progressSlider()->value(), 0.25f);
  EXPECT_TRUE(log_.Contains("[BootScreen] text: 正在获取版本信息..."));
  EXPECT_TRUE(log_.Contains("[BootScreen] progress: 25%"));

  // One record drives both widgets: 91 of 200 is 45.5 percent in the label and 0.455 on the
  // slider, whose range is 0 to 1.
  Send(std::make_shared<ProgressEvent>(91, 200, Events::UpdateProgress));
  EXPECT_EQ(Text(), std::string(vorn::AppTextData::Updateing) + "45.5%");
  EXPECT_FLOAT_EQ(view_->progressSlider()->value(), 0.455f);
  Send(std::make_shared<ProgressEvent>(1, 3, Events::ExtractProgress));
  EXPECT_EQ(Text(), std::string(vorn::AppTextData::Extracting) + "33.3%");
  // The slider still stands at a third from the event before, so the zero below shows that
  // starting an extraction rewinds it.
  Simple(Events::ExtractStart);
  EXPECT_EQ(Text(), vorn::AppTextData::StartExtract);
  EXPECT_FLOAT_EQ(view_->progressSlider()->value(), 0);
  Simple(Events::ExtractFinish);
  EXPECT_EQ(Text(), vorn::AppTextData::FinishExtract);
  Simple(Events::UpdateStart);
  EXPECT_EQ(Text(), vorn::AppTextData::UpdateStart);
  Simple(Events::UpdateSuccess);
  EXPECT_EQ(Text(), vorn::AppTextData::UpdateSuccess);
}

TEST_F(UpdateViewTest, EventsWithoutTheirRecordTypeAreIgnored) {
  view_->SetText("before");
  Simple(Events::ExtractProgress);  // not a ProgressEvent
  EXPECT_EQ(Text(), "before");
  EXPECT_FALSE(view_->progressSliderObject()->activeSelf());
  Simple(Events::UpdateProgress);  // still shows the bar, changes nothing else
  EXPECT_TRUE(view_->progressSliderObject()->activeSelf());
  EXPECT_EQ(Text(), "before");
  // Both prompts take their text from an ErrorEvent; with a plain record there is nothing to show,
  // so the box must stay closed.
  for (uint32_t id : {Events::RetryNotInWifi, Events::NotInWifi}) {
    Simple(id);
    EXPECT_FALSE(view_->tipBox()->shown());
  }
  // The same event id is sent twice: the plain record leaves the label off, and only the one that
  // carries a text switches it on.
  Simple(Events::DownloadProgress);
  EXPECT_FALSE(view_->downLoadLabel()->enabled());
  Send(std::make_shared<ErrorEvent>("a.content 40%", Events::DownloadProgress));
  EXPECT_TRUE(view_->downLoadLabel()->enabled());
  EXPECT_EQ(view_->downLoadLabel()->text(), "a.content 40%");
}

TEST_F(UpdateViewTest, PromptsAndTheirButtons) {
  // Collects the answers that the buttons send back. It is emptied for each case, so comparing the
  // whole vector also proves that one click triggers exactly one event.
  std::vector<uint32_t> triggered;
  for (uint32_t id : {Events::RetryUpdate, Events::RetryDownload, Events::RetryWithoutWifi, Events::UpdateWithoutWifi})
    AppMgr::EventManager()->AddListener(
        id, emberlyn::EventHandler([&triggered, id](const emberlyn::EventPtr&) { triggered.push_back(id); }));
  auto* box = view_->tipBox();
  struct Case {
    std::function<void()> raise;
    std::string tip;
    uint32_t confirm;  // 0: confirm quits
  } cases[] = {
      {[&] { Simple(Events::UpdateFail); }, vorn::AppTextData::Reupdate, Events::RetryUpdate},
      {[&] { Simple(Events::DownLoadFail); }, "下载过程中出现错误,点击确定重新下载,点击取消退出游戏",
       Events::RetryDownload},
      {[&] { Send(std::make_shared<ErrorEvent>("wifi?", Events::RetryNotInWifi)); }, "wifi?", Events::RetryWithoutWifi},
      {[&] { Simple(Events::NetNotConnect); }, "无法连接网络,点击确定重试,点击取消退出游戏", Events::RetryUpdate},
      {[&] { Send(std::make_shared<ErrorEvent>("wifi!", Events::NotInWifi)); }, "wifi!", Events::UpdateWithoutWifi},
      {[&] { Simple(Events::DickFull); }, "存储空间不足,请清理后再重新打开游戏!", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.tip);
    triggered.clear();
    // The quit request outlives a case, so it is cleared before each click; otherwise the cancel
    // of one prompt would count as the confirm of the next.
    engine::Application::ClearQuitRequest();
    c.raise();
    ASSERT_TRUE(box->shown());
    EXPECT_EQ(box->TipText->text(), c.tip);
    Click(box->ConfirmBtn.get());
    EXPECT_FALSE(box->shown());
    if (c.confirm) {
      EXPECT_EQ(triggered, (std::vector<uint32_t>{c.confirm}));
      EXPECT_FALSE(engine::Application::quitRequested());
    } else {
      EXPECT_TRUE(engine::Application::quitRequested());
    }
    // Cancel always quits.
    engine::Application::ClearQuitRequest();
    // Confirm has closed the box, so the prompt is raised a second time to reach its other button.
    c.raise();
    Click(box->CancelBtn.get());
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_FALSE(box->shown());
  }
  // UpdateFail was the first case, so this also shows that none of the five prompts after it
  // touched the label.
  EXPECT_EQ(Text(), vorn::AppTextData::UpdateFail);  // set by the update-failure prompt

  // Opens a prompt that nobody answers, so that ResumeUpdate has a box to close.
  Simple(Events::NetNotConnect);
  Simple(Events::ResumeUpdate);
  EXPECT_FALSE(box->shown());
}

// Confirm is tried with a web address and Cancel with a script address. Just the first may appear
// among the opened addresses, yet both clicks close the box and leave the boot screen standing.
TEST_F(UpdateViewTest, NewAppPromptOpensOnlyWebAddresses) {
  Send(std::make_shared<ErrorEvent>("https://apps.invalid/new.apk", Events::NeedUpdateApp));
  Click(view_->tipBox()->ConfirmBtn.get());
  Send(std::make_shared<ErrorEvent>("javascript:alert(1)", Events::NeedUpdateApp));
  Click(view_->tipBox()->CancelBtn.get());
  EXPECT_EQ(engine::Application::openedUrls(), (std::vector<std::string>{"https://apps.invalid/new.apk"}));
  EXPECT_FALSE(view_->tipBox()->shown());
  EXPECT_NE(view_->screen(), nullptr);
}

TEST_F(UpdateViewTest, SwapsToTheGameInitViewAndRemovesIt) {
  // A handle turns false once its object is destroyed, so it is taken while the screen exists and
  // tested after the frame in which the swap completes.
  engine::Handle<engine::GameObject> screen(view_->screen());
  Simple(Events::ResourceMgrInited);
  engine::Engine::Get().Frame();
  EXPECT_FALSE(screen);
  ASSERT_NE(view_->gameInitView(), nullptr);
  // Update events no longer reach the view; the prompts have no box any more.
  Simple(Events::UpdateFail);
  // The label and slider went with the boot screen, so these calls have to cope with missing
  // widgets; getting past them is the check.
  view_->SetText("x");
  view_->SetProgress(0.5f);
  EXPECT_EQ(view_->tipBox(), nullptr);
  Simple(Events::ResourceMgrInited);  // unsubscribed: no second view
  // Taken after the repeated ResourceMgrInited, so it refers to the one view that must disappear
  // below.
  engine::Handle<engine::GameObject> init(view_->gameInitView());
  engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();  // hosts the delayed removal
  Simple(Events::GameInited);
  engine::Engine::Get().RunFrames(6);  // 0.1 s
  EXPECT_TRUE(init);
  // Six frames are 0.1 s, so these twelve bring the total to 0.3 s. The removal has to fall
  // between the two checks: not at once, but no later than that.
  engine::Engine::Get().RunFrames(12);
  EXPECT_FALSE(init);
  EXPECT_EQ(engine::GameObject::Find("GameInitView"), nullptr);
}

}  // namespace
