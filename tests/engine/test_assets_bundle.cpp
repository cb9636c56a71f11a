/*
 * Tests asset bundles from their raw bytes up to live scenes. SampleBundle packs assets of several
 * kinds into a byte vector with bundle::Writer, and the tests parse it, open it from memory or
 * from files, or damage it. What they load becomes texts, textures, data objects, and templates
 * that build GameObjects. Async operations and scene loads move on as the engine runs frames, so
 * those tests call Frame or RunFrames before they look at the outcome. The fixture resets the
 * engine around each test and registers the Label component the sample template uses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/SceneManager.h"
#include "engine/assets/Template.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using emberlyn::testing::TempDir;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Marks two opposite corners with different colours, so rows or columns swapped by encoding or
// decoding would show. The other pixels don't matter to the tests.
std::vector<uint8_t> SmallPng() {
  Texture2D t(3, 2);
  t.SetPixel32(0, 0, Color32(255, 0, 0, 255));  // bottom-left
  t.SetPixel32(2, 1, Color32(0, 0, 255, 128));  // top-right
  return t.EncodeToPNG();
}

// The order of the Add calls is part of the contract: the header test reads entries 0 and 2 by
// index, and others count four assets and one scene.
std::vector<uint8_t> SampleBundle() {
  bundle::Writer w;
  w.AddText("Assets/LuaBytes/Main.lua.bytes", "function Main() end");
  w.Add(AssetKind::Texture, "Assets/Art/icon.png", SmallPng());
  w.Add(AssetKind::Data, "Assets/Data/Hud.asset", Bytes(R"({"size":3})"), "HudSetting");
  TemplateNode root;
  root.name = "Panel";
  ComponentData c;
  // Has to match the name registered in SetUp, which is how the component data finds the code that
  // builds it.
  c.type = "Label";
  c.Set("text", std::string("你好"));
  c.Set("size", int64_t(14));
  c.Set("offset", Vector2{1, 2});
  root.components.push_back(c);
  TemplateNode child;
  child.name = "Child";
  child.active = false;
  root.children.push_back(child);
  w.Add(AssetKind::Template, "Assets/UI/Panel.objtpl", Bytes(ToJson(root).dump()), "Layout");
  SceneAsset scene({root});
  w.Add(AssetKind::Scene, "Assets/Scenes/Boot.scene", Bytes(scene.ToJson().dump()));
  // This is an entry index, here the Lua text, so mainAsset() is later expected to be of kind
  // Bytes.
  w.SetMainAsset(0);
  return w.Build();
}

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  // Binary mode matters: in text mode Windows would write each newline byte as two, which shifts
  // the offsets inside the bundle.
  std::ofstream o(p, std::ios::binary);
  o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Label : Component {
  std::string text;
  int64_t size = 0;
  int awakes = 0;
  void Awake() override { ++awakes; }
};

class AssetsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    // The component is added first and its fields are filled in afterwards, so an Awake that runs
    // inside AddComponent would not see text or size yet.
    TemplateComponents::Register("Label", [](GameObject& go, const ComponentData& d) {
      auto* l = go.AddComponent<Label>();
      l->text = d.GetString("text");
      l->size = d.GetInt("size");
    });
  }
  void TearDown() override {
    // The registration is global, so it is taken back here to keep it from reaching other tests.
    TemplateComponents::Unregister("Label");
    Engine::Reset();
  }
};

}  // namespace

TEST_F(AssetsEngineTest, HeaderLayoutIsPositionIndependent) {
  auto b = SampleBundle();
  ASSERT_GE(b.size(), bundle::kHeaderSize);
  EXPECT_EQ(0, std::memcmp(b.data(), "EMBB", 4));
  EXPECT_EQ(bundle::kFormatVersion, b[4] | b[5] << 8);
  EXPECT_EQ(32, b[6] | b[7] << 8);
  uint64_t total = 0;
  // Reads the 8-byte total in little-endian order by starting at the highest byte. A size of 300
  // is stored as 44, 1, 0 and so on, and ends as 1 * 256 + 44.
  for (int i = 7; i >= 0; --i) total = total << 8 | b[8 + i];
  EXPECT_EQ(b.size(), total);
  bundle::Index idx;
  ASSERT_TRUE(bundle::Parse(b.data(), b.size(), idx));
  ASSERT_EQ(5u, idx.entries.size());
  EXPECT_EQ(0, idx.mainAsset);
  EXPECT_EQ("Main.lua.bytes", idx.entries[0].name);
  EXPECT_EQ("HudSetting", idx.entries[2].typeName);
}

TEST_F(AssetsEngineTest, OpensFromLooseFileAndFromOffsetInsideAnotherFile) {
  TempDir dir;
  auto b = SampleBundle();
  WriteBytes(dir / "loose.content", b);
  // An odd distance such as 13 leaves the inner bundle unaligned, so its reader cannot count on
  // aligned integers or on offsets from the start of the file.
  std::vector<uint8_t> big = Bytes("0123456789abc");  // 13 bytes in front
  big.insert(big.end(), b.begin(), b.end());
  // With bytes behind it, the bundle's end has to come from its own header and not from the end of
  // the file.
  big.insert(big.end(), 7, 'z');  // and bytes after
  WriteBytes(dir / "res", big);

  auto loose = AssetBundle::LoadFromFile((dir / "loose.content").string());
  ASSERT_TRUE(loose);
  EXPECT_EQ("loose.content", loose->name());
  auto inner = AssetBundle::LoadFromFile((dir / "res").string(), 13, "inner.content");
  ASSERT_TRUE(inner);
  EXPECT_EQ("inner.content", inner->name());
  EXPECT_EQ(loose->GetAllAssetNames(), inner->GetAllAssetNames());
  auto text = inner->LoadAsset<TextAsset>("Main.lua.bytes");
  ASSERT_TRUE(text);
  EXPECT_EQ("function Main() end", text->text());

  LogCapture log;
  // At offset 12 the first byte is the 'c' of the filler, so the four magic letters don't match.
  EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "res").string(), 12));    // wrong offset
  EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "res").string(), 9999));  // past the end
  EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "missing").string()));
  // The last argument limits the bundle's length, and one byte less than its stated total is
  // already refused.
  EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "res").string(), 13, "x", b.size() - 1));  // longer than its entry
}

TEST_F(AssetsEngineTest, DamagedBundlesOpenAsNull) {
  auto good = SampleBundle();
  // Each function breaks one thing at a fixed byte offset, so a change to the header layout has to
  // be carried over here.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { b[4] = 3; }},
      {"version 0", [](auto& b) { b[4] = 0; }},
      {"truncated", [](auto& b) { b.resize(b.size() - 1); }},
      {"total too small",
       [](auto& b) {
         // Leaves a total of 4, less than the 32-byte header. The higher bytes are already zero
         // for a bundle this small.
         b[8] = 4;
         b[9] = 0;
         b[10] = 0;
       }},
      {"huge count",
       [](auto& b) {
         // Writes 0x7FFFFFFF, low byte first, so the count has to be checked against the real size
         // before it is used for reading entries.
         b[16] = 0xFF;
         b[17] = 0xFF;
         b[18] = 0xFF;
         b[19] = 0x7F;
       }},
      {"main index", [](auto& b) { b[20] = 9; }},
      {"table past end",
       [](auto& b) {
         b[28] = 0xFF;
         b[29] = 0xFF;
       }},
      {"entry kind", [](auto& b) { b[32] = 42; }},
      {"entry data range",
       [](auto& b) {
         // Path and name vary in length, so the still intact bytes are parsed to find them. For
         // this entry at is 32 + 2 + 2 + 30 + 2 + 14 + 2 + 8 = 92.
         bundle::Index idx;
         bundle::Parse(b.data(), b.size(), idx);
         // data length of entry 0 sits 8 bytes before the next entry; make it huge
         size_t at = 32 + 2 + 2 + idx.entries[0].path.size() + 2 + idx.entries[0].name.size() + 2 + 8;
         // The highest byte of a little-endian 64-bit length, so the entry claims far more data
         // than the buffer holds.
         b[at + 7] = 0x7F;
       }},
  };
  LogCapture log;
  for (auto& c : cases) {
    // A fresh copy for each case, so that damage doesn't add up and hide which check refused the
    // bundle.
    auto b = good;
    c.damage(b);
    EXPECT_FALSE(AssetBundle::LoadFromMemory(b)) << c.what;
  }
}

TEST_F(AssetsEngineTest, LoadsByNameExactThenIgnoringCaseAndByType) {
  auto b = AssetBundle::LoadFromMemory(SampleBundle(), "s");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->LoadAsset("Assets/LuaBytes/Main.lua.bytes"));
  EXPECT_TRUE(b->LoadAsset("main.LUA.bytes"));
  EXPECT_TRUE(b->LoadAsset("Hud"));                         // file name without extension
  EXPECT_FALSE(b->LoadAsset<Texture2D>("Main.lua.bytes"));  // wrong type
  EXPECT_FALSE(b->LoadAsset("nothing"));
  // Both spellings give the same object, so a repeated load returns the one already made.
  EXPECT_EQ(b->LoadAsset("Main.lua.bytes"), b->LoadAsset("main.lua.bytes"));  // same object
  EXPECT_EQ(AssetKind::Bytes, b->mainAsset()->kind());
  EXPECT_FALSE(b->LoadAsset("Hud.asset", AssetType::Of(AssetKind::Data, "Other")));
  EXPECT_TRUE(b->LoadAsset("Hud.asset", AssetType::Of(AssetKind::Data, "HudSetting")));
  // The bundle has five entries, but scenes are listed apart, which leaves four here and in
  // LoadAllAssets.
  EXPECT_EQ(4u, b->GetAllAssetNames().size());
  EXPECT_EQ(std::vector<std::string>{"Assets/Scenes/Boot.scene"}, b->GetAllScenePaths());
  EXPECT_EQ(4u, b->LoadAllAssets().size());

  auto tex = b->LoadAsset<Texture2D>("icon.png");
  ASSERT_TRUE(tex);
  EXPECT_EQ(3, tex->width());
  EXPECT_EQ(2, tex->height());
  EXPECT_EQ(255, tex->GetPixel32(0, 0).r);  // bottom row first
  EXPECT_EQ(128, tex->GetPixel32(2, 1).a);
  auto data = b->LoadAsset<DataObject>("Hud.asset");
  ASSERT_TRUE(data);
  EXPECT_EQ(3, data->data()["size"].get<int>());
}

TEST_F(AssetsEngineTest, UnloadWithAndWithoutLoadedObjects) {
  auto a = AssetBundle::LoadFromMemory(SampleBundle(), "a");
  auto keep = a->LoadAsset("Main.lua.bytes");
  // Without the flag, loaded objects outlive the bundle, yet the bundle gives out no more assets
  // and leaves the loaded list. With true, as below, its objects die too, while the variable gone
  // can still be asked.
  a->Unload(false);
  EXPECT_TRUE(keep->alive());
  EXPECT_FALSE(a->LoadAsset("Main.lua.bytes"));
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

  auto b = AssetBundle::LoadFromMemory(SampleBundle(), "b");
  auto gone = b->LoadAsset("Main.lua.bytes");
  b->Unload(true);
  EXPECT_FALSE(gone->alive());
}

TEST_F(AssetsEngineTest, AsyncLoadsFinishAfterTheirFramesWithProgress) {
  TempDir dir;
  WriteBytes(dir / "b.content", SampleBundle());
  // The setting holds for later operations as well, so the asset request and the missing file
  // below also take three frames.
  AsyncOperation::SetFramesToComplete(3);
  auto op = AssetBundle::LoadFromFileAsync((dir / "b.content").string());
  EXPECT_FALSE(op->isDone());
  EXPECT_FALSE(op->assetBundle());
  EXPECT_FLOAT_EQ(0.0f, op->progress());
  int callbacks = 0;
  // Setting the callback after the start is early enough, because the operation can't finish
  // before a frame runs.
  op->completed = [&](AsyncOperation&) { ++callbacks; };
  Engine::Get().RunFrames(2);
  EXPECT_FALSE(op->isDone());
  EXPECT_GT(op->progress(), 0.0f);
  EXPECT_LT(op->progress(), 1.0f);
  Engine::Get().Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(1, callbacks);
  auto bundle = op->assetBundle();
  ASSERT_TRUE(bundle);

  auto req = bundle->LoadAssetAsync("Hud.asset");
  EXPECT_FALSE(req->asset());
  Engine::Get().RunFrames(3);
  ASSERT_TRUE(req->isDone());
  EXPECT_TRUE(req->asset());

  // A missing file still gives an operation that finishes normally; the failure shows only as a
  // null bundle at the end.
  auto missing = AssetBundle::LoadFromFileAsync((dir / "none").string());
  ASSERT_TRUE(missing);
  Engine::Get().RunFrames(3);
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->assetBundle());
}

TEST_F(AssetsEngineTest, TemplateInstantiatesTreeWithTypedFields) {
  auto b = AssetBundle::LoadFromMemory(SampleBundle(), "t");
  auto t = b->LoadAsset<Template>("Panel.objtpl");
  ASSERT_TRUE(t);
  EXPECT_EQ("Layout", t->typeName());
  GameObject* go = t->Instantiate();
  ASSERT_TRUE(go);
  EXPECT_EQ("Panel", go->name());
  auto* label = go->GetComponent<Label>();
  ASSERT_TRUE(label);
  EXPECT_EQ("你好", label->text);
  EXPECT_EQ(14, label->size);
  EXPECT_EQ(1, label->awakes);
  ASSERT_EQ(1, go->childCount());
  EXPECT_FALSE(go->GetChild(0)->activeSelf());
  // Label has no offset field, so this value is checked in the template's own data.
  EXPECT_EQ(Vector2(1, 2).x, t->root().components[0].GetVector2("offset").x);
}

TEST_F(AssetsEngineTest, TemplateJsonRejectsBadTypesAndDeepNesting) {
  TemplateNode n;
  std::string why;
  EXPECT_FALSE(FromJson(
      nlohmann::json::parse(R"({"components":[{"type":"A","fields":[{"name":"x","type":"int","value":"no"}]}]})"), n,
      &why));
  nlohmann::json deep = nlohmann::json::object();
  // Each pass wraps the last object as the only child of a new one, ending 100 levels deep. The
  // braced pair starting with a string is read by nlohmann::json as a key and its value.
  for (int i = 0; i < 100; ++i) deep = {{"children", nlohmann::json::array({deep})}};
  EXPECT_FALSE(FromJson(deep, n, &why));
  EXPECT_NE(std::string::npos, why.find("deep"));
}

TEST_F(AssetsEngineTest, ScenesLoadSingleAndAdditive) {
  bundle::Writer w;
  auto scene = [](const char* root) {
    TemplateNode n;
    n.name = root;
    return Bytes(SceneAsset({n}).ToJson().dump());
  };
  w.Add(AssetKind::Scene, "Assets/Scenes/A.scene", scene("RootA"));
  w.Add(AssetKind::Scene, "Assets/Scenes/B.scene", scene("RootB"));
  auto b = AssetBundle::LoadFromMemory(w.Build(), "scenes");
  ASSERT_TRUE(b->isStreamedSceneAssetBundle());
  GameObject* keeper = GameObject::Create("Keeper");
  Object::DontDestroyOnLoad(keeper);
  // Loose lacks the mark that Keeper has, so the single-mode load must remove the one and spare
  // the other.
  GameObject::Create("Loose");

  ASSERT_TRUE(SceneManager::LoadScene("A"));
  Engine::Get().Frame();
  EXPECT_TRUE(GameObject::Find("RootA"));
  EXPECT_FALSE(GameObject::Find("Loose"));
  EXPECT_TRUE(GameObject::Find("Keeper"));

  // Additive mode keeps scene A, so two scenes are counted afterwards. The short name B is found
  // from the path Assets/Scenes/B.scene.
  auto op = SceneManager::LoadSceneAsync("B", LoadSceneMode::Additive);
  ASSERT_TRUE(op);
  EXPECT_FALSE(GameObject::Find("RootB"));
  Engine::Get().Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(GameObject::Find("RootA"));
  EXPECT_TRUE(GameObject::Find("RootB"));
  EXPECT_EQ(2, SceneManager::sceneCount());

  ASSERT_TRUE(SceneManager::UnloadSceneAsync("B"));
  Engine::Get().RunFrames(2);
  EXPECT_FALSE(GameObject::Find("RootB"));
  EXPECT_EQ(1, SceneManager::sceneCount());

  LogCapture log;
  EXPECT_FALSE(SceneManager::LoadSceneAsync("C"));
  EXPECT_TRUE(log.Contains("Scene 'C' couldn't be loaded"));
}

TEST_F(AssetsEngineTest, TexturePngRoundTripAndRejectsGarbage) {
  Texture2D t(4, 4);
  // Green depends on the row alone, so comparing green finds rows stored upside down. The largest
  // value, 3 * 60 = 180, fits in a byte.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) t.SetPixel32(x, y, Color32(uint8_t(x * 60), uint8_t(y * 60), 7, 255));
  auto png = t.EncodeToPNG();
  auto back = Texture2D::FromPNG(png);
  ASSERT_TRUE(back);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.GetPixel32(x, y).g, back->GetPixel32(x, y).g);
  EXPECT_FALSE(Texture2D::FromPNG(Bytes("not a png")));
  // Half the data still has a valid PNG signature, so the decoder must notice the missing rest and
  // not just check the start.
  png.resize(png.size() / 2);
  EXPECT_FALSE(Texture2D::FromPNG(png));
}

namespace {
// Loads a scene in single mode from its own routine and then looks at its own object.
class SceneSwitcher : public Component {
 public:
  bool aliveAfterLoad = false;
  // The load will destroy the object this routine belongs to, so the lines after it rely on that
  // being put off. The scene name is taken by value, because a coroutine would keep only a
  // reference to a caller's temporary string.
  Routine SwitchTo(std::string scene) {
    SceneManager::LoadScene(scene);
    Handle<GameObject> own(gameObject());
    aliveAfterLoad = static_cast<bool>(own) && GameObject::Find("Switcher") != nullptr;
    if (own) gameObject()->set_name("Switcher (still here)");
    // With no other co_ keyword in the body, this is what makes the function a coroutine.
    co_return;
  }
};
}  // namespace

TEST_F(AssetsEngineTest, ASingleModeLoadInsideAFrameCompletesAtTheEndOfTheFrame) {
  bundle::Writer w;
  TemplateNode n;
  n.name = "RootA";
  w.Add(AssetKind::Scene, "Assets/Scenes/A.scene", Bytes(SceneAsset({n}).ToJson().dump()));
  auto b = AssetBundle::LoadFromMemory(w.Build(), "scenes");
  ASSERT_TRUE(b);
  // A routine started from a hook inside a frame keeps its object for the rest of the frame.
  auto* t = GameObject::Create("Switcher")->AddComponent<SceneSwitcher>();
  // Turns false once the component is destroyed, which the raw pointer t could not show.
  Handle<SceneSwitcher> ht(t);
  bool seenBeforeEnd = false;
  auto hook = Engine::Get().AddFrameHook(FramePhase::Render, [&] {
    // Runs in the same frame after Update has started the routine, and must find the old object
    // alive and RootA not there yet.
    if (ht && ht->aliveAfterLoad) seenBeforeEnd = !GameObject::Find("RootA");
  });
  struct Starter : Component {
    SceneSwitcher* target = nullptr;
    void Update() override {
      if (target) target->StartRoutine(target->SwitchTo("A"));
      // Cleared so the routine starts once, and so that no later Update uses a pointer to a
      // destroyed component.
      target = nullptr;
    }
  };
  auto* starter = GameObject::Create("Starter")->AddComponent<Starter>();
  Object::DontDestroyOnLoad(starter->gameObject());
  Engine::Get().Frame();  // Starter starts
  starter->target = t;
  Engine::Get().Frame();
  EXPECT_TRUE(seenBeforeEnd);  // the routine ran, its object alive, the new scene not yet in
  EXPECT_FALSE(ht);            // gone at the end of that frame
  EXPECT_TRUE(GameObject::Find("RootA"));
  // The hook refers to local variables of this test, so it has to go before they do.
  Engine::Get().RemoveFrameHook(hook);
}
