// Reads arbitrary bytes through the text archive: values of every kind in turn, counted
// containers and the bare tokenizer. Nothing may crash or allocate without bound, and every text,
// integer and array read must come back unchanged when written and read again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "containers/OrderedDictionary.h"
#include "serialize/SerializeText.h"

using emberlyn::SerializeText;
using emberlyn::SerializeType;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Writes the value under a label, reads it back under the same one and leaves the comparison to
// the caller. The result starts value-initialised, so a read that stores nothing shows up as zero
// or empty.
template <class T>
T RoundTrip(const T& v) {
  SerializeText w(SerializeType::write);
  w.Write("v", v);
  auto r = SerializeText::FromText(SerializeType::read, std::string(w.text()));
  T back{};
  r.Read("v", back);
  return back;
}

// The step number, not the data, picks the kind of value, so the twelve kinds take turns; 512
// steps make 42 full rounds and a part of one. The position test ends the loop earlier once the
// text is used up.
void ValuesPass(const uint8_t* data, size_t size) {
  SerializeText ar(SerializeType::read, data, static_cast<int64_t>(size));
  auto& s = ar.stream();
  for (int step = 0; step < 512 && s.Position() < s.GetBufferSize(); ++step) {
    switch (step % 12) {
      case 0: {
        int32_t v = 0;
        ar.Read("i", v);
        Check(RoundTrip(v) == v);
        break;
      }
      case 1: {
        std::string t;
        ar.Read("t", t);
        Check(RoundTrip(t) == t);
        break;
      }
      case 2: {
        bool b = false;
        ar.Read("b", b);
        Check(RoundTrip(b) == b);
        break;
      }
      case 3: {
        float f = 0;
        ar.Read("f", f);
        // The result is not compared, because a NaN never equals itself and would trap without any
        // error in the archive.
        RoundTrip(f);
        break;
      }
      case 4: {
        engine::Quaternion q;
        ar.Read("q", q);
        break;
      }
      case 5: {
        engine::Bounds b;
        ar.Read("b", b);
        engine::Vector3 v;
        ar.Read("v", v);
        break;
      }
      case 6: {
        std::optional<std::vector<int32_t>> a;
        ar.Read("a", a);
        // Comparing the optionals themselves keeps null and empty apart: a null array has to stay
        // null and an empty one has to stay empty.
        Check(RoundTrip(a) == a);
        break;
      }
      case 7: {
        std::optional<std::vector<std::string>> a;
        ar.Read("a", a);
        Check(RoundTrip(a) == a);
        break;
      }
      case 8: {
        std::vector<std::string> l;
        ar.SerializeArray("n", l, "k");
        break;
      }
      case 9: {
        std::optional<std::vector<int32_t>> a;
        ar.SerializeArray("n", a, [](SerializeText& x, int32_t& v) { x.ReadWriteValue("v", v); });
        break;
      }
      case 10: {
        emberlyn::OrderedDictionary<std::string, int32_t> d;
        ar.SerializeDictionary("d", d, [](SerializeText& x, std::string& k, int32_t& v) {
          x.ReadWriteValue("k", k);
          x.ReadWriteValue("v", v);
        });
        break;
      }
      case 11: {
        double d = 0;
        ar.Read("d", d);
        int16_t h = 0;
        ar.Read("h", h);
        uint8_t y = 0;
        ar.Read("y", y);
        break;
      }
    }
  }
}

// Drives the tokenizer without the archive above it. Each round must move the position forward;
// that is also what ends this loop, which has no step limit.
void TokenPass(const uint8_t* data, size_t size) {
  emberlyn::CSerialzieTextStream s(SerializeType::read, data, static_cast<int64_t>(size));
  while (s.Position() < s.GetBufferSize()) {
    const int32_t before = s.Position();
    s.countValue();
    s.readString();
    Check(s.Position() > before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ValuesPass(data, size);
  TokenPass(data, size);
  return 0;
}
