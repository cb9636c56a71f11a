// The HUD text mark-up parser over arbitrary texts: never fails, never reads outside the text,
// and its tables stay consistent (one visible character per glyph or link unit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hud/HUDTextParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  emberlyn::HUDTextParse& p = emberlyn::HUDTextParse::Instance();
  // A leading 0x01 byte: the rest as raw 16-bit units; anything else: the whole input as UTF-8.
  if (size > 0 && data[0] == 0x01) {
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    p.ParseText(std::u16string_view(text));
  } else {
    p.ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  if (p.m_SpriteCount < 0 || static_cast<size_t>(p.m_SpriteCount) > p.m_Sprites.size()) std::abort();
  if (p.m_nCharCount < 0 || static_cast<size_t>(p.m_nCharCount) > p.m_ValidChars.size()) std::abort();
  int32_t drawn = 0;
  for (int32_t i = 0; i < p.m_SpriteCount; ++i)
    if (p.Unit(i).bChar) ++drawn;
  if (drawn != p.m_nCharCount) std::abort();
  return 0;
}
