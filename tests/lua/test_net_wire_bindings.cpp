// What the scripts see of the wire format: request writer, reply reader and the helpers, through
// the host's state with every registered binding.
#include <gtest/gtest.h>

#include <cstring>

#include "app/AppMgr.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "bindings/Bindings.h"
#include "lua/LuaState.h"
#include "net/DefaultHeadFormater.h"
#include "net/EncryptUtils.h"
#include "net/GameNetClient.h"
#include "net/GzipUtils.h"
#include "net/NetReader.h"
#include "net/NetWriter.h"
#include "tests/support/temp_dir.h"

namespace {

using emberlyn::Bytes;
using emberlyn::NetWriter;

// Copies the raw bytes of the int, so 5 becomes 05 00 00 00. That matches the low-byte-first wire
// order only because the host stores ints the same way.
void PutInt(std::string& s, int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);  // little-endian host
  s.append(b, 4);
}
// The prefix counts bytes, not characters, and no terminator follows: "勇者" is written as the
// length 6 and then its six UTF-8 bytes.
void PutString(std::string& s, const std::string& v) {
  PutInt(s, static_cast<int32_t>(v.size()));
  s += v;
}
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A reply package: status, message id, description, action id, time text, then the body.
std::string Package(int32_t status, int32_t msgId, const std::string& desc, int32_t actionId, const std::string& time,
                    const std::string& body) {
  // Everything after the length prefix is gathered first, because the prefix can only be written
  // once its size is known.
  std::string rest;
  PutInt(rest, status);
  PutInt(rest, msgId);
  PutString(rest, desc);
  PutInt(rest, actionId);
  PutString(rest, time);
  rest += body;
  std::string pkg;
  // The prefix counts its own four bytes. With an empty description, an empty time text and a
  // 4-byte body, rest is 24 bytes and the prefix says 28.
  PutInt(pkg, static_cast<int32_t>(rest.size() + 4));
  return pkg + rest;
}

// Gives each test a fresh engine and a Lua state with the bindings in place. Scripts leave results
// in globals, which the test then reads back with Global() and compares with native values.
class NetWireBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    emberlyn::RegisterAllBindings();
    host = std::make_unique<emberlyn::lua::LuaState>();
    host->BindAll();
    // A failed registration shows up here only as a log line. Asserting in SetUp keeps the test
    // body from running on a state that lacks some of its bindings.
    ASSERT_FALSE(log.Contains(engine::LogType::Error, "binding registration failed"));
  }
  void TearDown() override {
    // The Lua state goes first, so that objects scripts still hold are finalised before the engine
    // is reset beneath them.
    host.reset();
    engine::Engine::Reset();
  }
  // Returns false when the chunk fails to load or raises; Last() then has the message from the
  // log. The "=" makes Lua show the chunk name as it stands in error positions.
  bool Run(const std::string& code) { return host->state().DoString(code, "=wire_test"); }
  template <class T>
  T Global(const std::string& name) {
    // The name may be a dotted path: "date.Ticks" reads a member of the global date.
    return host->state().GetGlobal<T>(name);
  }
  std::string Last() const {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? "" : l.back();
  }
  // Passes the length explicitly, so packages with zero bytes inside reach the script whole.
  void SetString(const char* name, const std::string& v) {
    lua_pushlstring(host->L(), v.data(), v.size());
    lua_setglobal(host->L(), name);
  }

  // Declared before host, so it already captures when SetUp runs and is destroyed after the Lua
  // state.
  engine::LogCapture log;
  std::unique_ptr<emberlyn::lua::LuaState> host;
};

