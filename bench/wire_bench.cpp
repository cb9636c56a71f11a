// Request building, reply parsing, password encoding and gunzip throughput.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine/core/Log.h"
#include "net/DESAlgorithmNew.h"
#include "net/DefaultHeadFormater.h"
#include "net/GzipUtils.h"
#include "net/NetReader.h"
#include "net/NetWriter.h"

using namespace emberlyn;

namespace {

// Args: parameter count, non-ASCII values (0/1).
void BM_BuildRequest(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool wide = state.range(1) != 0;
  NetWriter w;
  w.SetIsSocket(true);
  w.SetMd5Key("bench-key");
  w.SetSessionID("0123456789abcdef");
  std::vector<std::string> keys, values;
  for (int i = 0; i < n; ++i) {
    keys.push_back("Param" + std::to_string(i));
    values.push_back(wide ? "玩家名字 " + std::to_string(i) : "player name " + std::to_string(i));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    w.WriteActionId(2001);
    for (int i = 0; i < n; ++i) {
      // Odd indexes send strings and even ones integers, so n = 5 gives three integers (0, 2, 4)
      // and two strings (1, 3).
      if (i % 2)
        w.WriteString(keys[size_t(i)], values[size_t(i)]);
      else
        w.WriteInt32(keys[size_t(i)], i * 7919);
    }
    Bytes body = w.PostData();
    bytes += body.size();
    benchmark::DoNotOptimize(body.data());
    // Inside the timed loop, so its cost counts towards each request.
    w.ResetData();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["body_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_BuildRequest)->Args({5, 0})->Args({5, 1})->Args({50, 0})->Args({50, 1});

// Builds the package that BM_ParseReply reads: a 24-byte header, a record count, then the records.
// Values are copied in the machine's own byte order, and the put calls must keep the same field
// order as the reads in parse.
Bytes MixedReply(int records) {
  Bytes body;
  auto put = [&](const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    body.insert(body.end(), c, c + n);
  };
  int32_t count = records;
  put(&count, 4);
  for (int i = 0; i < records; ++i) {
    std::string name = "item-" + std::to_string(i) + "-名字";
    // The record size counts its own four bytes. For i = 0 the name takes 13 bytes in UTF-8 (7
    // ASCII, 6 for the two Chinese characters), so size is 25 + 13 = 38. A field added below must
    // be added here too.
    int32_t size = 4 + 4 + 4 + int32_t(name.size()) + 4 + 8 + 1;
    int32_t len = int32_t(name.size());
    float f = float(i) * 0.5f;
    // Widened before the shift: from i = 2048 on, the result no longer fits a signed 32-bit
    // integer.
    int64_t l = int64_t(i) << 20;
    // Keeps the low eight bits, so record 256 carries 0 again.
    uint8_t b = uint8_t(i);
    put(&size, 4);
    put(&i, 4);
    put(&len, 4);
    put(name.data(), name.size());
    put(&f, 4);
    put(&l, 8);
    put(&b, 1);
  }
  // The header starts as zeros and only two fields are filled: the total length at offset 0, which
  // includes the header itself, and the action at offset 16.
  Bytes pkg(24 + body.size(), 0);
  std::memcpy(pkg.data() + 24, body.data(), body.size());
  int32_t total = int32_t(pkg.size());
  std::memcpy(pkg.data(), &total, 4);
  int32_t action = 3001;
  std::memcpy(pkg.data() + 16, &action, 4);
  return pkg;
}

// speed_vs_memcpy = memcpy time of the package / parse time (higher is better); the copy runs
// next to each parse, into storage kept between runs, the two taking turns to go first.
void BM_ParseReply(benchmark::State& state) {
  engine::Debug::SetConsoleOutput(false);
  const Bytes pkg = MixedReply(int(state.range(0)));
  auto fmt = std::make_shared<DefaultHeadFormater>();
  Bytes dst(pkg.size());
  int64_t sum = 0;
  double own = 0, copy = 0;
  using Clock = std::chrono::steady_clock;
  // Each call makes a new reader, so its construction and PushNetStream are part of the parse
  // time. The loop never reads the record size itself; that is left to RecordBegin.
  auto parse = [&] {
    NetReader r(fmt);
    r.PushNetStream(pkg, NetworkType::Socket, ResponseContentType::Stream);
    int n = r.GetInt();
    for (int i = 0; i < n; ++i) {
      r.RecordBegin();
      sum += r.GetInt();
      auto s = r.ReadStringView();  // only looked at
      sum += int64_t(s ? s->size() : 0);
      sum += int64_t(r.GetFloat());
      sum += r.ReadInt64();
      sum += r.GetByte();
      r.RecordEnd();
    }
  };
  auto copyOnce = [&] {
    std::memcpy(dst.data(), pkg.data(), pkg.size());
    benchmark::ClobberMemory();
  };
  int64_t round = 0;
  for (auto _ : state) {
    // Which side goes first alternates: the first one warms the package for the other.
    const bool copyFirst = (round++ & 1) == 0;
    auto t0 = Clock::now();
    if (copyFirst)
      copyOnce();
    else
      parse();
    auto t1 = Clock::now();
    if (copyFirst)
      parse();
    else
      copyOnce();
    auto t2 = Clock::now();
    // The copy is the first interval when it went first, otherwise the second; own takes the other
    // one.
    copy += std::chrono::duration<double>(copyFirst ? t1 - t0 : t2 - t1).count();
    own += std::chrono::duration<double>(copyFirst ? t2 - t1 : t1 - t0).count();
  }
  // Every value read went into sum; using it here keeps the compiler from dropping the reads as
  // dead code.
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pkg.size()));
  state.counters["speed_vs_memcpy"] = own > 0 ? copy / own : 0;
  // Each side's time per package: the machine moves the copy by a factor of several.
  state.counters["copy_us"] = copy * 1e6 / double(state.iterations());
  state.counters["parse_us"] = own * 1e6 / double(state.iterations());
}
BENCHMARK(BM_ParseReply)->Arg(2000)->Arg(100000);

void BM_EncodePwd(benchmark::State& state) {
  for (auto _ : state) {
    DESAlgorithmNew des;
    std::string code = des.EncodePwd("Passw0rd!2024", "client-key");
    benchmark::DoNotOptimize(code.data());
  }
}
BENCHMARK(BM_EncodePwd)->Unit(benchmark::kMicrosecond);

Bytes CompressibleData(size_t n) {
  // The fixed seed gives the same bytes on every run, so results stay comparable.
  std::mt19937 rng(1);
  Bytes b(n);
  const char* words[] = {"role ", "name ", "level ", "guild ", "item ", "12345 ", "玩家 "};
  size_t i = 0;
  while (i < n) {
    const char* w = words[rng() % 7];
    // Stops at exactly n bytes, even in the middle of a word or a UTF-8 character.
    for (size_t k = 0; w[k] && i < n; ++k) b[i++] = uint8_t(w[k]);
  }
  return b;
}

// zlib's own inflate loop into a buffer of the known size.
bool ZlibInflate(ByteView in, Bytes& out) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  inflateInit2(&zs, 16 + MAX_WBITS);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  // Z_FINISH asks for everything in one call, so out must already be sized for the whole result.
  // With too little room the call does not return Z_STREAM_END and the function reports false.
  int rc = inflate(&zs, Z_FINISH);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// time_vs_zlib = our inflate's time / zlib's own loop into a buffer of the known size (lower is
// better, 1.0 = as fast), the two alternating in the same iterations.
void BM_Gunzip(benchmark::State& state) {
  const Bytes raw = CompressibleData(size_t(state.range(0)));
  // Compressed once, before the loop, so only inflating is timed.
  const Bytes z = GzipUtils::Compress(raw);
  Bytes out;
  Bytes dst(raw.size());
  double own = 0, base = 0;
  int64_t round = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const bool oursFirst = (round++ & 1) == 0;
    bool ok = true, refOk = true;
    auto t0 = Clock::now();
    if (oursFirst)
      ok = GzipUtils::Inflate(z, out);
    else
      refOk = ZlibInflate(z, dst);
    auto t1 = Clock::now();
    if (oursFirst)
      refOk = ZlibInflate(z, dst);
    else
      ok = GzipUtils::Inflate(z, out);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(dst.data());
    // Checked after t2, so neither side's time includes it. A failure ends the run before any
    // counter is set.
    if (!ok || !refOk) {
      state.SkipWithError(!ok ? "GzipUtils::Inflate failed" : "zlib's inflate failed");
      return;
    }
    own += std::chrono::duration<double>(oursFirst ? t1 - t0 : t2 - t1).count();
    base += std::chrono::duration<double>(oursFirst ? t2 - t1 : t1 - t0).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  // Ours is on top here, unlike speed_vs_memcpy: 3 ms against zlib's 2 ms gives 1.5.
  state.counters["time_vs_zlib"] = base > 0 ? own / base : 0;
}
BENCHMARK(BM_Gunzip)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace
