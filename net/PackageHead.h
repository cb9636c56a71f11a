#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace emberlyn {

enum class ResponseContentType : int32_t { Stream = 0, Json = 1 };
enum class NetworkType : int32_t { Http = 0, Socket = 1 };

// Head of a reply package; StatusCode 0 means success.
struct PackageHead {
  int32_t StatusCode = 0;
  std::string Description;
  int32_t ActionId = 0;
  int32_t MsgId = 0;
  std::string SessionId;  // never filled by the head parsers
  int32_t UserId = 0;     // never filled by the head parsers
  std::string StrTime;
};

// JSON reply record.
struct ResponseBody {
  int32_t StateCode = 0;
  std::string StateDescription;
  std::string Vesion = "1.0";
  std::string Handler;
  nlohmann::json Data;  // null by default
};

// Raised when a package field runs past the end of its bytes, or a read that has no
// defined failure value goes out of range.
class NetReadError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace emberlyn
