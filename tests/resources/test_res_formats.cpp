#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"
#include "resources/CRC32.h"
#include "resources/RecordIO.h"
#include "resources/ResourceNames.h"
#include "resources/Utility.h"
#include "resources/VDisk.h"
#include "resources/Versions.h"

using emberlyn::testing::ReadFile;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using namespace vorn;
namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& b) {
  static const char* h = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s.push_back(h[c >> 4]);
    s.push_back(h[c & 15]);
  }
  return s;
}

std::string Record(const std::string& name, int64_t len, const std::string& hash) {
  std::string s;
  io::PutRecord(s, VFile(name, len, hash));
  return s;
}

std::string Int32(int32_t v) {
  std::string s;
  io::PutInt32(s, v);
  return s;
}

// A container built by hand: count, records, bodies.
std::string Container(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out = Int32(static_cast<int32_t>(files.size()));
  for (auto& [n, body] : files) out += Record(n, static_cast<int64_t>(body.size()), Utility::GetCRC32Hash(body));
  for (auto& [n, body] : files) out += body;
  return out;
}

class ResFormats : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
  TempDir dir;
};

}  // namespace

TEST(ResCrc, TextsAndAlgorithms) {
  EXPECT_EQ("cbf43926", Utility::GetCRC32Hash(std::string_view("123456789")));
  EXPECT_EQ("cbf43926", Utility::GetCRC32Hash(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  EXPECT_EQ(0xCBF43926u, Utility::GetCrc(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  {
    // A stream is hashed from its current position to its end.
    std::istringstream in("xx123456789");
    in.seekg(2);
    EXPECT_EQ("cbf43926", Utility::GetCRC32Hash(in));
  }
  EXPECT_EQ("00000000", Utility::GetCRC32Hash(std::string_view("")));
  EXPECT_EQ(0xCBF43926u, CRC32::Compute("123456789", 9));
  // Fed in pieces, the running hash matches the one-shot value; HashFinal is most significant first.
  CRC32 c;
  c.HashCore("1234", 4);
  c.HashCore("56789", 5);
  auto fin = c.HashFinal();
  EXPECT_EQ((std::array<uint8_t, 4>{0xcb, 0xf4, 0x39, 0x26}), fin);
  // Another polynomial runs on its own table: CRC-32C of "123456789" is e3069283.
  EXPECT_EQ(0xE3069283u, CRC32::Compute(0x82F63B78u, CRC32::DefaultSeed, "123456789", 9));
  // A different seed continues from a partial register.
  EXPECT_EQ(CRC32::Compute("123456789", 9), CRC32::Compute(~CRC32::Compute("1234", 4), "56789", 5));
  EXPECT_TRUE(Utility::VerifyCrc32Hash("123456789", "CBF43926"));
  EXPECT_EQ("e10adc3949ba59abbe56e057f20f883e", Utility::GetMD5Hash(std::string_view("123456")));
  EXPECT_TRUE(Utility::VerifyMd5Hash("123456", "E10ADC3949BA59ABBE56E057F20F883E"));
  EXPECT_EQ("00ff10", Utility::ToHash(std::vector<uint8_t>{0x00, 0xff, 0x10}));
}

TEST(ResRecordIO, SevenBitPrefixBoundaries) {
  struct Case {
    size_t len;
    std::string prefixHex;
  } cases[] = {{0, "00"}, {127, "7f"}, {128, "8001"}, {16383, "ff7f"}, {16384, "808001"}};
  for (auto& c : cases) {
    std::string s;
    io::PutString(s, std::string(c.len, 'a'));
    EXPECT_EQ(c.prefixHex, Hex(s.substr(0, c.prefixHex.size() / 2))) << c.len;
    EXPECT_EQ(c.len + c.prefixHex.size() / 2, s.size());
    io::Reader r(s.data(), s.size());
    std::string back;
    ASSERT_TRUE(r.ReadString(back));
    EXPECT_EQ(c.len, back.size());
  }
}

TEST(ResRecordIO, RejectsBadLengthPrefixes) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"six bytes", std::string("\x80\x80\x80\x80\x80\x01", 6)},
      {"fifth byte too big", std::string("\xff\xff\xff\xff\x0f", 5)},
      {"length past the end", std::string("\x05"
                                          "abc",
                                          4)},
      {"prefix cut short", std::string("\x80", 1)},
  };
  for (auto& c : cases) {
    io::Reader r(c.bytes.data(), c.bytes.size());
    std::string s;
    EXPECT_FALSE(r.ReadString(s)) << c.what;
  }
  // The largest five-byte value that fits an int32 is fine as a prefix (and then fails on the bytes present).
  std::string max("\xff\xff\xff\xff\x07", 5);
  io::Reader r(max.data(), max.size());
  uint32_t v;
  EXPECT_TRUE(r.Read7BitLength(v));
  EXPECT_EQ(0x7FFFFFFFu, v);
}

TEST(ResNames, SafeNamesAndHashTexts) {
  for (const char* ok : {"res", "lua.content", "ui/main.content", "中文/资源.content", "a b.c"})
    EXPECT_TRUE(IsSafeResourceName(ok)) << ok;
  std::string ctrl("a\x01", 2), nul("a\0b", 3), badUtf8("a\xff", 2), overlong("\xc0\xaf", 2);
  for (std::string bad :
       {std::string(""), std::string("/abs"), std::string("\\abs"), std::string("a\\b"), std::string("../x"),
        std::string("a/../b"), std::string("./a"), std::string("a//b"), std::string("a/"), std::string("c:x"), ctrl,
        nul, badUtf8, overlong, std::string(kMaxResourceNameBytes + 1, 'a')})
    EXPECT_FALSE(IsSafeResourceName(bad)) << Hex(bad);
  EXPECT_TRUE(IsHashText("cbf43926"));
  EXPECT_TRUE(IsHashText("CBF43926"));
  EXPECT_FALSE(IsHashText("cbf4392"));
  EXPECT_FALSE(IsHashText("cbf439260"));
  EXPECT_FALSE(IsHashText("cbf4392g"));
}

TEST_F(ResFormats, BuildVersionsWritesGoldenBytes) {
  WriteFile(dir / "a.content", "AB");
  WriteFile(dir / "b.content", "xyz");
  WriteFile(dir / "ver", "stale");
  ASSERT_TRUE(Versions::BuildVersions(dir.str(), {"a.content", "b.content"}, 7));
  std::string hashA = Utility::GetCRC32Hash(std::string_view("AB"));
  std::string hashB = Utility::GetCRC32Hash(std::string_view("xyz"));
  // "res": count 2, records name/len/hash, then the bodies back to back.
  std::string res =
      "02000000"
      "09" +
      Hex("a.content") +
      "0200000000000000"
      "08" +
      Hex(hashA) + "09" + Hex("b.content") +
      "0300000000000000"
      "08" +
      Hex(hashB) + Hex("AB") + Hex("xyz");
  EXPECT_EQ(res, Hex(ReadFile(dir / "res")));
  std::string resBytes = ReadFile(dir / "res");
  std::string hashRes = Utility::GetCRC32Hash(resBytes);
  char lenHex[3];
  std::snprintf(lenHex, sizeof lenHex, "%02x", static_cast<unsigned>(resBytes.size()));
  std::string ver =
      "07000000"
      "03000000"
      "03" +
      Hex("res") + lenHex +
      "00000000000000"
      "08" +
      Hex(hashRes) + "09" + Hex("a.content") +
      "0200000000000000"
      "08" +
      Hex(hashA) + "09" + Hex("b.content") +
      "0300000000000000"
      "08" +
      Hex(hashB);
  EXPECT_EQ(ver, Hex(ReadFile(dir / "ver")));
  EXPECT_EQ(7, Versions::LoadVersion((dir / "ver").string()));
}

// Names of 127 and 128 bytes straddle the one-byte length prefix in both files.
TEST_F(ResFormats, LongNamesTakeTwoBytePrefixesInBothFiles) {
  std::string n127 = std::string(119, 'a') + ".content";
  std::string n128 = std::string(120, 'b') + ".content";
  ASSERT_EQ(127u, n127.size());
  ASSERT_EQ(128u, n128.size());
  WriteFile(dir / n127, "1");
  WriteFile(dir / n128, "22");
  ASSERT_TRUE(Versions::BuildVersions(dir.str(), {n127, n128}, 1));
  std::string h1 = Utility::GetCRC32Hash(std::string_view("1"));
  std::string h2 = Utility::GetCRC32Hash(std::string_view("22"));
  std::string res =
      "02000000"
      "7f" +
      Hex(n127) +
      "0100000000000000"
      "08" +
      Hex(h1) + "8001" + Hex(n128) +
      "0200000000000000"
      "08" +
      Hex(h2) + Hex("1") + Hex("22");
  EXPECT_EQ(res, Hex(ReadFile(dir / "res")));
  std::string ver = Hex(ReadFile(dir / "ver"));
  EXPECT_NE(std::string::npos, ver.find("7f" + Hex(n127) + "0100000000000000"));
  EXPECT_NE(std::string::npos, ver.find("8001" + Hex(n128) + "0200000000000000"));
  VDisk disk;
  ASSERT_TRUE(disk.Load((dir / "res").string()));
  int64_t h = 4 + (1 + 127 + 8 + 1 + 8) + (2 + 128 + 8 + 1 + 8);
  EXPECT_EQ(h, disk.pos());
  EXPECT_EQ(h + 1, disk.GetFile(n128)->offset);
  auto list = Versions::LoadVersions((dir / "ver").string(), true);
  ASSERT_TRUE(list);
  ASSERT_EQ(3u, list->size());
  EXPECT_EQ(n128, (*list)[2]->name);
}

TEST_F(ResFormats, ContainerLoadIndexesOffsetsAndDuplicates) {
  WriteFile(dir / "res", Container({{"a", "111"}, {"ui/b", "22"}, {"a", "4444"}}));
  VDisk disk;
  ASSERT_TRUE(disk.Load((dir / "res").string()));
  ASSERT_EQ(3u, disk.files().size());
  EXPECT_EQ(2u, disk.data().size());
  int64_t h = 4 + static_cast<int64_t>(Record("a", 3, "00000000").size() * 2 + Record("ui/b", 2, "00000000").size());
  EXPECT_EQ(h, disk.pos());
  EXPECT_EQ(h, disk.files()[0]->offset);
  EXPECT_EQ(h + 3, disk.files()[1]->offset);
  EXPECT_EQ(h + 5, disk.files()[2]->offset);
  EXPECT_EQ(2, disk.files()[2]->id);
  EXPECT_EQ(4, disk.GetFile("a")->len);  // the later record wins in the map
  // A path with folders is looked up by its full resource name, not only its last part.
  EXPECT_EQ(disk.files()[1], disk.GetFile("/data/DLC/ui/b"));
  EXPECT_FALSE(disk.GetFile("/data/DLC/b"));
  EXPECT_EQ(9, disk.len());
}

TEST_F(ResFormats, EmptyContainerLoadsButDoesNotExist) {
  WriteFile(dir / "res", Int32(0));
  VDisk disk;
  EXPECT_TRUE(disk.Load((dir / "res").string()));
  EXPECT_FALSE(disk.Exists());
  EXPECT_FALSE(disk.Load((dir / "nothing").string()));
}

TEST_F(ResFormats, DamagedContainersAndListsOpenAsAbsent) {
  std::string good = Container({{"a", "111"}, {"b", "22"}});
  auto rec = [](const std::string& name, int64_t len, const std::string& hash) { return Record(name, len, hash); };
  struct Case {
    const char* what;
    std::string res;
  } cases[] = {
      {"extra byte", good + "!"},
      {"missing byte", good.substr(0, good.size() - 1)},
      {"header cut", good.substr(0, 10)},
      {"count past the end", Int32(1000000) + good.substr(4)},
      {"parent name", Int32(1) + rec("../evil", 1, "00000000") + "x"},
      {"absolute name", Int32(1) + rec("/etc/x", 1, "00000000") + "x"},
      {"backslash name", Int32(1) + rec("a\\b", 1, "00000000") + "x"},
      {"colon name", Int32(1) + rec("c:b", 1, "00000000") + "x"},
      {"empty name", Int32(1) + rec("", 1, "00000000") + "x"},
      {"short hash", Int32(1) + rec("a", 1, "0000000") + "x"},
      {"not hex hash", Int32(1) + rec("a", 1, "0000000z") + "x"},
      {"negative len", Int32(1) + rec("a", -1, "00000000")},
      {"len past the end", Int32(1) + rec("a", INT64_MAX, "00000000") + "x"},
  };
  engine::LogCapture log;
  for (auto& c : cases) {
    WriteFile(dir / "res", c.res);
    VDisk disk;
    disk.AddFile("old", 1, "00000000");
    EXPECT_FALSE(disk.Load((dir / "res").string())) << c.what;
    EXPECT_FALSE(disk.Exists()) << c.what;
    // The same records as a version list: one bad entry rejects the whole list.
    if (std::string(c.what).find("name") != std::string::npos ||
        std::string(c.what).find("hash") != std::string::npos) {
      WriteFile(dir / "ver", Int32(3) + Int32(2) + rec("fine", 1, "00000000") + c.res.substr(4, c.res.size() - 5));
      Versions::updateData()["stale"] = std::make_shared<VFile>();
      EXPECT_FALSE(Versions::LoadVersions((dir / "ver").string(), true)) << c.what;
      EXPECT_TRUE(Versions::updateData().empty()) << c.what;
    }
  }
}

TEST_F(ResFormats, LoadVersionsFillsMapsAndMakesSubFolders) {
  std::string ver = Int32(5) + Int32(3) + Record("res", 10, "0000000A") + Record("ui/common/a.content", 1, "00000001") +
                    Record("b", 2, "00000002");
  WriteFile(dir / "ver", ver);
  engine::LogCapture log;
  auto list = Versions::LoadVersions((dir / "ver").string(), false);
  ASSERT_TRUE(list);
  ASSERT_EQ(3u, list->size());
  EXPECT_EQ("res", (*list)[0]->name);
  EXPECT_EQ(3u, Versions::baseData().size());
  EXPECT_TRUE(Versions::updateData().empty());
  EXPECT_TRUE(fs::is_directory(dir / "ui/common"));
  EXPECT_TRUE(log.Contains("LoadVersions:5"));
  auto map = Versions::LoadVersionFileMap((dir / "ver").string());
  ASSERT_TRUE(map);
  EXPECT_EQ(3u, map->size());
  WriteFile(dir / "dup", Int32(1) + Int32(2) + Record("a", 1, "00000000") + Record("a", 1, "00000000"));
  EXPECT_FALSE(Versions::LoadVersionFileMap((dir / "dup").string()));
  EXPECT_FALSE(Versions::LoadVersionFileMap((dir / "none").string()));
}

TEST_F(ResFormats, LoadVersionOfShortOrMissingFileIsMinusOne) {
  WriteFile(dir / "short", "abc");
  engine::LogCapture log;
  EXPECT_EQ(-1, Versions::LoadVersion((dir / "short").string()));
  EXPECT_EQ(-1, Versions::LoadVersion((dir / "missing").string()));
  // A damaged list is an error; a missing one is the normal first start and only a plain line.
  EXPECT_EQ(1u, log.lines(engine::LogType::Error).size());
  EXPECT_TRUE(log.Contains("LoadVersion: no "));
}

TEST_F(ResFormats, IsNewDecidesWhatToDownload) {
  std::string body = "hello";
  std::string h = Utility::GetCRC32Hash(body);
  WriteFile(dir / "loose", body);
  WriteFile(dir / "res", Container({{"inres", body}}));
  ASSERT_TRUE(Versions::LoadDisk((dir / "res").string()));
  Versions::baseData()["res"] = std::make_shared<VFile>("res", 1, "00000000");
  Versions::baseData()["packed"] = std::make_shared<VFile>("packed", 5, h);
  auto p = [&](const char* n) { return (dir / n).string(); };
  std::string upper = h;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string path;
    int64_t len;
    std::string hash;
    bool isNew;
  } cases[] = {
      {p("res"), 999, "ffffffff", false},  // the packaged list has "res"
      {p("packed"), 5, upper, false},      // same record in the packaged list, any case
      {p("packed"), 6, h, true},           // packaged record differs, no file
      {p("inres"), 5, h, false},           // in the installed container
      {p("inres"), 5, "ffffffff", true},   // container record differs
      {p("loose"), 5, h, false},           // loose file of that size and hash
      {p("loose"), 4, h, true},            // wrong size
      {p("loose"), 5, "ffffffff", true},   // wrong hash
      {p("absent"), 5, h, true},
  };
  for (auto& c : cases) EXPECT_EQ(c.isNew, Versions::IsNew(c.path, c.len, c.hash)) << c.path << " " << c.len;
  Versions::verifyBy = VerifyBy::Size;
  EXPECT_FALSE(Versions::IsNew(p("loose"), 5, "ffffffff"));
}

