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
// Copies by iterator range, so zero bytes inside the data survive; going through a C string would
// cut the value at the first one. Empty bytes give an empty string, not nil.
std::string BytesAsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Keeps a missing value apart from an empty one: nullopt stays nullopt, which is what lets
// ReadBytes answer nil.
std::optional<std::string> BytesAsString(const std::optional<Bytes>& b) {
  if (!b) return std::nullopt;
  // Dereferencing makes this call pick the plain Bytes overload above. That overload has to stay
  // declared before this one; without it the Bytes would convert back into an optional and the
  // function would call itself without end.
  return BytesAsString(*b);
}
// The reverse direction, for the two setters of a binary request. A nil travels on as nullopt and
// the writer decides what it means: SetHeadBuffer stores no head, SetBodyData stores an empty
// body.
std::optional<Bytes> StringAsBytes(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return ToBytes(*s);
}

// All values are doubles because the map has one value type. A whole second is 10,000,000 ticks,
// or 128 times 78,125; that factor of 128 gives a double seven bits beyond its 53, enough for tick
// counts up to about 1.15e18, past the year 3600. A count with a fraction of a second could be
// rounded. The keys are the names promised in the GetDateTime text, so change both together.
std::map<std::string, double> DateTable(const LocalDateTime& t) {
  // Whole-second tick counts stay exact in a double.
  return {{"Ticks", static_cast<double>(t.Ticks)},
          {"Year", double(t.Year)},
          {"Month", double(t.Month)},
          {"Day", double(t.Day)},
          {"Hour", double(t.Hour)},
          {"Minute", double(t.Minute)},
          {"Second", double(t.Second)}};
}

