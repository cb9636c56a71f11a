#include "platform/WxXml.h"

#include <algorithm>
#include <cctype>

#include "net/EncryptUtils.h"

namespace emberlyn::wxxml {

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Write(const Fields& fields) {
  std::string out = "<xml>";
  // Names go in unescaped, so they must be valid XML names.
  for (const auto& [k, v] : fields) out += "<" + k + ">" + Escape(v) + "</" + k + ">";
  return out + "</xml>";
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  void SkipSpace() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  bool Eat(std::string_view t) {
    if (s_.substr(p_, t.size()) != t) return false;
    p_ += t.size();
    return true;
  }
  bool AtEnd() const { return p_ >= s_.size(); }
  bool Peek(std::string_view t) const { return s_.substr(p_, t.size()) == t; }

  // Skips the declaration and comments before the root.
  bool SkipProlog() {
    for (;;) {
      SkipSpace();
      if (Eat("<?")) {
        auto e = s_.find("?>", p_);
        if (e == std::string_view::npos) return false;
        p_ = e + 2;
      } else if (Peek("<!--")) {
        if (!SkipComment()) return false;
      } else {
        // A DOCTYPE is not skipped: it ends the loop here, and Parse then fails at the root.
        return true;
      }
    }
  }
  bool SkipComment() {
    auto e = s_.find("-->", p_ + 4);
    if (e == std::string_view::npos) return false;
    p_ = e + 3;
    return true;
  }

  std::optional<std::string> Name() {
    size_t b = p_;
    while (p_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':') {
        ++p_;
      } else {
        break;
      }
    }
    if (p_ == b) return std::nullopt;
    return std::string(s_.substr(b, p_ - b));
  }

  // Text with entities and CDATA sections up to the next '<' that starts a tag.
  std::optional<std::string> Text() {
    std::string out;
    while (p_ < s_.size()) {
      if (Eat("<![CDATA[")) {
        auto e = s_.find("]]>", p_);
        if (e == std::string_view::npos) return std::nullopt;
        out.append(s_.substr(p_, e - p_));
        p_ = e + 3;
      } else if (Peek("<!--")) {
        if (!SkipComment()) return std::nullopt;
      } else if (s_[p_] == '<') {
        break;
      } else if (s_[p_] == '&') {
        auto e = s_.find(';', p_);
        if (e == std::string_view::npos || e - p_ > 10) return std::nullopt;
        std::string_view ent = s_.substr(p_ + 1, e - p_ - 1);
        if (ent == "amp")
          out += '&';
        else if (ent == "lt")
          out += '<';
        else if (ent == "gt")
          out += '>';
        else if (ent == "quot")
          out += '"';
        else if (ent == "apos")
          out += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
          unsigned long cp = 0;
          try {
            cp = ent[1] == 'x' ? std::stoul(std::string(ent.substr(2)), nullptr, 16)
                               : std::stoul(std::string(ent.substr(1)));
          } catch (...) {
            return std::nullopt;
          }
          if (cp == 0 || cp > 0x10FFFF) return std::nullopt;
          // UTF-8.
          if (cp < 0x80) {
            out += static_cast<char>(cp);
          } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          }
        } else {
          return std::nullopt;
        }
        p_ = e + 1;
      } else {
        out += s_[p_++];
      }
    }
    return out;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

}  // namespace

std::optional<Fields> Parse(std::string_view xml) {
  Reader r(xml);
  if (!r.SkipProlog()) return std::nullopt;
  // The root must be named xml and carry no attributes: after the name and white space the next
  // character has to be '>'.
  if (!r.Eat("<xml")) return std::nullopt;
  r.SkipSpace();
  if (!r.Eat(">")) return std::nullopt;
  Fields fields;
  for (;;) {
    auto gap = r.Text();  // white space (or stray text) between children
    if (!gap) return std::nullopt;
    if (r.Eat("</xml")) {
      r.SkipSpace();
      if (!r.Eat(">")) return std::nullopt;
      break;
    }
    if (!r.Eat("<")) return std::nullopt;
    auto name = r.Name();
    if (!name) return std::nullopt;
    r.SkipSpace();
    if (r.Eat("/>")) {
      fields.emplace_back(*name, "");
      continue;
    }
    if (!r.Eat(">")) return std::nullopt;
    auto value = r.Text();
    if (!value) return std::nullopt;
    // A nested element fails here, because Text stopped at its '<' and no "</" follows.
    if (!r.Eat("</") || r.Name() != name) return std::nullopt;
    r.SkipSpace();
    if (!r.Eat(">")) return std::nullopt;
    fields.emplace_back(std::move(*name), std::move(*value));
  }
  for (;;) {
    r.SkipSpace();
    if (r.AtEnd()) break;
    // After the root, white space and comments are accepted; other content rejects the whole
    // document.
    if (!r.Peek("<!--") || !r.SkipComment()) return std::nullopt;
  }
  return fields;
}

std::optional<std::string> Find(const Fields& fields, std::string_view name) {
  for (const auto& [k, v] : fields) {
    // The first match wins when a name is repeated.
    if (k == name) return v;
  }
  return std::nullopt;
}

// Leaves out the sign field and empty values, sorts by name in byte order and appends the key.
// Fields b=2, a=1, an empty c and sign=X with key K give a=1&b=2&key=K as the text to hash.
// Repeated names keep their document order.
std::string SignMd5(const Fields& fields, std::string_view key) {
  Fields sorted;
  for (const auto& f : fields) {
    if (f.first != "sign" && !f.second.empty()) sorted.push_back(f);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [k, v] : sorted) text += k + "=" + v + "&";
  text += "key=";
  text += key;
  std::string hex = EncryptUtils::HashToMD5Hex(text);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
  return hex;
}

}  // namespace emberlyn::wxxml
