/*
 * Builds the process-wide HUD settings in two steps. HudAniSetting::FromData parses the asset's
 * template data into a component, and HudSetting::InitSetting copies that component into the form
 * the lookups read, turning sprite names into ids and styles into label sets. Instance creates the
 * settings on first use and runs Init, which loads the asset; ApplySetting repeats only the copy.
 * The lookups return plain pointers to data the settings hold, so callers must not keep them past
 * ReleaseInstance.
 */
#include "hud/HudSetting.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/Template.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "hud/HudAssets.h"
#include "hud/HudText.h"
#include "hud/UIAssetLoader.h"

namespace emberlyn {

using nlohmann::json;

namespace {

// The one owner of the settings. Callers get the pointer itself by reference, so they can fill,
// test or reset it.
std::unique_ptr<HudSetting>& Slot() {
  static std::unique_ptr<HudSetting> inst;
  return inst;
}

// Readers of the structured field forms. Unknown members are ignored and missing ones keep the
// record's defaults; a value of the wrong type throws (the caller logs the field).
int32_t Int(const json& j, const char* key, int32_t fallback) {
  auto it = j.find(key);
  // Only an absent key takes the fallback; a key present with null is a wrong type and throws. The
  // library converts between number types, so 2.7 is read as 2.
  return it == j.end() ? fallback : it->get<int32_t>();
}
float Float(const json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return it == j.end() ? fallback : it->get<float>();
}
bool Bool(const json& j, const char* key, bool fallback) {
  auto it = j.find(key);
  return it == j.end() ? fallback : it->get<bool>();
}
std::string Str(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? std::string() : it->get<std::string>();
}
HUDAlignType Align(const json& j, const char* key) {
  const int32_t v = Int(j, key, 0);
  // Checked before the cast, because casting to the enum would accept other integers too.
  if (v < 0 || v > 2) throw std::out_of_range(std::string(key) + " must be 0, 1 or 2");
  return static_cast<HUDAlignType>(v);
}
// Colours: [r, g, b, a] floats 0..1.
engine::Color ColorF(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  const auto v = it->get<std::vector<float>>();
  if (v.size() != 4) throw std::out_of_range(std::string(key) + " needs four values");
  return {v[0], v[1], v[2], v[3]};
}
// 32-bit colours: [r, g, b, a] bytes 0..255.
engine::Color32 Color32Of(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  // Read as int and not as bytes, so that 300 reaches the range check instead of wrapping to 44.
  const auto v = it->get<std::vector<int>>();
  if (v.size() != 4) throw std::out_of_range(std::string(key) + " needs four values");
  for (int c : v)
    if (c < 0 || c > 255) throw std::out_of_range(std::string(key) + " values lie in 0..255");
  return {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
          static_cast<uint8_t>(v[3])};
}
// Curves: [[time, value, inTangent, outTangent], ...] (tangents may be left out: 0).
engine::AnimationCurve Curve(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  std::vector<engine::Keyframe> keys;
  for (const json& k : *it) {
    const auto v = k.get<std::vector<float>>();
    if (v.size() < 2 || v.size() > 4) throw std::out_of_range(std::string(key) + " keys have 2 to 4 values");
    // A key of three values has only its in tangent set: [0.5, 1, 2] gives time 0.5, value 1, in
    // tangent 2 and out tangent 0.
    keys.push_back({v[0], v[1], v.size() > 2 ? v[2] : 0, v.size() > 3 ? v[3] : 0});
  }
  return engine::AnimationCurve(std::move(keys));
}

// Starts from a new style, so a member left out gets the fallback given here, not a value the
// field held before. One bad member throws and discards the whole style.
HudTitleAttribute TitleAttributeOf(const json& j) {
  HudTitleAttribute a;
  const int32_t style = Int(j, "Style", 0);
  if (style < 0 || style > 2) throw std::out_of_range("Style must be 0, 1 or 2");
  a.Style = static_cast<HudTitleAttribute::Effect>(style);
  a.clrShadow = Color32Of(j, "clrShadow");
  a.OffsetX = Int(j, "OffsetX", 0);
  a.OffsetY = Int(j, "OffsetY", 0);
  a.clrLeftUp = ColorF(j, "clrLeftUp");
  a.clrLeftDown = ColorF(j, "clrLeftDown");
  a.clrRightUp = ColorF(j, "clrRightUp");
  a.clrRightDown = ColorF(j, "clrRightDown");
  a.CharGap = Int(j, "CharGap", 0);
  a.LineGap = Int(j, "LineGap", 0);
  a.Height = Int(j, "Height", 0);
  a.AlignType = Align(j, "AlignType");
  a.LockMaxHeight = Int(j, "LockMaxHeight", 0);
  a.SpriteReduceHeight = Int(j, "SpriteReduceHeight", 0);
  a.SpriteOffsetY = Int(j, "SpriteOffsetY", 0);
  a.FontOffsetY = Int(j, "FontOffsetY", 0);
  return a;
}

HudAnimAttibute AnimOf(const json& j) {
  HudAnimAttibute a;
  a.AlphaCurve = Curve(j, "AlphaCurve");
  a.ScaleCurve = Curve(j, "ScaleCurve");
  a.MoveCurve = Curve(j, "MoveCurve");
  a.OffsetX = Float(j, "OffsetX", 0);
  a.OffsetY = Float(j, "OffsetY", 0);
  a.GapTime = Float(j, "GapTime", 0);
  a.SpriteGap = Int(j, "SpriteGap", 0);
  a.AlignType = Align(j, "AlignType");
  a.ScreenAlign = Bool(j, "ScreenAlign", false);
  a.ScreenAlignType = Align(j, "ScreenAlignType");
  return a;
}

// Returns a shared pointer because InitSetting puts the same object into NumberSettingMap without
// copying it. The range of NumberType is not checked here but in InitSetting, where the kind
// becomes an index.
HUDNumberSettingPtr NumberOf(const json& j) {
  auto n = std::make_shared<HUDNumberSetting>();
  n->NumberType = Int(j, "NumberType", 0);
  n->Desc = Str(j, "Desc");
  n->HeaderName = Str(j, "HeaderName");
  n->NumberPrefix = Str(j, "NumberPrefix");
  n->SpriteList = hudtext::ToU16(Str(j, "SpriteList"));
  if (auto it = j.find("AnimAttibute"); it != j.end()) n->AnimAttibute = AnimOf(*it);
  return n;
}

// A structured field: its JSON text parsed and read by `read`; on any fault the default stays.
template <class T, class Read>
void ReadJsonField(const engine::ComponentData& data, const char* name, T& out, Read read) {
  if (!data.Has(name)) return;
  // The field exists but may have been stored as another kind of value, which gives null here.
  const json* v = data.GetData(name);
  if (!v) {
    engine::Debug::LogError(std::string("HudAniSetting: field ") + name + " is not a data field");
    return;
  }
  try {
    // The new value is complete before it is assigned, so a throw halfway through reading leaves
    // the field as it was, not half filled.
    out = read(*v);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("HudAniSetting: field ") + name + ": " + e.what());
  }
}

// A list is taken whole or not at all: if the second of three styles is faulty, the first is
// dropped with it. An empty array gives an empty list, while an absent field leaves the pointer
// null.
HudTitleAttributeList TitleListOf(const json& j) {
  auto list = std::make_shared<std::vector<HudTitleAttribute>>();
  for (const json& e : j) list->push_back(TitleAttributeOf(e));
  return list;
}

// The flag outlives ReleaseInstance, so the hook is added once per process however often Instance
// builds the settings anew.
void EnsureResetHook() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  engine::Engine::OnReset(engine::Engine::ResetOrder::Hud, "HudSetting", [] { HudSetting::ReleaseInstance(); });
}

}  // namespace

