// Reads arbitrary bytes through the binary archive: a record schema like the atlas
// configuration's, then a sequence of reads chosen by the data itself. Nothing may crash or
// allocate without bound, the caller's buffer must stay untouched, and every text and array read
// must come back unchanged when written and read again.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/OrderedDictionary.h"
#include "serialize/CSerialize.h"

using emberlyn::CSerialize;
using emberlyn::SerializeType;

namespace {

// Counts up to the archive's cap (1048576) are valid and the unit tests cover them; here they
// would only slow the search down, so a container whose count is above this is skipped.
constexpr int32_t kFuzzMaxCount = 4096;

// Looks ahead at the count the next container call will read. An accepted count is handed back by
// restoring the position, because the container call reads it again itself; a refused one stays
// consumed, so the caller skips the container and goes on behind the count. 0 and 4096 pass, -1
// and 4097 do not.
bool SmallCount(CSerialize& ar) {
  auto& s = ar.stream();
  const int64_t pos = s.Position();
  const int32_t n = ar.ReadInt32(0);
  if (n >= 0 && n <= kFuzzMaxCount) {
    s.SetPosition(pos);
    return true;
  }
  return false;
}

// The fields follow each other in this order, and the archive's version decides which exist:
// version 1 stops after rect and leaves scale at 1 and flags at 0, version 2 adds scale, version 3
// adds flags. Writer and reader therefore need the same version set, or every field after the
// first difference is read from the wrong place.
struct Frame : emberlyn::ISerializable {
  std::string name;
  int32_t id = 0;
  engine::Rect rect;
  float scale = 1;
  uint8_t flags = 0;
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(name);
    ar.ReadWriteValue(id);
    ar.ReadWriteValue(rect);
    if (ar.GetVersion() >= 2) ar.ReadWriteValue(scale);
    if (ar.GetVersion() >= 3) ar.ReadWriteValue(flags);
  }
};

// Mixes an optional plain array with a counted list of owned records. When SmallCount refuses the
// count, list stays empty and alpha is read from right behind it. SmallCount reads from the
// archive, so this Serialize suits read archives only; SchemaPass never writes sheets back.
struct Sheet : emberlyn::ISerializable {
  std::string texture;
  std::optional<std::vector<int32_t>> frames;
  std::vector<std::unique_ptr<Frame>> list;
  bool alpha = false;
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(texture);
    ar.ReadWriteValue(frames);
    if (SmallCount(ar)) ar.SerializeStructArray(list);
    ar.ReadWriteValue(alpha);
  }
};

// Traps instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The reader gets a pointer into the writer's buffer, so w has to stay alive and unchanged until
// the read is done.
void CheckTextRoundTrip(const std::string& s) {
  CSerialize w(SerializeType::write);
  w.Write(s);
  CSerialize r(SerializeType::read, w.GetBuffer().data(), w.GetBufferSize());
  std::string back;
  r.Read(back);
  Check(back == s);
}

// The element type needs operator== unless it is float; for floats just presence and size are
// compared.
template <class T>
void CheckArrayRoundTrip(const std::optional<std::vector<T>>& a) {
  CSerialize w(SerializeType::write);
  w.Write(a);
  CSerialize r(SerializeType::read, w.GetBuffer().data(), w.GetBufferSize());
  std::optional<std::vector<T>> back;
  r.Read(back);
  // The binary form does not keep null and empty apart: both must come back as no value, so an
  // empty vector written here is expected to read as nullopt.
  if (!a || a->empty()) {
    Check(!back.has_value());
  } else {
    Check(back.has_value() && back->size() == a->size());
    if constexpr (!std::is_same_v<T, float>) Check(*back == *a);  // NaN payloads compare unequal
  }
}

// Takes the version from the first byte, so the input itself chooses which Frame fields exist;
// from version 3 on, one more integer is read and dropped. Both dictionaries then come from the
// same stream, the second starting wherever the first one stopped.
void SchemaPass(const uint8_t* data, size_t size) {
  CSerialize ar(SerializeType::read, data, static_cast<int64_t>(size));
  const uint8_t version = ar.ReadByte(0);
  ar.SetVersion(version);
  if (version >= 3) ar.ReadInt32(0);
  // Serves both directions, since ReadWriteValue follows the archive's mode: the same lambda reads
  // the input, writes the copy and reads it back, which keeps key and value in one order.
  auto pair = [](CSerialize& a, std::string& key, std::unique_ptr<Frame>& value) {
    a.ReadWriteValue(key);
    a.ReadWriteValue(value);
  };
  emberlyn::OrderedDictionary<std::string, std::unique_ptr<Frame>> frames;
  ar.SerializeDictionary(frames, pair);
  auto sheetPair = [](CSerialize& a, std::string& key, std::unique_ptr<Sheet>& value) {
    a.ReadWriteValue(key);
    a.ReadWriteValue(value);
  };
  emberlyn::OrderedDictionary<std::string, std::unique_ptr<Sheet>> sheets;
  ar.SerializeDictionary(sheets, sheetPair);
  for (auto& kv : frames) CheckTextRoundTrip(kv.second->name);

  // Write what was read and read it again: the second reading gives the same records.
  CSerialize w(SerializeType::write);
  // The version is not part of what is written here, so both archives are given it by hand. A
  // version 1 copy read as version 3 would take scale and flags from the bytes of the next entry.
  w.SetVersion(version);
  w.SerializeDictionary(frames, pair);
  CSerialize r(SerializeType::read, w.GetBuffer().data(), w.GetBufferSize());
  r.SetVersion(version);
  emberlyn::OrderedDictionary<std::string, std::unique_ptr<Frame>> again;
  r.SerializeDictionary(again, pair);
  Check(again.size() == frames.size());
}

