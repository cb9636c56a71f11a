#include "hud/HUDMesh.h"

#include <algorithm>

#include "atlas/CAtlasMng.h"
#include "engine/app/Application.h"
#include "engine/render/Shader.h"
#include "hud/UIFont.h"

namespace emberlyn {

HUDMesh::HUDMesh() = default;

HUDMesh::~HUDMesh() { Release(); }

void HUDMesh::OnEnterGame() {
  s_bEnterGame = true;
  // The flag must already be set here, since the lookup does nothing outside the game. If no
  // suitable camera exists yet, later calls try again.
  GetHUDMainCamera();
}

void HUDMesh::OnLeaveGame() {
  s_bEnterGame = false;
  s_mainCamera.reset();
}

engine::Camera* HUDMesh::GetHUDMainCamera() {
  if (!s_mainCamera && s_bEnterGame) {
    engine::Camera* cam = engine::Camera::main();
    if (cam && cam->gameObject() && cam->gameObject()->tag == engine::Camera::kMainCameraTag) s_mainCamera = cam;
  }
  return s_mainCamera.get();
}

bool HUDMesh::AlphaKeywordAllowed() {
  return engine::Application::platform() != engine::RuntimePlatform::WindowsEditor;
}

float HUDMesh::GetReserveY() {
  return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer ? -1.0f : 1.0f;
}

// The first call decides the shader. Until Release drops the material, a later call with another
// shader name changes nothing.
void HUDMesh::MakeMaterial(const char* shader) {
  if (m_mat) return;
  m_mat = engine::Material::Create(engine::Shader::Find(shader), shader);
}

void HUDMesh::SetAtlasID(int32_t nAtlasID) {
  // The release has to come before the new ID is stored, because ReleaseTexture uses mAtlasID.
  // Going from 3 to 5 releases 3 and then queries 5; going to 0 only releases.
  if (nAtlasID != mAtlasID && mAtlasID != 0) ReleaseTexture();
  mAtlasID = nAtlasID;
  if (!m_mat) {
    MakeMaterial(kSpriteShader);
    if (AlphaKeywordAllowed()) m_mat->EnableKeyword(kAlphaKeyword);
  }
  if (mAtlasID != 0) QueryTexture();
}

void HUDMesh::QueryTexture() {
  if (m_bQueryTexture || mAtlasID == 0) return;
  m_bQueryTexture = true;
  if (!m_callbackLife) m_callbackLife = std::make_shared<char>();
  // The callback holds a bare this, so it first checks a token that Release drops. A callback left
  // over from an earlier atlas does no harm: it applies whichever atlas mAtlasID names by then.
  std::weak_ptr<char> life = m_callbackLife;
  CAtlasMng::instance()->QueryAtlasByID(mAtlasID, [life, this] {
    if (life.lock()) OnLoadHudAtlas();
  });
  // Covers an atlas that is already loaded; if it is not, this call returns without touching the
  // material.
  OnLoadHudAtlas();
}

void HUDMesh::ReleaseTexture() {
  if (!m_bQueryTexture) return;
  m_bQueryTexture = false;
  if (CAtlasMng* mng = CAtlasMng::existing()) mng->ReleaseAtlasByID(mAtlasID);
}

void HUDMesh::ApplyFontTexture() {
  engine::Material* fontMat = mFont ? mFont->material() : nullptr;
  if (!fontMat || !m_mat) return;
  m_mat->set_mainTexture(fontMat->mainTexture());
  m_mat->set_mainTextureOffset(fontMat->mainTextureOffset());
  m_mat->set_mainTextureScale(fontMat->mainTextureScale());
  m_mat->SetFloat("_ReverseY", GetReserveY());
}

void HUDMesh::OnLoadHudAtlas() {
  if (mAtlasID != 0) {
    CAtlasMng* mng = CAtlasMng::existing();
    const UITexAtlas* atlas = mng ? mng->GetAtlasByID(mAtlasID) : nullptr;
    if (!atlas || !m_mat) return;
    m_mat->SetTexture("_MainTex", atlas->mainTexture());
    m_mat->SetTexture("_MainAlpha", atlas->MainAlphaTexture());
    // The alpha-from-companion path only for an atlas that has a companion: one without keeps its
    // own alpha channel instead of reading alpha from its red channel.
    if (AlphaKeywordAllowed()) {
      if (atlas->m_MainAlpha)
        m_mat->EnableKeyword(kAlphaKeyword);
      else
        m_mat->DisableKeyword(kAlphaKeyword);
    }
    m_mat->SetFloat("_ReverseY", GetReserveY());
    return;
  }
  if (!mFont || !mFont->material()) return;
  MakeMaterial(kFontShader);
  ApplyFontTexture();
}

void HUDMesh::SetFont(UIFont* font) {
  MakeMaterial(kFontShader);
  mFont = font;
  ApplyFontTexture();
}

// The vertices go first, as that step also gives the atlas back. The atlas ID and font are kept,
// and the null checks let the destructor run this again after an explicit call.
void HUDMesh::Release() {
  CleanAllVertex();
  m_callbackLife.reset();  // a pending atlas-loaded callback now does nothing
  if (m_Mesh) engine::Object::DestroyImmediate(m_Mesh.get());
  if (m_mat) engine::Object::DestroyImmediate(m_mat.get());
  m_Mesh.reset();
  m_mat.reset();
}

void HUDMesh::CleanAllVertex() {
  FastClearVertex();
  ReleaseTexture();
}

// Erased slots are null until the next rebuild and are skipped here. A quad that already points to
// another mesh keeps that pointer.
void HUDMesh::FastClearVertex() {
  mDirty = true;
  mHaveNullVertex = false;
  // Quads still pointing here forget this mesh, so none reaches it after it is freed.
  for (int32_t i = 0; i < m_SpriteVertex.size; ++i)
    if (HUDVertex* v = m_SpriteVertex.buffer[i]; v && v->hudMesh == this) v->hudMesh = nullptr;
  m_SpriteVertex.Clear();
}

void HUDMesh::PushHUDVertex(HUDVertex* v) {
  mDirty = true;
  v->m_hudVertexIndex = m_SpriteVertex.size;
  m_SpriteVertex.Add(v);
  if (!m_bQueryTexture) QueryTexture();
}

// The stored index is only a hint, so the ID in that slot is compared before it is trusted, with a
// search from the end as fallback. The slot is set to null rather than removed, which keeps the
// other indices valid until UpdateLogic closes the gap. After erasing slot 1 of three, the last
// quad stays at 2 and becomes 1 at the rebuild.
void HUDMesh::EraseHUDVertex(HUDVertex* v) {
  if (!v) return;
  const int32_t hint = v->m_hudVertexIndex;
  int32_t slot = -1;
  if (hint >= 0 && hint < m_SpriteVertex.size && m_SpriteVertex.buffer[hint] &&
      m_SpriteVertex.buffer[hint]->m_nID == v->m_nID) {
    slot = hint;
  } else {
    for (int32_t i = m_SpriteVertex.size - 1; i >= 0; --i) {
      if (m_SpriteVertex.buffer[i] && m_SpriteVertex.buffer[i]->m_nID == v->m_nID) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return;
  m_SpriteVertex.buffer[slot] = nullptr;
  mDirty = true;
  mHaveNullVertex = true;
}

void HUDMesh::UpdateLogic() {
  if (!mDirty) return;
  mDirty = false;
  if (mHaveNullVertex) {
    mHaveNullVertex = false;
    // Must happen before UpdateMesh, because FillVertex uses the quad pointers without a null
    // check.
    m_SpriteVertex.ClearNullItem();
  }
  UpdateMesh();
  OnLoadHudAtlas();
  m_nOldSpriteNumb = m_SpriteVertex.size;
}

void HUDMesh::FillVertex(const engine::Mesh::StreamWriter& out, int32_t capacity) {
  const int32_t quads = m_SpriteVertex.size;
  const float sx = s_fCameraScaleX, sy = s_fCameraScaleY;
  engine::Vector3* __restrict verts = out.vertices;
  engine::Vector2* __restrict offsets = out.uv2;
  engine::Vector2* __restrict uvs = out.uv;
  engine::Color32* __restrict cols = out.colors;
  // The positions are the anchors, so their box is the mesh's bounds: one min/max per quad.
  engine::Vector3 lo{}, hi{};
  // Quads are reached through pointers and span three cache lines each: ask for the ones a few
  // steps ahead so their loads overlap instead of waiting one after the other.
  constexpr int32_t kAhead = 8;
  HUDVertex* const* list = m_SpriteVertex.buffer.data();
  for (int32_t i = 0; i < quads; ++i) {
    if (i + kAhead < quads) {
      const char* ahead = reinterpret_cast<const char*>(list[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + sizeof(HUDVertex) - 1);
    }
    HUDVertex* v = list[i];
    v->m_hudVertexIndex = i;
    const engine::Vector3 p = v->WorldPos;
    if (i == 0) {
      lo = hi = p;
    } else {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float kx = sx * v->Scale, ky = sy * v->Scale;
    const float ox = v->Offset.x, oy = v->Offset.y, mx = v->Move.x, my = v->Move.y;
    const int32_t w = 4 * i;
    for (int k = 0; k < 4; ++k) verts[w + k] = p;
    offsets[w + 0] = {(v->vecRU.x + ox) * kx + mx, (v->vecRU.y + oy) * ky + my};
    offsets[w + 1] = {(v->vecRD.x + ox) * kx + mx, (v->vecRD.y + oy) * ky + my};
    offsets[w + 2] = {(v->vecLD.x + ox) * kx + mx, (v->vecLD.y + oy) * ky + my};
    offsets[w + 3] = {(v->vecLU.x + ox) * kx + mx, (v->vecLU.y + oy) * ky + my};
    uvs[w + 0] = v->uvRU;
    uvs[w + 1] = v->uvRD;
    uvs[w + 2] = v->uvLD;
    uvs[w + 3] = v->uvLU;
    cols[w + 0] = v->clrRD;
    cols[w + 1] = v->clrRU;
    cols[w + 2] = v->clrLU;
    cols[w + 3] = v->clrLD;
  }
  // Trailing slots repeat the last written vertex and draw nothing; with no quad left at all they
  // hold one empty point.
  const int32_t n = 4 * quads;
  if (n < capacity) {
    const engine::Vector3 p = n > 0 ? verts[n - 1] : engine::Vector3{};
    const engine::Vector2 o = n > 0 ? offsets[n - 1] : engine::Vector2{};
    const engine::Vector2 uv = n > 0 ? uvs[n - 1] : engine::Vector2{};
    const engine::Color32 c = n > 0 ? cols[n - 1] : engine::Color32{};
    std::fill(verts + n, verts + capacity, p);
    std::fill(offsets + n, offsets + capacity, o);
    std::fill(uvs + n, uvs + capacity, uv);
    std::fill(cols + n, cols + capacity, c);
  }
  mAnchorBounds = engine::Bounds{};
  if (quads > 0) mAnchorBounds.SetMinMax(lo, hi);
}

// Turns each group of four vertices into two triangles. Eight vertices give 0, 1, 2, 2, 3, 0 and
// 4, 5, 6, 6, 7, 4, and the spare slots then hold 7, forming triangles without area.
void HUDMesh::AdjustIndexs(int32_t nVertexCount) {
  mIndices.CleanPreWrite(nVertexCount / 4 * 6);
  int32_t w = 0;
  for (int32_t o = 0; o + 3 < nVertexCount; o += 4) {
    const int32_t idx[6] = {o, o + 1, o + 2, o + 2, o + 3, o};
    for (int32_t k : idx) mIndices.buffer[w++] = k;
  }
  // Slots past the written ones (storage is never shrunk) collapse onto the last vertex.
  const int32_t fill = std::max(nVertexCount - 1, 0);
  for (int32_t k = w; k < mIndices.capacity(); ++k) mIndices.buffer[k] = fill;
  mIndices.size = w;
}

void HUDMesh::UpdateMesh() {
  // The engine mesh holds the vertex streams and they are written there in place. They only grow,
  // to exactly the size asked for, so the mesh's vertex count is the capacity.
  const int32_t oldCount = m_Mesh ? m_Mesh->vertexCount() : 0;
  const int32_t n = 4 * m_SpriteVertex.size;
  const int32_t capacity = std::max(oldCount, n);
  // The first rebuild always writes the index list, so a mesh that starts empty has a valid one;
  // after that only a new capacity changes it (n equals the capacity then).
  const bool newIndices = oldCount != capacity || !m_Mesh;
  if (newIndices) AdjustIndexs(n);
  if (!m_Mesh) {
    engine::Mesh* mesh = engine::Mesh::Create(kMeshName);
    mesh->hideFlags = engine::HideFlags::DontSave;
    mesh->MarkDynamic();
    m_Mesh = mesh;
  } else if (oldCount != capacity) {
    m_Mesh->Clear();
  }
  const engine::Mesh::StreamWriter out = m_Mesh->WriteStreams(static_cast<size_t>(capacity));
  if (!out.vertices && capacity > 0) return;
  FillVertex(out, capacity);
  m_Mesh->SetBounds(mAnchorBounds);
  // The index list goes up only when it changed or the engine mesh lost it.
  if (newIndices || m_Mesh->triangles().size() != mIndices.buffer.size())
    m_Mesh->SetTriangles(mIndices.buffer.data(), mIndices.buffer.size());
}

// Appends one glyph straight to the vertex arrays without a HUDVertex, so the next FillVertex
// overwrites it. A character the font lacks adds nothing. With width 20, local x 4, scale 0.5 and
// screen x 100, the left edge is at 102 and the right edge at 112.
void HUDMesh::PushChar(engine::Vector3 vWorld, float fScreenX, float fScreenY, float fLocalX, float fLocalY,
                       char16_t ch, engine::Color clrLeftUp, engine::Color clrLeftDown, engine::Color clrRightUp,
                       engine::Color clrRightDown) {
  if (!mFont || !mFont->GetCharacterInfo(ch, m_tempCharInfo)) return;
  const float s = m_Scale;
  const float gw = static_cast<float>(m_tempCharInfo.glyphWidth), gh = static_cast<float>(m_tempCharInfo.glyphHeight);
  const engine::Vector2 offs[4] = {{(gw + fLocalX) * s + fScreenX, fLocalY * s + fScreenY},
                                   {(gw + fLocalX) * s + fScreenX, (gh + fLocalY) * s + fScreenY},
                                   {fLocalX * s + fScreenX, (gh + fLocalY) * s + fScreenY},
                                   {fLocalX * s + fScreenX, fLocalY * s + fScreenY}};
  const engine::Vector2 uvs[4] = {m_tempCharInfo.uvBottomRight, m_tempCharInfo.uvTopRight, m_tempCharInfo.uvTopLeft,
                                  m_tempCharInfo.uvBottomLeft};
  const engine::Color32 cols[4] = {clrRightDown, clrRightUp, clrLeftUp, clrLeftDown};
  for (int k = 0; k < 4; ++k) {
    mVerts.Add(vWorld);
    mOffset.Add(offs[k]);
    mUvs.Add(uvs[k]);
    mCols.Add(cols[k]);
  }
}

}  // namespace emberlyn
