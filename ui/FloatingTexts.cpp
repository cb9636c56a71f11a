/*
 * Runs the life of floating entries, which move between a live list and pools keyed by template
 * name. An Add call takes an entry through Create, fills and places it, then calls SortAndTrim,
 * which may send an entry straight back to its pool. Each Update animates the live entries,
 * returns finished ones through Delete and stacks the rest. The base class owns the lists and
 * timing, while the views supply the object work through virtual methods. Awake must run first,
 * since it captures the curve keys that decide how long an entry lives.
 */
#include "ui/FloatingTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "ui/SpecialGraphics.h"

namespace emberlyn {

using engine::Color;
using engine::GameObject;
using engine::Keyframe;
using engine::Vector2;
using engine::Vector3;

namespace {

// Makes a new curve on each call, so every view starts with curves of its own.
std::shared_ptr<engine::AnimationCurve> TwoKeys(float t0, float v0, float t1, float v1) {
  return std::make_shared<engine::AnimationCurve>(std::vector<Keyframe>{{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

// Relies on the keys being in time order. A curve without keys gives 0 and so never lengthens an
// entry's life.
float LastKeyTime(const std::vector<Keyframe>& keys) { return keys.empty() ? 0.0f : keys.back().time; }

float Eval(const std::shared_ptr<engine::AnimationCurve>& c, float t) { return c ? c->Evaluate(t) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------- FloatingHudBase

FloatingHudBase::FloatingHudBase()
    : offsetCurve(TwoKeys(0, 0, 3, 40)), alphaCurve(TwoKeys(1, 1, 3, 0)), scaleCurve(TwoKeys(0, 0, 0.25f, 1)) {}

float FloatingHudBase::Now() { return engine::Time::realtimeSinceStartup(); }

int FloatingHudBase::Comparison(const HudEntry& a, const HudEntry& b) {
  if (a.movementStart() < b.movementStart()) return -1;
  if (a.movementStart() > b.movementStart()) return 1;
  return 0;
}

// The copies serve only endOfLife. Animation reads the curves themselves, so a later change to a
// curve alters the motion but not the lifetime until this runs again.
void FloatingHudBase::CaptureKeys() {
  offsets = offsetCurve ? offsetCurve->keys() : std::vector<Keyframe>{};
  alphas = alphaCurve ? alphaCurve->keys() : std::vector<Keyframe>{};
  scales = scaleCurve ? scaleCurve->keys() : std::vector<Keyframe>{};
}

// Counted from the movement start, not from creation. The default curves end at 3, 3 and 0.25,
// giving 3, so an entry with a stay of 2 lives about 5 seconds.
float FloatingHudBase::endOfLife() const {
  return std::max({LastKeyTime(offsets), LastKeyTime(alphas), LastKeyTime(scales)});
}

size_t FloatingHudBase::pooledCount() const {
  size_t n = 0;
  for (auto& [k, v] : mUnused) n += v.size();
  return n;
}

// Returns a pointer owned by mList, or null when the view cannot make an entry. A reused entry
// still has its old text, val and stay, so the caller must set them all.
HudEntry* FloatingHudBase::Create(const std::string& pool) {
  auto& unused = mUnused[pool];
  std::shared_ptr<HudEntry> e;
  if (!unused.empty()) {
    e = unused.back();
    unused.pop_back();
    e->time = Now();
    // Copies with CurveSwitch off never write their offset, so a value left from an earlier use
    // would push the whole stack up in Update.
    e->offset = 0;
    SetShown(*e, true);
  } else {
    e = CreateNewEntry(pool);
    if (!e) return nullptr;
    ++counter;
  }
  mList.push_back(e);
  return e.get();
}

void FloatingHudBase::Delete(HudEntry* e) {
  for (size_t i = 0; i < mList.size(); ++i)
    if (mList[i].get() == e) {
      // This extra reference keeps the entry alive between leaving the live list and entering the
      // pool.
      std::shared_ptr<HudEntry> keep = mList[i];
      mList.erase(mList.begin() + static_cast<std::ptrdiff_t>(i));
      // TemplateName is the pool key. It is empty for plain labels and image copies, matching the
      // empty name their Add passes to Create.
      mUnused[keep->TemplateName].push_back(keep);
      SetShown(*keep, false);
      return;
    }
}

// Drops the entry due to move last, which can be the newest. With a cap of 5 and entries due at 1
// to 5, one due at 6 goes back at once, while one due at 3 displaces the one due at 5. One removal
// is enough because each Add brings one entry. Callers must be done with their entry pointer
// before this call.
void FloatingHudBase::SortAndTrim() {
  std::sort(mList.begin(), mList.end(), [](const auto& a, const auto& b) { return Comparison(*a, *b) < 0; });
  if (static_cast<int>(mList.size()) > maxTextCount) Delete(mList.back().get());
}

HudEntry* FloatingHudBase::FindMerge(double number, float now) {
  // Searches from the latest mover back. The window counts from creation and merging does not
  // renew it: an entry made at 10 accepts numbers up to 11. A val of 0 marks a text, which never
  // merges.
  for (size_t i = mList.size(); i-- > 0;) {
    HudEntry& e = *mList[i];
    if (!(e.time + 1 < now) && e.val != 0 && (e.val > 0) == (number > 0) && Joins(e)) return &e;
  }
  return nullptr;
}

void FloatingHudBase::HideLive() {
  // Hidden entries stay live and their clock keeps running, so the next Update shows them again or
  // retires them. Walking backwards keeps the remaining indexes valid after an erase.
  for (size_t i = mList.size(); i-- > 0;) {
    HudEntry& e = *mList[i];
    if (e.labelTrans)
      SetShown(e, false);
    else
      mList.erase(mList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void FloatingHudBase::Update() {
  const float now = Now();
  const float end = endOfLife();
  for (size_t i = mList.size(); i-- > 0;) {
    // Skips an index past the end, should a step have shortened the list by more than one entry.
    if (i >= mList.size()) continue;
    std::shared_ptr<HudEntry> e = mList[i];
    if (!e->labelTrans) {  // its object is gone (destroyed with a parent)
      mList.erase(mList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Two clocks are used: scale runs from creation, so the pop comes at once, while offset and
    // alpha run from the movement start. For an entry made at 10 with a stay of 2, at time 11
    // scale is read at 1 and t is -1; with an end of 3 it is retired after 15.
    const float t = now - e->movementStart();
    Animate(*e, t, Eval(scaleCurve, now - e->time));
    if (t > end)
      Delete(e.get());
    else
      SetShown(*e, true);
  }
  // Stacks from the latest mover at the bottom to the earliest at the top. An entry sits at its
  // own offset unless the rows below already reach higher. With spacing 0 and rows of 20, if the
  // lower entry has offset 0, one above with offset 5 is placed at 20, and one with offset 30 at
  // 30.
  float running = 0;
  for (size_t i = mList.size(); i-- > 0;) {
    HudEntry& e = *mList[i];
    running = std::max(running, e.offset);
    Place(e, running + spacing * static_cast<float>(i));
    running += static_cast<float>(engine::Mathf::RoundToInt(RowHeight(e)));
  }
}

// ---------------------------------------------------------------- labels

void HudLabelBase::set_ambigiousFont(const std::string& family) {
  if (engine::FontByName(family)) trueTypeFont = family;
}

void HudLabelBase::SetupLabel(engine::Text* label) const {
  label->font = trueTypeFont;
  label->fontSize = fontSize;
  label->fontStyle = fontStyle;
  // Overflow is required because ApplyLabelFrame shrinks the rectangle to the scale value, about
  // one unit, which would otherwise wrap or cut the text.
  label->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  label->verticalOverflow = engine::VerticalWrapMode::Overflow;
  label->alignment = engine::TextAnchor::MiddleCenter;
  label->raycastTarget = false;
  if (applyGradient) {
    // Adds a component without looking for an existing one, so this must run once per label.
    // Pooled labels are not set up again and keep the settings they were made with.
    auto* g = label->gameObject()->AddComponent<TextGradientColor>();
    g->topColor = static_cast<engine::Color32>(gradientTop);
    g->bottomColor = static_cast<engine::Color32>(gradienBottom);
  }
}

namespace {
// 2^63: the first double past the largest 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

// Both bounds are exact doubles, so a clamped sum still meets the limit tests in NumberText.
double Saturate(double v) { return std::clamp(v, -kInt64Limit, kInt64Limit); }
}  // namespace

std::string HudLabelBase::NumberText(double v) {
  const double r = std::nearbyint(v);  // halves to even in the default rounding mode
  int64_t n = 0;
  // The largest 64-bit integer has no exact double and rounds up to 2^63, and casting a double
  // that large is undefined, so the limits are tested before the cast.
  if (r >= kInt64Limit)
    n = std::numeric_limits<int64_t>::max();
  else if (r <= -kInt64Limit)
    n = std::numeric_limits<int64_t>::min();
  else
    n = static_cast<int64_t>(r);
  // Zero also gets a plus sign. 2.5 gives "+2", 3.5 gives "+4" and 0.4 gives "+0".
  return n < 0 ? std::to_string(n) : "+" + std::to_string(n);
}

std::string HudLabelBase::TextOf(const HudValue& v, bool* isNumber, double* number) {
  *isNumber = false;
  *number = 0;
  if (auto* i = std::get_if<int32_t>(&v)) {
    *isNumber = true;
    *number = *i;
    return NumberText(*number);
  }
  if (auto* i = std::get_if<int64_t>(&v)) {
    *isNumber = true;
    *number = static_cast<double>(*i);
    return NumberText(*number);
  }
  if (auto* f = std::get_if<float>(&v)) {
    *isNumber = true;
    *number = *f;
    return NumberText(*f);
  }
  // A double leaves isNumber false, so it never merges and has no plus sign: 1.5 shows as "1.5".
  // The shortest form of a double takes at most 24 characters, so the buffer is large enough.
  if (auto* d = std::get_if<double>(&v)) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, r.ptr);
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  // The empty value gives an empty text, which still takes an entry.
  return {};
}

namespace {

// A new label object under parent (named by the counter), scale 0.001.
std::shared_ptr<HudEntry> NewLabelEntry(GameObject* parent, int counter) {
  // The clock is read here because Create stamps only the entries it reuses.
  auto e = std::make_shared<HudEntry>();
  e->time = FloatingHudBase::Now();
  GameObject* go = GameObject::Create(std::to_string(counter), parent);
  e->labelTrans = go;
  e->labelRectTrans = engine::RectTransform::Of(go);
  e->label = go->AddComponent<engine::Text>();
  go->localScale = {0.001f, 0.001f, 0.001f};
  return e;
}

void ApplyLabelFrame(HudEntry& e, float t, float s, const std::shared_ptr<engine::AnimationCurve>& offset,
                     const std::shared_ptr<engine::AnimationCurve>& alpha) {
  e.offset = Eval(offset, t);
  if (auto* l = e.label.get()) {
    l->color.a = Eval(alpha, t);
    l->SetVerticesDirty();
  }
  if (auto* rt = e.labelRectTrans.get()) rt->set_sizeDelta({s, s});
  // The floor keeps the node from collapsing to zero scale, as when the scale curve starts at 0.
  float k = std::max(s, 0.001f);
  if (auto* n = e.labelTrans.get()) n->localScale = {k, k, k};
}

// The row follows the current scale, so a label popping in takes up room gradually: font size 20
// at scale 0.5 counts as 10. A missing node or label takes none.
float LabelRow(const HudEntry& e) {
  const GameObject* n = e.labelTrans.get();
  const engine::Text* l = e.label.get();
  return n && l ? n->localScale.y * static_cast<float>(l->fontSize) : 0.0f;
}

// Turns off only the text component; the node itself stays active.
void ShowLabel(HudEntry& e, bool shown) {
  if (auto* l = e.label.get()) l->set_enabled(shown);
}

}  // namespace

// ---------------------------------------------------------------- HUDText

void HUDText::Awake() {
  // Fills the pool ahead of time so that the first additions need no new objects.
  for (int i = 0; i < maxTextCount; ++i) {
    auto e = CreateNewEntry("");
    ++counter;
    SetShown(*e, false);
    mUnused[""].push_back(e);
  }
  // Without captured keys the life would be 0, and entries would vanish as soon as their stay
  // ended.
  CaptureKeys();
}

std::shared_ptr<HudEntry> HUDText::CreateNewEntry(const std::string&) {
  auto e = NewLabelEntry(gameObject(), counter);
  SetupLabel(e->label.get());
  return e;
}

void HUDText::SetShown(HudEntry& e, bool shown) { ShowLabel(e, shown); }
void HUDText::Animate(HudEntry& e, float t, float s) { ApplyLabelFrame(e, t, s, offsetCurve, alphaCurve); }
float HUDText::RowHeight(const HudEntry& e) const { return LabelRow(e); }
void HUDText::Place(HudEntry& e, float y) {
  if (auto* n = e.labelTrans.get()) n->localPosition = {0, y, 0};
}

HudEntry* HudLabelBase::AddValue(const HudValue& obj, Color c, float stayDuration) {
  if (!isActiveAndEnabled()) return nullptr;
  const float now = Now();
  bool isNumber = false;
  double number = 0;
  std::string text = TextOf(obj, &isNumber, &number);
  // Must be tested separately, since NaN does not compare equal to 0 and would pass the next
  // check.
  if (isNumber && std::isnan(number)) return nullptr;  // no value to show or merge
  if (isNumber && number == 0) return nullptr;
  if (isNumber)
    if (HudEntry* m = FindMerge(number, now)) {
      // The merged entry keeps its colour, stay and place; only the sum and text change. A 7 soon
      // after a 5 shows "+12", while a -3 gets its own entry. The sum is unrounded, so 0.4 twice
      // goes from "+0" to "+1".
      m->val = Saturate(m->val + number);
      if (auto* l = m->label.get()) l->set_text(NumberText(m->val));
      return nullptr;
    }
  HudEntry* e = Create("");
  if (!e) return nullptr;
  e->stay = stayDuration;
  if (auto* l = e->label.get()) {
    // Starts transparent; the first Animate writes the real alpha, so the alpha of c is not used.
    l->color = {c.r, c.g, c.b, 0};
    l->set_text(text);
  }
  e->val = isNumber ? number : 0;
  return e;
}

void HUDText::Add(const HudValue& obj, Color c, float stayDuration) {
  HudEntry* e = AddValue(obj, c, stayDuration);
  if (!e) return;
  // A provisional height that the next Update replaces. The list size already includes this entry.
  if (auto* n = e->labelTrans.get()) n->localPosition = {0, spacing * static_cast<float>(mList.size()), 0};
  SortAndTrim();
}

// ---------------------------------------------------------------- WorldPosHud

std::shared_ptr<HudEntry> WorldPosHud::CreateNewEntry(const std::string&) {
  auto e = NewLabelEntry(gameObject(), counter);
  e->labelTrans->layer = gameObject()->layer;
  SetupLabel(e->label.get());
  return e;
}

void WorldPosHud::SetShown(HudEntry& e, bool shown) { ShowLabel(e, shown); }
void WorldPosHud::Animate(HudEntry& e, float t, float s) { ApplyLabelFrame(e, t, s, offsetCurve, alphaCurve); }
float WorldPosHud::RowHeight(const HudEntry& e) const { return LabelRow(e); }
// The stack height is added to the start position, so entries with different start positions keep
// their own origins.
void WorldPosHud::Place(HudEntry& e, float y) {
  if (auto* rt = e.labelRectTrans.get()) rt->set_anchoredPosition({e.startPos.x, e.startPos.y + y});
}

namespace {

void PlaceUnder(HudEntry& e, GameObject* parent, Vector3 startPos, Vector2 anchorMax, Vector2 anchorMin,
                float spacingOffset) {
  GameObject* n = e.labelTrans.get();
  if (!n) return;
  // With no parent given, the node stays where it is in the hierarchy, and the null stored below
  // lets it merge only with additions that also give none.
  if (parent) n->SetParent(parent);
  e.parent = parent;
  e.startPos = startPos;
  auto* rt = engine::RectTransform::Of(n);
  rt->set_anchorMax(anchorMax);
  rt->set_anchorMin(anchorMin);
  rt->set_anchoredPosition({startPos.x, startPos.y + spacingOffset});
}

}  // namespace

void WorldPosHud::Add(const HudValue& obj, Color c, float stayDuration, Vector3 startPos, GameObject* parent,
                      Vector2 anchorMax, Vector2 anchorMin) {
  // Joins reads this while AddValue looks for a merge, so it must be set before the call. It is
  // cleared afterwards so no raw pointer outlives the addition.
  pendingParent_ = parent;
  HudEntry* e = AddValue(obj, c, stayDuration);
  pendingParent_ = nullptr;
  if (!e) return;
  PlaceUnder(*e, parent, startPos, anchorMax, anchorMin, spacing * static_cast<float>(mList.size()));
  SortAndTrim();
}

// ---------------------------------------------------------------- copies of templates

std::shared_ptr<HudEntry> HudCopyBase::CopyOf(GameObject* tpl, const std::string& pool) {
  auto e = std::make_shared<HudEntry>();
  e->time = Now();
  e->TemplateName = pool;
  GameObject* copy = GameObject::Instantiate(tpl, gameObject());
  copy->layer = gameObject()->layer;
  // Templates are kept inactive, so a fresh copy has to be switched on.
  copy->SetActive(true);
  e->labelTrans = copy;
  e->labelRectTrans = engine::RectTransform::Of(copy);
  if (auto* t = copy->GetComponentInChildren<engine::Text>(true)) e->label = t;
  if (auto* i = copy->GetComponentInChildren<engine::Image>(true)) e->image = i;
  // Gathered once, inactive children included, so that the per-frame and replay loops need no
  // search of the hierarchy.
  for (auto* g : copy->GetComponentsInChildren<engine::Graphic>(true)) e->graphics.emplace_back(g);
  for (auto* t : copy->GetComponentsInChildren<UITweener>(true)) e->tweens.emplace_back(t);
  copy->localScale = {0.001f, 0.001f, 0.001f};
  return e;
}

void HudCopyBase::PlaceAndReplay(HudEntry& e, Vector3 startPos, GameObject* parent, Vector2 anchorMax,
                                 Vector2 anchorMin) {
  PlaceUnder(e, parent, startPos, anchorMax, anchorMin, spacing * static_cast<float>(mList.size()));
  for (auto& h : e.tweens)
    if (UITweener* t = h.get()) {
      // A reused copy holds tweens that have already played, so they are rewound before being
      // started again.
      t->ResetToBeginning();
      t->PlayForward();
    }
}

void HudCopyBase::SetShown(HudEntry& e, bool shown) {
  // Switches the whole copy off, children included, where the plain labels only disable their
  // text.
  if (auto* n = e.labelTrans.get()) n->SetActive(shown);
}

void HudCopyBase::Animate(HudEntry& e, float t, float s) {
  // With the switch off, colour and offset are left alone and scale is fixed at 1, leaving the
  // look to the template's tweens. The lifetime still comes from the curves.
  if (CurveSwitch) {
    e.offset = Eval(offsetCurve, t);
    const float a = Eval(alphaCurve, t);
    for (auto& h : e.graphics)
      if (auto* g = h.get()) {
        g->color.a = a;
        g->SetVerticesDirty();
      }
  } else {
    s = 1;
  }
  float k = std::max(s, 0.001f);
  if (auto* n = e.labelTrans.get()) n->localScale = {k, k, k};
}

void HudCopyBase::Place(HudEntry& e, float y) {
  if (auto* rt = e.labelRectTrans.get()) rt->set_anchoredPosition({e.startPos.x, e.startPos.y + y});
}

// ---------------------------------------------------------------- EffectTextHudView

void EffectTextHudView::Awake() {
  CaptureKeys();
  for (auto& h : Templates)
    if (GameObject* t = h.get()) {
      t->SetActive(false);
      // When two templates share a name the first one wins, though both are hidden.
      if (!_templateMap.count(t->name())) {
        _templateMap[t->name()] = t;
        mUnused[t->name()];
      }
    }
}

std::shared_ptr<HudEntry> EffectTextHudView::CreateNewEntry(const std::string& pool) {
  auto it = _templateMap.find(pool);
  GameObject* tpl = it == _templateMap.end() ? nullptr : it->second.get();
  // The template may have been destroyed since Awake; null makes Create fail without touching the
  // live list.
  if (!tpl) return nullptr;
  auto e = CopyOf(tpl, pool);
  if (auto* l = e->label.get()) {
    l->font = trueTypeFont;
    l->fontSize = fontSize;
    l->fontStyle = fontStyle;
    l->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    l->verticalOverflow = engine::VerticalWrapMode::Overflow;
    if (applyGradient) {
      // The template may already carry a gradient, which its copy then has too, so that one is
      // reused.
      auto* g = l->gameObject()->GetOrAddComponent<TextGradientColor>();
      g->topColor = static_cast<engine::Color32>(gradientTop);
      g->bottomColor = static_cast<engine::Color32>(gradienBottom);
    }
  }
  return e;
}

float EffectTextHudView::RowHeight(const HudEntry& e) const {
  const GameObject* n = e.labelTrans.get();
  const engine::Text* l = e.label.get();
  return n && l ? n->localScale.y * static_cast<float>(l->fontSize) : 0.0f;
}

bool EffectTextHudView::Add(const std::string& obj, const std::string& templateName, Color c, float stayDuration,
                            Vector3 startPos, GameObject* parent, Vector2 anchorMax, Vector2 anchorMin) {
  // An unknown template (or one destroyed since) is refused before anything changes.
  auto it = _templateMap.find(templateName);
  if (it == _templateMap.end() || !it->second) return false;
  // True here means only that the template exists; a disabled view adds nothing.
  if (!isActiveAndEnabled()) return true;
  HudEntry* e = Create(templateName);
  if (!e) return false;
  e->stay = stayDuration;
  e->val = 0;
  if (auto* l = e->label.get()) {
    // With the curves on, Animate sets alpha each frame, so it starts at 0. With them off nothing
    // in Animate would raise it, so it starts opaque.
    l->color = {c.r, c.g, c.b, CurveSwitch ? 0.0f : 1.0f};
    l->set_text(obj);
  }
  PlaceAndReplay(*e, startPos, parent, anchorMax, anchorMin);
  SortAndTrim();
  return true;
}

bool EffectTextHudView::AddDefault(const std::string& obj, Color c, float stayDuration, Vector3 startPos,
                                   GameObject* parent, Vector2 anchorMax, Vector2 anchorMin) {
  // The default is the first in the list; an empty list or a destroyed first template is refused.
  if (Templates.empty() || !Templates.front()) return false;
  return Add(obj, Templates.front()->name(), c, stayDuration, startPos, parent, anchorMax, anchorMin);
}

// ---------------------------------------------------------------- EffectImageHudView

void EffectImageHudView::Awake() {
  CaptureKeys();
  if (GameObject* t = ImageHudTemplate.get()) t->SetActive(false);
}

std::shared_ptr<HudEntry> EffectImageHudView::CreateNewEntry(const std::string& pool) {
  GameObject* tpl = ImageHudTemplate.get();
  return tpl ? CopyOf(tpl, pool) : nullptr;
}

float EffectImageHudView::RowHeight(const HudEntry& e) const {
  const GameObject* n = e.labelTrans.get();
  const engine::Image* i = e.image.get();
  // Uses the image's own rectangle, so a sprite 64 high at scale 0.5 takes a row of 32.
  return n && i ? n->localScale.y * engine::RectTransform::Of(i->gameObject())->sizeDelta().y : 0.0f;
}

void EffectImageHudView::Add(const std::string& sprite, float stayDuration, Vector3 startPos, GameObject* parent,
                             Vector2 anchorMax, Vector2 anchorMin) {
  if (!isActiveAndEnabled() || !ImageHudTemplate) return;
  HudEntry* e = Create("");
  if (!e) return;
  e->stay = stayDuration;
  if (auto* i = e->image.get()) {
    i->sprite = sprite;
    // Must follow the sprite assignment, because the size comes from the sprite and RowHeight then
    // reads it.
    i->SetNativeSize();
  }
  PlaceAndReplay(*e, startPos, parent, anchorMax, anchorMin);
  SortAndTrim();
}

}  // namespace emberlyn
