// The WeChat Pay reply parser reads what a remote server sends: it must never crash, and what it
// accepts must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/WxXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto fields = emberlyn::wxxml::Parse(text);
  if (!fields) return 0;
  for (const auto& f : *fields) {
    if (f.first.empty()) std::abort();
  }
  auto again = emberlyn::wxxml::Parse(emberlyn::wxxml::Write(*fields));
  if (!again || *again != *fields) std::abort();
  emberlyn::wxxml::SignMd5(*fields, "key");
  return 0;
}