// Order matters to a script: session id, user id and time stamp come first, since each of these
// setters, given a value, restarts the text and drops pairs already written. Each also uses up a
// message id. A new writer's text starts with id 1, so setting all three leaves the text at id 4
// and MsgId at 5. The signing key and IsSocket are read when a body is built, so they can be set
// at any point before PostData.
void BindWriter(lua::Binder& b) {
  // Lambdas stand where the native signature needs adapting. SetMd5Key and WriteBuf turn nil into
  // empty text, the binary setters and PostData convert between Bytes and strings, and SessionID
  // and St return copies, because a lambda's deduced return type drops the reference. GetMd5String
  // is static and overloaded; its lambda picks the text overload and takes an unused writer so
  // that scripts call it on an object.
  b.Class<NetWriter>("NetWriter")
      .About(
          "Builds the body of a request to the game server: four common fields (message id, session id, user id, time "
          "stamp) followed by \"&key=value\" pairs in the order written, signed with the MD5 of the text and the "
          "signing key, URL-escaped and put behind \"d=\" (HTTP) or \"?d=\" (socket, with a 4-byte length in front). "
          "The client's own writer is `GameNetClient.Writer`; each send uses up one message id.")
      .Constructor<>()
      .Doc("Makes a writer (the first message id it sends is 1).")
      .Function("ResetData", &NetWriter::ResetData)
      .Doc("Drops the pending pairs and the binary head and body, and starts a new text under the next message id.")
      .Function("SetSessionID", &NetWriter::SetSessionID)
      .Doc("Sets the session id field and starts over (pending pairs are dropped); nil is ignored.", {"sessionId"})
      .Function("SetUserID", &NetWriter::SetUserID)
      .Doc("Sets the user id field and starts over (pending pairs are dropped).", {"userId"})
      .Function("SetStime", &NetWriter::SetStime)
      .Doc("Sets the time-stamp field and starts over (pending pairs are dropped); nil is ignored.", {"stime"})
      .Function("SetMd5Key", [](NetWriter& w, std::optional<std::string_view> key) { w.SetMd5Key(key.value_or("")); })
      .Doc("Sets the key the text is signed with (nil or empty signs the text alone); pending pairs are kept.", {"key"})
      .Function("SetHeadBuffer",
                [](NetWriter& w, std::optional<std::string> head) { w.SetHeadBuffer(StringAsBytes(head)); })
      .Doc(
          "Sets the head of a binary request; while it is not empty, `PostData` sends the 4-byte head length, the head "
          "and the body instead of the signed text (and nothing when no body was set).",
          {"head"})
      .Function("SetBodyData",
                [](NetWriter& w, std::optional<std::string> body) { w.SetBodyData(StringAsBytes(body)); })
      .Doc("Sets the body of a binary request (nil is stored as empty).", {"body"})
      .Function("WriteInt32", &NetWriter::WriteInt32)
      .Doc("Appends a pair with a 32-bit integer in decimal.", {"key", "value"})
      .Function("WriteFloat", &NetWriter::WriteFloat)
      .Doc("Appends a pair with a number in its shortest text of up to 7 significant digits.", {"key", "value"})
      .Function("WriteInt64", &NetWriter::WriteInt64)
      .Doc("Appends a pair with an unsigned 64-bit integer in decimal (a negative value is a script error).",
           {"key", "value"})
      .Function("WriteWord", &NetWriter::WriteWord)
      .Doc("Appends a pair with a 16-bit unsigned integer (0 to 65535; a value outside is a script error) in decimal.",
           {"key", "value"})
      .Function("WriteString", &NetWriter::WriteString)
      .Doc("Appends a pair with the URL-escaped text; nil appends nothing, not even the key.", {"key", "value"})
      .Function("WriteBuf", [](NetWriter& w, std::string_view key, std::optional<std::string_view> buf,
                               int32_t nSize) { w.WriteBuf(key, AsBytes(buf.value_or("")), nSize); })
      .Doc("Does nothing: no pair is written.", {"key", "buf", "size"})
      .Function("WriteActionId", &NetWriter::WriteActionId)
      .Doc("Appends the pair \"actionId=\" with the action number.", {"actionId"})
      .Function("GetMd5String", [](NetWriter&, std::string_view input) { return NetWriter::GetMd5String(input); })
      .Doc("The MD5 of the string's bytes as 32 lower-case hex digits.", {"input"})
      .Function("PostData", [](NetWriter& w) { return BytesAsString(w.PostData()); })
      .Doc(
          "The request body built from the current state, as a string of bytes; it changes nothing, so call "
          "`ResetData` after sending.")
      .Property("MsgId", &NetWriter::MsgId)
      .Doc("The message id the next reset will use (the pending text carries this value minus one).")
      .Property("UserID", &NetWriter::UserID)
      .Doc("The stored user id.")
      .Property("SessionID", [](NetWriter& w) { return w.SessionID(); })
      .Doc("The stored session id.")
      .Property("St", [](NetWriter& w) { return w.St(); })
      .Doc("The stored time stamp.")
      .Property("IsSocket", &NetWriter::IsSocket, &NetWriter::SetIsSocket)
      .Doc(
          "Whether bodies are built for the socket (\"?d=\" and a length prefix) rather than for HTTP; "
          "`GameNetClient.SetUrl` sets it from the URL.")
      .Property("ResponseContentType", &NetWriter::GetResponseContentType)
      .Doc("The kind of reply expected: always `ResponseContentType.Stream`.");
}