// With three styles, index -1 gives style 0, index 1 gives style 1 and index 7 gives style 2.
// Emptiness is tested first because front() and back() need at least one element.
const HudTitleAttribute* HudTitleLabelSet::GetTitle(int32_t nIndex) const {
  if (!m_pData || m_pData->empty()) return nullptr;
  if (nIndex < 0) return &m_pData->front();
  if (nIndex >= static_cast<int32_t>(m_pData->size())) return &m_pData->back();
  return &(*m_pData)[nIndex];
}

void HudAniSetting::FromData(const engine::ComponentData& d) {
  // The member's current value is passed as the fallback, so a missing field changes nothing.
  m_fDurationTime = static_cast<float>(d.GetFloat("m_fDurationTime", m_fDurationTime));
  m_fCalbackTime = static_cast<float>(d.GetFloat("m_fCalbackTime", m_fCalbackTime));
  m_bKeep1280x720 = d.GetBool("m_bKeep1280x720", m_bKeep1280x720);
  ReadJsonField(d, "NumberSettings", NumberSettings, [](const json& j) {
    std::vector<HUDNumberSettingPtr> list;
    for (const json& e : j) list.push_back(NumberOf(e));
    return list;
  });
  // The strings are the asset's own keys. Changing their spelling here alone would make Has()
  // fail, and the field would keep its default without any log.
  struct NamedAnim {
    const char* name;
    HudAnimAttibute* field;
  };
  const NamedAnim anims[] = {{"HurtAnimAttibute", &HurtAnimAttibute},     {"CommonAnimAttibute", &CommonAnimAttibute},
                             {"CtAnimAttibute", &CtAnimAttibute},         {"RecoverAnimAttibute", &RecoverAnimAttibute},
                             {"ExpAnimAttibute", &ExpAnimAttibute},       {"LifeExpAnimAttibute", &LifeExpAnimAttibute},
                             {"AbsorbAnimAttibute", &AbsorbAnimAttibute}, {"DodgeAnimAttibute", &DodgeAnimAttibute},
                             {"MoneyAnimAttibute", &MoneyAnimAttibute},   {"XinfaAnimAttibute", &XinfaAnimAttibute},
                             {"CtedAnimAttibute", &CtedAnimAttibute},     {"PetDemAnimAttibute", &PetDemAnimAttibute}};
  for (const NamedAnim& a : anims) ReadJsonField(d, a.name, *a.field, AnimOf);
  // These readers take the member by reference, use it as the fallback and write the result back
  // into it.
  auto f = [&](const char* name, float& v) { v = static_cast<float>(d.GetFloat(name, v)); };
  auto i = [&](const char* name, int32_t& v) { v = static_cast<int32_t>(d.GetInt(name, v)); };
  auto s = [&](const char* name, std::string& v) { v = d.GetString(name, v); };
  f("m_fTitleScaleMin", m_fTitleScaleMin);
  f("m_fTitleScaleMax", m_fTitleScaleMax);
  f("m_fTitleOffsetY", m_fTitleOffsetY);
  f("m_fNumberScaleMin", m_fNumberScaleMin);
  f("m_fNumberScaleMax", m_fNumberScaleMax);
  f("CameraNearDist", CameraNearDist);
  f("CameraFarDist", CameraFarDist);
  s("m_szBloodBk", m_szBloodBk);
  s("m_szBloodRed", m_szBloodRed);
  s("m_szBloodGreen", m_szBloodGreen);
  s("m_szBloodBlue", m_szBloodBlue);
  i("m_nBloodBkWidth", m_nBloodBkWidth);
  i("m_nBloodBkHeight", m_nBloodBkHeight);
  i("m_nBloodWidth", m_nBloodWidth);
  i("m_nBloodHeight", m_nBloodHeight);
  f("m_fTestBloodPos", m_fTestBloodPos);
  s("TeamFlagSprite", TeamFlagSprite);
  s("PKFlagSprite", PKFlagSprite);
  s("NpcMessionSprite", NpcMessionSprite);
  s("MeridianNumbHeader", MeridianNumbHeader);
  struct NamedTitle {
    const char* name;
    HudTitleAttribute* field;
  };
  const NamedTitle titles[] = {{"PlayerCorp", &PlayerCorp}, {"ItemName", &ItemName}, {"PetName", &PetName},
                               {"Blood", &Blood},           {"PKFlag", &PKFlag},     {"HeadIcon", &HeadIcon}};
  for (const NamedTitle& t : titles) ReadJsonField(d, t.name, *t.field, TitleAttributeOf);
  ReadJsonField(d, "PlayerTitle", PlayerTitle, TitleListOf);
  ReadJsonField(d, "PrestigeTitle", PrestigeTitle, TitleListOf);
  ReadJsonField(d, "DesignationTitle", DesignationTitle, TitleListOf);
  ReadJsonField(d, "MonsterTitle", MonsterTitle, TitleListOf);
  s("m_szTalkBk", m_szTalkBk);
  i("m_nTalkWidth", m_nTalkWidth);
  i("TalkBorderWidth", TalkBorderWidth);
  i("TalkBorderHeight", TalkBorderHeight);
  i("m_nTalkBkOffsetY", m_nTalkBkOffsetY);
  f("m_fTalkShowTime", m_fTalkShowTime);
  f("m_fTalkOffsetY", m_fTalkOffsetY);
  m_vTalkOffset = d.GetVector2("m_vTalkOffset", m_vTalkOffset);
  ReadJsonField(d, "TalkTitle", TalkTitle, TitleListOf);
  HideAllTitle = d.GetBool("HideAllTitle", HideAllTitle);
  CopyFirst = d.GetBool("CopyFirst", CopyFirst);
  bRefresh = d.GetBool("bRefresh", bRefresh);
}

