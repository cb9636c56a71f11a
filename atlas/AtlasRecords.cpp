/*
 * Moves sprite and atlas records to and from a binary or a labelled text archive, with the same
 * routine serving both directions. The archive's version decides which of the later fields take
 * part, so it has to be set before a record is handed over. The rest derives or copies atlas
 * settings: texture size, shader name and the premultiplied flag.
 */
#include "atlas/UISpriteInfo.h"
#include "atlas/UITexAtlas.h"
#include "serialize/CSerialize.h"
#include "serialize/SerializeText.h"

namespace emberlyn {

// The binary calls pass no labels, so their order is the file layout; moving one makes existing
// files read wrongly.
void UISpriteInfo::Serailize(CSerialize& ar) {
  ar.ReadWriteValue(name);
  ar.ReadWriteValue(outer);
  ar.ReadWriteValue(inner);
  ar.ReadWriteValue(rotated);
  ar.ReadWriteValue(paddingLeft);
  ar.ReadWriteValue(paddingRight);
  ar.ReadWriteValue(paddingTop);
  ar.ReadWriteValue(paddingBottom);
  ar.ReadWriteValue(m_szAtlasName);
  // A version 0 file has no ids. The members then keep what they held, and
  // CAtlasMng::MakeSpriteAtlasID gives out ids after the load.
  if (ar.GetVersion() >= 1) {
    ar.ReadWriteValue(m_nNameID);
    ar.ReadWriteValue(m_nAtlasID);
  }
}

void UISpriteInfo::SerializeToTxt(SerializeText& ar) {
  ar.ReadWriteValue("name", name);
  ar.ReadWriteValue("outer", outer);
  ar.ReadWriteValue("inner", inner);
  ar.ReadWriteValue("rotated", rotated);
  ar.ReadWriteValue("paddingLeft", paddingLeft);
  ar.ReadWriteValue("paddingRight", paddingRight);
  ar.ReadWriteValue("paddingTop", paddingTop);
  ar.ReadWriteValue("paddingBottom", paddingBottom);
  ar.ReadWriteValue("AtlasName", m_szAtlasName);
  if (ar.GetVersion() >= 1) {
    ar.ReadWriteValue("NameID", m_nNameID);
    ar.ReadWriteValue("AtlasID", m_nAtlasID);
  }
}

// Worked out from the shader name on first use and kept in m_PMA, where -1 means not yet worked
// out.
bool UITexAtlas::premultipliedAlpha() {
  if (m_PMA == -1) {
    engine::Shader* s = m_material ? m_material->shader() : nullptr;
    m_PMA = (s && s->name().find("Premultiplied") != std::string::npos) ? 1 : 0;
  }
  return m_PMA == 1;
}

// Without a texture the size becomes 1 by 1, so a missing texture does not put a zero here.
void UITexAtlas::SetTextureSizeByTexture(const engine::Texture2D* tex) {
  m_nTexWidth = tex ? tex->width() : 1;
  m_nTexHeight = tex ? tex->height() : 1;
}

// A material without a shader leaves the shader name as it was, while the size is set in either
// case.
void UITexAtlas::SetTextureSizeByMaterial(const engine::Material* mat) {
  SetTextureSizeByTexture(mat ? mat->mainTexture() : nullptr);
  if (mat && mat->shader()) m_szShaderName = mat->shader()->name();
}

void UITexAtlas::CopyFromSetting(const UITexAtlas& other) {
  m_Coordinates = other.m_Coordinates;
  m_PixelSize = other.m_PixelSize;
  m_PMA = other.m_PMA;
}

// Takes over the configured fields but leaves the material, reference count, load state and
// waiting callbacks alone, so an atlas in use can be updated in place.
void UITexAtlas::AdjustAtlas(const UITexAtlas& other) {
  m_szAtlasName = other.m_szAtlasName;
  m_szTexName = other.m_szTexName;
  m_nAtlasID = other.m_nAtlasID;
  m_szShaderName = other.m_szShaderName;
  m_PixelSize = other.m_PixelSize;
  m_Coordinates = other.m_Coordinates;
  m_nTexWidth = other.m_nTexWidth;
  m_nTexHeight = other.m_nTexHeight;
  m_bCanLOD = other.m_bCanLOD;
}

namespace {
// Stored as 0 / 1; any other stored value reads as texture coordinates.
template <class Ar>
void CoordinatesField(Ar& ar, UITexAtlas::Coordinates& c, int32_t& raw) {
  // This is just the writing half. On loading, ReadWriteValue overwrites raw and the caller turns
  // it back into the enum.
  raw = c == UITexAtlas::Coordinates::Pixels ? 0 : 1;
}
}  // namespace

void UITexAtlas::Serailize(CSerialize& ar) {
  ar.ReadWriteValue(m_szAtlasName);
  ar.ReadWriteValue(m_szTexName);
  int32_t coords = 0;
  CoordinatesField(ar, m_Coordinates, coords);
  ar.ReadWriteValue(coords);
  if (ar.IsLoading()) m_Coordinates = coords == 0 ? Coordinates::Pixels : Coordinates::TexCoords;
  ar.ReadWriteValue(m_PixelSize);
  ar.ReadWriteValue(m_nTexWidth);
  ar.ReadWriteValue(m_nTexHeight);
  // Version 3 adds nothing to this record; its extra field is the save count in the file header,
  // written by CAtlasMng::Serialize.
  if (ar.GetVersion() >= 1) ar.ReadWriteValue(m_nAtlasID);
  if (ar.GetVersion() >= 2) ar.ReadWriteValue(m_szShaderName);
  if (ar.GetVersion() >= 4) ar.ReadWriteValue(m_bCanLOD);
}

// Follows the same version steps as the binary form, so a new field needs adding to both.
void UITexAtlas::SerializeToTxt(SerializeText& ar) {
  ar.ReadWriteValue("AtlasName", m_szAtlasName);
  ar.ReadWriteValue("TexName", m_szTexName);
  int32_t coords = 0;
  CoordinatesField(ar, m_Coordinates, coords);
  ar.ReadWriteValue("Coordinates", coords);
  if (ar.IsLoading()) m_Coordinates = coords == 0 ? Coordinates::Pixels : Coordinates::TexCoords;
  ar.ReadWriteValue("PixelSize", m_PixelSize);
  ar.ReadWriteValue("texWidth", m_nTexWidth);
  ar.ReadWriteValue("texHeight", m_nTexHeight);
  if (ar.GetVersion() >= 1) ar.ReadWriteValue("AtlasID", m_nAtlasID);
  if (ar.GetVersion() >= 2) ar.ReadWriteValue("ShaderName", m_szShaderName);
  if (ar.GetVersion() >= 4) ar.ReadWriteValue("CanScale", m_bCanLOD);
}

}  // namespace emberlyn