TEST_F(ResFormats, RepackKeepsNamedRecordsAndPrefersLooseFiles) {
  WriteFile(dir / "res", Container({{"a", "AAA"}, {"b", "BB"}, {"c", "old-c"}}));
  ASSERT_TRUE(Versions::LoadDisk((dir / "res").string()));
  for (const char* n : {"a", "c", "d"}) Versions::updateData()[n] = std::make_shared<VFile>(n, 0, "00000000");
  // Downloaded: d (new) and c (changed), as loose files beside the container.
  WriteFile(dir / "d", "DDDD");
  WriteFile(dir / "c", "new-c!");
  std::vector<VFilePtr> news = {std::make_shared<VFile>("d", 4, Utility::GetCRC32Hash(std::string_view("DDDD"))),
                                std::make_shared<VFile>("c", 6, Utility::GetCRC32Hash(std::string_view("new-c!")))};
  ASSERT_TRUE(Versions::UpdateDisk((dir / "res").string(), news));
  EXPECT_EQ(Container({{"d", "DDDD"}, {"c", "new-c!"}, {"a", "AAA"}}), ReadFile(dir / "res"));
  for (const char* n : {"a", "c", "d"}) EXPECT_FALSE(fs::exists(dir / n)) << n;
  ASSERT_TRUE(Versions::LoadDisk((dir / "res").string()));
  EXPECT_EQ(3u, Versions::disk().files().size());
}

TEST_F(ResFormats, FailedRepackLeavesTheOldContainer) {
  std::string old = Container({{"a", "AAA"}, {"b", "BB"}});
  WriteFile(dir / "res", old);
  ASSERT_TRUE(Versions::LoadDisk((dir / "res").string()));
  Versions::updateData()["a"] = std::make_shared<VFile>("a", 0, "00000000");
  std::vector<VFilePtr> news = {std::make_shared<VFile>("gone", 4, "00000000")};  // no such loose file
  engine::LogCapture log;
  EXPECT_FALSE(Versions::UpdateDisk((dir / "res").string(), news));
  EXPECT_EQ(old, ReadFile(dir / "res"));
  EXPECT_FALSE(fs::exists(dir / "a"));  // the copy taken out for the repack is removed again
  EXPECT_FALSE(fs::exists(dir / "res.new"));
}

TEST_F(ResFormats, SaveReplacesALongerOldFile) {
  WriteFile(dir / "x", "xyz");
  WriteFile(dir / "res", std::string(1000, '#'));
  VDisk disk;
  disk.name = (dir / "res").string();
  disk.AddFile("x", 3, Utility::GetCRC32Hash(std::string_view("xyz")));
  ASSERT_TRUE(disk.Save());
  VDisk back;
  EXPECT_TRUE(back.Load((dir / "res").string()));
  EXPECT_TRUE(fs::exists(dir / "x"));  // loose files stay
}

