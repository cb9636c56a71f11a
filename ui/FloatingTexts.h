#pragma once
// Canvas floating texts and images (damage, healing and gain numbers, short notices): each addition
// pops up (scale curve), waits, then rises (offset curve) and fades (alpha curve). Entries are pooled;
// numbers of one sign that arrive within a second merge; the live list is kept sorted by the time
// each entry starts to move, capped at maxTextCount, and stacked so rising entries do not overlap.
//
// HUDText places labels under its own object; WorldPosHud under a parent named per addition;
// EffectTextHudView and EffectImageHudView copy template objects and replay their tweens.
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/AnimationCurve.h"
#include "engine/ui/Graphic.h"
#include "ui/UITweener.h"

namespace emberlyn {

// The value of an addition: nothing, a 32-bit or 64-bit integer, a 32-bit float, a double or a text.
// The integers and the float are numbers (merged, shown signed); the rest shows its text form.
using HudValue = std::variant<std::monostate, int32_t, int64_t, float, double, std::string>;

struct HudEntry {
  float time = 0;    // clock reading when made or taken from the pool
  float stay = 0;    // seconds before moving
  float offset = 0;  // last value of the offset curve
  double val = 0;    // the number shown, 0 for a text; merged sums stay within 64-bit integers
  engine::Handle<engine::Text> label;
  engine::Handle<engine::RectTransform> labelRectTrans;
  engine::Handle<engine::GameObject> labelTrans;  // the entry's node (the copy's root for copies)
  // Copies of templates.
  std::string TemplateName;
  engine::Handle<engine::Image> image;
  std::vector<engine::Handle<engine::Graphic>> graphics;
  std::vector<engine::Handle<UITweener>> tweens;
  engine::Vector3 startPos;
  engine::Handle<engine::GameObject> parent;  // where the last addition placed it
  float movementStart() const { return time + stay; }
};

// Settings of the text labels (HUDText, WorldPosHud, EffectTextHudView).
struct HudTextSettings {
  std::string trueTypeFont;  // font family; empty: the default UI font
  int fontSize = 20;
  engine::FontStyle fontStyle = engine::FontStyle::Normal;
  bool applyGradient = false;
  engine::Color gradientTop{1, 1, 1, 1};
  engine::Color gradienBottom{0.7f, 0.7f, 0.7f, 1};
  engine::Color effectColor{0, 0, 0, 1};  // kept for the scripts; not drawn
};

class FloatingHudBase : public engine::Component {
 public:
  std::shared_ptr<engine::AnimationCurve> offsetCurve, alphaCurve, scaleCurve;
  int maxTextCount = 5;
  int hudTextDepth = 0;  // kept for the scripts; not drawn
  float spacing = 0;

  FloatingHudBase();
  bool isVisible() const { return !mList.empty(); }
  // The clock of every time here: real seconds since start-up.
  static float Now();
  static int Comparison(const HudEntry& a, const HudEntry& b);

  void Update() override;

  const std::vector<std::shared_ptr<HudEntry>>& entries() const { return mList; }
  size_t pooledCount() const;
  float endOfLife() const;

 protected:
  // Copies the keys of the three curves (they give the end of an entry's life).
  void CaptureKeys();
  HudEntry* Create(const std::string& pool);
  void Delete(HudEntry* e);
  void SortAndTrim();
  // The merging entry for a number: made within the last second, same sign (and accepted by Joins).
  HudEntry* FindMerge(double number, float now);
  virtual bool Joins(const HudEntry&) const { return true; }

  virtual std::shared_ptr<HudEntry> CreateNewEntry(const std::string& pool) = 0;
  virtual void SetShown(HudEntry& e, bool shown) = 0;
  // One frame of animation: t since the movement start, s the scale curve's value.
  virtual void Animate(HudEntry& e, float t, float s) = 0;
  virtual float RowHeight(const HudEntry& e) const = 0;
  virtual void Place(HudEntry& e, float y) = 0;
  // Disabling hides the labels (HUDText, WorldPosHud).
  void HideLive();

  std::vector<std::shared_ptr<HudEntry>> mList;
  std::map<std::string, std::vector<std::shared_ptr<HudEntry>>> mUnused;
  int counter = 0;
  std::vector<engine::Keyframe> offsets, alphas, scales;
};

// Labels of text with the shared text settings.
class HudLabelBase : public FloatingHudBase, public HudTextSettings {
 public:
  // Reads trueTypeFont; a write is stored only when it names an installed font.
  const std::string& ambigiousFont() const { return trueTypeFont; }
  void set_ambigiousFont(const std::string& family);

