/*
 * Hands out HUD quads from a process-wide pool and fills them with a sprite, a glyph or one
 * nine-slice piece. A quad comes from QueryVertex, is filled by one of the fill methods and goes
 * back through ReleaseVertex to a free list linked through the quads themselves. The block store,
 * list head, free count and last id are shared and have no lock, so calls must come from one
 * thread at a time.
 */
#include "hud/HUDVertex.h"

#include <memory>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "hud/HUDMesh.h"
#include "engine/core/Engine.h"

namespace emberlyn {

namespace {
constexpr engine::Color32 kWhite{255, 255, 255, 255};

// Every quad ever made, in blocks so that quads made together lie together in memory; quads are
// never destroyed.
constexpr int32_t kBlock = 256;
struct QuadStore {
  std::vector<std::unique_ptr<HUDVertex[]>> blocks;
  // Starts as full, so that the first Make adds a block before it reads blocks.back().
  int32_t usedInLast = kBlock;
  std::vector<std::unique_ptr<HUDVertex[]>> retired;  // blocks of a reset pool with quads still held
  HUDVertex* Make() {
    if (usedInLast == kBlock) {
      // When the outer vector grows, only the owning pointers move, so quads already handed out
      // keep their addresses.
      blocks.push_back(std::make_unique<HUDVertex[]>(kBlock));
      usedInLast = 0;
    }
    return &blocks.back()[usedInLast++];
  }
  // Full blocks plus the used part of the last: two blocks with 3 quads used in the second give 1
  // * 256 + 3 = 259.
  int32_t made() const { return blocks.empty() ? 0 : static_cast<int32_t>(blocks.size() - 1) * kBlock + usedInLast; }
};
QuadStore& AllQuads() {
  static QuadStore store;
  return store;
}

int16_t Round16(float v) { return static_cast<int16_t>(static_cast<int32_t>(v + 0.5f)); }
}  // namespace

HUDVertex* HUDVertex::QueryVertex() {
  if (HUDVertex* p = s_InvalidList) {
    s_InvalidList = p->m_pNext;
    p->m_pNext = nullptr;
    --s_nInvalidCount;
    return p;
  }
  HUDVertex* p = AllQuads().Make();
  // Counts up before the assignment, so the first quad after a reset gets id 1.
  p->m_nID = ++s_nVertexID;
  return p;
}

void HUDVertex::ResetPool() {
  QuadStore& store = AllQuads();
  if (s_nInvalidCount == store.made()) {
    store.blocks.clear();  // every quad is free: nobody holds one
  } else {
    for (auto& b : store.blocks) store.retired.push_back(std::move(b));
    store.blocks.clear();
  }
  // No block is left, so the store must look full again for the next Make to allocate.
  store.usedInLast = kBlock;
  s_InvalidList = nullptr;
  s_nInvalidCount = 0;
  s_nVertexID = 0;
}

void HUDVertex::ReleaseVertex(HUDVertex* p) {
  if (!p) return;
  p->hudGif = nullptr;
  p->m_pNext = s_InvalidList;
  s_InvalidList = p;
  ++s_nInvalidCount;
}

// Flips y as well as scaling: in a 256 x 256 atlas, x 64 .. 96 and y 0 .. 32 become u 0.25 ..
// 0.375 and v 0.875 .. 1.
engine::Rect HUDVertex::ConvertToTexCoords(engine::Rect rect, int32_t width, int32_t height) {
  if (width == 0 || height == 0) return rect;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float xMin = rect.xMin() / w, xMax = rect.xMax() / w;
  const float yMin = 1 - rect.yMax() / h, yMax = 1 - rect.yMin() / h;
  return engine::Rect(xMin, yMin, xMax - xMin, yMax - yMin);
}

void HUDVertex::InitSprite(int32_t nWidth, int32_t nHeight) {
  ch = 0;
  // Set before the lookup so that a failed one leaves -1; the early return then keeps the quad's
  // former size, corners and colours.
  AtlasID = -1;
  CAtlasMng* mng = CAtlasMng::instance();
  const UISpriteInfo* sprite = mng ? mng->GetSafeSpriteByID(SpriteID) : nullptr;
  if (!sprite) return;
  AtlasID = sprite->m_nAtlasID;
  width = nWidth > 0 ? static_cast<int16_t>(nWidth) : Round16(sprite->outer.width);
  height = nHeight > 0 ? static_cast<int16_t>(nHeight) : Round16(sprite->outer.height);
  Scale = 1;
  engine::Rect rect = sprite->outer;
  if (const UITexAtlas* atlas = mng->GetAtlasByID(sprite->m_nAtlasID);
      atlas && atlas->coordinates() == UITexAtlas::Coordinates::Pixels)
    rect = ConvertToTexCoords(rect, atlas->texWidth(), atlas->texHeight());
  const float w = width, h = height;
  vecRU = {w, 0};
  vecRD = {w, h};
  vecLD = {0, h};
  vecLU = {0, 0};
  uvRU = {rect.xMax(), rect.yMin()};
  uvRD = {rect.xMax(), rect.yMax()};
  uvLD = {rect.xMin(), rect.yMax()};
  uvLU = {rect.xMin(), rect.yMin()};
  clrRD = clrRU = clrLU = clrLD = kWhite;
}

// An overhanging glyph is widened by the size of minX, whatever its sign: with glyphWidth 11 and
// maxX 12, a minX of -1 or of 1 gives 13.
int32_t HUDVertex::GetCharWidth(const engine::CharacterInfo& c) {
  if (c.maxX <= c.glyphWidth) return c.glyphWidth;
  return c.minX < 0 ? c.maxX - c.minX : c.maxX + c.minX;
}

void HUDVertex::InitChar(const engine::CharacterInfo& c) {
  width = static_cast<int16_t>(GetCharWidth(c));
  height = static_cast<int16_t>(c.glyphHeight);
  Scale = 1;
  AtlasID = 0;
  const float minX = c.minX, maxX = c.maxX, minY = c.minY, maxY = c.maxY;
  vecRU = {maxX, minY};
  vecRD = {maxX, maxY};
  vecLD = {minX, maxY};
  vecLU = {minX, minY};
  RebuildCharUV(c);
}

void HUDVertex::RebuildCharUV(const engine::CharacterInfo& c) {
  // "Bottom" goes to the corners named "U" because those are the lower ones in this y-up frame.
  uvRU = c.uvBottomRight;
  uvRD = c.uvTopRight;
  uvLD = c.uvTopLeft;
  uvLU = c.uvBottomLeft;
}

void HUDVertex::SlicedFill(int32_t nWidth, int32_t nHeight, float fOffsetX, float fOffsetY, float uvL, float uvT,
                           float uvR, float uvB) {
  ch = 0;
  Scale = 1;
  vecRU = {nWidth + fOffsetX, fOffsetY};
  vecRD = {nWidth + fOffsetX, nHeight + fOffsetY};
  vecLD = {fOffsetX, nHeight + fOffsetY};
  vecLU = {fOffsetX, fOffsetY};
  uvRU = {uvR, uvT};
  uvRD = {uvR, uvB};
  uvLD = {uvL, uvB};
  uvLU = {uvL, uvT};
  clrRD = clrRU = clrLU = clrLD = kWhite;
  if (hudMesh) hudMesh->VertexDirty();
}

namespace {
// The mesh side's process-wide state: the HUD camera, and the pool of quads.
const engine::ResetRegistration kMeshReset(engine::Engine::ResetOrder::Hud, "HUDMesh", [] {
  HUDMesh::OnLeaveGame();
  HUDMesh::s_fCameraScale = HUDMesh::s_fCameraScaleX = HUDMesh::s_fCameraScaleY = 0.8f;
});
const engine::ResetRegistration kQuadPoolReset(engine::Engine::ResetOrder::HudQuads, "HUDVertex",
                                               &HUDVertex::ResetPool);
}  // namespace

}  // namespace emberlyn
