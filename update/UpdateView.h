#pragma once
// The boot screen: status text, progress bar and message box while the update runs; the updater's
// listener. Turns the update's events into prompts and answers them with retry events or by quitting.
// At ResourceMgrInited it swaps itself for the game-initialisation view, which goes 0.2 s after
// GameInited.
//
// Headless runs read the screen from the log: every change is logged with the prefix
// "[BootScreen] " — "text: ...", "progress: N%", "prompt: ...", "prompt closed", "view: NAME".
#include <functional>
#include <string>

#include "app/EventData.h"
#include "app/Multicast.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "update/CommonMessageBox.h"
#include "update/IUpdater.h"

namespace vorn {

class UpdateView : public IUpdater {
 public:
  static constexpr const char* LogPrefix = "[BootScreen] ";
  // Told every prompt the screen shows: its text (in the game's language) and why it came, in
  // English, for tools that report a boot. One observer; empty to stop.
  using PromptObserver = std::function<void(const std::string& text, const std::string& reason)>;
  static void SetPromptObserver(PromptObserver observer);

  UpdateView();
  ~UpdateView() override;
  UpdateView(const UpdateView&) = delete;
  UpdateView& operator=(const UpdateView&) = delete;

  void OnStart() override {}
  void OnMessage(const std::string& msg) override { SetText(msg); }
  void OnProgress(float progress) override { SetProgress(progress); }
  void OnVersion(const std::string& ver) override {}
  void OnClear() override {}

  void SetText(const std::string& text);
  void SetProgress(float value);
  void DestroyAppInitView();
  static engine::Routine DelayDestory(engine::Handle<engine::GameObject> view);

  // Whether a view of the boot screen is up. Its views are opaque: until the scripts call
  // AppMgr.OnGameInited() (and 0.2 s after), nothing the game draws is seen.
  bool covers() const;
  engine::GameObject* screen() const { return _curScreenObject.get(); }
  engine::GameObject* gameInitView() const { return _gameInitView.get(); }
  CommonMessageBox* tipBox() const { return _tipBox.get(); }
  engine::Text* label() const { return _label.get(); }
  engine::Text* downLoadLabel() const { return _downLoadLabel.get(); }
  engine::Slider* progressSlider() const { return _progresSlider.get(); }
  engine::GameObject* progressSliderObject() const { return _progresSliderObj.get(); }

 private:
  void Subscribe(uint32_t id, void (UpdateView::*handler)(const emberlyn::EventPtr&));
  void Unsubscribe(uint32_t id, void (UpdateView::*handler)(const emberlyn::EventPtr&));
  void Box(const std::string& tip, const std::string& reason, emberlyn::Action onConfirm, emberlyn::Action onCancel);
  void ShowPercent(const char* prefix, const emberlyn::EventPtr& e);
  void LogProgress(float value);

  void OnStartExtract(const emberlyn::EventPtr& e);
  void OnExtractProgress(const emberlyn::EventPtr& e);
  void OnFinishExtract(const emberlyn::EventPtr& e);
  void OnStartUpdate(const emberlyn::EventPtr& e);
  void OnUpdateProgress(const emberlyn::EventPtr& e);
  void OnUpdateSuccess(const emberlyn::EventPtr& e);
  void OnUpdateFail(const emberlyn::EventPtr& e);
  void OnDownFail(const emberlyn::EventPtr& e);
  void OnRetryNotInWifi(const emberlyn::EventPtr& e);
  void OnNetNotConnected(const emberlyn::EventPtr& e);
  void OnNotInWifi(const emberlyn::EventPtr& e);
  void OnDownLoadProgress(const emberlyn::EventPtr& e);
  void OnDickFull(const emberlyn::EventPtr& e);
  void OnResMgrInited(const emberlyn::EventPtr& e);
  void OnGameInited(const emberlyn::EventPtr& e);
  void OnResumeUpdate(const emberlyn::EventPtr& e);
  void OnNeedUpdateApp(const emberlyn::EventPtr& e);

  engine::Handle<engine::GameObject> _curScreenObject;
  engine::Handle<engine::Text> _label;
  engine::Handle<engine::Text> _downLoadLabel;
  engine::Handle<engine::Slider> _progresSlider;
  engine::Handle<CommonMessageBox> _tipBox;
  engine::Handle<engine::GameObject> _gameInitView;
  engine::Handle<engine::GameObject> _progresSliderObj;
  int _loggedPercent = -1;
  std::string _loggedText;
};

// Formats CurCnt / TotalCnt × 100 rounded to one decimal (ties to even), shortest form ("45", "45.5").
std::string FormatPercent(int cur, int total);

}  // namespace vorn
