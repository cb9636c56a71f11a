/*
 * Builds canvas trees in code and hands them out by name. Small helpers create a child, place it
 * by its anchors and add components, and the screen builders are put together from them. A
 * mutex-guarded registry maps names to builders; it starts with the two built-in screens, and
 * registering a name again replaces its builder. Each instantiation runs the builder anew, so
 * instances share no objects.
 */
#include "engine/ui/UILayouts.h"

#include <map>
#include <mutex>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {
namespace {

GameObject* Child(GameObject* parent, const char* name, Vector2 aMin, Vector2 aMax, Vector2 size, Vector2 pos) {
  GameObject* go = GameObject::Create(name, parent);
  RectTransform::Of(go)->Set(aMin, aMax, {0.5f, 0.5f}, size, pos);
  return go;
}

// Labels take no pointer hits, so a press on a button's text reaches the button beneath it.
Text* AddText(GameObject* go, const std::string& s, int fontSize, TextAnchor align) {
  auto* t = go->AddComponent<Text>();
  t->set_text(s);
  t->fontSize = fontSize;
  t->alignment = align;
  t->raycastTarget = false;
  return t;
}

// Both screens are laid out against a 1280 by 720 reference and scaled to the real screen. The
// boot screen passes 100 and the init screen 90, which ranks the boot screen higher when both
// exist.
GameObject* OverlayRoot(const char* name, GameObject* parent, int sortingOrder) {
  GameObject* root = GameObject::Create(name, parent);
  RectTransform::Of(root)->Stretch();
  root->AddComponent<Canvas>()->sortingOrder = sortingOrder;
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  return root;
}

GameObject* Background(GameObject* root, Color c) {
  GameObject* bg = Child(root, "Background", {0, 0}, {1, 1}, {0, 0}, {0, 0});
  auto* img = bg->AddComponent<Image>();
  img->color = c;
  return bg;
}

GameObject* MakeButton(GameObject* parent, const char* name, Vector2 pos, const char* label) {
  GameObject* b = Child(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 64}, pos);
  b->AddComponent<Image>()->color = {0.85f, 0.62f, 0.2f, 1};
  b->AddComponent<Button>();
  GameObject* t = Child(b, "Text", {0, 0}, {1, 1}, {0, 0}, {0, 0});
  AddText(t, label, 28, TextAnchor::MiddleCenter);
  return b;
}

GameObject* BuildAppStartView(GameObject* parent) {
  GameObject* root = OverlayRoot("AppStartView", parent, 100);
  Background(root, {0.08f, 0.06f, 0.1f, 1});

  GameObject* bar = Child(root, "ExtractProgress", {0.1f, 0.1f}, {0.9f, 0.1f}, {0, 24}, {0, 0});
  auto* slider = bar->AddComponent<Slider>();
  // The bar shows progress, so the user must not be able to drag it.
  slider->interactable = false;
  Child(bar, "Background", {0, 0}, {1, 1}, {0, 0}, {0, 0})->AddComponent<Image>()->color = {0.2f, 0.2f, 0.2f, 1};
  auto* fill = Child(bar, "Fill", {0, 0}, {1, 1}, {0, 0}, {0, 0})->AddComponent<Image>();
  fill->color = {0.95f, 0.7f, 0.25f, 1};
  fill->type = Image::Type::Filled;
  fill->set_fillAmount(0);
  fill->raycastTarget = false;
  // Being persistent, this listener survives RemoveAllListeners. It holds handles and tests them,
  // since either component may be gone when the event fires. The fill takes the normalized value,
  // so the slider's range need not be 0 to 1.
  slider->onValueChanged.AddPersistentListener([h = Handle<Image>(fill), slider = Handle<Slider>(slider)](float) {
    if (h && slider) h->set_fillAmount(slider->normalizedValue());
  });

  AddText(Child(root, "Text", {0.5f, 0.1f}, {0.5f, 0.1f}, {1000, 40}, {0, 50}), "", 24, TextAnchor::MiddleCenter);
  AddText(Child(root, "UpdateProgress", {0.5f, 0.1f}, {0.5f, 0.1f}, {1000, 36}, {0, 90}), "", 20,
          TextAnchor::MiddleCenter);

  GameObject* tip = Child(root, "TipView", {0, 0}, {1, 1}, {0, 0}, {0, 0});
  tip->AddComponent<Image>()->color = {0, 0, 0, 0.6f};  // dims and blocks what lies behind
  Child(tip, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {640, 360}, {0, 0})->AddComponent<Image>()->color = {0.15f, 0.13f,
                                                                                                       0.18f, 1};
  AddText(Child(tip, "TipText", {0.5f, 0.5f}, {0.5f, 0.5f}, {560, 180}, {0, 50}), "", 26, TextAnchor::MiddleCenter);
  // Buttons are 200 wide, so centres at -130 and 130 leave a gap of 60 between them.
  MakeButton(tip, "ConfirmBtn", {-130, -110}, "确定");
  MakeButton(tip, "CancelBtn", {130, -110}, "取消");
  return root;
}

GameObject* BuildGameInitView(GameObject* parent) {
  GameObject* root = OverlayRoot("GameInitView", parent, 90);
  Background(root, {0.08f, 0.06f, 0.1f, 1});
  return root;
}

struct Registry {
  std::mutex mu;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, UILayouts::Builder, std::less<>> builders{
      {"AppStartView", BuildAppStartView},
      {"GameInitView", BuildGameInitView},
  };
};
// Made on first use, so layouts can also be registered during static initialisation.
Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

GameObject* UILayouts::Instantiate(std::string_view name, GameObject* parent) {
  // The builder is copied out and the lock released before it runs: a builder may itself call into
  // this class, and the mutex is not recursive. An empty builder gives null, as an unknown name
  // does.
  Builder b;
  {
    std::lock_guard<std::mutex> lock(Reg().mu);
    auto it = Reg().builders.find(name);
    if (it == Reg().builders.end()) return nullptr;
    b = it->second;
  }
  return b ? b(parent) : nullptr;
}

bool UILayouts::Has(std::string_view name) {
  std::lock_guard<std::mutex> lock(Reg().mu);
  return Reg().builders.find(name) != Reg().builders.end();
}

void UILayouts::Register(std::string name, Builder builder) {
  std::lock_guard<std::mutex> lock(Reg().mu);
  Reg().builders[std::move(name)] = std::move(builder);
}

// The names come out sorted, since the map is ordered.
std::vector<std::string> UILayouts::Names() {
  std::lock_guard<std::mutex> lock(Reg().mu);
  std::vector<std::string> out;
  for (auto& [k, v] : Reg().builders) out.push_back(k);
  return out;
}

}  // namespace engine
