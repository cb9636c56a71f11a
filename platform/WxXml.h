#pragma once
// The flat XML documents of WeChat Pay: a root element "xml" whose children each hold one text
// value (plain or CDATA). Enough for the unified-order request and reply, nothing more.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emberlyn::wxxml {

using Fields = std::vector<std::pair<std::string, std::string>>;

// &, <, >, " and ' as entities.
std::string Escape(std::string_view text);
// <xml><name>value</name>...</xml>, values escaped, in the given order.
std::string Write(const Fields& fields);
// The children of the root "xml" in document order; nullopt for anything else (no root "xml",
// nested elements, unknown entities, a missing end tag, a DOCTYPE).
std::optional<Fields> Parse(std::string_view xml);
// The value of a field, or nullopt.
std::optional<std::string> Find(const Fields& fields, std::string_view name);

// WeChat Pay's MD5 signature of a field set: the fields with non-empty values except "sign",
// sorted by name, as "k=v&k=v" + "&key=" + key, upper-case hex MD5.
std::string SignMd5(const Fields& fields, std::string_view key);

}  // namespace emberlyn::wxxml