// Covers two ways to a writer: the one owned by the client, reached through Instance, and one made
// with NetWriter.New(). The first is compared with the client's own view of the same object, the
// second with a native writer given matching calls.
TEST_F(NetWireBindings, ScriptsSignRequestsThroughTheClientsWriterAndTheirOwn) {
  emberlyn::GameNetClient* client = emberlyn::GameNetClient::Create();
  ASSERT_NE(nullptr, client);
  // The login script's path: the shared writer of the client.
  ASSERT_TRUE(Run(R"(
    local w = GameNetClient.Instance.Writer
    w:SetMd5Key("sign-key")
    w:SetSessionID("s-1")
    w:SetUserID(4242)
    w:WriteActionId(1001)
    w:WriteString("Name", "a b")
    shared = w:PostData()
    assert(w.SessionID == "s-1" and w.UserID == 4242 and w.St == "")
    assert(w.ResponseContentType == ResponseContentType.Stream)
  )")) << Last();
  // This is a second PostData() on the same writer, so it also requires that posting leaves the
  // collected data and the signature unchanged.
  EXPECT_EQ(Str(client->Writer().PostData()), Global<std::string>("shared"));
  // Values are URL-encoded as they are written, with a space turned into a plus sign: "a b" is
  // stored as a+b.
  EXPECT_NE(std::string::npos, client->Writer().UserData().find("&Name=a+b"));

  // A writer of the script's own, in socket mode, with every kind of value and nil strings.
  ASSERT_TRUE(Run(R"(
    local w = NetWriter.New()
    assert(w.MsgId == 2)
    w:SetMd5Key("k")
    w:SetStime("20240101")
    w:WriteInt32("i", -5)
    w:WriteFloat("f", 0.5)
    w:WriteInt64("l", 9007199254740991)
    w:WriteWord("u", 65535)
    w:WriteString("none", nil)
    w:WriteString("empty", "")
    w:WriteString("cn", "中 文&")
    w:WriteBuf("buf", "xyz", 3)
    w:SetSessionID(nil)
    w.IsSocket = true
    assert(w.IsSocket == true and w.MsgId == 3)
    text = w:PostData()
    assert(text == w:PostData())
    md5 = w:GetMd5String("abc")
    w:ResetData()
    assert(w.MsgId == 4)
    -- The binary variant: a head without a body sends four zero bytes in socket mode.
    w:SetHeadBuffer("\1\0\2")
    empty = w:PostData()
    w:SetBodyData("B\0dy")
    binary = w:PostData()
  )")) << Last();
  // Repeats the script's calls in the same order, except for WriteBuf and SetSessionID(nil). The
  // comparison below therefore also requires that neither of those two shows in the posted text.
  NetWriter mirror;
  mirror.SetMd5Key("k");
  mirror.SetStime("20240101");
  mirror.WriteInt32("i", -5);
  mirror.WriteFloat("f", 0.5f);
  // This is 2^53 - 1. Lua numbers are doubles, and up to here they hold every integer exactly, so
  // the script's value arrives without rounding.
  mirror.WriteInt64("l", 9007199254740991ull);
  mirror.WriteWord("u", 65535);
  // nullopt is the native counterpart of the nil the script passes, kept apart from the empty
  // string on the next line.
  mirror.WriteString("none", std::nullopt);
  mirror.WriteString("empty", "");
  mirror.WriteString("cn", "中 文&");
  mirror.SetIsSocket(true);
  Bytes want = mirror.PostData();
  EXPECT_EQ(Str(want), Global<std::string>("text"));
  // The explicit length matters: built from the literal alone, the string would end at the first
  // zero byte and be empty.
  EXPECT_EQ(std::string("\0\0\0\0", 4), Global<std::string>("empty"));
  std::string head("\1\0\2", 3), body("B\0dy", 4), frame;
  PutInt(frame, 3);
  frame += head + body;
  std::string framed;
  // This outer length leaves itself out, unlike the one in Package(). Here it is 4 + 3 + 4 = 11:
  // the inner int, the head and the body.
  PutInt(framed, static_cast<int32_t>(frame.size()));
  EXPECT_EQ(framed + frame, Global<std::string>("binary"));
  // The plain MD5 of "abc" in lower-case hex. The key "k" set on the writer plays no part in
  // GetMd5String().
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Global<std::string>("md5"));
}

// Builds a reply by hand in the exact order the script reads it: record list, raw bytes, date,
// then a cut-off int. A second package with a wrong length shows what a refused push leaves
// behind.
TEST_F(NetWireBindings, ScriptsReadRepliesRecordsAndFailureValues) {
  std::string body;
  PutInt(body, 2);  // a list of two records
  std::string rec1;
  PutInt(rec1, 7);
  PutString(rec1, "勇者");
  rec1.append("\x34\x12", 2);  // short 0x1234
  std::string rec2;
  PutInt(rec2, 8);
  PutInt(rec2, 99);  // not read: RecordEnd skips it
  // A record's length includes its own four bytes. rec1 holds 4 + 10 + 2 = 16 bytes, so 20 is
  // written; rec2 holds 8, so 12 is written. RecordEnd() relies on this to find the next record.
  PutInt(body, static_cast<int32_t>(rec1.size() + 4));
  body += rec1;
  PutInt(body, static_cast<int32_t>(rec2.size() + 4));
  body += rec2;
  body += std::string("\x00\x01\xff", 3);  // three bytes: ReadBytes(3) keeps the NUL
  body += std::string(8, '\0');            // date 0
  body.append("\x01\x02", 2);              // an int with 2 bytes left
  SetString("pkg", Package(0, 5, "ok", 1008, "12:00", body));
  std::string bad = Package(0, 5, "", 1, "", std::string(4, '\0'));
  // The true length is 28, which fits in the lowest byte, so changing the first byte alone is
  // enough to make the prefix wrong.
  bad[0] = 27;  // one less than its length
  SetString("bad", bad);

  emberlyn::GameNetClient::Create();
  ASSERT_TRUE(Run(R"(
    local r = NetReader.New(GameNetClient.Instance.HeadFormater)
    assert(r:PushNetStream(pkg, NetworkType.Socket, ResponseContentType.Stream))
    assert(r.Success and r.StatusCode == 0 and r.Description == "ok" and r.StrTime == "12:00")
    assert(r.ActionId == 1008 and r.RmId == 5)
    bodyLen = #r.Buffer
    names, ids, shorts = {}, {}, {}
    for i = 1, r:GetInt() do
      r:RecordBegin()
      ids[i] = r:GetInt()
      if i == 1 then names[i] = r:ReadString(); shorts[i] = r:GetShort() end
      r:RecordEnd()
    end
    bytes = r:ReadBytes(3)
    date = r:GetDateTime()
    tail = r:GetInt()
    missingIsNil = r:GetString(5) == nil
    name1, id1, id2, short1 = names[1], ids[1], ids[2], shorts[1]

    local b = NetReader.New(GameNetClient.Instance.HeadFormater)
    assert(b:PushNetStream(bad, NetworkType.Http, ResponseContentType.Stream) == false)
    badStatus, badSuccess = b.StatusCode, b.Success

    local own = NetReader.New(nil)
    own:SetBuffer("\3\0\0\0abc\0\0\0\4")
    ownText, ownRev = own:ReadString(), own:ReverseInt()
    inflated = NetReader.Decompression(GzipUtils.Compress("\0zip\0"))
  )")) << Last();
  // Buffer holds the body only, with the head already taken off: 4 + 20 + 12 + 3 + 8 + 2 = 49
  // bytes.
  EXPECT_EQ(static_cast<int>(body.size()), Global<int>("bodyLen"));
  EXPECT_EQ("勇者", Global<std::string>("name1"));
  EXPECT_EQ(7, Global<int>("id1"));
  EXPECT_EQ(8, Global<int>("id2"));
  EXPECT_EQ(0x1234, Global<int>("short1"));
  EXPECT_EQ(std::string("\x00\x01\xff", 3), Global<std::string>("bytes"));
  auto want = emberlyn::NetReader::FromUnixTime(0);
  // The tick count is read back from Lua as a double, so the native value is cast too and both
  // sides carry the same rounding.
  EXPECT_EQ(static_cast<double>(want.Ticks), Global<double>("date.Ticks"));
  EXPECT_EQ(want.Year, Global<int>("date.Year"));
  EXPECT_EQ(want.Hour, Global<int>("date.Hour"));
  // Reading past the end gives 0 and raises nothing. Since 0 could also be a real value, the log
  // line is checked as well; it ends in 1008, the action id of this package.
  EXPECT_EQ(0, Global<int>("tail"));
  EXPECT_TRUE(log.Contains(" Failed: 长度越界 NetReader: getInt1008"));
  EXPECT_TRUE(Global<bool>("missingIsNil"));
  // The refused push reports 10000 in StatusCode, although the status inside the package is 0.
  EXPECT_EQ(10000, Global<int>("badStatus"));
  EXPECT_FALSE(Global<bool>("badSuccess"));
  EXPECT_TRUE(log.Contains(" Failed: NetReader's pushNetStream parse head error: buffer Length 28"));
  EXPECT_EQ("abc", Global<std::string>("ownText"));
  // ReverseInt() takes the high byte first, so 00 00 00 04 is 4; read low byte first it would be
  // 67108864.
  EXPECT_EQ(4, Global<int>("ownRev"));
  EXPECT_EQ(std::string("\0zip\0", 5), Global<std::string>("inflated"));
}

// Most results are asserted inside the script. The ones checked natively are compared with known
// digests or with the C++ helper itself.
TEST_F(NetWireBindings, HelpersMatchTheNativeSideAndRaiseWhereTheyShould) {
  emberlyn::testing::TempDir dir;
  engine::Application::SetDataFolder(dir.str());
  // A script names files of the data folder, relative to it.
  emberlyn::testing::WriteFile(dir / "persistent" / "f.bin", std::string("abc"));
  SetString("path", "f.bin");
  ASSERT_TRUE(Run(R"(
    md5Empty, md5Abc = EncryptUtils.HashToMD5Hex(""), EncryptUtils.HashToMD5Hex("abc")
    fileMd5, noFile = EncryptUtils.GetFileMd5(path), EncryptUtils.GetFileMd5(path .. ".missing") == nil
    pwd = EncryptUtils.EncodePwd("secret", "pwd-key")
    b64 = EncryptUtils.EncodeBase64("中文 text")
    assert(EncryptUtils.DecodeBase64(b64) == "中文 text" and EncryptUtils.EncodeBase64("") == "")
    aes = EncryptUtils.EncryptStr("hello", "0123456789abcdef")
    assert(EncryptUtils.DecryptStr(aes, "0123456789abcdef") == "hello")
    assert(EncryptUtils.EncryptStr("hello", "0123456789") == nil)

    local raw = "\31\139\0binary\0"
    local gz = GzipUtils.Compress(raw)
    assert(GzipUtils.Decompress(gz, 0) == raw and GzipUtils.Decompress("pre" .. gz, 3) == raw)
    assert(GzipUtils.GZipCompressString("") == "" and GzipUtils.GZipCompressString(nil) == "")
    assert(GzipUtils.DecompressString(GzipUtils.GZipCompressString("文本"), 0) == "文本")
    assert(GzipUtils.DecompressString(nil, 0) == "")
  )")) << Last();
  // The empty string is valid input with a digest of its own, while nil raises an error, as the
  // loop at the end checks.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Global<std::string>("md5Empty"));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Global<std::string>("md5Abc"));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Global<std::string>("fileMd5"));
  EXPECT_TRUE(Global<bool>("noFile"));
  EXPECT_EQ(emberlyn::EncryptUtils::EncodePwd("secret", "pwd-key"), Global<std::string>("pwd"));
  // A missing file gives the script nil and leaves an error in the log; it does not raise.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "GetFileMd5() fail, error:"));

  // Errors that reach the caller become script errors.
  for (const char* code :
       {"EncryptUtils.HashToMD5Hex(nil)", "EncryptUtils.EncodePwd(nil, 'k')", "EncryptUtils.DecodeBase64('@@@')",
        "GzipUtils.Decompress('not gzip', 0)", "NetReader.Decompression('not gzip')"}) {
    // EXPECT lets the loop go on after a failure, and the streamed code names the call that should
    // have raised.
    EXPECT_FALSE(Run(code)) << code;
  }
}

TEST_F(NetWireBindings, OnlyTheOfferedNamesExist) {
  ASSERT_TRUE(Run(R"(
    for _, name in ipairs({"MD5Utils", "DES", "DESAlgorithmNew", "StringHelper", "PackageHead"}) do
      assert(_G[name] == nil, name)
    end
  )")) << Last();
  // New() and New(nil) succeed in the tests above, so a failure here comes from the member being
  // absent. FromUnixTime shows the difference: C++ calls it in the reply test, scripts cannot.
  for (const char* code : {"NetWriter.New():url_encode('a')", "NetReader.New(nil):CheckRecordSize(1)",
                           "NetReader.New(nil):ReadValue()", "NetReader.FromUnixTime(0)"}) {
    EXPECT_FALSE(Run(code)) << code;
  }
}

}  // namespace
