/*
 * Reads the sprite and atlas configuration, gives its records 1-based ids, and loads and gives
 * back atlas textures by reference count. The first instance() call makes a hidden object whose
 * component creates the manager; AutoInit then starts a routine on a second hidden object, the
 * loader, to read the configuration. A query puts a placeholder into the atlas material and starts
 * a load routine that ends in OnQueryAtlasTex, where the texture is swapped in and waiting
 * callbacks run. After a wait the routines compare their manager with s_pAltasMng, since a reset
 * may have replaced it.
 */
#include "atlas/CAtlasMng.h"

#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/assets/Asset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "serialize/CSerialize.h"
#include "serialize/SerializeText.h"
#include "resources/Assets.h"

namespace emberlyn {

CAtlasMng* CAtlasMng::s_pAltasMng = nullptr;
int CAtlasMng::s_nLowQuality = 0;
CAtlasMng::CAtlasLoader* CAtlasMng::CAtlasLoader::s_pIns = nullptr;

namespace {

// Owns the manager; s_pAltasMng is a plain pointer to the same object. As a local static it is
// built at the first call, so it does not depend on the order in which globals are set up.
std::unique_ptr<CAtlasMng>& Owned() {
  static std::unique_ptr<CAtlasMng> p;
  return p;
}

// A persistent hidden helper object of that name, made fresh (an old one of that name goes at once).
engine::GameObject* MakeHelperObject(const char* name) {
  while (engine::GameObject* old = engine::GameObject::Find(name)) engine::Object::DestroyImmediate(old);
  engine::GameObject* go = engine::GameObject::Create(name);
  engine::Object::DontDestroyOnLoad(go);
  go->hideFlags = engine::HideFlags::HideInHierarchy | engine::HideFlags::DontSave;
  return go;
}

// A size of 1024 gives 1 (low memory) and 1025 gives 2 (normal); 0 stays free to mean not worked
// out yet.
int LowQualityFromMemory() { return engine::SystemInfo::systemMemorySize < 1025 ? 1 : 2; }

std::string AtlasTexturePath(const std::string& name) {
  std::string p = CAtlasMng::AtlasPath;
  // The 3 is the length of the {0} mark: the name icons gives a path ending in Atlas/icons.png.
  p.replace(p.find("{0}"), 3, name);
  return p;
}

// Null for a missing request, an asset of another kind or a destroyed texture, so callers need one
// check for all three. The pointer owns nothing; the texture is given back through its request.
engine::Texture2D* TextureOf(const vorn::AssetRequestPtr& r) {
  if (!r) return nullptr;
  auto t = engine::AssetCast<engine::Texture2D>(r->asset);
  return t && t->alive() ? t.get() : nullptr;
}

}  // namespace

// ---- creation ----

CAtlasMng::CAtlasMng() : m_defTexAltas(std::make_shared<UITexAtlas>()), m_defSprite(std::make_shared<UISpriteInfo>()) {}

CAtlasMng::~CAtlasMng() = default;

// The first component makes the manager and notes it in m_pMng. A later one finds s_pAltasMng set,
// keeps m_pMng null, and so has its object destroyed in Start.
CAtlasMng::CAtlasMngStart::CAtlasMngStart() {
  if (!s_pAltasMng) {
    Owned() = std::make_unique<CAtlasMng>();
    s_pAltasMng = Owned().get();
    m_pMng = s_pAltasMng;
  }
}

void CAtlasMng::CAtlasMngStart::Start() {
  if (m_pMng && m_pMng == s_pAltasMng) {
    m_pMng->AutoInit();
  } else {
    engine::Object::Destroy(gameObject());
  }
}

CAtlasMng* CAtlasMng::instance() {
  if (!s_pAltasMng) {
    CAtlasMngStart* host = nullptr;
    for (engine::GameObject* go : engine::Engine::Get().allObjects()) {
      if (go->destroyRequested()) continue;
      if ((host = go->GetComponent<CAtlasMngStart>())) break;
    }
    if (!host) {
      engine::GameObject* go = MakeHelperObject(kStartObjectName);
      // Adding the component runs its constructor, which sets s_pAltasMng before the lines below
      // read it.
      go->GetOrAddComponent<CAtlasMngStart>();
    }
  }
  if (s_pAltasMng) s_pAltasMng->AutoInit();
  return s_pAltasMng;
}

void CAtlasMng::ResetForTests() {
  if (engine::GameObject* go = engine::GameObject::Find(kLoaderObjectName)) engine::Object::DestroyImmediate(go);
  if (engine::GameObject* go = engine::GameObject::Find(kStartObjectName)) engine::Object::DestroyImmediate(go);
  CAtlasLoader::s_pIns = nullptr;
  // Cleared before Owned() frees the manager, so existing() cannot hand out a freed one.
  s_pAltasMng = nullptr;
  s_nLowQuality = 0;
  Owned().reset();
}

void CAtlasMng::AutoInit() {
  // The sum shows whether the dictionaries still have the size noted last: 200 sprites and 5
  // atlases give 215. While the first read is pending it is 10, so repeated calls start nothing.
  if (m_bInitCfg && n_nObjNumb == GetAllSpriteNumb() + GetAllAtlasNumb() + 10) return;
  InitAltasCfg();
}

void CAtlasMng::InitAltasCfg() {
  m_bInitCfg = true;
  n_nObjNumb = GetAllSpriteNumb() + GetAllAtlasNumb() + 10;
  if (!m_bLoadingCfg) FirstLod();
}

void CAtlasMng::FirstLod() {
  // Set before the routine starts, so another InitAltasCfg in the meantime does not begin a second
  // read.
  m_bLoadingCfg = true;
  CAtlasLoader::instance()->StartInit(this, false);
}

// ---- the loader ----

CAtlasMng::CAtlasLoader* CAtlasMng::CAtlasLoader::instance() {
  if (!s_pIns) {
    engine::GameObject* go = MakeHelperObject(kLoaderObjectName);
    s_pIns = go->GetOrAddComponent<CAtlasLoader>();
    go->SetActive(true);
    // A new loader works the quality out again from the memory size, which replaces a value given
    // through SetQuality.
    s_nLowQuality = LowQualityFromMemory();
  }
  return s_pIns;
}

void CAtlasMng::CAtlasLoader::StartInit(CAtlasMng* pMng, bool bReload) {
  m_fStart = engine::Time::time();
  // Counted before the routine starts, so TaskEnded has its matching increment even if the routine
  // ends without waiting.
  ++m_nTaskNumb;
  StartRoutine(LoadAtlasCfgData(pMng, bReload));
}

void CAtlasMng::CAtlasLoader::StartLoatAtlas(CAtlasMng* pMng, int32_t nAtlasID, bool bReload) {
  m_fStart = engine::Time::time();
  ++m_nTaskNumb;
  StartRoutine(LoadAtlasMaterial(pMng, nAtlasID, bReload));
}

void CAtlasMng::CAtlasLoader::TaskEnded() {
  --m_nTaskNumb;
  m_fLastTime = engine::Time::time();
}

void CAtlasMng::CAtlasLoader::FixedUpdate() {
  // With the last task ended at 20.0, the loader goes at the first fixed step after 21.0; a task
  // started in between raises the count and keeps it.
  if (m_nTaskNumb <= 0 && engine::Time::time() - m_fLastTime > 1.0f) ReleaseObj();
}

void CAtlasMng::CAtlasLoader::ReleaseObj() {
  if (s_pIns == this) s_pIns = nullptr;
  // From inside this component's own hook the object goes at the end of the frame; the instance is
  // forgotten now, so the next task makes a new loader.
  engine::Object::Destroy(gameObject());
}

void CAtlasMng::CAtlasLoader::OnApplicationQuit() { ReleaseObj(); }

void CAtlasMng::CAtlasLoader::OnDestroy() {
  // The object may go some time after ReleaseObj, when a newer loader is already registered; that
  // one must stay.
  if (s_pIns == this) s_pIns = nullptr;
}

engine::Routine CAtlasMng::CAtlasLoader::LoadAtlasCfgData(CAtlasMng* pMng, bool bReload) {
  co_await engine::NextFrame{};
  if (pMng != s_pAltasMng) co_return;  // the manager was replaced meanwhile
  auto req = vorn::Assets::LoadAsset(AssetAllCfgPath, engine::AssetType::Of(engine::AssetKind::Bytes));
  if (!req || !req->error().empty()) {
    engine::Debug::LogError("Load Error " + (req ? req->error() : std::string("invalid path")));
    engine::Debug::LogError(std::string("UI cfg load failed, url = ") + AssetAllCfgPath);
  } else if (auto text = engine::AssetCast<engine::TextAsset>(req->asset)) {
    if (bReload)
      pMng->ReloadCfg(text->bytes());
    else
      pMng->InitCfg(text->bytes());
  }
  // InitCfg clears the flag too, but is not reached when the load failed; without this line a
  // later InitAltasCfg could not start another read.
  if (!bReload) pMng->m_bLoadingCfg = false;
  // If the registry handed back the same request, unloading it would give up the one about to be
  // kept.
  if (pMng->m_cfgRequest && pMng->m_cfgRequest != req) vorn::Assets::UnloadAsset(pMng->m_cfgRequest);
  pMng->m_cfgRequest = req;
  TaskEnded();
}

engine::Routine CAtlasMng::CAtlasLoader::LoadAtlasMaterial(CAtlasMng* pMng, int32_t nAtlasID, bool bReload) {
  UITexAtlas* atlas = pMng->GetAtlasByID(nAtlasID);
  if (!atlas) {
    TaskEnded();
    co_return;
  }
  const bool needAlpha = atlas->m_szShaderName == kMainAlphaShader && !pMng->IsForceOneTexture();
  // Copied, because the record may be gone after the wait and the error texts still need the name.
  const std::string name = atlas->m_szAtlasName;
  const auto texType = engine::AssetType::Of(engine::AssetKind::Texture);
  vorn::AssetRequestPtr mainReq = vorn::Assets::LoadAsset(AtlasTexturePath(name), texType);
  vorn::AssetRequestPtr alphaReq;
  // An atlas named icons with the main-alpha shader loads icons.png and icons_alpha.png. If either
  // fails, the atlas counts as failed and both requests are given back.
  if (needAlpha) alphaReq = vorn::Assets::LoadAsset(AtlasTexturePath(name + "_alpha"), texType);
  co_await engine::NextFrame{};
  if (pMng != s_pAltasMng) co_return;
  atlas = pMng->GetAtlasByID(nAtlasID);  // ids may have been given again meanwhile
  auto failed = [](const vorn::AssetRequestPtr& r) { return !r || !r->error().empty() || !TextureOf(r); };
  std::string error;
  if (failed(mainReq))
    error = mainReq && !mainReq->error().empty() ? mainReq->error() : "no texture at " + AtlasTexturePath(name);
  else if (alphaReq && failed(alphaReq))
    error = !alphaReq->error().empty() ? alphaReq->error() : "no texture at " + AtlasTexturePath(name + "_alpha");
  if (!error.empty() || !atlas) {
    if (!error.empty()) engine::Debug::LogError(error);
    vorn::Assets::UnloadAsset(mainReq);
    vorn::Assets::UnloadAsset(alphaReq);
    if (atlas) {
      // Reported as a failure: the placeholder stays, the callbacks learn it from the flag, and
      // later queries find the placeholder and start no new load.
      atlas->m_bLoadFailed = true;
      atlas->m_szLoadError = error;
      // Null requests together with m_bLoadFailed make OnQueryAtlasTex keep the textures in place,
      // end the load and run the callbacks.
      pMng->OnQueryAtlasTex(nullptr, nullptr, atlas, bReload);
    }
  } else {
    atlas->m_bLoadFailed = false;
    atlas->m_szLoadError.clear();
    pMng->OnQueryAtlasTex(mainReq, alphaReq, atlas, bReload);
  }
  TaskEnded();
}

// ---- configuration ----

void CAtlasMng::Serialize(CSerialize& ar) {
  uint8_t version = kFileVersion;  // what a writer writes; a reader takes the file's
  ar.ReadWriteValue(version);
  ar.SetVersion(version);
  // The save count is stored from version 3 on; reading it from an older file would eat into the
  // sprite dictionary. ReloadCfg reads this header by hand, so the two must change together.
  if (version >= 3) ar.ReadWriteValue(m_nFileVersion);
  ar.SerializeDictionary(m_AllSprite, [](CSerialize& a, std::string& key, UISpriteInfoPtr& v) {
    // A reader may get an entry without a record and makes it here. The key comes before the
    // record's own fields; that order is the file format.
    if (!v) v = std::make_shared<UISpriteInfo>();
    a.ReadWriteValue(key);
    v->Serailize(a);
  });
  ar.SerializeDictionary(m_TexAtlas, [](CSerialize& a, std::string& key, UITexAtlasPtr& v) {
    if (!v) v = std::make_shared<UITexAtlas>();
    a.ReadWriteValue(key);
    v->Serailize(a);
  });
}

void CAtlasMng::SerializeToTxt(SerializeText& ar) {
  uint8_t version = kFileVersion;
  ar.ReadWriteValue("Version", version);
  ar.SetVersion(version);
  if (version > 2) ar.ReadWriteValue("SaveCount", m_nFileVersion);
  ar.SerializeDictionary("AllSprite", m_AllSprite, [](SerializeText& a, std::string& key, UISpriteInfoPtr& v) {
    if (!v) v = std::make_shared<UISpriteInfo>();
    a.ReadWriteValue("Sprite", key);
    v->SerializeToTxt(a);
  });
  ar.SerializeDictionary("AllAtlas", m_TexAtlas, [](SerializeText& a, std::string& key, UITexAtlasPtr& v) {
    if (!v) v = std::make_shared<UITexAtlas>();
    a.ReadWriteValue("Atlas", key);
    v->SerializeToTxt(a);
  });
}

void CAtlasMng::InitCfg(const std::vector<uint8_t>& bytes) {
  // Bytes are taken in while no atlas is known; a later call leaves records and ids as they are,
  // and changed contents go through ReloadCfg.
  if (!bytes.empty() && m_TexAtlas.empty()) {
    m_bInitCfg = true;
    // Raised before the listeners run, so a SpriteIDRef they read sees a new count and looks its
    // name up again.
    ++m_nLoadNumb;
    CSerialize ar(SerializeType::read, bytes.data(), static_cast<int64_t>(bytes.size()));
    Serialize(ar);
    n_nObjNumb = GetAllSpriteNumb() + GetAllAtlasNumb() + 10;
    MakeSpriteAtlasID();
    // A copy, so a listener may add or remove listeners without disturbing the loop; one removed
    // during the round is still called this time.
    auto snapshot = m_cfgListeners;
    for (auto& [id, fn] : snapshot) engine::SafeInvoke(fn);
  }
  m_bLoadingCfg = false;
}

namespace {
// Keep-or-wait id assignment into a 1-based slot table.
template <class Ptr, class IdOf>
bool AssignIds(CMyArray<Ptr>& table, const std::vector<Ptr>& records, IdOf idOf) {
  // Records keep a usable id and the rest fill the gaps. With ids 2, 2 and 0, the first record
  // keeps 2, the second finds it taken and gets 1, the third gets 3, and the result is true
  // because ids changed.
  bool changed = false;
  // Three records give a bound of 4: an id of 4 is kept, while 5 is given anew. This stops a stray
  // large id from growing the table.
  const int32_t bound = static_cast<int32_t>(records.size()) + 1;
  std::vector<Ptr> waiting;
  for (const Ptr& r : records) {
    int32_t& id = idOf(*r);
    if (id >= 1 && id <= bound && !(table.IsValid(id - 1) && table[id - 1])) {
      table.GrowSet(id - 1, r);
    } else {
      waiting.push_back(r);
    }
  }
  int32_t slot = table.FindNextNull(0);
  for (const Ptr& r : waiting) {
    table.GrowSet(slot, r);
    int32_t& id = idOf(*r);
    if (id != slot + 1) changed = true;
    id = slot + 1;
    slot = table.FindNextNull(slot + 1);
  }
  return changed;
}
}  // namespace

bool CAtlasMng::MakeSpriteAtlasID() {
  // The slots must be empty first, or records of the previous assignment would look like ids
  // already taken.
  m_SpritePtr.Clear();
  m_AtlasPtr.Clear();
  m_SpritePtr.reserve(GetAllSpriteNumb());
  m_AtlasPtr.reserve(GetAllAtlasNumb());
  std::vector<UITexAtlasPtr> atlases;
  for (auto& [k, a] : m_TexAtlas) atlases.push_back(a);
  bool changed = AssignIds(m_AtlasPtr, atlases, [](UITexAtlas& a) -> int32_t& { return a.m_nAtlasID; });
  std::vector<UISpriteInfoPtr> sprites;
  for (auto& [k, s] : m_AllSprite) {
    // Needs the atlas ids from the step above. A sprite whose atlas is unknown gets 0, which no
    // slot answers to.
    s->m_nAtlasID = AtlasNameToID(s->m_szAtlasName);
    sprites.push_back(s);
  }
  // AssignIds stands on the left of the or so that it runs even when atlas ids changed; the other
  // way round the sprites would be skipped.
  changed = AssignIds(m_SpritePtr, sprites, [](UISpriteInfo& s) -> int32_t& { return s.m_nNameID; }) || changed;
  return changed;
}

void CAtlasMng::ReloadCfg(const std::vector<uint8_t>& fileData) {
  if (fileData.empty()) return;
  ++m_nLoadNumb;
  CSerialize ar(SerializeType::read, fileData.data(), static_cast<int64_t>(fileData.size()));
  uint8_t version = 0;
  ar.ReadWriteValue(version);
  int32_t saveCount = 0;
  if (version >= 3) ar.ReadWriteValue(saveCount);
  // With a save count of 7 held, a file with 7 is ignored and one with 8 is applied. A file older
  // than version 3 counts as 0.
  if (m_nFileVersion >= saveCount) return;
  // Read the whole file again into fresh dictionaries.
  CAtlasMng fresh;
  // A second reader, because the first has already passed the header that Serialize expects.
  CSerialize ar2(SerializeType::read, fileData.data(), static_cast<int64_t>(fileData.size()));
  fresh.Serialize(ar2);
  for (auto& [name, atlas] : fresh.m_TexAtlas) {
    auto it = m_TexAtlas.find(name);
    if (it != m_TexAtlas.end()) {
      // Known atlases are adjusted in place, so pointers to them stay valid; one that has a
      // material gets its textures loaded again. Atlases missing from the new file are kept.
      it->second->AdjustAtlas(*atlas);
      if (it->second->m_material) CAtlasLoader::instance()->StartLoatAtlas(this, it->second->m_nAtlasID, true);
    } else {
      m_TexAtlas.insert_or_assign(name, atlas);
    }
  }
  // Sprite records are replaced as a whole, so a plain UISpriteInfo pointer taken earlier must be
  // looked up again.
  m_AllSprite = std::move(fresh.m_AllSprite);
  MakeSpriteAtlasID();
  auto snapshot = m_cfgListeners;
  for (auto& [id, fn] : snapshot) engine::SafeInvoke(fn);
}

int CAtlasMng::AddCfgLoadedListener(std::function<void()> fn) {
  const int id = m_nextCfgListener++;
  m_cfgListeners.emplace_back(id, std::move(fn));
  return id;
}

void CAtlasMng::RemoveCfgLoadedListener(int id) {
  std::erase_if(m_cfgListeners, [id](const auto& p) { return p.first == id; });
}

// ---- lookups ----

int32_t CAtlasMng::SpriteNameToID(const std::string& name) const {
  if (name.empty()) return 0;
  auto it = m_AllSprite.find(name);
  return it == m_AllSprite.end() ? 0 : it->second->m_nNameID;
}

UISpriteInfo* CAtlasMng::GetSpriteByID(int32_t id) const {
  // Widened before the subtraction, so the lowest int32 value cannot overflow. A slot inside the
  // table may still be empty, which also gives null.
  if (!m_SpritePtr.IsValid(static_cast<int64_t>(id) - 1)) return nullptr;
  return m_SpritePtr[id - 1].get();
}

UISpriteInfo* CAtlasMng::GetSafeSpriteByID(int32_t id) const {
  UISpriteInfo* s = GetSpriteByID(id);
  return s ? s : m_defSprite.get();
}

int32_t CAtlasMng::GetAtlasIDBySpriteID(int32_t id) const {
  UISpriteInfo* s = GetSpriteByID(id);
  return s ? s->m_nAtlasID : 0;
}

UITexAtlas* CAtlasMng::GetAtlasByID(int32_t nAtlasID) const {
  if (!m_AtlasPtr.IsValid(static_cast<int64_t>(nAtlasID) - 1)) return nullptr;
  return m_AtlasPtr[nAtlasID - 1].get();
}

UITexAtlas* CAtlasMng::FastGetAtlasBySpriteID(int32_t id) const {
  UISpriteInfo* s = GetSpriteByID(id);
  return s ? GetAtlasByID(s->m_nAtlasID) : nullptr;
}

int32_t CAtlasMng::AtlasNameToID(const std::string& name) const {
  if (name.empty()) return 0;
  auto it = m_TexAtlas.find(name);
  return it == m_TexAtlas.end() ? 0 : it->second->m_nAtlasID;
}

bool CAtlasMng::FindSpriteByName(const std::string& name) const { return m_AllSprite.contains(name); }

UISpriteInfo* CAtlasMng::GetSprite(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = m_AllSprite.find(name);
  return it == m_AllSprite.end() ? nullptr : it->second.get();
}

int32_t CAtlasMng::GetSpriteAtlasID(const std::string& name) const {
  UISpriteInfo* s = GetSprite(name);
  return s ? s->m_nAtlasID : 0;
}

const std::string* CAtlasMng::GetAtlasNameBySpriteName(const std::string& name) const {
  UISpriteInfo* s = GetSprite(name);
  // Points into the sprite record, so it lasts no longer than that record.
  return s ? &s->m_szAtlasName : nullptr;
}

UITexAtlas* CAtlasMng::GetAltas(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = m_TexAtlas.find(name);
  return it == m_TexAtlas.end() ? nullptr : it->second.get();
}

int32_t CAtlasMng::GetSpriteWidth(int32_t id) const {
  UISpriteInfo* s = GetSpriteByID(id);
  // Rounds to the nearest pixel: 31.5 gives 32 and 31.4 gives 31.
  return s ? static_cast<int32_t>(s->outer.width + 0.5f) : 0;
}

int32_t CAtlasMng::GetSpriteHeight(int32_t id) const {
  UISpriteInfo* s = GetSpriteByID(id);
  return s ? static_cast<int32_t>(s->outer.height + 0.5f) : 0;
}

bool CAtlasMng::IsLoadAtlasBySpriteID(int32_t id) const {
  UITexAtlas* a = FastGetAtlasBySpriteID(id);
  // A failed load keeps a material with the placeholder: that is not a loaded atlas.
  return a && a->m_material && !a->m_bLoadFailed;
}

bool CAtlasMng::IsQueryAtlasBySpriteID(int32_t id) const { return IsLoadAtlasBySpriteID(id); }

int32_t CAtlasMng::GetAtlasRefBySpriteID(int32_t id) const {
  UITexAtlas* a = FastGetAtlasBySpriteID(id);
  return a ? a->m_nRef : 0;
}

int32_t CAtlasMng::GetSpriteAtlasVersion(int32_t id) const {
  UITexAtlas* a = FastGetAtlasBySpriteID(id);
  return a ? a->m_nVersion : 0;
}

UITexAtlas* CAtlasMng::GetAltasBySpriteID(int32_t id) {
  UITexAtlas* a = FastGetAtlasBySpriteID(id);
  // Starts the load but takes no reference, unlike QueryAtlasBySpriteID, so there is nothing to
  // release afterwards.
  if (a && !a->m_material) QueryAltasTex(a, nullptr);
  return a;
}

UITexAtlas* CAtlasMng::GetAltasBySpriteName(const std::string& name) {
  UISpriteInfo* s = GetSprite(name);
  UITexAtlas* a = s ? GetAltas(s->m_szAtlasName) : nullptr;
  if (a && !a->m_material) QueryAltasTex(a, nullptr);
  return a;
}

UITexAtlas* CAtlasMng::GetSafeAltasBySpriteID(int32_t id) const {
  UITexAtlas* a = FastGetAtlasBySpriteID(id);
  // The fallback is one record shared by all callers, so a change to it would show up everywhere.
  return a ? a : m_defTexAltas.get();
}

std::vector<UISpriteInfoPtr> CAtlasMng::GetAllSprite() const {
  std::vector<UISpriteInfoPtr> out;
  out.reserve(m_AllSprite.size());
  for (auto& [k, s] : m_AllSprite) out.push_back(s);
  return out;
}

// ---- references and loads ----

void CAtlasMng::QueryAtlasByID(int32_t nAtlasID, UITexAtlas::OnLoadAtlas lpOnLoadFunc) {
  QueryByAtlas(GetAtlasByID(nAtlasID), std::move(lpOnLoadFunc));
}

void CAtlasMng::QueryAtlasBySpriteID(int32_t nSpriteID, UITexAtlas::OnLoadAtlas lpOnLoadFunc) {
  QueryByAtlas(FastGetAtlasBySpriteID(nSpriteID), std::move(lpOnLoadFunc));
}

// Takes a reference even when no load is needed, so each call needs its release. The callback is
// kept while a load starts or is running; with a texture already in place it is dropped, and the
// caller must use the atlas directly.
void CAtlasMng::QueryByAtlas(UITexAtlas* atlas, UITexAtlas::OnLoadAtlas lpOnLoadFunc) {
  if (!atlas) return;
  // A failed load keeps its placeholder and is not tried again: the error was logged once.
  if (!atlas->m_material || !atlas->m_material->mainTexture() || atlas->m_bLoading)
    QueryAltasTex(atlas, std::move(lpOnLoadFunc));
  ++atlas->m_nRef;
  NoteQueried(atlas);
}

void CAtlasMng::NoteQueried(UITexAtlas* atlas) {
  const int64_t slot = static_cast<int64_t>(atlas->m_nAtlasID) - 1;
  // Checks that the record really sits in the slot of its id, so a record outside the table is not
  // entered under another one's id.
  if (m_AtlasPtr.IsValid(slot) && m_AtlasPtr[slot].get() == atlas)
    m_QueryAtlas.insert_or_assign(atlas->m_nAtlasID, m_AtlasPtr[slot]);
}

void CAtlasMng::QueryAtlasBySpriteName(const std::string& name) {
  UISpriteInfo* s = GetSprite(name);
  UITexAtlas* a = s ? GetAltas(s->m_szAtlasName) : nullptr;
  if (!a) return;
  if (!a->m_material) QueryAltasTex(a, nullptr);
  ++a->m_nRef;
  NoteQueried(a);
}

void CAtlasMng::ReleaseAtlasByID(int32_t nAtlasID) { RelaaseByAtlas(GetAtlasByID(nAtlasID)); }

void CAtlasMng::ReleaseAtlasBySprteID(int32_t id) { RelaaseByAtlas(FastGetAtlasBySpriteID(id)); }

void CAtlasMng::RelaaseByAtlas(UITexAtlas* atlas) {
  if (!atlas) return;
  --atlas->m_nRef;
  // True just for the step from 1 to 0; a surplus release, from 0 to -1, queues nothing.
  if (atlas->m_nRef + 1 == 1) {
    PushReleaseAtlasID(atlas->m_nAtlasID);
    atlas->m_fReleaseTime = engine::Time::time();
    ++atlas->m_nVersion;
    m_QueryAtlas.erase(atlas->m_nAtlasID);
    // Lets the next ReleaseLogic call run without waiting out its interval.
    if (IsLowQuality() && m_NeedReleaseAtlas.size() > 5) m_fNextUpdateTime = 0;
  }
}

void CAtlasMng::PushReleaseAtlasID(int32_t id) {
  // An id is queued once and keeps its place. New ones go to the front: releasing 4 and then 7
  // gives 7, 4, with the oldest at the back.
  for (int32_t i = 0; i < m_NeedReleaseAtlas.size(); ++i)
    if (m_NeedReleaseAtlas[i] == id) return;
  m_NeedReleaseAtlas.push_front(id);
}

bool CAtlasMng::QueryAltasTex(UITexAtlas* atlas, UITexAtlas::OnLoadAtlas lpOnLoadFunc) {
  if (!atlas) return false;
  if (lpOnLoadFunc) atlas->m_lpOnLoadAtlas.push_back(std::move(lpOnLoadFunc));
  // The callback was added above, so a query during a load joins it and is told when it ends.
  if (atlas->m_bLoading) return true;
  atlas->m_bLoading = true;
  atlas->m_fLoadingTime = engine::Time::time();
  // Files of versions 0 and 1 name no shader: such atlases get the plain atlas material.
  const std::string shaderName = atlas->m_szShaderName.empty() ? kPlainAtlasShader : atlas->m_szShaderName;
  if (!atlas->m_material) {
    atlas->m_material = engine::Material::Create(engine::Shader::Find(shaderName), atlas->m_szAtlasName);
  }
  // Also true for a material emptied by RealReleaseMaterial, which is used again with a new
  // placeholder.
  if (!atlas->m_material->mainTexture()) {
    engine::Texture2D* placeholder = engine::Texture2D::CreatePlaceholder();
    atlas->m_material->set_mainTexture(placeholder);
    if (atlas->m_szShaderName == kMainAlphaShader) atlas->m_material->SetTexture("_MainAlpha", placeholder);
  }
  CAtlasLoader::instance()->StartLoatAtlas(this, atlas->m_nAtlasID, false);
  return true;
}

void CAtlasMng::OnQueryAtlasTex(vorn::AssetRequestPtr uiMainAsset, vorn::AssetRequestPtr uiAlphaAsset,
                                UITexAtlas* atlas, bool bReload) {
  if (!atlas) return;
  // Textures of the registry go back through their requests; only our own (the placeholder) are
  // destroyed here.
  engine::Texture2D* oldRegistryMain = TextureOf(atlas->m_mainAsset);
  // False for a failed load, so an atlas whose reload fails keeps the requests behind the texture
  // it still shows.
  if (uiMainAsset || !atlas->m_bLoadFailed) {
    if (atlas->m_mainAsset) vorn::Assets::UnloadAsset(atlas->m_mainAsset);
    if (atlas->m_mainAlphaAsset) vorn::Assets::UnloadAsset(atlas->m_mainAlphaAsset);
    atlas->m_mainAsset = uiMainAsset;
    atlas->m_mainAlphaAsset = uiAlphaAsset;
  }
  if (uiMainAsset) {
    if (uiAlphaAsset) {
      atlas->m_MainAlpha = TextureOf(uiAlphaAsset);
      // Done before the main texture is swapped, so the material no longer uses the placeholder as
      // _MainAlpha when it is destroyed.
      if (atlas->m_material) atlas->m_material->SetTexture("_MainAlpha", atlas->m_MainAlpha.get());
    }
    if (engine::Texture2D* tex = TextureOf(uiMainAsset); tex && atlas->m_material) {
      engine::Texture2D* before = atlas->m_material->mainTexture();
      atlas->m_material->set_mainTexture(tex);
      // Destroys the placeholder but spares a registry texture and the case where the same texture
      // came back.
      if (before && before != tex && before != oldRegistryMain) DestroyTexture(before, false);
    }
    ++atlas->m_nVersion;
  }
  // Cleared before the callbacks, so a query made inside one can start a new load.
  atlas->m_bLoading = false;
  if (!atlas->m_lpOnLoadAtlas.empty()) {
    // Moved out first: a callback that queries this atlas adds to a fresh list, not to the one
    // being walked.
    auto callbacks = std::move(atlas->m_lpOnLoadAtlas);
    atlas->m_lpOnLoadAtlas.clear();
    for (auto& fn : callbacks) engine::SafeInvoke(fn);
  }
}

// With true the texture goes at once, with false at the end of the frame.
void CAtlasMng::DestroyTexture(engine::Texture2D* tex, bool bFromAssets) {
  if (!tex) return;
  if (bFromAssets)
    engine::Object::DestroyImmediate(tex);
  else
    engine::Object::Destroy(tex);
}

void CAtlasMng::RealReleaseMaterial(UITexAtlas& atlas) {
  if (atlas.m_bAddAssetBundleRef) {
    // Textures counted by the outside hook are handed back with -1 and not destroyed here.
    atlas.m_bAddAssetBundleRef = false;
    if (m_lpFuncAddTextureRef) {
      engine::SafeInvoke(m_lpFuncAddTextureRef, atlas.m_szMainResName, -1, true);
      engine::SafeInvoke(m_lpFuncAddTextureRef, atlas.m_szAlphaResName, -1, true);
    }
    atlas.m_szMainResName.clear();
    atlas.m_szAlphaResName.clear();
  } else if (atlas.m_material) {
    // Textures of the registry go back through their requests; the placeholder is ours to destroy.
    engine::Texture2D* main = atlas.m_material->mainTexture();
    const bool mainFromAssets = main && TextureOf(atlas.m_mainAsset) == main;
    if (main && !mainFromAssets) DestroyTexture(main, true);
    // The material itself stays but without a texture, which is what makes QueryByAtlas load
    // again.
    atlas.m_material->set_mainTexture(nullptr);
    if (atlas.m_MainAlpha) {
      atlas.m_material->SetTexture("_MainAlpha", nullptr);
      engine::Texture2D* alpha = atlas.m_MainAlpha.get();
      if (TextureOf(atlas.m_mainAlphaAsset) != alpha) DestroyTexture(alpha, true);
    }
    atlas.m_MainAlpha.reset();
    vorn::Assets::UnloadAsset(atlas.m_mainAsset);
    vorn::Assets::UnloadAsset(atlas.m_mainAlphaAsset);
    atlas.m_mainAsset.reset();
    atlas.m_mainAlphaAsset.reset();
  }
  ++atlas.m_nVersion;
}

void CAtlasMng::ReleaseLogic() {
  const float now = engine::Time::time();
  if (!(now > m_fNextUpdateTime)) return;
  m_fNextUpdateTime = now + 5.0f;
  const bool low = IsLowQuality();
  while (m_NeedReleaseAtlas.size() > 0) {
    const int32_t id = m_NeedReleaseAtlas.back();
    UITexAtlas* atlas = GetAtlasByID(id);
    // The id was reassigned or the atlas is in use again, so the entry is out of date.
    if (!atlas || atlas->m_nRef > 0) {
      m_NeedReleaseAtlas.pop_back();
      continue;
    }
    const bool ready =
        atlas->m_nRef == 0 && atlas->m_material && atlas->m_material->mainTexture() && !atlas->m_bLoading;
    // An atlas released at 100 is due after 115, or sooner on a low-memory device while more than
    // 5 are queued.
    const bool due = now - atlas->m_fReleaseTime > 15.0f || (low && m_NeedReleaseAtlas.size() > 5);
    if (ready && due) {
      atlas->m_fReleaseTime = now;
      RealReleaseMaterial(*atlas);
      m_NeedReleaseAtlas.pop_back();
      continue;
    }
    // The back holds the oldest entry; if it has to wait, the pass ends.
    break;
  }
  if (!m_TexCache.empty()) ReleaseTextureCache(false);
  // A long backlog on a low-memory device is looked at again after 0.1 s in place of 5 s.
  if (low && m_NeedReleaseAtlas.size() + static_cast<int32_t>(m_TexCache.size()) > 5) m_fNextUpdateTime = now + 0.1f;
}

void CAtlasMng::ReleaseTextureCache(bool bSwitchScene) {
  const float now = engine::Time::time();
  const bool low = IsLowQuality();
  m_tempDelete.FastClear();
  for (auto& [key, cache] : m_TexCache) {
    if (cache->m_nRef != 0 || cache->m_bLoading) continue;
    // The size does not drop during the loop, so on a low-memory device 3 idle entries all go.
    // Their keys are collected because erasing here would disturb the walk.
    if (bSwitchScene || now - cache->m_fTime > 15.0f || (low && m_TexCache.size() > 2)) {
      ImmReleaseCacheTexture(*cache);
      m_tempDelete.push_back(key);
    }
  }
  for (int32_t i = 0; i < m_tempDelete.size(); ++i) m_TexCache.erase(m_tempDelete[i]);
  m_tempDelete.FastClear();
}

void CAtlasMng::ImmReleaseCacheTexture(CUITextureCache& cache) {
  if (cache.m_bQueryAssetBundleRef) {
    cache.m_bQueryAssetBundleRef = false;
    if (m_lpFuncAddTextureRef) engine::SafeInvoke(m_lpFuncAddTextureRef, cache.m_szResName, -1, true);
    cache.m_tex.reset();
  } else if (cache.m_tex && cache.m_tex != cache.m_defTex) {
    DestroyTexture(cache.m_tex.get(), cache.m_bFromAssets);
  }
  // m_tex may be the same texture as m_defTex; the test above skips it then, so it is destroyed
  // once.
  if (cache.m_defTex) DestroyTexture(cache.m_defTex.get(), false);
  if (cache.m_mainBundle) vorn::Assets::UnloadBundle(cache.m_mainBundle);
  cache.m_mainBundle.reset();
  cache.m_tex.reset();
  cache.m_defTex.reset();
}

// Takes no reference: the pointer is good until the last user counted by QueryHypelinkMaterial
// releases the material.
engine::Material* CAtlasMng::GetHypelinkMaterial() {
  if (!m_hyperlinkMat) m_hyperlinkMat = engine::Material::Create(engine::Shader::Find("Unlit/FillSolid"), "hyperlink");
  return m_hyperlinkMat.get();
}

engine::Material* CAtlasMng::QueryHypelinkMaterial() {
  engine::Material* m = GetHypelinkMaterial();
  ++m_hyperlinkMatRef;
  return m;
}

void CAtlasMng::ReleaseHypelinkMaterial() {
  // A surplus release is ignored, so the count cannot fall below 0.
  if (m_hyperlinkMatRef <= 0) return;
  if (--m_hyperlinkMatRef == 0 && m_hyperlinkMat) {
    engine::Object::DestroyImmediate(m_hyperlinkMat.get());
    m_hyperlinkMat.reset();
  }
}

bool CAtlasMng::IsLowQuality() {
  if (s_nLowQuality == 0) s_nLowQuality = LowQualityFromMemory();
  return s_nLowQuality == 1;
}

int32_t SpriteIDRef::Get() {
  // Uses existing(), so reading an id neither makes the manager nor starts a load.
  CAtlasMng* mng = CAtlasMng::existing();
  const int32_t loads = mng ? mng->cfgLoadCount() : 0;
  // A new ref holds -1, which differs from 0, so the first call looks the name up. Before the
  // configuration is read that gives 0; the read raises the count to 1 and the next call looks
  // again.
  if (loads != loadCount_) {
    id_ = mng ? mng->SpriteNameToID(name_) : 0;
    loadCount_ = loads;
  }
  return id_;
}

namespace {
// Registered while globals are set up, so an engine reset runs ResetForTests at the Atlas stage.
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Atlas, "CAtlasMng", &CAtlasMng::ResetForTests);
}  // namespace

}  // namespace emberlyn
