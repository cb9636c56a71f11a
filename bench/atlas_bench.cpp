// Glyph requests of the HUD font and atlas lookups.
//   build/bench/atlas_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "engine/core/Engine.h"
#include "engine/font/Font.h"
#include "serialize/CSerialize.h"

namespace {

// 3,000 distinct ideographs the CJK font has, from U+4E00 on.
std::u32string Ideographs(const engine::Font& f, size_t n) {
  std::u32string out;
  for (char32_t c = 0x4E00; out.size() < n && c < 0x9FFF; ++c)
    if (f.HasCharacter(c)) out.push_back(c);
  return out;
}

// Requests 3,000 distinct CJK characters into a fresh font, one request per character (as text
// arrives), texture growth and repacks included. Items are glyphs.
void BM_GlyphRequests3000Cjk(benchmark::State& state) {
  auto probe = engine::Font::FromFamily("WenQuanYi Micro Hei");
  if (!probe) {
    state.SkipWithError("the CJK font is not installed (scripts/setup.sh)");
    return;
  }
  const std::u32string chars = Ideographs(*probe, 3000);
  for (auto _ : state) {
    state.PauseTiming();
    auto font = engine::Font::FromFamily("WenQuanYi Micro Hei");
    state.ResumeTiming();
    for (char32_t c : chars) font->RequestCharactersInTexture(std::u32string_view(&c, 1), 16);
    benchmark::DoNotOptimize(font->glyphCount());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chars.size()));
}
BENCHMARK(BM_GlyphRequests3000Cjk)->Unit(benchmark::kMillisecond);

// Requests of characters the font already holds (every HUD text asks again each time it is built).
void BM_GlyphRequestsCached(benchmark::State& state) {
  auto font = engine::Font::FromFamily("WenQuanYi Micro Hei");
  if (!font) {
    state.SkipWithError("the CJK font is not installed (scripts/setup.sh)");
    return;
  }
  const std::u32string chars = Ideographs(*font, 3000);
  font->RequestCharactersInTexture(chars, 16);
  engine::CharacterInfo ci;
  for (auto _ : state) {
    font->RequestCharactersInTexture(chars, 16);
    for (char32_t c : chars) benchmark::DoNotOptimize(font->GetCharacterInfo(c, ci, 16));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chars.size()));
}
BENCHMARK(BM_GlyphRequestsCached)->Unit(benchmark::kMicrosecond);

// A manager with 2,000 sprites over 8 atlases, ids given.
emberlyn::CAtlasMng& Manager() {
  static emberlyn::CAtlasMng* m = [] {
    auto* mng = new emberlyn::CAtlasMng();
    for (int a = 0; a < 8; ++a) {
      auto at = std::make_shared<emberlyn::UITexAtlas>();
      at->m_szAtlasName = "atlas_" + std::to_string(a);
      mng->m_TexAtlas.insert_or_assign(at->m_szAtlasName, at);
    }
    for (int s = 0; s < 2000; ++s) {
      auto sp = std::make_shared<emberlyn::UISpriteInfo>();
      sp->name = "sprite_" + std::to_string(s);
      sp->m_szAtlasName = "atlas_" + std::to_string(s % 8);
      mng->m_AllSprite.insert_or_assign(sp->name, sp);
    }
    mng->MakeSpriteAtlasID();
    return mng;
  }();
  return *m;
}

void BM_AtlasLookupByName(benchmark::State& state) {
  auto& m = Manager();
  std::vector<std::string> names;
  for (int s = 0; s < 2000; s += 7) names.push_back("sprite_" + std::to_string(s));
  size_t i = 0;
  for (auto _ : state) {
    const int32_t id = m.SpriteNameToID(names[i]);
    benchmark::DoNotOptimize(m.AtlasNameToID(m.GetSpriteByID(id)->m_szAtlasName));
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtlasLookupByName);

void BM_AtlasLookupById(benchmark::State& state) {
  auto& m = Manager();
  int32_t id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.FastGetAtlasBySpriteID(id));
    benchmark::DoNotOptimize(m.GetSafeSpriteByID(id));
    if (++id > 2000) id = 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtlasLookupById);

}  // namespace
