#pragma once
// The sprite-atlas manager of the HUD. It reads the atlas configuration once, one frame after its
// first use; gives every sprite and atlas a 1-based id with slot tables for id lookups (the record of
// id n at index n - 1); answers name and id lookups; and loads atlas textures on demand by reference
// count through the asset registry, with a transparent 1 x 1 placeholder until the texture is there.
// An atlas whose count drops to 0 is queued for release; the timed release pass (ReleaseLogic) is
// offered but nothing runs it, so a loaded atlas keeps its texture.
//
// Two hidden helper objects serve it: "_AltasMng_Start" (CAtlasMngStart, creates the manager) and
// "_AltasMng_Loader" (CAtlasLoader, runs the step machines that read the configuration and load
// textures; it removes itself 1 s after its last task).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "atlas/UISpriteInfo.h"
#include "atlas/UITexAtlas.h"
#include "containers/CMyArray.h"
#include "containers/OrderedDictionary.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "resources/AssetRequest.h"

namespace emberlyn {

class CSerialize;
class SerializeText;

class CAtlasMng {
 public:
  // Hooks for textures from outside the registry; nothing sets them.
  using GetResURL = std::function<std::string(const std::string& szFileName)>;
  using IsHaveAssetFunc = std::function<bool(const std::string& szFileName)>;
  using LPFuncDownUITexture = std::function<void(const std::string& szResName1, const std::string& szResName2)>;
  using LPFuncGetLoadTexture = std::function<engine::Texture2D*(const std::string& szResName)>;
  using LPFuncAddTextureRef = std::function<void(const std::string& szResName, int nAddRef, bool bImmRelease)>;
  using OnLoadNetTexture = std::function<void(const std::string& url, engine::Texture2D* tex, bool bDelayLoad)>;

  static constexpr const char* AssetAllCfgPath = "Assets/ArtAssets/HudAssets/Texture/Atlas/assets_all.bytes";
  static constexpr const char* AtlasPath = "Assets/ArtAssets/HudAssets/Texture/Atlas/{0}.png";
  static constexpr const char* kMainAlphaShader = "Unlit/Transparent Colored MainAlpha";
  // The material of an atlas whose configuration names no shader (files of versions 0 and 1).
  static constexpr const char* kPlainAtlasShader = "Unlit/Transparent Colored";
  static constexpr const char* kStartObjectName = "_AltasMng_Start";
  static constexpr const char* kLoaderObjectName = "_AltasMng_Loader";
  static constexpr int kFileVersion = 4;

  class CUITextureCache {
   public:
    engine::Handle<engine::Texture2D> m_tex;
    engine::Handle<engine::Texture2D> m_defTex;
    float m_fTime = 0;
    int32_t m_nRef = 0;
    bool m_bLoading = false;
    bool m_bValidTexture = false;
    bool m_bFromAssets = false;
    bool m_bQueryAssetBundleRef = false;
    std::string m_szResName;
    vorn::BundleRequestPtr m_mainBundle;
    OnLoadNetTexture m_pOnLoadFunc;
  };

  class CAtlasMngStart : public engine::Component {
   public:
    CAtlasMngStart();
    void Start() override;
    CAtlasMng* m_pMng = nullptr;  // the manager it made; none when one existed already
  };

  class CAtlasLoader : public engine::Component {
   public:
    static CAtlasLoader* instance();
    static CAtlasLoader* s_pIns;
    void StartInit(CAtlasMng* pMng, bool bReload);
    void StartLoatAtlas(CAtlasMng* pMng, int32_t nAtlasID, bool bReload);
    void FixedUpdate() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;
    void ReleaseObj();

    float m_fStart = 0;
    float m_fLastTime = 0;
    int32_t m_nTaskNumb = 0;

   private:
    engine::Routine LoadAtlasCfgData(CAtlasMng* pMng, bool bReload);
    engine::Routine LoadAtlasMaterial(CAtlasMng* pMng, int32_t nAtlasID, bool bReload);
    void TaskEnded();
  };

  CAtlasMng();
  virtual ~CAtlasMng();

  // The manager, made on first use; every access runs AutoInit.
  static CAtlasMng* instance();
  // The manager when it exists, without making one or starting anything (tests, tools).
  static CAtlasMng* existing() { return s_pAltasMng; }
  // Forgets the manager and its helper objects (tests; the engine reset destroys the objects).
  static void ResetForTests();