// A script makes a reader with a formatter, hands it the whole reply through PushNetStream, looks
// at the result and at Success, and then reads the fields, which consume the body in sequence.
// SetBuffer starts over on another body while the head values stay as they were.
void BindReader(lua::Binder& b) {
  // The same enum is the contentType argument of PushNetStream and the result of the writer's
  // ResponseContentType property, so a script can pass one on to the other. Scripts use the quoted
  // names; renaming one breaks them although the C++ still compiles.
  b.Enum<ResponseContentType>("ResponseContentType",
                              {{"Stream", ResponseContentType::Stream}, {"Json", ResponseContentType::Json}});
  b.About("ResponseContentType",
          "The form of a reply: Stream is a binary package (head and body), Json is JSON text with `StateCode`, "
          "`StateDescription` and `Data`.");
  b.Enum<NetworkType>("NetworkType", {{"Http", NetworkType::Http}, {"Socket", NetworkType::Socket}});
  b.About("NetworkType", "How a reply arrived: Http or Socket.");
  // The client's formatter; scripts pass it on (NetReader.New, SocketConnect.New) or swap it.
  b.Class<IHeadFormater>("IHeadFormater")
      .About(
          "Reads the head of a reply package (length, status, message id, description, action id, time); "
          "`GameNetClient.HeadFormater` holds the one in use, the default reads this server's binary head.");

  // Fields carry no names, so the reads must follow the order and widths the server wrote: a
  // GetShort where a 32-bit integer was sent shifts what follows by two bytes. A record bounds
  // such a slip, since RecordEnd moves on to the record's stated end. For a record of one 32-bit
  // integer and one byte, the size field holds 4 + 4 + 1 = 9.
  b.Class<NetReader>("NetReader")
      .About(
          "Reads one reply of the game server: its head (status, description, action id, message id, server time) and "
          "then the body's fields in order, as the reply's author wrote them (little-endian numbers, length-prefixed "
          "UTF-8 strings and size-prefixed records). A read past the end or past the open record logs one line and "
          "returns 0 (or nil for strings and bytes).")
      .Factory([](std::shared_ptr<IHeadFormater> formater) { return std::make_shared<NetReader>(std::move(formater)); })
      .Doc("Makes an empty reader that parses heads with `formater` (the client's head formatter).", {"formater"})
      .Function("PushNetStream",
                [](NetReader& r, std::optional<std::string_view> buffer, NetworkType type, ResponseContentType ct) {
                  // A nil buffer is passed on as zero bytes, so the reader itself judges it and
                  // nil needs no separate branch here.
                  return r.PushNetStream(AsBytes(buffer.value_or("")), type, ct);
                })
      .Doc(
          "Parses a whole reply (`ResponseContentType.Stream` for a binary package, `Json` for JSON text); returns "
          "true and keeps the head and body, or logs an error and returns false.",
          {"buffer", "networkType", "contentType"})
      .Function(
          "SetBuffer",
          [](NetReader& r, std::optional<std::string> buffer) { r.SetBuffer(buffer ? ToBytes(*buffer) : Bytes()); })
      .Doc("Sets the body to read (nil is empty), back at its start with no record open; the head stays.", {"buffer"})
      .StaticFunction("Decompression",
                      [](std::string_view data) { return BytesAsString(NetReader::Decompression(AsBytes(data))); })
      .Doc("Un-gzips a complete gzip stream and returns the bytes; a damaged stream is a script error.", {"data"})
      .Property("Success", &NetReader::Success)
      .Doc("True when a head was parsed and its status is 0.")
      .Property("StatusCode", &NetReader::StatusCode)
      .Doc("The status in the head (0 is success), or 10000 when no head was parsed.")
      .Property("Description", &NetReader::Description)
      .Doc("The server's message in the head, or empty without a head.")
      .Property("StrTime", &NetReader::StrTime)
      .Doc("The server's time text in the head, or empty without a head.")
      .Property("ActionId", &NetReader::ActionId)
      .Doc("The action id in the head, or 0 without a head.")
      .Property("RmId", &NetReader::RmId)
      .Doc("The message id of the request being answered (or of the push), or 0 without a head.")
      .Property("Buffer", [](NetReader& r) { return BytesAsString(r.Buffer()); })
      .Doc("The body's bytes as a string (empty when none is set).")
      .Function("RecordBegin", &NetReader::RecordBegin)
      .Doc(
          "Opens a record: reads its 32-bit size (the 4 size bytes included) and returns true when it holds fields; "
          "false when fewer than 4 bytes are left.")
      .Function("RecordEnd", &NetReader::RecordEnd)
      .Doc("Closes the innermost record and skips whatever of it was not read; nothing when no record is open.")
      .Function("GetRecordNumber", &NetReader::GetRecordNumber)
      .Doc(
          "Reads one byte as a count from 0 to 255, without the record check; past the end of the body it is a script "
          "error.")
      .Function("GetByte", &NetReader::GetByte)
      .Doc("Reads an unsigned byte (0 to 255).")
      .Function("GetSByte", &NetReader::GetSByte)
      .Doc("Reads a signed byte (-128 to 127).")
      .Function("GetShort", &NetReader::GetShort)
      .Doc("Reads a signed 16-bit integer.")
      .Function("GetUShort", &NetReader::GetUShort)
      .Doc("Reads an unsigned 16-bit integer.")
      .Function("GetInt", &NetReader::GetInt)
      .Doc("Reads a signed 32-bit integer.")
      .Function("GetUInt", &NetReader::GetUInt)
      .Doc("Reads an unsigned 32-bit integer.")
      .Function("GetFloat", &NetReader::GetFloat)
      .Doc("Reads a 4-byte floating-point number.")
      .Function("GetDouble", &NetReader::GetDouble)
      .Doc("Reads an 8-byte floating-point number.")
      .Function("GetULong", &NetReader::GetULong)
      .Doc("Reads an unsigned 64-bit integer.")
      .Function("GetLong", &NetReader::GetLong)
      .Doc("Reads a signed 64-bit integer (the same as `ReadInt64`).")
      .Function("ReadInt64", &NetReader::ReadInt64)
      .Doc("Reads a signed 64-bit integer.")
      .Function("GetDateTime", [](NetReader& r) { return DateTable(r.GetDateTime()); })
      .Doc(
          "Reads 64-bit Unix seconds and returns the local time as a table with `Year`, `Month`, `Day`, `Hour`, "
          "`Minute`, `Second` and `Ticks` (100-nanosecond units since year 1); a failed read gives the smallest date.")
      .Function("GetString", &NetReader::GetString)
      .Doc("Reads `length` bytes as UTF-8 text; nil when they run past the end.", {"length"})
      .Function("ReadString", &NetReader::ReadString)
      .Doc("Reads a 32-bit length, then that many bytes as UTF-8 text (empty when the length could not be read).")
      .Function("ReverseInt", &NetReader::ReverseInt)
      .Doc("Reads a 32-bit integer stored big-endian.")
      .Function("ReadReverseString", &NetReader::ReadReverseString)
      .Doc("Reads a big-endian 32-bit length, then that many bytes as UTF-8 text.")
      // ReadBytes() reads its own length; ReadBytes(n) reads n bytes.
      .Function("ReadBytes",
                [](NetReader& r, std::optional<int32_t> nLen) {
                  // The test asks whether a length was given, not whether it is nonzero:
                  // ReadBytes(0) takes the counted overload, while ReadBytes() first takes four
                  // bytes as the length. On the bytes 03 00 00 00 41 42 43, ReadBytes() yields
                  // "ABC" and ReadBytes(3) yields 03 00 00.
                  return BytesAsString(nLen ? r.ReadBytes(*nLen) : r.ReadBytes());
                })
      .Doc(
          "With `length`, reads that many bytes; without it, reads a 32-bit length first. Returns the bytes as a "
          "string, or nil when they run past the end.",
          {"length"});
}

