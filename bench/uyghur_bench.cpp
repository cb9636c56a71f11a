// Uyghur shaping throughput, paired with a plain copy of the same UTF-16 text in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ui/ArabicUtils.h"

namespace {

std::u16string Sample() {
  const std::u16string words[] = {u"\u0626\u0627\u0644\u0645\u0627", u"\u0643\u0649\u062A\u0627\u0628",
                                  u"\u0645\u06D5\u0643\u062A\u06D5\u067E", u"\u0628\u0627\u0644\u0627",
                                  u"\u0626\u06C7\u064A\u063A\u06C7\u0631"};
  std::u16string s;
  while (s.size() < 4096)
    for (const auto& w : words) (s += w) += u' ';
  return s;
}

// Alternates ours and the copy inside one iteration, so both see the same machine state.
void BM_Shape_speed_vs_copy(benchmark::State& state) {
  const std::u16string text = Sample();
  double oursNs = 0, copyNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::u16string shaped = emberlyn::ArabicUtils::ToEx(text);
    benchmark::DoNotOptimize(shaped.data());
    auto t1 = std::chrono::steady_clock::now();
    std::u16string copy = text;
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
  state.counters["speed_vs_copy"] = oursNs > 0 ? copyNs / oursNs : 0;
}
BENCHMARK(BM_Shape_speed_vs_copy);

}  // namespace