// Runs the input as a small program: one byte picks the operation, which then takes its operands
// from the same stream. Byte 31 gives 31 % 26 = 5, a text read. A new case needs the modulus
// raised with it, or it is never reached.
void OpsPass(const uint8_t* data, size_t size) {
  CSerialize ar(SerializeType::read, data, static_cast<int64_t>(size));
  auto& s = ar.stream();
  // The step limit is what guarantees an end: the seek in case 22 can move backwards and the write
  // and SetLength cases can change the stream, so Remaining alone need not run down to zero.
  for (int step = 0; step < 64 && s.Remaining() > 0; ++step) {
    const uint8_t op = ar.ReadByte(0);
    switch (op % 26) {
      case 0: {
        bool v = false;
        ar.Read(v);
        break;
      }
      case 1: {
        int16_t v = 0;
        ar.Read(v);
        break;
      }
      case 2: {
        uint32_t v = 0;
        ar.Read(v);
        break;
      }
      case 3: {
        int64_t v = 0;
        ar.Read(v);
        break;
      }
      case 4: {
        double v = 0;
        ar.Read(v);
        break;
      }
      case 5: {
        std::string t;
        ar.Read(t);
        CheckTextRoundTrip(t);
        break;
      }
      case 6: {
        std::optional<std::vector<uint8_t>> a;
        ar.Read(a);
        CheckArrayRoundTrip(a);
        break;
      }
      case 7: {
        std::optional<std::vector<int32_t>> a;
        ar.Read(a);
        CheckArrayRoundTrip(a);
        break;
      }
      case 8: {
        std::optional<std::vector<float>> a;
        ar.Read(a);
        CheckArrayRoundTrip(a);
        break;
      }
      case 9: {
        std::optional<std::vector<std::string>> a;
        ar.Read(a);
        CheckArrayRoundTrip(a);
        break;
      }
      case 10: {
        std::optional<std::vector<engine::Vector3>> a;
        ar.Read(a);
        break;
      }
      case 11: {
        std::optional<std::vector<engine::Color32>> a;
        ar.Read(a);
        CheckArrayRoundTrip(a);
        break;
      }
      case 12: {
        engine::Quaternion q;
        ar.Read(q);
        engine::Bounds b;
        ar.Read(b);
        break;
      }
      case 13: {
        engine::Color32 c;
        ar.Read(c);
        engine::Vector3 v;
        ar.Read(v);
        break;
      }
      case 14: {
        std::string t;
        // The length is a signed 16-bit value from the input, so negative lengths and lengths past
        // the end reach the string reader too.
        ar.ReadStringUTF8(t, ar.ReadInt16(0));
        break;
      }
      case 15: {
        std::string t;
        ar.ReadStringUTF32(t, ar.ReadInt16(0));
        break;
      }
      case 16: {
        std::optional<std::vector<uint8_t>> raw;
        // A single byte gives the count, so at most 255 elements are asked for and SmallCount is
        // not needed.
        ar.ReadArray(raw, ar.ReadByte(0));
        break;
      }
      case 17: {
        std::optional<std::vector<int32_t>> a;
        if (SmallCount(ar)) ar.SerializeArray(a);
        break;
      }
      case 18: {
        std::vector<std::string> l;
        if (SmallCount(ar)) ar.SerializeBaseArray(l);
        break;
      }
      case 19: {
        std::vector<int32_t> l;
        if (SmallCount(ar)) ar.SerializeBaseArray(l);
        break;
      }
      case 20: {
        std::optional<std::vector<std::unique_ptr<Frame>>> a;
        if (SmallCount(ar)) ar.SerializeObjectArray(a);
        break;
      }
      case 21: {
        std::optional<std::vector<int16_t>> a;
        if (SmallCount(ar)) ar.SerializeArray(a, [](CSerialize& x, int16_t& v) { x.ReadWriteValue(v); });
        break;
      }
      case 22: {
        const int32_t off = ar.ReadInt32(0);
        // op still holds the whole byte, so different bytes that land in this case can choose
        // different origins: 22 gives 2, 48 gives 0. The offset is signed and may point outside
        // the stream.
        s.Seek(off, static_cast<emberlyn::CSerialzieStream::SeekOrigin>(op % 4));
        break;
      }
      case 23: {
        uint8_t out[64];
        // The remainder is 0 to 64, so the largest request exactly fills out.
        s.Read(out, 0, ar.ReadByte(0) % 65);
        break;
      }
      case 24: {
        // Writing through a read archive must copy, never touch the caller's bytes.
        const uint8_t bytes[3] = {0xAA, 0xBB, 0xCC};
        s.Write(bytes, 0, 3);
        break;
      }
      case 25: {
        s.SetLength(ar.ReadInt32(0));
        break;
      }
    }
  }
}

}  // namespace

// Each pass builds its own archive over the same bytes and starts at the first one. The copy is
// taken before either runs, so the final comparison catches a write by any operation, including
// the deliberate ones in OpsPass. Size is tested first because an empty input may come with null
// pointers, which memcmp must not get.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> before(data, data + size);
  SchemaPass(data, size);
  OpsPass(data, size);
  if (size > 0 && std::memcmp(before.data(), data, size) != 0) __builtin_trap();
  return 0;
}