// Bodies around the copy chunk and long enough to start the disk writeback several times: every byte
// lands where the format says, built from loose files and repacked from the old container alike.
TEST_F(ResFormats, LargeBodiesAreCopiedWholeBySaveAndRepack) {
  const size_t chunk = VDisk::kBufferSize;
  auto body = [](size_t n, uint32_t seed) {
    std::string b(n, '\0');
    for (auto& c : b) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
  };
  std::vector<std::pair<std::string, std::string>> files = {{"empty", ""},
                                                            {"one", body(1, 1)},
                                                            {"below", body(chunk - 1, 2)},
                                                            {"exact", body(chunk, 3)},
                                                            {"above", body(chunk + 1, 4)},
                                                            {"long", body(3 * chunk + 7, 5)}};
  VDisk disk;
  disk.name = (dir / "res").string();
  for (auto& [n, b] : files) {
    WriteFile(dir / n, b);
    disk.AddFile(n, static_cast<int64_t>(b.size()), Utility::GetCRC32Hash(b));
  }
  ASSERT_TRUE(disk.Save());
  ASSERT_EQ(Container(files), ReadFile(dir / "res"));

  // Repack: "above" changes (a loose file), the others come out of the old container at their offsets.
  for (auto& [n, b] : files) fs::remove(dir / n);
  ASSERT_TRUE(Versions::LoadDisk((dir / "res").string()));
  for (auto& [n, b] : files) Versions::updateData()[n] = std::make_shared<VFile>(n, 0, "00000000");
  std::string changed = body(2 * chunk + 3, 6);
  WriteFile(dir / "above", changed);
  std::vector<VFilePtr> news = {
      std::make_shared<VFile>("above", static_cast<int64_t>(changed.size()), Utility::GetCRC32Hash(changed))};
  ASSERT_TRUE(Versions::UpdateDisk((dir / "res").string(), news));
  std::vector<std::pair<std::string, std::string>> want = {{"above", changed}};
  for (auto& f : files)
    if (f.first != "above") want.push_back(f);
  EXPECT_EQ(Container(want), ReadFile(dir / "res"));
}

