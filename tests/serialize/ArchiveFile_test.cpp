/*
 * Checks when CSerialize and SerializeText touch their file in write, append and read mode, by
 * reading it back from disk after each step. Written data stays in memory until Flush, Close or
 * the destructor. The first flush in write mode replaces old contents and later ones add to them,
 * while append mode keeps what was there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "serialize/CSerialize.h"
#include "serialize/SerializeText.h"
#include "tests/support/temp_dir.h"

using emberlyn::CSerialize;
using emberlyn::SerializeText;
using emberlyn::SerializeType;
using emberlyn::testing::ReadFile;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

namespace {
// The cast picks the one-byte form of Write, so each call adds ten bytes.
void WriteTen(CSerialize& ar, char fill) {
  for (int i = 0; i < 10; ++i) ar.Write(static_cast<uint8_t>(fill));
}
}  // namespace

TEST(ArchiveFileTest, WriteModeRecreatesOnceThenAppends) {
  TempDir dir;
  const std::string path = (dir / "a.bin").string();
  WriteFile(path, "stale contents");
  {
    CSerialize ar(SerializeType::write, path);
    EXPECT_EQ(ReadFile(path), "stale contents");  // untouched before the first flush
    WriteTen(ar, 'a');
    ar.Flush();
    WriteTen(ar, 'b');
    ar.Flush();
    EXPECT_EQ(ReadFile(path), std::string(10, 'a') + std::string(10, 'b'));
  }
  {
    // Re-creation belongs to the archive object and not to the path: a second archive clears the
    // 20 bytes of the first.
    CSerialize ar(SerializeType::write, path);
    ar.Flush();  // re-created even with nothing written
    EXPECT_EQ(ReadFile(path), "");
  }
}

TEST(ArchiveFileTest, AppendModeNeverTruncates) {
  TempDir dir;
  const std::string path = (dir / "b.bin").string();
  WriteFile(path, "xy");
  CSerialize ar(SerializeType::append, path);
  ar.Flush();
  EXPECT_EQ(ReadFile(path), "xy");
  // PushTextString adds the bare characters with no length before them, so the file grows by one
  // byte.
  ar.PushTextString("z");
  ar.Flush();
  EXPECT_EQ(ReadFile(path), "xyz");
}

TEST(ArchiveFileTest, CloseAndDestructionFlush) {
  TempDir dir;
  const std::string path = (dir / "c.bin").string();
  {
    CSerialize ar(SerializeType::write, path);
    ar.Write(int32_t{1});
  }
  EXPECT_EQ(ReadFile(path).size(), 4u);
  CSerialize ar(SerializeType::append, path);
  ar.Write(int32_t{2});
  ar.Close();
  EXPECT_EQ(ReadFile(path).size(), 8u);
  // After Close the archive is in loading mode and has no file, so the write and flush below leave
  // the file at 8 bytes.
  EXPECT_TRUE(ar.IsLoading());
  ar.Write(int32_t{3});
  ar.Flush();  // no file any more
  EXPECT_EQ(ReadFile(path).size(), 8u);
}

TEST(ArchiveFileTest, SeekBackThenFlushWritesAllData) {
  TempDir dir;
  const std::string path = (dir / "d.bin").string();
  CSerialize ar(SerializeType::write, path);
  ar.Write(int32_t{0});
  ar.Write(int32_t{7});
  // A flush writes up to the end of the data, not up to the position. Here the position is 4 after
  // the patch, and all 8 bytes must still arrive.
  ar.stream().SetPosition(0);
  ar.Write(int32_t{1});  // patch the first field
  ar.Flush();
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 8u);
  // Numbers are stored with the low byte first, so the first byte of each field holds its small
  // value.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 7);
}

// A flush that cannot create the file keeps its bytes, and the file is still re-created (not
// appended to) once it can be.
TEST(ArchiveFileTest, FailedFirstFlushRetriesRecreation) {
  TempDir dir;
  const auto folder = dir / "later";
  const std::string path = (folder / "e.bin").string();
  CSerialize ar(SerializeType::write, path);
  ar.PushTextString("new");
  ar.Flush();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ar.GetBufferSize(), 3);
  std::filesystem::create_directories(folder);
  // Appending would leave "OLDnew", which tells the two behaviours apart.
  WriteFile(path, "OLD");
  ar.Flush();
  EXPECT_EQ(ReadFile(path), "new");
}

TEST(ArchiveFileTest, ReadModeLoadsFile) {
  TempDir dir;
  const std::string path = (dir / "f.bin").string();
  // The length is given because the text holds zero bytes; without it the string would end after
  // the 05.
  WriteFile(path, std::string("\x05\x00\x00\x00", 4));
  CSerialize ar(SerializeType::read, path);
  EXPECT_EQ(ar.ReadInt32(0), 5);
  ar.Flush();  // read mode never writes
  EXPECT_EQ(ReadFile(path).size(), 4u);

  // A missing file counts as empty: the read gives the fallback -1 and nothing is thrown.
  CSerialize missing(SerializeType::read, (dir / "none.bin").string());
  EXPECT_EQ(missing.ReadInt32(-1), -1);
  EXPECT_THROW(CSerialize(SerializeType::read, dir.str()), std::system_error);  // a folder cannot be read
}

TEST(ArchiveFileTest, TextArchiveFiles) {
  TempDir dir;
  const std::string path = (dir / "t.txt").string();
  {
    SerializeText ar(SerializeType::write, path);
    ar.Write("Count", int32_t{5});
    ar.Flush();
    // This line is left to the destructor, which has to add it after the one already flushed.
    ar.Write("Name", std::string("x"));
  }
  EXPECT_EQ(ReadFile(path), "Count:5\r\nName:x\r\n");
  SerializeText in(SerializeType::read, path);
  int32_t count = 0;
  std::string name;
  in.Read("Count", count);
  in.Read("Name", name);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(name, "x");

  SerializeText app(SerializeType::append, path);
  app.Flush();
  app.Write("More", true);
  app.Close();
  EXPECT_EQ(ReadFile(path), "Count:5\r\nName:x\r\nMore:True\r\n");
}