  void AutoInit();

  // Lookups used by the HUD.
  int32_t SpriteNameToID(const std::string& name) const;
  UISpriteInfo* GetSpriteByID(int32_t id) const;
  UISpriteInfo* GetSafeSpriteByID(int32_t id) const;
  int32_t GetAtlasIDBySpriteID(int32_t id) const;
  UITexAtlas* GetAtlasByID(int32_t nAtlasID) const;
  UITexAtlas* FastGetAtlasBySpriteID(int32_t id) const;
  int32_t AtlasNameToID(const std::string& name) const;
  void QueryAtlasByID(int32_t nAtlasID, UITexAtlas::OnLoadAtlas lpOnLoadFunc);
  void QueryByAtlas(UITexAtlas* atlas, UITexAtlas::OnLoadAtlas lpOnLoadFunc);
  void ReleaseAtlasByID(int32_t nAtlasID);
  void RelaaseByAtlas(UITexAtlas* atlas);

  // Further lookups.
  int32_t GetAllSpriteNumb() const { return static_cast<int32_t>(m_AllSprite.size()); }
  int32_t GetAllAtlasNumb() const { return static_cast<int32_t>(m_TexAtlas.size()); }
  bool FindSpriteByName(const std::string& name) const;
  UISpriteInfo* GetSprite(const std::string& name) const;
  int32_t GetSpriteAtlasID(const std::string& name) const;
  const std::string* GetAtlasNameBySpriteName(const std::string& name) const;
  UITexAtlas* GetAltas(const std::string& name) const;
  int32_t GetSpriteWidth(int32_t id) const;
  int32_t GetSpriteHeight(int32_t id) const;
  bool IsLoadAtlasBySpriteID(int32_t id) const;
  bool IsQueryAtlasBySpriteID(int32_t id) const;
  int32_t GetAtlasRefBySpriteID(int32_t id) const;
  int32_t GetSpriteAtlasVersion(int32_t id) const;
  UITexAtlas* GetAltasBySpriteID(int32_t id);
  UITexAtlas* GetAltasBySpriteName(const std::string& name);
  UITexAtlas* GetSafeAltasBySpriteID(int32_t id) const;
  void QueryAtlasBySpriteID(int32_t nSpriteID, UITexAtlas::OnLoadAtlas lpOnLoadFunc);
  void QueryAtlasBySpriteName(const std::string& name);
  void ReleaseAtlasBySprteID(int32_t id);
  std::vector<UISpriteInfoPtr> GetAllSprite() const;
  engine::Material* GetHypelinkMaterial();
  engine::Material* QueryHypelinkMaterial();
  void ReleaseHypelinkMaterial();
  static bool IsLowQuality();
  static void SetQuality(int n) { s_nLowQuality = n + 1; }
  void ReleaseLogic();
  void ReleaseTextureCache(bool bSwitchScene);
  void ImmReleaseCacheTexture(CUITextureCache& cache);
  void ReloadCfg(const std::vector<uint8_t>& fileData);
  void Serialize(CSerialize& ar);
  void SerializeToTxt(SerializeText& ar);
  bool IsForceOneTexture() const { return false; }
  void OnAtlasLoad(int32_t) {}
  void PushReleaseAtlasID(int32_t id);

  // Virtual operations.
  virtual void RealReleaseMaterial(UITexAtlas& atlas);
  virtual bool IsEditorMode() { return false; }
  virtual void InitAltasCfg();
  virtual void SaveAltasCfg() {}
  virtual bool QueryAltasTex(UITexAtlas* atlas, UITexAtlas::OnLoadAtlas lpOnLoadFunc);
  virtual bool DeleteSprite(const std::vector<std::string>& nameListe) { return true; }
  virtual engine::Color GetAtlasPixelBilinear(int32_t nAtlasID, float fu, float fv) { return engine::Color::white(); }

  // Reading and id assignment (public for the loader and for tools).
  void InitCfg(const std::vector<uint8_t>& bytes);
  bool MakeSpriteAtlasID();
  void OnQueryAtlasTex(vorn::AssetRequestPtr uiMainAsset, vorn::AssetRequestPtr uiAlphaAsset, UITexAtlas* atlas,
                       bool bReload);
  static void DestroyTexture(engine::Texture2D* tex, bool bFromAssets);

