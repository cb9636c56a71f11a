/*
 * Routes update events to the widgets of the start screen and sends the player's answers back as
 * events or quits. The constructor subscribes the handlers and finds the widgets by name. Progress
 * events pass through ShowPercent to the bar and the label, while events that need an answer go
 * through Box to one shared message box. Widget handles can be empty, so they are tested before
 * use. ResourceMgrInited swaps the first screen for a second view, and GameInited starts that
 * view's delayed removal.
 */
#include "update/UpdateView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "app/Events.h"
#include "app/LogUtils.h"
#include "engine/app/Application.h"
#include "engine/core/Invoke.h"
#include "engine/ui/UILayouts.h"
#include "update/AppTextData.h"
#include "engine/text/TextUtils.h"

namespace vorn {
using emberlyn::Action;
using emberlyn::AppMgr;
using emberlyn::ErrorEvent;
using emberlyn::EventHandler;
using emberlyn::EventPtr;
using emberlyn::Events;
using emberlyn::LogUtils;
using emberlyn::ProgressEvent;
using emberlyn::SimpleEventData;

namespace {
void Trigger(uint32_t id) {
  if (auto* em = AppMgr::EventManager()) em->TriggerEvent(std::make_shared<SimpleEventData>(id, 0));
}
void Quit() { engine::Application::Quit(); }

bool IsWebAddress(const std::string& url) {
  // Something must follow the scheme.
  auto starts = [&](std::string_view p) { return url.size() > p.size() && engine::AsciiStartsWithIgnoreCase(url, p); };
  return starts("http://") || starts("https://");
}
}  // namespace

// Works in tenths of a percent: 1 of 3 gives 333.33, rounded to 333 and printed as "33.3". 1 of 16
// is 6.25%, so the tie at 62.5 goes to the even 62 and prints "6.2". A total of 0 gives "0".
std::string FormatPercent(int cur, int total) {
  double v = total != 0 ? static_cast<double>(cur) / static_cast<double>(total) * 100.0 : 0.0;
  if (!std::isfinite(v)) v = 0;
  // Round half to even on the first decimal, with the decimal value taken from its shortest text.
  char buf[64];
  // Fifteen digits drop the binary noise of the division, so that a tie such as 62.5 is still seen
  // as one by nearbyint.
  std::snprintf(buf, sizeof buf, "%.15g", v * 10.0);
  double tenths = std::nearbyint(std::strtod(buf, nullptr));
  double r = tenths / 10.0;
  // Tenths divisible by ten mean a whole percent: 450 prints "45" without a decimal, 455 prints
  // "45.5".
  if (tenths == std::floor(tenths / 10.0) * 10.0)
    std::snprintf(buf, sizeof buf, "%.0f", r);
  else
    std::snprintf(buf, sizeof buf, "%.1f", r);
  return buf;
}

void UpdateView::Subscribe(uint32_t id, void (UpdateView::*handler)(const EventPtr&)) {
  if (auto* em = AppMgr::EventManager()) em->AddListener(id, EventHandler::Bind(this, handler));
}

// Binds the handler anew instead of keeping the one that was added, so removal relies on a binding
// of the same object and method comparing equal. Pass the same pair as to Subscribe.
void UpdateView::Unsubscribe(uint32_t id, void (UpdateView::*handler)(const EventPtr&)) {
  if (auto* em = AppMgr::EventManager()) em->RemoveListener(id, EventHandler::Bind(this, handler));
}

// Every event subscribed here must also stand in the destructor's list, and in DestroyAppInitView
// too if it concerns only the first screen.
UpdateView::UpdateView() {
  Subscribe(Events::ExtractStart, &UpdateView::OnStartExtract);
  Subscribe(Events::ExtractProgress, &UpdateView::OnExtractProgress);
  Subscribe(Events::ExtractFinish, &UpdateView::OnFinishExtract);
  Subscribe(Events::UpdateStart, &UpdateView::OnStartUpdate);
  Subscribe(Events::UpdateProgress, &UpdateView::OnUpdateProgress);
  Subscribe(Events::UpdateSuccess, &UpdateView::OnUpdateSuccess);
  Subscribe(Events::UpdateFail, &UpdateView::OnUpdateFail);
  Subscribe(Events::DownLoadFail, &UpdateView::OnDownFail);
  Subscribe(Events::RetryNotInWifi, &UpdateView::OnRetryNotInWifi);
  Subscribe(Events::NetNotConnect, &UpdateView::OnNetNotConnected);
  Subscribe(Events::NotInWifi, &UpdateView::OnNotInWifi);
  Subscribe(Events::DownloadProgress, &UpdateView::OnDownLoadProgress);
  Subscribe(Events::DickFull, &UpdateView::OnDickFull);
  Subscribe(Events::ResourceMgrInited, &UpdateView::OnResMgrInited);
  Subscribe(Events::GameInited, &UpdateView::OnGameInited);
  Subscribe(Events::ResumeUpdate, &UpdateView::OnResumeUpdate);
  Subscribe(Events::NeedUpdateApp, &UpdateView::OnNeedUpdateApp);

  engine::GameObject* screen = engine::UILayouts::Instantiate("AppStartView");
  // The subscriptions are already in place here, so without a screen the handlers still run, with
  // all widget handles empty.
  if (!screen) return;
  _curScreenObject = screen;
  screen->localScale = {1, 1, 1};
  screen->localPosition = {0, 0, 0};
  LogUtils::Log("{0}view: AppStartView", LogPrefix);
  if (engine::GameObject* bar = screen->FindChild("ExtractProgress")) {
    _progresSliderObj = bar;
    _progresSlider = bar->GetComponent<engine::Slider>();
    // Hidden until the first SetProgress or update progress event shows it.
    bar->SetActive(false);
  }
  if (engine::GameObject* t = screen->FindChild("Text")) _label = t->GetComponent<engine::Text>();
  if (engine::GameObject* t = screen->FindChild("UpdateProgress")) {
    _downLoadLabel = t->GetComponent<engine::Text>();
    if (_downLoadLabel) _downLoadLabel->set_enabled(false);
  }
  if (engine::GameObject* tip = screen->FindChild("TipView")) {
    _tipBox = tip->GetOrAddComponent<CommonMessageBox>();
    _tipBox->Hide();
  }
}

// Goes through the constructor's full list, including handlers that DestroyAppInitView,
// OnResMgrInited or OnGameInited may have removed before.
UpdateView::~UpdateView() {
  // Handlers are bound to this object: none may outlive it.
  for (auto [id, h] : std::initializer_list<std::pair<uint32_t, void (UpdateView::*)(const EventPtr&)>>{
           {Events::ExtractStart, &UpdateView::OnStartExtract},
           {Events::ExtractProgress, &UpdateView::OnExtractProgress},
           {Events::ExtractFinish, &UpdateView::OnFinishExtract},
           {Events::UpdateStart, &UpdateView::OnStartUpdate},
           {Events::UpdateProgress, &UpdateView::OnUpdateProgress},
           {Events::UpdateSuccess, &UpdateView::OnUpdateSuccess},
           {Events::UpdateFail, &UpdateView::OnUpdateFail},
           {Events::DownLoadFail, &UpdateView::OnDownFail},
           {Events::RetryNotInWifi, &UpdateView::OnRetryNotInWifi},
           {Events::NetNotConnect, &UpdateView::OnNetNotConnected},
           {Events::NotInWifi, &UpdateView::OnNotInWifi},
           {Events::DownloadProgress, &UpdateView::OnDownLoadProgress},
           {Events::DickFull, &UpdateView::OnDickFull},
           {Events::ResourceMgrInited, &UpdateView::OnResMgrInited},
           {Events::GameInited, &UpdateView::OnGameInited},
           {Events::ResumeUpdate, &UpdateView::OnResumeUpdate},
           {Events::NeedUpdateApp, &UpdateView::OnNeedUpdateApp}})
    Unsubscribe(id, h);
}

void UpdateView::SetText(const std::string& text) {
  // Without a label the text is not logged either, so the log holds only texts that were put on
  // the screen.
  if (!_label) return;
  _label->set_text(text);
  // Logged when it changes: a long download sets the same text every frame.
  if (text == _loggedText) return;
  _loggedText = text;
  LogUtils::Log("{0}text: {1}", LogPrefix, text);
}

// Rounds down to whole percents and logs only a change: 0.456 and 0.459 both count as 45, so the
// second is skipped. The starting value of -1 lets a first 0% through.
void UpdateView::LogProgress(float value) {
  int percent = static_cast<int>(std::floor(std::clamp(value, 0.0f, 1.0f) * 100.0f));
  if (percent == _loggedPercent) return;
  _loggedPercent = percent;
  LogUtils::Log("{0}progress: {1}%", LogPrefix, percent);
}

void UpdateView::SetProgress(float value) {
  if (_progresSliderObj && !_progresSliderObj->activeSelf()) _progresSliderObj->SetActive(true);
  if (!_progresSlider) return;
  // The slider gets the value as it came; only the logged percent is clamped to 0 to 1.
  _progresSlider->set_value(value);
  LogProgress(value);
}

namespace {
// One slot for the whole process, so an observer can be set before a view exists and stays set
// after the view is gone.
UpdateView::PromptObserver& PromptObserverSlot() {
  static UpdateView::PromptObserver observer;
  return observer;
}
// The message an event carries, as ": MSG" (empty when it carries none).
std::string EventDetail(const EventPtr& e) {
  // The cast gives null for an event of another type as well as for an empty pointer, and both end
  // as an empty detail.
  auto* err = dynamic_cast<ErrorEvent*>(e.get());
  return err && !err->Msg.empty() ? ": " + err->Msg : std::string();
}
}  // namespace

bool UpdateView::covers() const {
  // An empty handle counts as not up, which covers a view that was never made or has been dropped.
  auto up = [](const engine::Handle<engine::GameObject>& view) { return view && view->activeInHierarchy(); };
  return up(_curScreenObject) || up(_gameInitView);
}

void UpdateView::SetPromptObserver(PromptObserver observer) { PromptObserverSlot() = std::move(observer); }

// Common path of all prompts. With no message box nothing is logged, the observer is not told and
// neither action can run.
void UpdateView::Box(const std::string& tip, const std::string& reason, Action onConfirm, Action onCancel) {
  if (!_tipBox) return;
  LogUtils::Log("{0}prompt: {1}", LogPrefix, tip);
  engine::SafeInvoke(PromptObserverSlot(), tip, reason);
  // Wraps each action so that the answer is logged before it takes effect, since the action may
  // quit the app. An empty action is allowed. The captured name is a string literal, so the
  // pointer stays valid until the button is pressed.
  auto answered = [](const char* which, Action a) {
    return Action([which, a] {
      LogUtils::Log("{0}prompt answered: {1}", LogPrefix, which);
      if (a) a();
    });
  };
  _tipBox->Show(tip, answered("confirm", std::move(onConfirm)), answered("cancel", std::move(onCancel)));
}

// Events that are not a ProgressEvent are ignored. For 9 of 20 the bar gets 0.45 and the text ends
// in "45%"; a total of 0 shows an empty bar and "0%".
void UpdateView::ShowPercent(const char* prefix, const EventPtr& e) {
  auto* p = dynamic_cast<ProgressEvent*>(e.get());
  if (!p) return;
  SetProgress(p->TotalCnt != 0 ? static_cast<float>(p->CurCnt) / static_cast<float>(p->TotalCnt) : 0.0f);
  SetText(std::string(prefix) + FormatPercent(p->CurCnt, p->TotalCnt) + "%");
}

void UpdateView::OnStartExtract(const EventPtr&) {
  SetProgress(0);
  SetText(AppTextData::StartExtract);
}
void UpdateView::OnExtractProgress(const EventPtr& e) { ShowPercent(AppTextData::Extracting, e); }
void UpdateView::OnFinishExtract(const EventPtr&) { SetText(AppTextData::FinishExtract); }
void UpdateView::OnStartUpdate(const EventPtr&) { SetText(AppTextData::UpdateStart); }
void UpdateView::OnUpdateProgress(const EventPtr& e) {
  // Shows the bar even when ShowPercent then ignores the event for its type.
  if (_progresSliderObj && !_progresSliderObj->activeSelf()) _progresSliderObj->SetActive(true);
  ShowPercent(AppTextData::Updateing, e);
}
void UpdateView::OnUpdateSuccess(const EventPtr&) { SetText(AppTextData::UpdateSuccess); }

// Confirming triggers RetryUpdate; Updater answers with ResumeUpdate, which closes the prompt, and
// then restarts the downloader or the whole check, depending on its step.
void UpdateView::OnUpdateFail(const EventPtr& e) {
  if (!_tipBox) return;
  Box(
      AppTextData::Reupdate, "the update failed" + EventDetail(e), [] { Trigger(Events::RetryUpdate); },
      [] { Quit(); });
  SetText(AppTextData::UpdateFail);
}

// Unlike the Wi-Fi prompts, this one has a fixed text, so it appears even when the event carries
// no message. Updater acts on RetryDownload only while it is in its download step.
void UpdateView::OnDownFail(const EventPtr& e) {
  if (!_tipBox) return;
  if (auto* err = dynamic_cast<ErrorEvent*>(e.get())) LogUtils::Log("{0}download error: {1}", LogPrefix, err->Msg);
  Box(
      "下载过程中出现错误,点击确定重新下载,点击取消退出游戏", "a download failed" + EventDetail(e),
      [] { Trigger(Events::RetryDownload); }, [] { Quit(); });
}

void UpdateView::OnRetryNotInWifi(const EventPtr& e) {
  if (!_tipBox) return;
  auto* err = dynamic_cast<ErrorEvent*>(e.get());
  // The message is the whole prompt text, with the download size that Updater put in, so without
  // it there is nothing to ask.
  if (!err) return;
  Box(
      err->Msg, "not on Wi-Fi: the download asks before it goes on over the carrier network",
      [] { Trigger(Events::RetryWithoutWifi); }, [] { Quit(); });
}

// This prompt can also close unanswered: when the network returns, Updater restarts and queues
// ResumeUpdate.
void UpdateView::OnNetNotConnected(const EventPtr&) {
  if (!_tipBox) return;
  Box(
      "无法连接网络,点击确定重试,点击取消退出游戏", "no network: the device reports none reachable",
      [] { Trigger(Events::RetryUpdate); }, [] { Quit(); });
}

void UpdateView::OnNotInWifi(const EventPtr& e) {
  if (!_tipBox) return;
  auto* err = dynamic_cast<ErrorEvent*>(e.get());
  if (!err) return;
  Box(
      err->Msg, "not on Wi-Fi: the update asks before it downloads over the carrier network",
      [] { Trigger(Events::UpdateWithoutWifi); }, [] { Quit(); });
}

// ErrorEvent serves here as a plain text carrier: Msg is the progress line to show, not a failure.
// The first one makes the label visible.
void UpdateView::OnDownLoadProgress(const EventPtr& e) {
  auto* err = dynamic_cast<ErrorEvent*>(e.get());
  if (!err || !_downLoadLabel) return;
  _downLoadLabel->set_enabled(true);
  _downLoadLabel->set_text(err->Msg);
  LogUtils::Log("{0}file progress: {1}", LogPrefix, err->Msg);
}

void UpdateView::OnDickFull(const EventPtr&) {
  if (!_tipBox) return;
  // Both buttons quit, because the text asks the player to free space and open the game again.
  Box(
      "存储空间不足,请清理后再重新打开游戏!", "not enough free space for the update", [] { Quit(); }, [] { Quit(); });
}

void UpdateView::OnResMgrInited(const EventPtr&) {
  // The old screen and its handlers go first, then the new view is made. Removing this handler at
  // the end keeps a second event from making another view.
  DestroyAppInitView();
  _gameInitView = engine::UILayouts::Instantiate("GameInitView");
  if (_gameInitView) LogUtils::Log("{0}view: GameInitView", LogPrefix);
  Unsubscribe(Events::ResourceMgrInited, &UpdateView::OnResMgrInited);
}

void UpdateView::OnGameInited(const EventPtr&) {
  Unsubscribe(Events::GameInited, &UpdateView::OnGameInited);
  // The routine gets its own copy of the handle and, being static, does not use this object, so it
  // can finish after the UpdateView is destroyed.
  emberlyn::AppBehaviour::StartRoutineGlobal(DelayDestory(_gameInitView));
}

engine::Routine UpdateView::DelayDestory(engine::Handle<engine::GameObject> view) {
  co_await engine::WaitForSeconds{0.2f};
  // Tested after the wait, since the view may have gone in the meantime or never have been made.
  if (view) {
    engine::Object::Destroy(view.get());
    LogUtils::Log("{0}view: none", LogPrefix);
  }
}

void UpdateView::OnResumeUpdate(const EventPtr&) {
  if (_tipBox && _tipBox->shown()) {
    _tipBox->Hide();
    LogUtils::Log("{0}prompt closed", LogPrefix);
  }
}

// The message holds the download address. Both buttons open it, so cancel does not skip the new
// version. The lambda copies the address because it runs long after the event was handled; an
// event without one leaves it empty, which only logs an error.
void UpdateView::OnNeedUpdateApp(const EventPtr& e) {
  auto* err = dynamic_cast<ErrorEvent*>(e.get());
  std::string url = err ? err->Msg : std::string();
  // Only a web address is handed to the platform's opener.
  auto open = [url] {
    if (IsWebAddress(url))
      engine::Application::OpenURL(url);
    else
      LogUtils::LogError("NeedUpdateApp: not a web address: {0}", url);
  };
  Box("有新版本游戏需要下载!", "the app is out of date: a new version must be installed from " + url, open, open);
}

// Empties the widget handles before destroying the screen, so later SetText, SetProgress and Box
// calls do nothing. The handlers for ResourceMgrInited, GameInited, ResumeUpdate and NeedUpdateApp
// stay subscribed, as the second view still depends on GameInited. A repeated call finds no screen
// and only repeats the removals.
void UpdateView::DestroyAppInitView() {
  _label.reset();
  _progresSlider.reset();
  _progresSliderObj.reset();
  _downLoadLabel.reset();
  _tipBox.reset();
  if (_curScreenObject) {
    engine::Object::Destroy(_curScreenObject.get());
    _curScreenObject.reset();
  }
  Unsubscribe(Events::ExtractStart, &UpdateView::OnStartExtract);
  Unsubscribe(Events::ExtractProgress, &UpdateView::OnExtractProgress);
  Unsubscribe(Events::ExtractFinish, &UpdateView::OnFinishExtract);
  Unsubscribe(Events::UpdateStart, &UpdateView::OnStartUpdate);
  Unsubscribe(Events::UpdateProgress, &UpdateView::OnUpdateProgress);
  Unsubscribe(Events::UpdateSuccess, &UpdateView::OnUpdateSuccess);
  Unsubscribe(Events::UpdateFail, &UpdateView::OnUpdateFail);
  Unsubscribe(Events::DownLoadFail, &UpdateView::OnDownFail);
  Unsubscribe(Events::RetryNotInWifi, &UpdateView::OnRetryNotInWifi);
  Unsubscribe(Events::NetNotConnect, &UpdateView::OnNetNotConnected);
  Unsubscribe(Events::NotInWifi, &UpdateView::OnNotInWifi);
  Unsubscribe(Events::DownloadProgress, &UpdateView::OnDownLoadProgress);
  Unsubscribe(Events::DickFull, &UpdateView::OnDickFull);
}

}  // namespace vorn
