// Binary archive throughput: writing and reading 10^7 mixed values, reported in bytes per
// second and as a speed ratio to a memcpy of the same bytes timed next to each run
// (speed_vs_memcpy, higher is better, 1.0 = memcpy speed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "serialize/CSerialize.h"

using emberlyn::CSerialize;
using emberlyn::SerializeType;

namespace {

constexpr int kValues = 10'000'000;
constexpr int kKinds = 8;  // bool, byte, int16, int32, int64, float, double, colour
// Bytes of one round of the eight kinds.
constexpr int64_t kRoundBytes = 1 + 1 + 2 + 4 + 8 + 4 + 8 + 4;
constexpr int64_t kTotalBytes = kRoundBytes * (kValues / kKinds);

void WriteMixed(CSerialize& ar) {
  for (int i = 0; i < kValues / kKinds; ++i) {
    ar.Write((i & 1) != 0);
    ar.Write(static_cast<uint8_t>(i));
    ar.Write(static_cast<int16_t>(i));
    ar.Write(static_cast<int32_t>(i));
    ar.Write(static_cast<int64_t>(i) * 3);
    ar.Write(static_cast<float>(i) * 0.5f);
    ar.Write(static_cast<double>(i) * 0.25);
    ar.Write(engine::Color32{static_cast<uint8_t>(i), 2, 3, 4});
  }
}

int64_t ReadMixed(CSerialize& ar) {
  int64_t sum = 0;
  for (int i = 0; i < kValues / kKinds; ++i) {
    bool b = false;
    uint8_t y = 0;
    int16_t s = 0;
    int32_t n = 0;
    int64_t l = 0;
    float f = 0;
    double d = 0;
    engine::Color32 c;
    ar.Read(b);
    ar.Read(y);
    ar.Read(s);
    ar.Read(n);
    ar.Read(l);
    ar.Read(f);
    ar.Read(d);
    ar.Read(c);
    sum += b + y + s + n + l + static_cast<int64_t>(f) + static_cast<int64_t>(d) + c.r;
  }
  return sum;
}

// Seconds of one memcpy of kTotalBytes: into fresh storage where the stream under test starts
// from nothing, else into storage kept between runs, as the stream keeps its own.
struct MemcpyRef {
  bool fresh = false;
  std::vector<uint8_t> src = std::vector<uint8_t>(kTotalBytes, 1);
  std::vector<uint8_t> kept = std::vector<uint8_t>(fresh ? 0 : kTotalBytes);
  double Run() {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<uint8_t[]> own;
    uint8_t* dst = kept.data();
    if (fresh) dst = (own = std::make_unique_for_overwrite<uint8_t[]>(kTotalBytes)).get();
    std::memcpy(dst, src.data(), src.size());
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

void Report(benchmark::State& state, double seconds, double memcpySeconds) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
  state.counters["speed_vs_memcpy"] = memcpySeconds / seconds;
}

void BM_ArchiveWrite(benchmark::State& state) {
  CSerialize ar(SerializeType::write);
  ar.stream().reserve(kTotalBytes);
  double seconds = 0, ref = 0;
  MemcpyRef mc;
  for (auto _ : state) {
    ref += mc.Run();
    ar.ResetStream(SerializeType::write);  // storage kept
    const auto t0 = std::chrono::steady_clock::now();
    WriteMixed(ar);
    benchmark::DoNotOptimize(ar.GetBuffer().data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if (ar.GetBufferSize() != kTotalBytes) state.SkipWithError("unexpected size");
  Report(state, seconds, ref);
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_ArchiveWriteGrowing(benchmark::State& state) {
  double seconds = 0, ref = 0;
  MemcpyRef mc{true};
  for (auto _ : state) {
    ref += mc.Run();
    const auto t0 = std::chrono::steady_clock::now();
    CSerialize ar(SerializeType::write);  // grows from nothing
    WriteMixed(ar);
    benchmark::DoNotOptimize(ar.GetBuffer().data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, seconds, ref);
}
BENCHMARK(BM_ArchiveWriteGrowing)->Unit(benchmark::kMillisecond);

void BM_ArchiveRead(benchmark::State& state) {
  CSerialize w(SerializeType::write);
  WriteMixed(w);
  std::vector<uint8_t> bytes(w.GetBuffer().begin(), w.GetBuffer().begin() + w.GetBufferSize());
  double seconds = 0, ref = 0;
  MemcpyRef mc;
  for (auto _ : state) {
    ref += mc.Run();
    const auto t0 = std::chrono::steady_clock::now();
    CSerialize ar(SerializeType::read, bytes);  // reads in place, no copy
    benchmark::DoNotOptimize(ReadMixed(ar));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  Report(state, seconds, ref);
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kTotalBytes, 1), dst(kTotalBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