  // True once a configuration has been read; the number of reads (a lookup cached before a read
  // compares it to resolve again, see SpriteIDRef).
  bool IsCfgLoaded() const { return m_nLoadNumb > 0; }
  int32_t cfgLoadCount() const { return m_nLoadNumb; }
  // Called after every configuration read that assigned ids. Returns an id for removal.
  int AddCfgLoadedListener(std::function<void()> fn);
  void RemoveCfgLoadedListener(int id);

  // Fields.
  OrderedDictionary<std::string, UISpriteInfoPtr> m_AllSprite;
  OrderedDictionary<std::string, UITexAtlasPtr> m_TexAtlas;
  OrderedDictionary<int32_t, UITexAtlasPtr> m_QueryAtlas;
  CMyArray<UISpriteInfoPtr> m_SpritePtr;
  CMyArray<UITexAtlasPtr> m_AtlasPtr;
  CMyArray<int32_t> m_NeedReleaseAtlas;
  OrderedDictionary<std::string, std::shared_ptr<CUITextureCache>> m_TexCache;
  CMyArray<std::string> m_tempDelete;
  std::string m_szLoadingUrl;
  UITexAtlasPtr m_defTexAltas;
  UISpriteInfoPtr m_defSprite;
  bool m_bInitCfg = false;
  int32_t n_nObjNumb = 0;
  float m_fNextUpdateTime = 0;
  float m_fNextCheckPanelTime = 0;
  int32_t m_nFileVersion = 0;
  bool m_bLoadingCfg = false;
  int32_t m_nLoadNumb = 0;
  engine::Handle<engine::Material> m_hyperlinkMat;
  int32_t m_hyperlinkMatRef = 0;
  GetResURL m_lpGetUIResURL, m_lpGetUIResPath;
  LPFuncDownUITexture m_lpFuncDownUITexture;
  LPFuncGetLoadTexture m_lpFuncGetLoadTexture;
  LPFuncAddTextureRef m_lpFuncAddTextureRef;
  IsHaveAssetFunc m_pHaveAssetFunc;

  static CAtlasMng* s_pAltasMng;
  static int s_nLowQuality;  // 0 not worked out, 1 low-memory device, 2 normal

 private:
  void FirstLod();
  void NoteQueried(UITexAtlas* atlas);  // enters a referenced atlas in m_QueryAtlas
  std::vector<std::pair<int, std::function<void()>>> m_cfgListeners;
  int m_nextCfgListener = 1;
  vorn::AssetRequestPtr m_cfgRequest;  // held for the rest of the run
  friend class CAtlasLoader;
};

// A texture picked for a sprite (tools; nothing in the system uses it).
struct SelecctTexInfo {
  engine::Handle<engine::Texture2D> m_tex;
  std::string m_szSpriteName;
  std::string m_szAssetsName;
  std::string m_szAtlasName;
  UISpriteInfoPtr m_sprite;
};

// A list of picked textures with a step-wise enumerator (tools; nothing in the system uses it).
class UpdateTexNameList {
 public:
  class Enumerator {
   public:
    explicit Enumerator(const std::vector<SelecctTexInfo>& list) : list_(list) {}
    bool MoveNext() { return ++index_ < static_cast<int64_t>(list_.size()); }
    // Reading before the first step, or after the last, is an error.
    const SelecctTexInfo& Current() const {
      if (index_ < 0 || index_ >= static_cast<int64_t>(list_.size()))
        throw std::out_of_range("UpdateTexNameList: no current element");
      return list_[static_cast<size_t>(index_)];
    }
    void Reset() { index_ = -1; }

   private:
    const std::vector<SelecctTexInfo>& list_;
    int64_t index_ = -1;
  };
  void push_back(const SelecctTexInfo& node) { nameList.push_back(node); }
  Enumerator GetEnumerator() const { return Enumerator(nameList); }
  std::vector<SelecctTexInfo> nameList;
};

// A sprite id looked up by name that is looked up again once the atlas configuration has been read
// (or read again): ids taken before the first read are 0, and stay right afterwards.
class SpriteIDRef {
 public:
  SpriteIDRef() = default;
  explicit SpriteIDRef(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void set_name(std::string n) {
    name_ = std::move(n);
    loadCount_ = -1;
  }
  int32_t Get();

 private:
  std::string name_;
  int32_t id_ = 0;
  int32_t loadCount_ = -1;
};

}  // namespace emberlyn