// Binds static functions only, without a constructor, so scripts call them on the class itself.
// Failures come in two styles that a script must handle differently: EncryptStr, DecryptStr and an
// unreadable file in GetFileMd5 give nil, whereas DecodeBase64 and Decompress raise a script error
// on bad input.
void BindHelpers(lua::Binder& b) {
  // GetFileMd5 is the one wrapped entry of this class: the script's name first goes through
  // CheckedScriptFile for reading, and only its result reaches the hash. Binding the native
  // function directly would skip the data folder rule and the read limit. The AES key length
  // counts bytes, not characters: 16 characters of which one takes two bytes in UTF-8 make 17
  // bytes, and the call gives nil.
  b.Class<EncryptUtils>("EncryptUtils")
      .About("Hashing, password encoding, Base64 and AES text encryption for scripts. Byte values are Lua strings.")
      .StaticFunction("GetFileMd5",
                      [](const std::string& name) {
                        // A script's name: confined to the data folder, at most the read limit.
                        return EncryptUtils::GetFileMd5(
                            engine::CheckedScriptFile("EncryptUtils.GetFileMd5", name, engine::ScriptFileUse::kRead));
                      })
      .Doc(
          "The MD5 of a file in the app's data folder as 32 lower-case hex digits, or nil (and an error line) when it "
          "cannot be read; names outside the data folder are a script error.",
          {"fileName"})
      .StaticFunction("HashToMD5Hex", &EncryptUtils::HashToMD5Hex)
      .Doc("The MD5 of the string's bytes as 32 lower-case hex digits.", {"text"})
      .StaticFunction("EncodePwd", &EncryptUtils::EncodePwd)
      .Doc(
          "Encodes the login password with `key` the way the game server expects it in the login request; a nil "
          "password or key is a script error.",
          {"password", "key"})
      .StaticFunction("EncodeBase64", &EncryptUtils::EncodeBase64)
      .Doc("The Base64 text of the string's bytes.", {"text"})
      .StaticFunction("DecodeBase64", &EncryptUtils::DecodeBase64)
      .Doc("Decodes Base64 text and returns the bytes; invalid Base64 is a script error.", {"text"})
      .StaticFunction("EncryptStr", &EncryptUtils::EncryptStr)
      .Doc(
          "Encrypts the text with AES (ECB mode, PKCS7 padding) under the key's bytes, which must be 16, 24 or 32 "
          "bytes long, and returns Base64 text; nil (and an error line) on any failure.",
          {"value", "key"})
      .StaticFunction("DecryptStr", &EncryptUtils::DecryptStr)
      .Doc(
          "Reverses `EncryptStr`: decodes the Base64 text and decrypts it with `key`; nil (and an error line) on any "
          "failure.",
          {"value", "key"});
  // Compress and Decompress work on raw bytes and need lambdas to convert them; the other two
  // already exchange text and are bound directly. Compress returns a bare stream, so Decompress
  // with startIndex 0 restores it. Base64 spends 4 characters on each 3 bytes, so the raw pair
  // gives smaller results.
  b.Class<GzipUtils>("GzipUtils")
      .About(
          "Gzip compression of bytes, and of texts carried as Base64. Byte values are Lua strings; output is limited "
          "to 64 MiB.")
      .StaticFunction("Compress", [](std::string_view raw) { return BytesAsString(GzipUtils::Compress(AsBytes(raw))); })
      .Doc("A complete gzip stream of the bytes.", {"data"})
      .StaticFunction("Decompress",
                      [](std::string_view zipped, int32_t startIndex) {
                        // The index is passed on unchanged and counts from 0, unlike string
                        // positions in Lua, which count from 1. To skip a 4-byte prefix a script
                        // passes 4, although string.sub would name that byte 5.
                        return BytesAsString(GzipUtils::Decompress(AsBytes(zipped), startIndex));
                      })
      .Doc(
          "Un-gzips the stream that starts at byte `startIndex` (0-based) and runs to the end; a damaged stream or a "
          "bad index is a script error.",
          {"data", "startIndex"})
      .StaticFunction("GZipCompressString", &GzipUtils::GZipCompressString)
      .Doc("Gzips the text and returns the result as Base64; nil or empty gives \"\".", {"text"})
      .StaticFunction("DecompressString", &GzipUtils::DecompressString)
      .Doc("Decodes the Base64 text, un-gzips it from byte `startIndex` and returns the text; nil or empty gives \"\".",
           {"base64", "startIndex"});
}
}  // namespace

// The helpers above are local to this source, so a new group of bindings reaches scripts only once
// it is called from here.
void RegisterNetWireBindings(lua::Binder& b) {
  BindWriter(b);
  // Also registers the named values of the enum that the writer's ResponseContentType property
  // returns; without this call scripts would have no names to compare it with.
  BindReader(b);
  BindHelpers(b);
}

}  // namespace emberlyn
