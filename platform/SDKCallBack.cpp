#include "platform/SDKCallBack.h"

#include <charconv>
#include <cstdio>
#include <cctype>
#include <string_view>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/MessageRegistry.h"

namespace emberlyn::SDK {

engine::Handle<SDKCallBack> SDKCallBack::mInst;

void SDKCallBack::RegisterMessages() {
  static bool done = false;
  // Instance calls this every time, so the flag keeps the handlers from being registered twice.
  if (done) return;
  done = true;
  using engine::MessageRegistry;
  using C = SDKCallBack;
  // The text is the name a message is looked up by, so renaming a method must not change it by
  // accident.
  MessageRegistry::Register<C>("OnSDKLoginSuccess", &C::OnSDKLoginSuccess);
  MessageRegistry::Register<C>("OnSDKLoginFailed", &C::OnSDKLoginFailed);
  MessageRegistry::Register<C>("OnSDKLogout", &C::OnSDKLogout);
  MessageRegistry::Register<C>("OnSDKLoginCancel", &C::OnSDKLoginCancel);
  MessageRegistry::Register<C>("OnSDKSwitchAccountSuccess", &C::OnSDKSwitchAccountSuccess);
  MessageRegistry::Register<C>("OnPaySuccess", &C::OnPaySuccess);
  MessageRegistry::Register<C>("OnPayFailed", &C::OnPayFailed);
  MessageRegistry::Register<C>("OnPayCancel", &C::OnPayCancel);
  MessageRegistry::Register<C>("OnAppEvent", &C::OnAppEvent);
  MessageRegistry::Register<C>("OnPasteboardCB", &C::OnPasteboardCB);
  MessageRegistry::Register<C>("OnDownLoadApkProgress", &C::OnDownLoadApkProgress);
  MessageRegistry::Register<C>("OnSendGameStep", &C::OnSendGameStep);
  MessageRegistry::Register<C>("AppQuit", &C::AppQuit);
}

SDKCallBack* SDKCallBack::Instance() {
  RegisterMessages();
  // An object already marked for destruction is not reused; a new one is made in its place.
  if (auto* live = mInst.get(); live && !live->destroyRequested()) return live;
  auto* go = engine::GameObject::Create(ObjectName);
  auto* cb = go->AddComponent<SDKCallBack>();
  mInst = cb;
  engine::Object::DontDestroyOnLoad(go);
  return cb;
}

// Unlike Instance, this creates nothing, so the result may be null.
SDKCallBack* SDKCallBack::Live() { return mInst.get(); }

void SDKCallBack::OnDestroy() {
  // Instance may have recorded a replacement while this object was waiting to be destroyed; the
  // test keeps that newer handle.
  if (mInst.get() == this) mInst.reset();
}

void SDKCallBack::Forward(const char* method, const std::string& msg) {
  engine::SafeInvoke(OnSdkCallback, std::string(method), msg);
}

void SDKCallBack::OnSDKLoginSuccess(const std::string& m) { Forward("OnSDKLoginSuccess", m); }
void SDKCallBack::OnSDKLoginFailed(const std::string& m) { Forward("OnSDKLoginFailed", m); }
void SDKCallBack::OnSDKLogout(const std::string& m) { Forward("OnSDKLogout", m); }
void SDKCallBack::OnSDKLoginCancel(const std::string& m) { Forward("OnSDKLoginCancel", m); }
void SDKCallBack::OnSDKSwitchAccountSuccess(const std::string& m) { Forward("OnSDKSwitchAccountSuccess", m); }
void SDKCallBack::OnPaySuccess(const std::string& m) { Forward("OnPaySuccess", m); }
void SDKCallBack::OnPayFailed(const std::string& m) { Forward("OnPayFailed", m); }
void SDKCallBack::OnPayCancel(const std::string& m) { Forward("OnPayCancel", m); }
void SDKCallBack::OnAppEvent(const std::string& m) { Forward("OnAppEvent", m); }
void SDKCallBack::OnPasteboardCB(const std::string& content) { engine::SafeInvoke(OnPasteboardCallback, content); }
// Registered like the others, but the message is accepted without any effect.
void SDKCallBack::OnSendGameStep(const std::string&) {}
void SDKCallBack::AppQuit() { engine::Application::Quit(); }

namespace {
// A 32-bit integer, or 0 when the text is not one.
int ReadInt(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "12a", an empty text and a value beyond 32 bits all give 0.
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}
}  // namespace

bool SDKCallBack::ProgressRatioText(const std::string& content, std::string& ratio) {
  size_t colon = content.find(':');
  // Exactly one colon is required, so "50" and "1:2:3" return false and leave ratio untouched.
  if (colon == std::string::npos || content.find(':', colon + 1) != std::string::npos) return false;
  int done = ReadInt(content.substr(0, colon));
  int total = ReadInt(content.substr(colon + 1));
  // No total yet: report no progress rather than an endless ratio.
  float r = total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
  char buf[48];
  // "50:200" gives "0.25", while "7:0" gives "0.00".
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(r));
  ratio = buf;
  return true;
}

void SDKCallBack::OnDownLoadApkProgress(const std::string& content) {
  std::string ratio;
  // Malformed progress text is dropped without calling the scripts.
  if (ProgressRatioText(content, ratio)) Forward("OnDownLoadApkProgress", ratio);
}

namespace {

bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_';
}

// Takes the case-insensitive literal at pos; false when it is not there.
bool TakeLiteral(std::string_view text, size_t& pos, std::string_view literal) {
  if (text.size() - pos < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != literal[i]) return false;
  }
  pos += literal.size();
  return true;
}

// Takes one or more word characters; false when there is none.
bool TakeWord(std::string_view text, size_t& pos, std::string& word) {
  size_t start = pos;
  while (pos < text.size() && IsWordChar(text[pos])) ++pos;
  if (pos == start) return false;
  word.assign(text.substr(start, pos - start));
  return true;
}

}  // namespace

// A plain scan: the message comes from the SDK side and may be of any length.
void SDKCallBack::ParseLoginInfo(const std::string& loginInfo, std::string& userId, std::string& token) {
  std::string_view text = loginInfo;
  size_t pos = 0;
  std::string user, tok;
  if (TakeLiteral(text, pos, "userid:") && TakeWord(text, pos, user) && TakeLiteral(text, pos, ",token:") &&
      TakeWord(text, pos, tok) && pos == text.size()) {
    userId = std::move(user);
    token = std::move(tok);
  } else {
    userId.clear();
    token.clear();
  }
}

}  // namespace emberlyn::SDK