void HudAniSetting::RegisterTemplateComponent() {
  // Init comes through here each time the settings are built, so an existing registration must be
  // left alone.
  if (engine::TemplateComponents::Has(kTypeName)) return;
  engine::TemplateComponents::Register(kTypeName, [](engine::GameObject& go, const engine::ComponentData& data) {
    go.AddComponent<HudAniSetting>()->FromData(data);
  });
}

HudSetting& HudSetting::Instance() {
  auto& slot = Slot();
  if (!slot) {
    EnsureResetHook();
    // The slot is filled before Init runs, so a call to Instance from within Init finds this
    // object, still with its defaults, instead of starting a second one.
    slot = std::make_unique<HudSetting>();
    slot->Init();
  }
  return *slot;
}

bool HudSetting::HasInstance() { return Slot() != nullptr; }

// References from Instance and pointers from the lookups end here. The next Instance call starts
// from the defaults and loads the asset again.
void HudSetting::ReleaseInstance() { Slot().reset(); }

void HudSetting::ApplySetting(const HudAniSetting& hudSetting) {
  // Tests the slot instead of calling Instance, which would create the settings and load the asset
  // just to overwrite them.
  if (Slot()) Slot()->InitSetting(hudSetting);
}

void HudSetting::Init() {
  // InitSetting does not replace an entry that is already in the map, so entries of an earlier run
  // must go first.
  NumberSettingMap.clear();
  TitleSets = {};
  // Must precede LoadSetting: a template can build this component only once its type is
  // registered.
  HudAniSetting::RegisterTemplateComponent();
  engine::GameObject* go = UIAssetLoader::LoadSetting();
  // Without the asset or its component the built-in values stay and TitleSets holds null pointers,
  // so GetTitleAttribute returns null for every type.
  if (!go) return;
  const HudAniSetting* component = go->GetComponent<HudAniSetting>();
  if (!component) return;
  InitSetting(*component);
}

