// The loopback content host, driven with a plain HTTP client (libcurl).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/ContentHost.h"

using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using emberlyn::tools::ContentFault;
using emberlyn::tools::ContentHost;
using K = emberlyn::tools::ContentFault::Kind;

namespace {

// Result of one request. `code` tells whether the transfer itself worked, and `status` is the HTTP
// answer. They are independent: a connection cut midway still has a status and a partial body, but
// not CURLE_OK.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

// libcurl may call this many times per transfer, so it appends. It must return the number of bytes
// it was given; any other count makes libcurl abort the transfer.
size_t Append(char* p, size_t s, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(p, s * n);
  return s * n;
}

// Performs one blocking GET on its own handle, so several threads can call it at once. An empty
// `range` sends no Range header.
Reply Fetch(const std::string& url, const std::string& range = "", bool pathAsIs = false) {
  Reply r;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  // Limits a stalled transfer to 20 s. The value is a long because curl_easy_setopt is variadic
  // and does not convert it.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // Without this, libcurl resolves "../" itself before sending, and the host would not see the
  // path under test.
  if (pathAsIs) curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_slist* hdrs = nullptr;
  // Written as a raw header because CURLOPT_RANGE puts "bytes=" in front by itself, which would
  // rule out a case like "items=1-2".
  if (!range.empty()) hdrs = curl_slist_append(hdrs, ("Range: " + range).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);
  r.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  // The list must outlive the transfer, since libcurl keeps a pointer to it and does not copy it.
  curl_slist_free_all(hdrs);
  curl_easy_cleanup(c);
  return r;
}

// Bytes that depend on their position: 7, 138, 13 and so on. As 131 is odd, the sequence repeats
// only after 256 bytes, so a range served from a slightly wrong offset does not match.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

class ContentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    body_ = Pattern(10000);
    WriteFile(dir_ / "AndroidRelease/res", body_);
    WriteFile(dir_ / "AndroidRelease/ui/main menu.content", "menu");
    WriteFile(dir_ / "gameversion.txt", "{\"Name\":\"1.0\"}");
    // Port 0 asks for any free port, so the base URL can be read only after the start. If starting
    // fails, the test body is skipped.
    ASSERT_TRUE(host_.Start(0));
    base_ = host_.BaseUrl();
  }
  TempDir dir_;
  // Declared after dir_ because it is built from its path; it is also destroyed before it.
  ContentHost host_{dir_.str()};
  std::string body_;
  std::string base_;
};

TEST_F(ContentHostTest, ServesWholeFilesAndRanges) {
  Reply whole = Fetch(base_ + "AndroidRelease/res");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, body_);
  EXPECT_NE(whole.headers.find("Accept-Ranges: bytes"), std::string::npos);

  // Both ends of a range are inclusive, so 10-19 is 10 bytes. An end beyond the file is cut to
  // 9999, and "-100" means the last 100 bytes. A start at 10000, the file size, is already out of
  // range. An unknown unit is ignored and the whole file is sent.
  struct Case {
    std::string range;
    long status;
    size_t from, count;
    std::string contentRange;
  } cases[] = {
      {"bytes=4000-", 206, 4000, 6000, "bytes 4000-9999/10000"},
      {"bytes=10-19", 206, 10, 10, "bytes 10-19/10000"},
      {"bytes=9990-20000", 206, 9990, 10, "bytes 9990-9999/10000"},
      {"bytes=-100", 206, 9900, 100, "bytes 9900-9999/10000"},
      {"bytes=9999-", 206, 9999, 1, "bytes 9999-9999/10000"},
      {"bytes=10000-", 416, 0, 0, "bytes */10000"},
      {"bytes=50000-", 416, 0, 0, "bytes */10000"},
      {"items=1-2", 200, 0, 10000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Reply r = Fetch(base_ + "AndroidRelease/res", c.range);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 416) {
      EXPECT_EQ(r.body, body_.substr(c.from, c.count));
    }
    if (!c.contentRange.empty()) {
      EXPECT_NE(r.headers.find("Content-Range: " + c.contentRange), std::string::npos) << r.headers;
    }
  }

  auto log = host_.RequestsFor("AndroidRelease/res");
  // One entry for the whole fetch plus one per case, in request order, including the refused
  // ranges.
  ASSERT_EQ(log.size(), 1u + std::size(cases));
  EXPECT_EQ(log[0].range, "");
  EXPECT_EQ(log[1].range, "bytes=4000-");
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[1].bytesSent, 6000);
}

TEST_F(ContentHostTest, DecodesNamesAndRefusesPathsOutsideTheFolder) {
  Reply spaced = Fetch(base_ + "AndroidRelease/ui/main%20menu.content");
  EXPECT_EQ(spaced.status, 200);
  EXPECT_EQ(spaced.body, "menu");
  EXPECT_EQ(Fetch(base_ + "AndroidRelease/../../etc/passwd", "", true).status, 400);
  // %2e is an encoded dot, so the path has to be checked after decoding. Checked before, it would
  // look like a plain folder name.
  EXPECT_EQ(Fetch(base_ + "AndroidRelease/%2e%2e/%2e%2e/etc/passwd", "", true).status, 400);
  EXPECT_EQ(Fetch(base_ + "AndroidRelease").status, 404);  // a folder is not a file
  EXPECT_EQ(Fetch(base_ + "missing").status, 404);
}

