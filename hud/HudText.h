#pragma once
// HUD texts are UTF-8 at the API and 16-bit units inside (one glyph per unit, as the font counts them).
#include <string>
#include <string_view>

namespace emberlyn::hudtext {

// Invalid UTF-8 reads as U+FFFD; code points beyond the 16-bit range become surrogate pairs.
std::u16string ToU16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

}  // namespace emberlyn::hudtext
