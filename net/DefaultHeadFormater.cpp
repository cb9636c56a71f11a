#include "net/DefaultHeadFormater.h"

#include <cstring>
#include <limits>

#include "net/NetWriter.h"
#include "net/StringHelper.h"

namespace emberlyn {

namespace {

class HeadCursor {
 public:
  explicit HeadCursor(ByteView d) : d_(d) {}
  int32_t Int() {
    Need(4);
    uint32_t v =
        uint32_t(d_[pos_]) | uint32_t(d_[pos_ + 1]) << 8 | uint32_t(d_[pos_ + 2]) << 16 | uint32_t(d_[pos_ + 3]) << 24;
    pos_ += 4;
    return static_cast<int32_t>(v);
  }
  // A length below 1 means no bytes and the empty text.
  std::string Text(int32_t len) {
    if (len < 1) return {};
    Need(static_cast<size_t>(len));
    std::string s(reinterpret_cast<const char*>(d_.data() + pos_), static_cast<size_t>(len));
    pos_ += static_cast<size_t>(len);
    return s;
  }
  Bytes Rest() const { return Bytes(d_.begin() + static_cast<std::ptrdiff_t>(pos_), d_.end()); }

 private:
  void Need(size_t n) const {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could for a
    // huge n.
    if (n > d_.size() - pos_) throw NetReadError("package head runs past the end of the data");
  }
  ByteView d_;
  size_t pos_ = 0;
};

bool ToInt32(const nlohmann::json& v, int32_t& out) {
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(i);
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) ||
        d != static_cast<double>(static_cast<int64_t>(d)))
      return false;
    out = static_cast<int32_t>(d);
    return true;
  }
  if (v.is_null()) {
    return false;
  }
  return false;
}

// Null counts as empty text and numbers keep their JSON spelling; arrays and objects fail.
bool ToText(const nlohmann::json& v, std::string& out) {
  if (v.is_string()) {
    out = v.get<std::string>();
    return true;
  }
  if (v.is_null()) {
    out.clear();
    return true;
  }
  if (v.is_boolean()) {
    out = v.get<bool>() ? "True" : "False";
    return true;
  }
  if (v.is_number()) {
    out = v.dump();
    return true;
  }
  return false;
}

}  // namespace

bool DefaultHeadFormater::ParseResponseBody(std::string_view text, ResponseBody& out) {
  auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  out = ResponseBody{};
  using Quillet::StringHelper;
  // Unknown names are skipped. Names differing only in case all match, and the last one visited
  // wins. A failure leaves out partly filled.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (StringHelper::EqualsIgnoreCase(k, "StateCode")) {
      if (!ToInt32(*it, out.StateCode)) return false;
    } else if (StringHelper::EqualsIgnoreCase(k, "StateDescription")) {
      if (!ToText(*it, out.StateDescription)) return false;
    } else if (StringHelper::EqualsIgnoreCase(k, "Vesion")) {
      if (!ToText(*it, out.Vesion)) return false;
    } else if (StringHelper::EqualsIgnoreCase(k, "Handler")) {
      if (!ToText(*it, out.Handler)) return false;
    } else if (StringHelper::EqualsIgnoreCase(k, "Data")) {
      out.Data = std::move(*it);  // a move: deep values are never copied recursively
    }
  }
  return true;
}

bool DefaultHeadFormater::TryParse(std::string_view data, ResponseContentType, std::shared_ptr<PackageHead>& head,
                                   nlohmann::json& body) {
  head.reset();
  body = nullptr;
  ResponseBody rb;
  if (!ParseResponseBody(data, rb)) return false;
  head = std::make_shared<PackageHead>();
  head->StatusCode = rb.StateCode;
  head->Description = std::move(rb.StateDescription);
  body = std::move(rb.Data);
  return true;
}

bool DefaultHeadFormater::TryParse(ByteView data, std::shared_ptr<PackageHead>& head, Bytes& bodyBytes) {
  head.reset();
  bodyBytes.clear();
  if (data.empty()) return false;
  HeadCursor c(data);
  int32_t total = c.Int();
  if (static_cast<int64_t>(total) != static_cast<int64_t>(data.size())) return false;
  head = std::make_shared<PackageHead>();
  head->StatusCode = c.Int();
  head->MsgId = c.Int();
  head->Description = c.Text(c.Int());
  head->ActionId = c.Int();
  head->StrTime = c.Text(c.Int());
  bodyBytes = c.Rest();
  return true;
}

Bytes DefaultHeadFormater::BuildHearbeatPackage(NetWriter& writer) { return writer.PostHeartbeat(1); }

}  // namespace emberlyn