TEST_F(ResFormats, BundlesOpenFromUpdateFolderThenContainerThenPackage) {
  auto bundleWith = [](const char* text) {
    engine::bundle::Writer w;
    w.AddText("Assets/t.txt", text);
    auto b = w.Build();
    return std::string(b.begin(), b.end());
  };
  fs::create_directories(dir / "DLC");
  fs::create_directories(dir / "pkg");
  WriteFile(dir / "DLC/res", Container({{"a.content", bundleWith("from res")}, {"b.content", bundleWith("res b")}}));
  WriteFile(dir / "DLC/a.content", bundleWith("from update folder"));
  WriteFile(dir / "pkg/b.content", bundleWith("stale package"));
  WriteFile(dir / "pkg/c.content", bundleWith("package"));
  ASSERT_TRUE(Versions::LoadDisk((dir / "DLC/res").string()));
  auto text = [](std::shared_ptr<engine::AssetBundle> b) {
    auto t = b ? b->LoadAsset<engine::TextAsset>("t.txt") : nullptr;
    return t ? t->text() : std::string("<none>");
  };
  EXPECT_EQ("from update folder", text(Versions::LoadAssetBundleFromFile((dir / "DLC/a.content").string())));
  EXPECT_EQ("from res", text(Versions::LoadAssetBundleFromFile((dir / "pkg/a.content").string())));
  EXPECT_EQ("res b", text(Versions::LoadAssetBundleFromFile((dir / "pkg/b.content").string())));
  EXPECT_EQ("package", text(Versions::LoadAssetBundleFromFile((dir / "pkg/c.content").string())));
  engine::LogCapture log;
  EXPECT_EQ("<none>", text(Versions::LoadAssetBundleFromFile((dir / "pkg/none.content").string())));
  auto op = Versions::LoadAssetBundleFromFileAsync((dir / "pkg/b.content").string());
  engine::Engine::Get().RunFrames(2);
  EXPECT_EQ("res b", text(op->assetBundle()));
}