void HudSetting::InitSetting(const HudAniSetting& c) {
  for (const HUDNumberSettingPtr& n : c.NumberSettings) {
    if (!n) continue;
    // The kind indexes NumberAttibute below, which has kHudNumberKinds slots, so 12 would already
    // write past its end.
    if (n->NumberType < 0 || n->NumberType >= kHudNumberKinds) {
      engine::Debug::LogError("HudSetting: number kind " + std::to_string(n->NumberType) + " out of range 0.." +
                              std::to_string(kHudNumberKinds - 1) + ", entry skipped");
      continue;
    }
    // If the asset lists kind 3 twice, with animations A and then B, a freshly cleared map keeps
    // the first entry with A while NumberAttibute[3] ends as B. GetNumberSetting and
    // GetNumberAttribute then give different animations for that kind.
    NumberSettingMap.emplace(n->NumberType, n);       // the first entry of a kind stays
    NumberAttibute[n->NumberType] = n->AnimAttibute;  // the last entry's animation wins
  }
  m_fDurationTime = c.m_fDurationTime;
  m_bKeep1280x720 = c.m_bKeep1280x720;
  m_fTitleScaleMin = c.m_fTitleScaleMin;
  m_fTitleScaleMax = c.m_fTitleScaleMax;
  m_fNumberScaleMin = c.m_fNumberScaleMin;
  m_fNumberScaleMax = c.m_fNumberScaleMax;
  CameraNearDist = c.CameraNearDist;
  CameraFarDist = c.CameraFarDist;
  // A null list becomes an empty one, so the set exists and its GetTitle returns null. A list is
  // shared with the component, while oneSet below copies its single style.
  auto listSet = [](const HudTitleAttributeList& l) {
    return std::make_shared<HudTitleLabelSet>(l ? l : std::make_shared<std::vector<HudTitleAttribute>>());
  };
  auto oneSet = [](const HudTitleAttribute& a) { return std::make_shared<HudTitleLabelSet>(a); };
  // The slot numbers must match HUDTilteType, because GetTitleSet uses the type as the index. Each
  // run replaces the sets and may free the old ones, so style pointers fetched earlier must not be
  // kept across it.
  TitleSets[0] = listSet(c.PlayerTitle);
  TitleSets[1] = listSet(c.PrestigeTitle);
  TitleSets[2] = oneSet(c.PlayerCorp);
  TitleSets[3] = listSet(c.DesignationTitle);
  TitleSets[4] = listSet(c.MonsterTitle);
  TitleSets[5] = oneSet(c.ItemName);
  TitleSets[6] = oneSet(c.PetName);
  TitleSets[7] = oneSet(c.Blood);
  TitleSets[8] = oneSet(c.PKFlag);
  TitleSets[9] = oneSet(c.HeadIcon);
  m_fTitleOffsetY = c.m_fTitleOffsetY;
  // Names are resolved only at this moment: one the atlas configuration cannot resolve yet gives
  // 0, and the 0 stays until the next copy. No caller name is passed, so unknown sprites are not
  // logged here.
  m_nBloodBk = HudSpriteNameToID(c.m_szBloodBk);
  m_nBloodRed = HudSpriteNameToID(c.m_szBloodRed);
  m_nBloodGreen = HudSpriteNameToID(c.m_szBloodGreen);
  m_nBloodBlue = HudSpriteNameToID(c.m_szBloodBlue);
  m_nBloodBkWidth = c.m_nBloodBkWidth;
  m_nBloodBkHeight = c.m_nBloodBkHeight;
  m_nBloodWidth = c.m_nBloodWidth;
  m_nBloodHeight = c.m_nBloodHeight;
  m_fTestBloodPos = c.m_fTestBloodPos;
  m_nTeamFlagPic = HudSpriteNameToID(c.TeamFlagSprite);
  m_nPKFlagPic = HudSpriteNameToID(c.PKFlagSprite);
  m_nNpcMissionPic = HudSpriteNameToID(c.NpcMessionSprite);
  // The digit is the index: slot 7 holds the id of the header followed by "7".
  for (int k = 0; k < 10; ++k) MeridianPic[k] = HudSpriteNameToID(c.MeridianNumbHeader + std::to_string(k));
  m_nTalkBk = HudSpriteNameToID(c.m_szTalkBk);
  m_nTalkWidth = c.m_nTalkWidth;
  TalkBorderWidth = c.TalkBorderWidth;
  TalkBorderHeight = c.TalkBorderHeight;
  m_nTalkBkOffsetY = c.m_nTalkBkOffsetY;
  m_fTalkShowTime = c.m_fTalkShowTime;
  m_fTalkOffsetY = c.m_fTalkOffsetY;
  m_vTalkOffset = c.m_vTalkOffset;
  // Shared with the component and, unlike the title sets, left null when the asset gives no list,
  // so readers must test it.
  TalkTitle = c.TalkTitle;
  HideAllTitle = c.HideAllTitle;
}

