// Scripts see NetWriter (all but url_encode and the byte-array GetMd5String), NetReader (all but
// its record stack, FromUnixTime and ReadValue), the IHeadFormater objects the client hands out,
// and EncryptUtils and GzipUtils in full. MD5Utils, DESAlgorithmNew, DES and StringHelper stay
// native. Byte arrays are Lua strings; a local date-time is a table of its calendar fields.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "binder/Binder.h"
#include "engine/files/ScriptFiles.h"
#include "net/EncryptUtils.h"
#include "net/GzipUtils.h"
#include "net/IHeadFormater.h"
#include "net/NetReader.h"
#include "net/NetWireBindings.h"
#include "net/NetWriter.h"

namespace emberlyn {

namespace {
std::string BytesAsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::optional<std::string> BytesAsString(const std::optional<Bytes>& b) {
  if (!b) return std::nullopt;
  return BytesAsString(*b);
}
std::optional<Bytes> StringAsBytes(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return ToBytes(*s);
}

std::map<std::string, double> DateTable(const LocalDateTime& t) {
  // Whole-second tick counts stay exact in a double.
  return {{"Ticks", static_cast<double>(t.Ticks)}, {"Year", double(t.Year)},     {"Month", double(t.Month)},
          {"Day", double(t.Day)},                  {"Hour", double(t.Hour)},     {"Minute", double(t.Minute)},
          {"Second", double(t.Second)}};
}

void BindWriter(lua::Binder& b) {
  b.Class<NetWriter>("NetWriter")
      .Constructor<>()
      .Function("ResetData", &NetWriter::ResetData)
      .Function("SetSessionID", &NetWriter::SetSessionID)
      .Function("SetUserID", &NetWriter::SetUserID)
      .Function("SetStime", &NetWriter::SetStime)
      .Function("SetMd5Key",
                [](NetWriter& w, std::optional<std::string_view> key) { w.SetMd5Key(key.value_or("")); })
      .Function("SetHeadBuffer",
                [](NetWriter& w, std::optional<std::string> head) { w.SetHeadBuffer(StringAsBytes(head)); })
      .Function("SetBodyData",
                [](NetWriter& w, std::optional<std::string> body) { w.SetBodyData(StringAsBytes(body)); })
      .Function("WriteInt32", &NetWriter::WriteInt32)
      .Function("WriteFloat", &NetWriter::WriteFloat)
      .Function("WriteInt64", &NetWriter::WriteInt64)
      .Function("WriteWord", &NetWriter::WriteWord)
      .Function("WriteString", &NetWriter::WriteString)
      .Function("WriteBuf",
                [](NetWriter& w, std::string_view key, std::optional<std::string_view> buf, int32_t nSize) {
                  w.WriteBuf(key, AsBytes(buf.value_or("")), nSize);
                })
      .Function("WriteActionId", &NetWriter::WriteActionId)
      .Function("GetMd5String",
                [](NetWriter&, std::string_view input) { return NetWriter::GetMd5String(input); })
      .Function("PostData", [](NetWriter& w) { return BytesAsString(w.PostData()); })
      .Property("MsgId", &NetWriter::MsgId)
      .Property("UserID", &NetWriter::UserID)
      .Property("SessionID", [](NetWriter& w) { return w.SessionID(); })
      .Property("St", [](NetWriter& w) { return w.St(); })
      .Property("IsSocket", &NetWriter::IsSocket, &NetWriter::SetIsSocket)
      .Property("ResponseContentType", &NetWriter::GetResponseContentType);
}

void BindReader(lua::Binder& b) {
  b.Enum<ResponseContentType>("ResponseContentType",
                              {{"Stream", ResponseContentType::Stream}, {"Json", ResponseContentType::Json}});
  b.Enum<NetworkType>("NetworkType", {{"Http", NetworkType::Http}, {"Socket", NetworkType::Socket}});
  // The client's formatter; scripts pass it on (NetReader.New, SocketConnect.New) or swap it.
  b.Class<IHeadFormater>("IHeadFormater");

  b.Class<NetReader>("NetReader")
      .Factory([](std::shared_ptr<IHeadFormater> formater) { return std::make_shared<NetReader>(std::move(formater)); })
      .Function("PushNetStream",
                [](NetReader& r, std::optional<std::string_view> buffer, NetworkType type, ResponseContentType ct) {
                  return r.PushNetStream(AsBytes(buffer.value_or("")), type, ct);
                })
      .Function("SetBuffer", [](NetReader& r, std::optional<std::string> buffer) {
        r.SetBuffer(buffer ? ToBytes(*buffer) : Bytes());
      })
      .StaticFunction("Decompression", [](std::string_view data) { return BytesAsString(NetReader::Decompression(AsBytes(data))); })
      .Property("Success", &NetReader::Success)
      .Property("StatusCode", &NetReader::StatusCode)
      .Property("Description", &NetReader::Description)
      .Property("StrTime", &NetReader::StrTime)
      .Property("ActionId", &NetReader::ActionId)
      .Property("RmId", &NetReader::RmId)
      .Property("Buffer", [](NetReader& r) { return BytesAsString(r.Buffer()); })
      .Function("RecordBegin", &NetReader::RecordBegin)
      .Function("RecordEnd", &NetReader::RecordEnd)
      .Function("GetRecordNumber", &NetReader::GetRecordNumber)
      .Function("GetByte", &NetReader::GetByte)
      .Function("GetSByte", &NetReader::GetSByte)
      .Function("GetShort", &NetReader::GetShort)
      .Function("GetUShort", &NetReader::GetUShort)
      .Function("GetInt", &NetReader::GetInt)
      .Function("GetUInt", &NetReader::GetUInt)
      .Function("GetFloat", &NetReader::GetFloat)
      .Function("GetDouble", &NetReader::GetDouble)
      .Function("GetULong", &NetReader::GetULong)
      .Function("GetLong", &NetReader::GetLong)
      .Function("ReadInt64", &NetReader::ReadInt64)
      .Function("GetDateTime", [](NetReader& r) { return DateTable(r.GetDateTime()); })
      .Function("GetString", &NetReader::GetString)
      .Function("ReadString", &NetReader::ReadString)
      .Function("ReverseInt", &NetReader::ReverseInt)
      .Function("ReadReverseString", &NetReader::ReadReverseString)
      // ReadBytes() reads its own length; ReadBytes(n) reads n bytes.
      .Function("ReadBytes", [](NetReader& r, std::optional<int32_t> nLen) {
        return BytesAsString(nLen ? r.ReadBytes(*nLen) : r.ReadBytes());
      });
}

void BindHelpers(lua::Binder& b) {
  b.Class<EncryptUtils>("EncryptUtils")
      .StaticFunction("GetFileMd5",
                      [](const std::string& name) {
                        // A script's name: confined to the data folder, at most the read limit.
                        return EncryptUtils::GetFileMd5(
                            engine::CheckedScriptFile("EncryptUtils.GetFileMd5", name, engine::ScriptFileUse::kRead));
                      })
      .StaticFunction("HashToMD5Hex", &EncryptUtils::HashToMD5Hex)
      .StaticFunction("EncodePwd", &EncryptUtils::EncodePwd)
      .StaticFunction("EncodeBase64", &EncryptUtils::EncodeBase64)
      .StaticFunction("DecodeBase64", &EncryptUtils::DecodeBase64)
      .StaticFunction("EncryptStr", &EncryptUtils::EncryptStr)
      .StaticFunction("DecryptStr", &EncryptUtils::DecryptStr);
  b.Class<GzipUtils>("GzipUtils")
      .StaticFunction("Compress", [](std::string_view raw) { return BytesAsString(GzipUtils::Compress(AsBytes(raw))); })
      .StaticFunction("Decompress",
                      [](std::string_view zipped, int32_t startIndex) {
                        return BytesAsString(GzipUtils::Decompress(AsBytes(zipped), startIndex));
                      })
      .StaticFunction("GZipCompressString", &GzipUtils::GZipCompressString)
      .StaticFunction("DecompressString", &GzipUtils::DecompressString);
}
}  // namespace

void RegisterNetWireBindings(lua::Binder& b) {
  BindWriter(b);
  BindReader(b);
  BindHelpers(b);
}

}  // namespace emberlyn
