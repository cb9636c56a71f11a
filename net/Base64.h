#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/Bytes.h"

namespace emberlyn {

class Base64Error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// RFC 4648 standard alphabet, "=" padding, no line breaks. Decoding skips white space
// and throws Base64Error on anything else that is not Base64.
std::string Base64Encode(ByteView data);
Bytes Base64Decode(std::string_view text);

}  // namespace emberlyn