 protected:
  void SetupLabel(engine::Text* label) const;
  // The steps both label views share: the value's text, merging, taking an entry. Returns the new
  // entry for the caller to place, or null when nothing was added or the number merged.
  HudEntry* AddValue(const HudValue& obj, engine::Color c, float stayDuration);
  static std::string TextOf(const HudValue& v, bool* isNumber, double* number);
  // Rounded halves to even and saturated to 64-bit integers, so a large gain never wraps negative.
  static std::string NumberText(double v);
};

class HUDText : public HudLabelBase {
 public:
  void Awake() override;
  void OnDisable() override { HideLive(); }
  void Add(const HudValue& obj, engine::Color c, float stayDuration);

 protected:
  std::shared_ptr<HudEntry> CreateNewEntry(const std::string& pool) override;
  void SetShown(HudEntry& e, bool shown) override;
  void Animate(HudEntry& e, float t, float s) override;
  float RowHeight(const HudEntry& e) const override;
  void Place(HudEntry& e, float y) override;
};

class WorldPosHud : public HudLabelBase {
 public:
  void Awake() override { CaptureKeys(); }
  void OnDisable() override { HideLive(); }
  void Add(const HudValue& obj, engine::Color c, float stayDuration, engine::Vector3 startPos,
           engine::GameObject* parent, engine::Vector2 anchorMax, engine::Vector2 anchorMin);

 protected:
  // Numbers merge only into an entry under the same parent.
  bool Joins(const HudEntry& e) const override { return e.parent.get() == pendingParent_; }
  std::shared_ptr<HudEntry> CreateNewEntry(const std::string& pool) override;
  void SetShown(HudEntry& e, bool shown) override;
  void Animate(HudEntry& e, float t, float s) override;
  float RowHeight(const HudEntry& e) const override;
  void Place(HudEntry& e, float y) override;

 private:
  engine::GameObject* pendingParent_ = nullptr;
};

// Shared by the two template views: copies, placement under a parent, tween replays.
class HudCopyBase : public FloatingHudBase {
 public:
  bool CurveSwitch = true;

 protected:
  std::shared_ptr<HudEntry> CopyOf(engine::GameObject* tpl, const std::string& pool);
  void PlaceAndReplay(HudEntry& e, engine::Vector3 startPos, engine::GameObject* parent, engine::Vector2 anchorMax,
                      engine::Vector2 anchorMin);
  void SetShown(HudEntry& e, bool shown) override;
  void Animate(HudEntry& e, float t, float s) override;
  void Place(HudEntry& e, float y) override;
};

class EffectTextHudView : public HudCopyBase, public HudTextSettings {
 public:
  std::vector<engine::Handle<engine::GameObject>> Templates;

  void Awake() override;
  // False (and nothing added) when no template bears the name.
  bool Add(const std::string& obj, const std::string& templateName, engine::Color c, float stayDuration,
           engine::Vector3 startPos, engine::GameObject* parent, engine::Vector2 anchorMax, engine::Vector2 anchorMin);
  bool AddDefault(const std::string& obj, engine::Color c, float stayDuration, engine::Vector3 startPos,
                  engine::GameObject* parent, engine::Vector2 anchorMax, engine::Vector2 anchorMin);
  bool HasTemplate(const std::string& name) const { return _templateMap.count(name) != 0; }

 protected:
  std::shared_ptr<HudEntry> CreateNewEntry(const std::string& pool) override;
  float RowHeight(const HudEntry& e) const override;

 private:
  std::map<std::string, engine::Handle<engine::GameObject>> _templateMap;
};

class EffectImageHudView : public HudCopyBase {
 public:
  engine::Handle<engine::GameObject> ImageHudTemplate;

  void Awake() override;
  void Add(const std::string& sprite, float stayDuration, engine::Vector3 startPos, engine::GameObject* parent,
           engine::Vector2 anchorMax, engine::Vector2 anchorMin);

 protected:
  std::shared_ptr<HudEntry> CreateNewEntry(const std::string& pool) override;
  float RowHeight(const HudEntry& e) const override;
};

}  // namespace emberlyn
