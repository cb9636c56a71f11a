/*
 * Checks the exact text and bytes that NetWriter sends. A writer holds a parameter string that
 * opens with the message id, session, user and St fields; calls such as WriteInt32 append to it,
 * and PostData signs it, escapes it and, in socket mode, puts a length in front. ResetData starts
 * the string again with the next id, so UserData shows the string in progress while MsgId shows
 * the id after it. The last tests send a heartbeat through a writer and check what is left in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <string>

#include "net/DefaultHeadFormater.h"
#include "net/MD5Utils.h"
#include "net/NetWriter.h"

namespace emberlyn {
// Sets the counter directly, so a test can start near the wrap at 2147483646 without that many
// resets.
struct NetWriterTestAccess {
  static void SetCounter(NetWriter& w, int32_t c) { w.s_Counter = c; }
};
}  // namespace emberlyn

namespace {
using emberlyn::Bytes;
using emberlyn::NetWriter;
using emberlyn::NetWriterTestAccess;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::string Md5(const std::string& s) { return NetWriter::GetMd5String(s); }

// Reads four bytes from `at`, lowest first: {99, 0, 0, 0} gives 99. Nothing checks the bounds, so
// callers assert the frame's size first.
uint32_t Le32(const Bytes& b, size_t at = 0) {
  // Each byte is widened to unsigned before its shift, so a top byte of 128 or more cannot run
  // into the sign bit of an int.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A writer whose current parameter string carries message id `id`.
NetWriter WriterAt(int32_t id) {
  NetWriter w;
  NetWriterTestAccess::SetCounter(w, id);
  // The constructor has already built a string with id 1; only this reset builds one with `id`,
  // and it moves the counter on.
  w.ResetData();
  return w;
}

TEST(WireWriter, NewWriterUsesIdOneAndReadsTwo) {
  NetWriter w;
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=");
  EXPECT_EQ(w.MsgId(), 2);
  w.ResetData();
  EXPECT_EQ(w.UserData(), "MsgId=2&Sid=&Uid=0&St=");
  EXPECT_EQ(w.MsgId(), 3);
}

// 2147483646 is the last id before the wrap. The next is 1, so 2147483647 is skipped.
TEST(WireWriter, CounterWrapsSkippingLargestInt) {
  NetWriter w = WriterAt(2147483646);
  EXPECT_EQ(w.UserData(), "MsgId=2147483646&Sid=&Uid=0&St=");
  EXPECT_EQ(w.MsgId(), 1);
  w.ResetData();
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=");
  EXPECT_EQ(w.MsgId(), 2);
}

TEST(WireWriter, UrlEscapingTable) {
  // The row of control bytes gives its length because its first byte is zero, where a plain
  // literal would end.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" ", "+"},
      {"azAZ09()*-._~", "azAZ09()*-._~"},
      {"@&;:<>=?\"'/\\!#%+$,{}|^[]`", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
      {std::string("\x00\x1f\x7f", 3), "%00%1f%7f"},
      {"\xe4\xb8\xad", "%e4%b8%ad"},  // 中
      {"a b+c", "a+b%2bc"},
  };
  for (const auto& c : cases) EXPECT_EQ(NetWriter::url_encode(c.in), c.out) << c.in;
  // Every other printable ASCII byte stays.
  for (int b = 0x21; b < 0x7F; ++b) {
    std::string s(1, char(b));
    std::string e = NetWriter::url_encode(s);
    EXPECT_TRUE(e == s || (e.size() == 3 && e[0] == '%')) << b;
  }
}

TEST(WireWriter, WorkedExampleHttpBodyAndSocketFrame) {
  const std::string plain = "MsgId=5&Sid=&Uid=0&St=&actionId=1001";
  const std::string expected = "d=MsgId%3d5%26Sid%3d%26Uid%3d0%26St%3d%26actionId%3d1001%26sign%3d" + Md5(plain);
  NetWriter w = WriterAt(5);
  w.WriteActionId(1001);
  Bytes http = w.PostData();
  // The signed text is 36 bytes of parameters, 6 of "&sign=" and 32 of digest, 74 in all. Its 6
  // equals signs and 5 ampersands grow by two bytes each, which makes 96, and "d=" makes 98.
  EXPECT_EQ(http.size(), 98u);
  EXPECT_EQ(Text(http), expected);
  EXPECT_EQ(w.LastPostText(), expected);
  // Md5 calls the writer's own hash, so this literal is what ties the expected text to a fixed
  // digest.
  EXPECT_EQ(Md5(plain), "d6a3a3f78c16e54012938ba04609f7b1");

  w.SetIsSocket(true);
  Bytes frame = w.PostData();
  ASSERT_EQ(frame.size(), 103u);
  // The length counts the "?" and the 98 bytes after it but not its own four bytes, hence 99 in a
  // frame of 103.
  EXPECT_EQ(Le32(frame), 99u);
  EXPECT_EQ(Text(Bytes(frame.begin() + 4, frame.end())), "?" + expected);
}

TEST(WireWriter, SignatureCoversParametersAndKey) {
  NetWriter w = WriterAt(7);
  w.SetMd5Key("k3y");
  w.WriteInt32("a", -3);
  const std::string plain = "MsgId=7&Sid=&Uid=0&St=&a=-3";
  EXPECT_EQ(w.UserData(), plain);
  // The key is added to the hashed text only and is not sent. The hash covers the parameters
  // before the outer escaping.
  EXPECT_EQ(Text(w.PostData()), "d=" + NetWriter::url_encode(plain + "&sign=" + Md5(plain + "k3y")));
}

TEST(WireWriter, TypedValues) {
  NetWriter w = WriterAt(1);
  // Written as a subtraction because 2147483648 does not fit an int, even with a minus in front.
  w.WriteInt32("i", -2147483647 - 1);
  w.WriteInt64("l", 18446744073709551615ull);
  w.WriteWord("w", 65535);
  w.WriteFloat("f", 1.5f);
  // WriteBuf adds nothing to the string: no "&b=" follows f.
  w.WriteBuf("b", {}, 3);
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=&i=-2147483648&l=18446744073709551615&w=65535&f=1.5");
}

TEST(WireWriter, FloatTextIsGeneralSevenDigitsWhateverTheLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale owns the facet, so the `new` needs no delete.
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  // Seven significant digits are kept, and the exponent form starts at 1e7 and below 1e-4: 1234567
  // stays plain, 12345678 rounds to 1.234568E+07, and 0.00001 becomes 1E-05.
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {1.5f, "1.5"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {3.14159265f, "3.141593"},
      {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E+07"},
      {1e7f, "1E+07"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {1.25e-20f, "1.25E-20"},
      {3.4028235e38f, "3.402823E+38"},
      {100.0f, "100"},
      {0.5f, "0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(NetWriter::FormatFloat(c.v), c.text) << c.v;
  EXPECT_EQ(NetWriter::FormatFloat(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(NetWriter::FormatFloat(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(NetWriter::FormatFloat(-std::numeric_limits<float>::infinity()), "-Infinity");
  // The global locale is shared by the whole process, so it must be put back for later tests. The
  // checks above use EXPECT, which does not return early.
  std::locale::global(old);
}

TEST(WireWriter, StringValuesAreEscapedTwice) {
  NetWriter w = WriterAt(1);
  // A null value leaves the parameter out, while an empty one still writes its name, as "&e="
  // shows.
  w.WriteString("n", std::nullopt);
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=");
  w.WriteString("e", "");
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=&e=");
  w.WriteString("s", "a b");
  w.WriteString("p", "%41&");
  EXPECT_EQ(w.UserData(), "MsgId=1&Sid=&Uid=0&St=&e=&s=a+b&p=%2541%26");
  std::string wire = Text(w.PostData());
  EXPECT_NE(wire.find("%26s%3da%2bb"), std::string::npos) << wire;
  // "%41&" becomes "%2541%26" when written, and PostData escapes each percent sign again, giving
  // "%252541%2526".
  EXPECT_NE(wire.find("%26p%3d%252541%2526"), std::string::npos) << wire;
  EXPECT_EQ(wire.find(' '), std::string::npos);
}

TEST(WireWriter, SessionFieldsResetAndDropPending) {
  NetWriter w = WriterAt(10);
  w.WriteInt32("x", 1);
  w.SetSessionID(std::nullopt);
  w.SetStime(std::nullopt);
  EXPECT_EQ(w.UserData(), "MsgId=10&Sid=&Uid=0&St=&x=1");
  EXPECT_EQ(w.MsgId(), 11);

  w.SetMd5Key("key");  // no reset
  EXPECT_EQ(w.UserData(), "MsgId=10&Sid=&Uid=0&St=&x=1");

  // Unlike nullopt, an empty string counts as a value, so this resets the string and drops x. The
  // four setters from here take ids 11 to 14, which leaves 15 as the next.
  w.SetSessionID("");
  EXPECT_EQ(w.UserData(), "MsgId=11&Sid=&Uid=0&St=");
  w.SetSessionID("S1");
  w.SetUserID(18446744073709551615ull);
  w.SetStime("20240101");
  EXPECT_EQ(w.UserData(), "MsgId=14&Sid=S1&Uid=18446744073709551615&St=20240101");
  EXPECT_EQ(w.MsgId(), 15);
  EXPECT_EQ(w.SessionID(), "S1");
  EXPECT_EQ(w.UserID(), 18446744073709551615ull);
  EXPECT_EQ(w.St(), "20240101");
}

TEST(WireWriter, BinaryVariant) {
  const Bytes head = {1, 2, 3};
  const Bytes body = {9, 8};
  for (bool socket : {false, true}) {
    NetWriter w;
    w.SetIsSocket(socket);
    w.WriteInt32("ignored", 1);
    w.SetHeadBuffer(head);
    Bytes noBody = w.PostData();
    // With a head but no body set the payload is empty, and socket mode still sends its length,
    // four zero bytes.
    EXPECT_EQ(noBody, socket ? Bytes(4, 0) : Bytes{});
    w.SetBodyData(body);
    Bytes out = w.PostData();
    // The head's length comes first, low byte first, then head and body: 4 + 3 + 2 = 9, the value
    // in the socket prefix. The pending parameter does not appear.
    Bytes inner = {3, 0, 0, 0, 1, 2, 3, 9, 8};
    if (socket) inner.insert(inner.begin(), {9, 0, 0, 0});
    EXPECT_EQ(out, inner);
    w.SetBodyData(std::nullopt);  // stored as empty: head only
    Bytes headOnly = w.PostData();
    EXPECT_EQ(headOnly.size(), socket ? 11u : 7u);
  }
  // An empty head keeps the text variant.
  NetWriter w;
  w.SetHeadBuffer(Bytes{});
  w.SetBodyData(body);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(Text(w.PostData()).rfind("d=MsgId%3d1", 0), 0u);
  // A reset drops both buffers.
  w.SetHeadBuffer(head);
  w.ResetData();
  EXPECT_EQ(Text(w.PostData()).rfind("d=MsgId%3d2", 0), 0u);
}

TEST(WireWriter, PostDataTwiceGivesSameBytes) {
  NetWriter w;
  w.SetIsSocket(true);
  w.WriteString("name", "张三 x");
  // Posting takes no new id and leaves the signature out of the pending string, so a repeat gives
  // the same bytes.
  EXPECT_EQ(w.PostData(), w.PostData());
}

TEST(WireWriter, HeartbeatOfNewSocketWriterByteForByte) {
  emberlyn::DefaultHeadFormater f;
  NetWriter w;
  w.SetIsSocket(true);
  Bytes hb = f.BuildHearbeatPackage(w);
  const std::string text =
      "?d=MsgId%3d1%26Sid%3d%26Uid%3d0%26St%3d%26actionId%3d1%26sign%3d1f73cee2dae9cde1754cda5505c355b5";
  ASSERT_EQ(hb.size(), 100u);
  EXPECT_EQ(Bytes(hb.begin(), hb.begin() + 4), (Bytes{96, 0, 0, 0}));
  EXPECT_EQ(Text(Bytes(hb.begin() + 4, hb.end())), text);
  EXPECT_EQ(w.UserData(), "MsgId=2&Sid=&Uid=0&St=");
  EXPECT_EQ(w.MsgId(), 3);
}

TEST(WireWriter, HeartbeatKeepsPendingParametersAndConsumesOneId) {
  emberlyn::DefaultHeadFormater f;
  NetWriter w = WriterAt(20);
  w.SetIsSocket(true);
  w.SetMd5Key("k");
  w.WriteActionId(1005);
  w.WriteString("UserName", "bob");

  Bytes hb = f.BuildHearbeatPackage(w);
  // The heartbeat takes the pending id 20 and is signed with the writer's key, but carries none of
  // the pending parameters.
  const std::string plain = "MsgId=20&Sid=&Uid=0&St=&actionId=1";
  const std::string text = "?d=" + NetWriter::url_encode(plain + "&sign=" + Md5(plain + "k"));
  ASSERT_EQ(hb.size(), text.size() + 4);
  EXPECT_EQ(Le32(hb), text.size());
  EXPECT_EQ(Text(Bytes(hb.begin() + 4, hb.end())), text);

  // The pending request moved to the next id and still carries its parameters.
  EXPECT_EQ(w.UserData(), "MsgId=21&Sid=&Uid=0&St=&actionId=1005&UserName=bob");
  EXPECT_EQ(w.MsgId(), 22);
  EXPECT_EQ(w.MsgId() - 1, 21);  // the id the client gives the request
}

TEST(WireWriter, HeartbeatWithNothingPendingMatchesAPlainCycle) {
  emberlyn::DefaultHeadFormater f;
  NetWriter a, b;
  for (NetWriter* w : {&a, &b}) {
    w->SetSessionID("sid");
    // Must follow SetSessionID, which resets and takes an id itself. The ResetData below then uses
    // 2147483646, and the next reset gives 1.
    NetWriterTestAccess::SetCounter(*w, 2147483646);  // the heartbeat straddles the wrap
    w->ResetData();
  }
  // Writer b does by hand what the heartbeat should amount to: write action 1, post, reset. The
  // two writers must count separately for the ids to agree.
  b.WriteInt32("actionId", 1);
  Bytes expected = b.PostData();
  b.ResetData();
  EXPECT_EQ(f.BuildHearbeatPackage(a), expected);
  EXPECT_EQ(a.UserData(), b.UserData());
  EXPECT_EQ(a.MsgId(), b.MsgId());
  EXPECT_EQ(a.UserData(), "MsgId=1&Sid=sid&Uid=0&St=");
}

}  // namespace