const HudTitleLabelSet* HudSetting::GetTitleSet(int32_t titleType) const {
  // Also refuses 10, the enum's Tilte_Number, which is a count and not a type.
  if (titleType < 0 || titleType >= static_cast<int32_t>(TitleSets.size())) {
    engine::Debug::LogError("HudSetting: title type " + std::to_string(titleType) + " out of range 0..9");
    return nullptr;
  }
  return TitleSets[titleType].get();
}

const HudTitleAttribute* HudSetting::GetTitleAttribute(int32_t titleType, int32_t colorIndex) const {
  const HudTitleLabelSet* set = GetTitleSet(titleType);
  // Only the type can be refused; a colour index out of range falls back to the first or last
  // style.
  return set ? set->GetTitle(colorIndex) : nullptr;
}

const HudAnimAttibute* HudSetting::GetNumberAttribute(int32_t kind) const {
  if (kind < 0 || kind >= kHudNumberKinds) {
    engine::Debug::LogError("HudSetting: number kind " + std::to_string(kind) + " out of range");
    return nullptr;
  }
  // InitSetting writes the slots in place, so this pointer survives a new copy of the settings and
  // then shows the new values.
  return &NumberAttibute[kind];
}

const HUDNumberSetting* HudSetting::GetNumberSetting(int32_t kind) const {
  if (kind < 0 || kind >= kHudNumberKinds) {
    engine::Debug::LogError("HudSetting: number kind " + std::to_string(kind) + " out of range");
    return nullptr;
  }
  // A valid kind the asset does not name gives null without a log, whereas GetNumberAttribute
  // returns a default animation for it.
  auto it = NumberSettingMap.find(kind);
  return it == NumberSettingMap.end() ? nullptr : it->second.get();
}

}  // namespace emberlyn
