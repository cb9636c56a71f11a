#include "update/Updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "app/AppMgr.h"
#include "app/Events.h"
#include "app/LogUtils.h"
#include "engine/core/Crc32.h"
#include "engine/core/GameObject.h"
#include "engine/files/ReplaceFile.h"
#include "engine/web/WebRequest.h"
#include "resources/Assets.h"
#include "resources/ContainerStamp.h"
#include "update/Downloader.h"
#include "update/UpdateLimits.h"
#include "update/NetworkMonitor.h"
#include "resources/ResourceNames.h"
#include "resources/Utility.h"
#include "resources/Versions.h"
#include "net/HttpHelper.h"
#include "net/StringHelper.h"

namespace vorn {
namespace fs = std::filesystem;
using emberlyn::AppMgr;
using emberlyn::ErrorEvent;
using emberlyn::EventHandler;
using emberlyn::Events;
using emberlyn::LogUtils;
using emberlyn::SimpleEventData;

namespace {
Updater* g_instance = nullptr;

std::string FetchText(const std::string& url) { return emberlyn::HttpHelper::GetFromUrl(url).value_or(""); }

bool HasScheme(const std::string& s) {
  size_t colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::string PercentEncodeSegments(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The version lists and packaged copies decide every later start: on the disk before they count.
bool RenameInto(const std::string& from, const std::string& to) {
  std::string error;
  if (!engine::MoveFileIntoPlace(from, to, engine::Durability::kSynced, &error)) {
    LogUtils::LogError("{0}", error);
    std::error_code ec;
    fs::remove(from, ec);
    return false;
  }
  return true;
}

// Reads up to n bytes (fewer only at the end of the file); -1 on an error.
ssize_t ReadFull(int fd, char* to, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, to + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// True when both files hold the same bytes. The version lists compared at every start are small:
// plain reads into buffers on the stack, no streams.
bool SameBytes(const std::string& a, const std::string& b) {
  struct File {
    int fd;
    ~File() {
      if (fd >= 0) ::close(fd);
    }
  } fa{::open(a.c_str(), O_RDONLY | O_CLOEXEC)}, fb{::open(b.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fa.fd < 0 || fb.fd < 0) return false;
  struct stat sa {
  }, sb{};
  if (::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || sa.st_size != sb.st_size) return false;
  char ba[16 << 10], bb[16 << 10];
  while (true) {
    const ssize_t na = ReadFull(fa.fd, ba, sizeof(ba));
    const ssize_t nb = ReadFull(fb.fd, bb, sizeof(bb));
    if (na < 0 || na != nb) return false;
    if (na == 0) return true;
    if (std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
  }
}

// Like RenameInto, but an unchanged target is kept as it is (no rename, no sync) and from is dropped.
bool ReplaceIfChanged(const std::string& from, const std::string& to) {
  if (SameBytes(from, to)) {
    std::error_code ec;
    fs::remove(from, ec);
    return true;
  }
  return RenameInto(from, to);
}

// A fresh temporary name per request: a stopped request may still be ending on its own file while
// its successor writes.
std::string PartPath(const std::string& target) {
  static uint64_t counter = 0;
  return target + ".download" + std::to_string(++counter);
}

// A name made by PartPath: ".download" and a number at its end.
bool IsPartName(const std::string& name) {
  size_t at = name.rfind(".download");
  if (at == std::string::npos || at + 9 == name.size()) return false;
  for (size_t i = at + 9; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Temporaries of fetches that never finished (an earlier run stopped or killed), sub-folders too.
void RemoveStaleParts(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (IsPartName(it->path().filename().string()) && it->is_regular_file(ec)) stale.push_back(it->path());
  for (auto& p : stale) fs::remove(p, ec);
}

bool SameRecord(const VFile& a, const VFile& b) { return a.len == b.len && EqualsIgnoreCase(a.hash, b.hash); }

using emberlyn::Quillet::StringHelper;

bool IsHashName(const std::string& name) {
  if (name.size() != 8) return false;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string FolderPart(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string BasePart(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Why a server list cannot be installed; empty when it can. Record 0 stands for the container when the
// container is in use, the names the update keeps for itself are not free for records, and no record
// may declare more bytes than the limit.
std::string ListProblem(const std::vector<VFilePtr>& list, bool needContainer) {
  const auto& limits = UpdateLimits::Current();
  if (needContainer && !list.empty() && list.front()->name != Versions::Dataname)
    return "record 0 is " + list.front()->name + ", not the container " + Versions::Dataname;
  std::set<std::string> temps;  // download temporaries: folder + hash
  for (auto& f : list) temps.insert(FolderPart(f->name) + StringHelper::ToLowerAscii(f->hash));
  for (size_t i = 0; i < list.size(); ++i) {
    const VFile& f = *list[i];
    if (f.len < 0 || f.len > limits.maxFileBytes)
      return f.name + " declares " + std::to_string(f.len) + " bytes (the limit is " +
             std::to_string(limits.maxFileBytes) + ")";
    const std::string base = BasePart(f.name);
    bool top = FolderPart(f.name).empty();
    bool reserved =
        (top && (f.name == Versions::Filename || f.name == "ver.tmp" || (f.name == Versions::Dataname && i != 0) ||
                 f.name == std::string(Versions::Dataname) + ".new" || f.name == Updater::kVerifyMark ||
                 f.name == Updater::kVerifiedStamp || f.name == std::string(Updater::kVerifiedStamp) + ".tmp")) ||
        IsPartName(base) || (base.size() > 5 && base.ends_with(".part")) ||
        (IsHashName(base) && temps.count(StringHelper::ToLowerAscii(f.name)));
    if (reserved) return "record " + f.name + " takes a name the update uses itself";
  }
  return {};
}

// True when every body of the loaded container has the CRC its record gives.
bool BodiesMatchRecords(const std::string& container, const std::vector<VFilePtr>& files) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(container.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  std::vector<unsigned char> buf(64 * 1024);
  for (auto& rec : files) {
    if (rec->offset < 0 || ::fseeko(f.get(), static_cast<off_t>(rec->offset), SEEK_SET) != 0) return false;
    std::uint32_t crc = 0;
    int64_t left = rec->len;
    while (left > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
      size_t got = std::fread(buf.data(), 1, want, f.get());
      if (got != want) return false;
      crc = engine::Crc32(crc, buf.data(), got);
      left -= static_cast<int64_t>(got);
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
    if (!EqualsIgnoreCase(hex, rec->hash)) return false;
  }
  return true;
}

// Partial downloads are named by their hash: one that no record of the list names any more is removed.
void RemoveOrphanPartials(const std::string& folder, const std::vector<VFilePtr>& list) {
  std::set<std::string> keep, names;
  for (auto& f : list) {
    keep.insert(FolderPart(f->name) + StringHelper::ToLowerAscii(f->hash));
    names.insert(f->name);
  }
  std::error_code ec;
  std::vector<fs::path> orphans;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string base = it->path().filename().string();
    if (!IsHashName(base) || !it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(it->path(), folder, ec).generic_string();
    if (ec || names.count(rel)) continue;
    if (!keep.count(FolderPart(rel) + StringHelper::ToLowerAscii(base))) orphans.push_back(it->path());
  }
  for (auto& p : orphans) {
    LogUtils::Log("removing a partial download no record names: {0}", p.string());
    fs::remove(p, ec);
  }
}
}  // namespace

Updater* Updater::Instance() { return engine::Object::IsAlive(g_instance) ? g_instance : nullptr; }

Updater* Updater::CreateBootObject(const std::string& name) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->AddComponent<Downloader>();
  go->AddComponent<NetworkMonitor>();
  return go->AddComponent<Updater>();
}

void Updater::Awake() {
  if (Instance() && Instance() != this) {
    _inited = false;
    engine::Object::Destroy(gameObject());
    return;
  }
  g_instance = this;
}

void Updater::OnDestroy() {
  if (_inited) {
    if (auto* em = AppMgr::EventManager()) {
      em->RemoveListener(Events::RetryUpdate, EventHandler::Bind(this, &Updater::OnRetryUpdate));
      em->RemoveListener(Events::RetryWithoutWifi, EventHandler::Bind(this, &Updater::OnRetryWithoutWifi));
      em->RemoveListener(Events::RetryDownload, EventHandler::Bind(this, &Updater::OnRetryDownload));
    }
    _inited = false;
  }
  if (_monitor && engine::Object::IsAlive(_monitor)) _monitor->listener = nullptr;
  if (g_instance == this) g_instance = nullptr;
}

std::string Updater::GetPlatformForAssetBundles(engine::RuntimePlatform p) {
  using P = engine::RuntimePlatform;
  switch (p) {
    case P::Android:
      return "AndroidRelease";
    case P::IPhonePlayer:
    case P::OSXEditor:
    case P::OSXPlayer:
      return "iOSRelease";
    case P::WindowsPlayer:
    case P::WindowsEditor:
      return "WindowsRelease";
    case P::WebGLPlayer:
      return "WebGLRelease";
    default:
      return "";
  }
}

std::string Updater::GetStreamingAssetsPath() {
  const std::string& path = engine::Application::streamingAssetsPath();
  using P = engine::RuntimePlatform;
  auto p = engine::Application::platform();
  // A plain folder is opened as a file address: an address without a scheme would go to the network.
  if (p == P::Android) return HasScheme(path) ? path : "file://" + path;
  if (p == P::WindowsPlayer || p == P::WindowsEditor) return "file:///" + path;
  return "file://" + path;
}

std::string Updater::GetDownloadURL(const std::string& filename) const {
  return baseURL + _platform + "/" + PercentEncodeSegments(filename);
}

void Updater::OnStart() {
  if (listener) listener->OnStart();
}
void Updater::OnMessage(const std::string& msg) {
  if (msg != _lastMessage) LogUtils::Log("Msg:{0}", msg);
  _lastMessage = msg;
  if (listener) listener->OnMessage(msg);
}
void Updater::OnProgress(float progress) {
  if (listener) listener->OnProgress(progress);
}
void Updater::OnVersion(const std::string& ver) {
  if (listener) listener->OnVersion(ver);
}

void Updater::Queue(uint32_t eventId) {
  if (auto* em = AppMgr::EventManager()) em->QueueEvent(std::make_shared<SimpleEventData>(eventId, 0));
}

void Updater::QueueFailure(const std::string& why) {
  if (auto* em = AppMgr::EventManager()) em->QueueEvent(std::make_shared<ErrorEvent>(why, Events::UpdateFail));
}

void Updater::Init() {
  _downloader = gameObject()->GetComponent<Downloader>();
  if (!_downloader) _downloader = gameObject()->AddComponent<Downloader>();
  _downloader->onUpdate = [this](int64_t position, int64_t size, float speed) {
    OnMessage(LogUtils::Format("下载中...{0}/{1}, 速度：{2}",
                               {Downloader::GetDisplaySize(position), Downloader::GetDisplaySize(size),
                                Downloader::GetDisplaySpeed(speed)})
                  .value_or(""));
    OnProgress(size > 0 ? static_cast<float>(position) / static_cast<float>(size) : 1.0f);
  };
  _downloader->onFinished = [this] { OnComplete(); };
  _downloader->onFailed = [this](const Download& d) { OnDownloadFailed(d); };
  _monitor = gameObject()->GetComponent<NetworkMonitor>();
  if (!_monitor) _monitor = gameObject()->AddComponent<NetworkMonitor>();
  _monitor->listener = this;

  _savePath = engine::Application::persistentDataPath() + "/DLC/";
  _platform = GetPlatformForAssetBundles(engine::Application::platform());
  _step = Step::Wait;
  Assets::updatePath = _savePath;

  if (auto* em = AppMgr::EventManager()) {
    em->AddListener(Events::RetryUpdate, EventHandler::Bind(this, &Updater::OnRetryUpdate));
    em->AddListener(Events::RetryWithoutWifi, EventHandler::Bind(this, &Updater::OnRetryWithoutWifi));
    em->AddListener(Events::RetryDownload, EventHandler::Bind(this, &Updater::OnRetryDownload));
  }
  _inited = true;
  StartUpdate();
}

void Updater::StartUpdate() {
  LogUtils::Log("StartUpdate.Development:{0}", development ? "True" : "False");
  OnStart();
  if (openAppCheck) {
    std::string reply = FetchText(baseURL + ForceUpdateVersionFileName);
    if (reply.empty()) {
      QueueFailure("cannot fetch " + baseURL + ForceUpdateVersionFileName + " from the content host");
      return;
    }
    VersionData data;
    try {
      auto j = nlohmann::json::parse(reply);
      if (!j.is_object()) throw std::runtime_error("not an object");
      if (j.contains("Name") && j["Name"].is_string()) data.Name = j["Name"].get<std::string>();
      if (j.contains("ForceUpdate") && j["ForceUpdate"].is_boolean()) data.ForceUpdate = j["ForceUpdate"].get<bool>();
      if (j.contains("DownloadUrl") && j["DownloadUrl"].is_string())
        data.DownloadUrl = j["DownloadUrl"].get<std::string>();
    } catch (const std::exception& e) {
      LogUtils::LogError("AppVersion reply unreadable: {0}", e.what());
      QueueFailure(std::string("the app version reply is unreadable: ") + e.what());
      return;
    }
    LogUtils::Log("AppVerision:{0},VersionDataVersion:{1}", engine::Application::version(), data.Name);
    if (engine::Application::version() != data.Name && data.ForceUpdate) {
      if (auto* em = AppMgr::EventManager())
        em->QueueEvent(std::make_shared<ErrorEvent>(data.DownloadUrl, Events::NeedUpdateApp));
      return;
    }
  }
  // Stopping the routine stops the step it waits on too, so no request of the old run goes on.
  if (_checking.valid()) StopRoutine(_checking);
  _checking = StartRoutine(Checking());
}

engine::Routine Updater::Checking() {
  std::error_code ec;
  fs::create_directories(_savePath, ec);
  RemoveStaleParts(_savePath);
  if (_step == Step::Wait) {
    enableVFS = true;
    _step = Step::Copy;
  }
  if (_step == Step::Copy) co_await RequestCopy();
  if (_step == Step::Coping) {
    auto base = Versions::LoadVersions(_savePath + "ver.tmp", false);
    co_await UpdateCopy(base.value_or(std::vector<VFilePtr>{}), GetStreamingAssetsPath() + "/");
    _step = Step::Versions;
    co_await RequestVersions();
  } else if (_step == Step::Versions) {
    co_await RequestVersions();
  }
  if (_step == Step::Prepared) {
    OnMessage("正在检查版本信息...");
    // Decided by the number of downloads: whole temporary files still need their check and move.
    if (_downloader->downloads().empty()) {
      OnComplete();
    } else if (!HasRoomForDownloads()) {
      Queue(Events::DickFull);
    } else if (_downloader->size() > 0 && engine::Application::internetReachability() ==
                                              engine::NetworkReachability::ReachableViaCarrierDataNetwork) {
      std::string text = LogUtils::Format("将使用移动网络进行内容更新，总计需要下载 {0} 内容",
                                          {Downloader::GetDisplaySize(_downloader->size())})
                             .value_or("");
      if (auto* em = AppMgr::EventManager()) em->QueueEvent(std::make_shared<ErrorEvent>(text, Events::RetryNotInWifi));
    } else {
      StartDownloads();
    }
  }
  _checking = {};
}

void Updater::StartDownloads() {
  _step = Step::Download;
  _downloader->StartDownload();
}

engine::Routine Updater::RequestCopy() {
  LogUtils::Log("Request Copy");
  int32_t installed = Versions::LoadVersion(_savePath + "ver");
  std::string copy = _savePath + "ver.tmp";
  std::string part = PartPath(copy);
  auto req = engine::WebRequest::GetFile(GetStreamingAssetsPath() + "/ver", part);
  req->SetLimits(UpdateLimits::Current().Web(UpdateLimits::Current().maxListBytes));
  req->SendWebRequest();
  co_await req;
  if (!req->hasError() && ReplaceIfChanged(part, copy)) {
    int32_t packaged = Versions::LoadVersion(copy);
    LogUtils::Log("V1:{0},V2:{1}", installed, packaged);
    if (installed >= packaged) {
      Versions::LoadVersions(copy, false);
      _step = Step::Versions;
    } else {
      _step = Step::Coping;
    }
  } else {
    std::error_code ec;
    fs::remove(part, ec);
    _step = Step::Versions;
  }
  req->Dispose();
}

engine::Routine Updater::UpdateCopy(std::vector<VFilePtr> versions, std::string basePath) {
  for (auto& v : versions) LogUtils::Log("UpdateCopy:{0}", v->name);
  if (versions.empty()) co_return;
  const int total = static_cast<int>(versions.size());
  if (versions.front()->name != Versions::Dataname) {
    for (int i = 0; i < total; ++i) {
      const VFile& v = *versions[static_cast<size_t>(i)];
      auto target = ResolveInside(_savePath, v.name);
      if (!target) {
        Queue(Events::DickFull);
        co_return;
      }
      std::string part = PartPath(target->string());
      std::error_code ec;
      fs::create_directories(target->parent_path(), ec);
      auto req = engine::WebRequest::GetFile(basePath + PercentEncodeSegments(v.name), part);
      req->SetLimits(UpdateLimits::Current().Web(static_cast<std::uint64_t>(std::max<int64_t>(v.len, 1))));
      req->SendWebRequest();
      co_await req;
      bool ok = !req->hasError() && static_cast<int64_t>(fs::file_size(part, ec)) == v.len && !ec;
      req->Dispose();
      if (!ok || !RenameInto(part, target->string())) {
        fs::remove(part, ec);
        Queue(Events::DickFull);
        co_return;
      }
      OnMessage(LogUtils::Format("正在复制文件：{0}/{1}", {i, total}).value_or(""));
      OnProgress(static_cast<float>(i) / static_cast<float>(total));
    }
    co_return;
  }
  // The package holds the container: copy it whole, checked against its record before it replaces
  // anything.
  const VFile& res = *versions.front();
  std::string target = _savePath + Versions::Dataname;
  std::string part = PartPath(target);
  auto req = engine::WebRequest::GetFile(basePath + Versions::Dataname, part);
  req->SetLimits(UpdateLimits::Current().Web(static_cast<std::uint64_t>(std::max<int64_t>(res.len, 1))));
  req->SendWebRequest();
  while (!req->IsDone()) {
    OnMessage("正在复制文件");
    OnProgress(req->downloadProgress());
    co_await engine::NextFrame{};
  }
  std::error_code ec;
  bool ok = !req->hasError();
  if (ok) {
    auto hash = Utility::GetCRC32HashOfFile(part);
    ok = hash && static_cast<int64_t>(fs::file_size(part, ec)) == res.len && EqualsIgnoreCase(*hash, res.hash);
    if (!ok) LogUtils::LogError("packaged container does not match its record: {0}", part);
  }
  if (!ok || !RenameInto(part, target)) {
    fs::remove(part, ec);
    Queue(Events::DickFull);
  }
  req->Dispose();
}

engine::Routine Updater::RequestVersions() {
  OnMessage("正在获取版本信息...");
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
    if (auto* em = AppMgr::EventManager()) em->QueueSimpleEvent(Events::NetNotConnect);
    co_return;
  }
  std::string url = GetDownloadURL(Versions::Filename);
  LogUtils::Log("服务器版本URL:{0}", url);
  std::string target = _savePath + Versions::Filename;
  std::string part = PartPath(target);
  auto req = engine::WebRequest::GetFile(url, part);
  // A stalled host or an endless list ends here like a network error: the failure prompt follows.
  req->SetLimits(UpdateLimits::Current().Web(UpdateLimits::Current().maxListBytes));
  req->SendWebRequest();
  co_await req;
  std::string error = req->error();
  req->Dispose();
  bool failed = false;
  std::string why;  // in English, for the failure event
  std::error_code ec;
  if (!error.empty()) {
    fs::remove(part, ec);
    LogUtils::Log("获取服务器版本失败：{0}", error);
    failed = true;
    why = "cannot fetch the version list " + url + ": " + error;
  } else {
    try {
      // Read back before it replaces the installed list: a damaged reply never becomes "ver".
      auto list = Versions::LoadVersions(part, true);
      std::string problem = list ? ListProblem(*list, enableVFS) : std::string();
      if (list && problem.empty()) {
        // A host serving an older version than the one installed is a deployment mistake; going
        // back would replace newer content with older.
        std::error_code vec;
        int32_t installed = fs::exists(target, vec) ? Versions::LoadVersion(target) : -1;
        int32_t offered = Versions::LoadVersion(part);
        if (installed > 0 && offered >= 0 && offered < installed)
          problem = "the server offers version " + std::to_string(offered) + ", older than the installed version " +
                    std::to_string(installed);
      }
      if (!list || !problem.empty()) {
        LogUtils::LogError("服务器版本信息无法读取：{0}", url);
        if (!problem.empty()) LogUtils::LogError("unreadable version list: {0}", problem);
        fs::remove(part, ec);
        failed = true;
        why = "unreadable version list " + url + (problem.empty() ? std::string() : ": " + problem);
      } else if (!ReplaceIfChanged(part, target)) {
        failed = true;
        why = "cannot install the version list " + target;
      } else {
        _versions = *list;
        RemoveOrphanPartials(_savePath, _versions);
        if (_versions.empty()) {
          OnComplete();
        } else if (PrepareDownloads()) {
          _step = Step::Prepared;
        } else {
          failed = true;
          why = "the version list names a file outside the download folder";
        }
      }
    } catch (const std::exception& e) {
      LogUtils::LogError("服务器版本信息处理失败：{0}", e.what());
      fs::remove(part, ec);
      failed = true;
      why = std::string("cannot read the version list: ") + e.what();
    }
  }
  if (failed) QueueFailure(why);
}

bool Updater::PrepareDownloads() {
  LogUtils::Log("准备下载");
  _downloader->Clear();  // a restart prepares again from scratch
  _looseFiles.clear();
  if (enableVFS) {
    std::string container = _savePath + Versions::Dataname;
    std::error_code ec;
    // A damaged or truncated container counts as absent: the whole one is fetched. Its structure can
    // be whole over rotten bytes, so one of the server's size is also checked against its CRC.
    bool rotten = false;
    if (fs::exists(container, ec) && Versions::LoadDisk(container)) rotten = ContainerRotten(container);
    if (rotten || !fs::exists(container, ec) || !Versions::disk().Exists()) {
      if (fs::exists(container, ec)) LogUtils::LogWarning("installed container is damaged: {0}", container);
      Versions::disk().Clear();
      AddDownload(*_versions.front());
      return true;
    }
  }
  // The packaged list vouches for a file only while the installed container or a loose file does
  // not hold another version of it (after a repack the container is no longer the packaged one).
  auto& base = Versions::baseData();
  for (auto it = base.begin(); it != base.end();) {
    const VFile& b = *it->second;
    bool contradicted = false;
    if (b.name != Versions::Dataname) {
      auto inDisk = Versions::disk().Exists() ? Versions::disk().GetFile(b.name) : nullptr;
      std::error_code ec;
      auto loose = ResolveInside(_savePath, b.name);
      if (inDisk && !SameRecord(*inDisk, b)) contradicted = true;
      if (!inDisk && Versions::disk().Exists()) contradicted = true;
      if (loose && fs::exists(*loose, ec)) contradicted = true;
    }
    it = contradicted ? base.erase(it) : std::next(it);
  }
  for (size_t i = 1; i < _versions.size(); ++i) {
    const VFile& v = *_versions[i];
    auto path = ResolveInside(_savePath, v.name);
    if (!path) return false;
    if (Versions::IsNew(path->string(), v.len, v.hash)) {
      AddDownload(v);
      continue;
    }
    // A loose file beside the container (left by an interrupted repack) joins the next repack when it
    // is whole; a damaged one goes (the container or the package still holds that file).
    std::error_code ec;
    if (!enableVFS || !Versions::disk().Exists() || !fs::is_regular_file(*path, ec)) continue;
    auto h = Utility::GetCRC32HashOfFile(path->string());
    if (h && static_cast<int64_t>(fs::file_size(*path, ec)) == v.len && EqualsIgnoreCase(*h, v.hash))
      _looseFiles.push_back(std::make_shared<VFile>(v.name, v.len, v.hash));
    else
      fs::remove(*path, ec);
  }
  return true;
}

bool Updater::ContainerRotten(const std::string& container) const {
  if (_versions.empty() || _versions.front()->name != Versions::Dataname) return false;
  const VFile& res = *_versions.front();
  std::error_code ec;
  auto size = fs::file_size(container, ec);
  bool sameSize = !ec && static_cast<int64_t>(size) == res.len;
  bool marked = fs::exists(_savePath + kVerifyMark, ec);
  if (!sameSize && !marked) return false;
  fs::remove(_savePath + kVerifyMark, ec);  // checked once after a bundle failed to open
  // A container not written since an earlier start read it whole against this record is not read
  // again; a bundle that failed to open (the mark) always has it read.
  const std::string stamp = _savePath + kVerifiedStamp;
  if (!marked && ContainerStamp::Matches(stamp, container, res)) return false;
  const int64_t checkStart = ContainerStamp::NowNs();
  auto before = ContainerStamp::Describe(container, res);
  bool whole = false;
  if (sameSize) {
    auto hash = Utility::GetCRC32HashOfFile(container);
    whole = hash && EqualsIgnoreCase(*hash, res.hash);
  }
  // Not the published container (another version of the same size, or a repack of an older list):
  // whole only when every body still matches the CRC of its own record.
  if (!whole) whole = BodiesMatchRecords(container, Versions::disk().files());
  if (whole) {
    if (before) ContainerStamp::Record(stamp, container, res, *before, checkStart);
    return false;
  }
  fs::remove(stamp, ec);
  LogUtils::LogWarning("installed container fails its CRC check: {0}", container);
  return true;
}

bool Updater::HasRoomForDownloads() const {
  std::error_code ec;
  auto space = fs::space(_savePath, ec);
  if (ec) return true;  // unknown: the writes themselves report a full disk
  int64_t need = 0;
  for (auto& d : _downloader->downloads()) {
    int64_t missing = std::max<int64_t>(0, d->len - d->position);
    // A transfer reserves the disk blocks of its whole file up front; blocks a partial file still
    // holds past its end (a run that was killed) are already taken from the free space.
    struct stat st {};
    if (missing > 0 && ::stat(d->tempPath().c_str(), &st) == 0)
      missing -= std::clamp<int64_t>(static_cast<int64_t>(st.st_blocks) * 512 - st.st_size, 0, missing);
    need += missing;
  }
  // A repack writes the new container beside the old one.
  std::string container = _savePath + Versions::Dataname;
  if (enableVFS && fs::exists(container, ec)) need += static_cast<int64_t>(fs::file_size(container, ec));
  if (static_cast<int64_t>(space.available) >= need) return true;
  LogUtils::LogError("not enough free space in {0}: {1} needed, {2} free", _savePath, Downloader::GetDisplaySize(need),
                     Downloader::GetDisplaySize(static_cast<int64_t>(space.available)));
  return false;
}

void Updater::AddDownload(const VFile& file) {
  auto target = ResolveInside(_savePath, file.name);
  if (!target) return;
  LogUtils::Log("开始下载:{0},SavePath:{1}", file.name, target->string());
  _downloader->AddDownload(GetDownloadURL(file.name), file.name, target->string(), file.hash, file.len);
}

void Updater::OnComplete() {
  if (_finished) return;
  if (enableVFS) {
    std::string container = _savePath + Versions::Dataname;
    std::error_code ec;
    const auto& downloads = _downloader->downloads();
    if ((!downloads.empty() || !_looseFiles.empty()) && fs::exists(container, ec)) {
      OnMessage("更新本地版本信息");
      std::vector<VFilePtr> records;
      for (auto& d : downloads) records.push_back(std::make_shared<VFile>(d->name, d->len, d->hash));
      bool whole = !records.empty() && records.front()->name == Versions::Dataname;
      if (!whole) records.insert(records.end(), _looseFiles.begin(), _looseFiles.end());
      if (!whole) {
        if (!Versions::UpdateDisk(container, records, &_versions)) {
          // The old container is still whole; a retry fetches the list again.
          LogUtils::LogError("更新本地版本信息失败：{0}", container);
          _step = Step::Versions;
          QueueFailure("cannot update the installed container " + container);
          return;
        }
        engine::SyncFileAndFolder(container);
      }
    }
    if (fs::exists(container, ec) && !Versions::LoadDisk(container)) {
      LogUtils::LogError("installed container is damaged: {0}", container);
      _step = Step::Versions;
      QueueFailure("the installed container is damaged: " + container);
      return;
    }
  }
  OnProgress(1);
  OnMessage("更新完成");
  int32_t ver = Versions::LoadVersion(_savePath + Versions::Filename);
  if (ver > 0) OnVersion(std::to_string(ver));
  Finish();
}

void Updater::Finish() {
  _finished = true;
  Queue(Events::UpdateSuccess);
  Queue(Events::StartApp);
  engine::Object::Destroy(gameObject());
}

engine::Routine Updater::DevelopmentFinish() {
  co_await engine::EndOfFrame{};
  Finish();
}

void Updater::OnDownloadFailed(const Download& d) {
  if (auto* em = AppMgr::EventManager()) em->QueueEvent(std::make_shared<ErrorEvent>(d.error, Events::DownLoadFail));
}

void Updater::RestartUpdate() {
  if (auto* em = AppMgr::EventManager()) em->QueueSimpleEvent(Events::ResumeUpdate);
  if (_step == Step::Download)
    _downloader->Restart();
  else
    StartUpdate();
}

void Updater::OnRetryUpdate(const emberlyn::EventPtr&) {
  RestartUpdate();
  _reachabilityChanged = false;
}

void Updater::OnRetryWithoutWifi(const emberlyn::EventPtr&) { StartDownloads(); }

void Updater::OnRetryDownload(const emberlyn::EventPtr&) {
  if (_step == Step::Download) _downloader->RetryFailed();
}

void Updater::OnApplicationFocus(bool hasFocus) {
  if (_reachabilityChanged || _step == Step::Wait || !_inited) return;
  if (hasFocus)
    RestartUpdate();
  else if (_step == Step::Download)
    _downloader->Stop();
}

void Updater::OnReachablityChanged(engine::NetworkReachability reachability) {
  if (_step == Step::Wait) return;
  _reachabilityChanged = true;
  if (_step == Step::Download) _downloader->Stop();
  if (reachability == engine::NetworkReachability::NotReachable) {
    if (auto* em = AppMgr::EventManager()) em->QueueSimpleEvent(Events::NetNotConnect);
  } else {
    RestartUpdate();
    _reachabilityChanged = false;
  }
}

void Updater::OnClear() {
  OnMessage("数据清除完毕");
  OnProgress(0);
  _versions.clear();
  if (_downloader) _downloader->Clear();
  _step = Step::Wait;
  _reachabilityChanged = false;
  Assets::Clear();
  if (listener) listener->OnClear();
  std::error_code ec;
  if (!_savePath.empty() && fs::exists(_savePath, ec)) fs::remove_all(_savePath, ec);
}

}  // namespace vorn