TEST_F(ContentHostTest, FaultModes) {
  const std::string url = base_ + "AndroidRelease/res";
  {
    // A fault holds its kind, an argument and the number of requests it applies to. Here the
    // connection is cut after 1234 bytes, once.
    host_.AddFault("AndroidRelease/res", {K::Drop, 1234, 1});
    Reply r = Fetch(url);
    EXPECT_NE(r.code, CURLE_OK);
    EXPECT_EQ(r.body, body_.substr(0, 1234));
    // Only once: the next request is whole again, and resuming from the prefix completes the file.
    Reply rest = Fetch(url, "bytes=1234-");
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(r.body + rest.body, body_);
  }
  {
    host_.AddFault("AndroidRelease/res", {K::BadLength, 50, 1});
    Reply r = Fetch(url);
    EXPECT_NE(r.code, CURLE_OK);  // the connection closes before the announced length
    EXPECT_EQ(r.body, body_);
    // A length that is 50 too small makes the client stop reading at 9950 bytes.
    host_.AddFault("AndroidRelease/res", {K::BadLength, -50, 1});
    r = Fetch(url);
    EXPECT_EQ(r.body, body_.substr(0, body_.size() - 50));
  }
  {
    // The argument is a position in the file, not in the reply. The fault covers two requests, so
    // it is still active for the second fetch, whose range ends one byte before it.
    host_.AddFault("AndroidRelease/res", {K::FlipByte, 7000, 2});
    Reply r = Fetch(url);
    ASSERT_EQ(r.body.size(), body_.size());
    EXPECT_EQ(r.body[7000], static_cast<char>(body_[7000] ^ 0xFF));
    EXPECT_EQ(r.body.substr(0, 7000), body_.substr(0, 7000));
    Reply before = Fetch(url, "bytes=0-6999");  // the byte is not in this range
    EXPECT_EQ(before.body, body_.substr(0, 7000));
  }
  {
    host_.AddFault("AndroidRelease/res", {K::IgnoreRange, 0, 1});
    Reply r = Fetch(url, "bytes=5000-");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body_);
  }
  for (auto [kind, status] : {std::pair{K::NotFound, 404L}, std::pair{K::ServerError, 500L}}) {
    host_.AddFault("AndroidRelease/res", {kind, 0, 1});
    Reply r = Fetch(url);
    EXPECT_EQ(r.status, status);
    // The error replies carry a page as their body, so a client that ignored the status would
    // store it as content.
    EXPECT_NE(r.body.find("<html>"), std::string::npos);
  }
  {
    host_.AddFault("*", {K::Delay, 30, 1});
    host_.AddFault("AndroidRelease/res", {K::RateLimit, 200000, 1});
    Reply r = Fetch(url);  // the path's own fault wins over "*"
    EXPECT_EQ(r.body, body_);
    EXPECT_EQ(Fetch(base_ + "gameversion.txt").status, 200);  // delayed, then served
  }
  // The counted faults are used up by now, so the file must arrive whole again.
  EXPECT_EQ(Fetch(url).body, body_);
}

TEST_F(ContentHostTest, CountsPeakConcurrentTransfers) {
  // A count of -1 keeps the fault in place for every request.
  host_.AddFault("AndroidRelease/res", {K::RateLimit, 10000, -1});  // ~1 s per transfer, so all three overlap
  std::vector<std::thread> ts;
  // Sized in advance so that each thread writes to its own element and the vector does not move.
  // The replies are read only after all threads have joined.
  std::vector<Reply> replies(3);
  for (int i = 0; i < 3; ++i) ts.emplace_back([&, i] { replies[i] = Fetch(base_ + "AndroidRelease/res"); });
  for (auto& t : ts) t.join();
  for (const auto& r : replies) EXPECT_EQ(r.body, body_);
  EXPECT_EQ(host_.PeakConcurrent(), 3);
  // The host ends its side of a transfer just after the client has all the bytes.
  for (int i = 0; i < 200 && host_.Concurrent() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(host_.Concurrent(), 0);
}

TEST_F(ContentHostTest, StopEndsStalledTransfers) {
  host_.AddFault("AndroidRelease/res", {K::Delay, 60000, -1});
  std::thread t([&] { Fetch(base_ + "AndroidRelease/res"); });
  // Gives the request time to reach the host and enter its delay before Stop is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto before = std::chrono::steady_clock::now();
  host_.Stop();  // must not wait for the minute-long delay
  t.join();
  // If Stop waited for the delay, this would take about 60 s; half of that leaves slow machines
  // plenty of room.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST(ContentFaultSpec, Parses) {
  std::multimap<std::string, ContentFault> f;
  std::string err;
  // Entries have the form path=kind, with an optional ":argument" and "*count". Spaces after a
  // comma and a leading slash on the path are dropped, and a missing count is read as -1, as the
  // "*" entry shows.
  ASSERT_TRUE(emberlyn::tools::ParseContentFaults(
      "AndroidRelease/res=drop:100*2, /AndroidRelease/ver=404,*=delay:5,a=norange,b=badlength:-3,c=flip", &f, &err))
      << err;
  EXPECT_EQ(f.size(), 6u);
  auto res = f.find("AndroidRelease/res")->second;
  EXPECT_EQ(res.kind, K::Drop);
  EXPECT_EQ(res.arg, 100);
  EXPECT_EQ(res.times, 2);
  EXPECT_EQ(f.find("AndroidRelease/ver")->second.kind, K::NotFound);
  EXPECT_EQ(f.find("*")->second.times, -1);
  EXPECT_EQ(f.find("b")->second.arg, -3);
  // In order: no kind, an unknown kind, a missing argument, an argument that is not a number, a
  // rate of zero, and a count that is not a number.
  for (const char* bad : {"res", "res=explode", "res=drop", "res=drop:x", "res=rate:0", "res=404*z"}) {
    std::multimap<std::string, ContentFault> g;
    EXPECT_FALSE(emberlyn::tools::ParseContentFaults(bad, &g, &err)) << bad;
  }
}

}  // namespace
