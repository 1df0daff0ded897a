// The package check's CRC-32 (carry-less folding, tables for the rest) against its peer, the
// classic one-table byte-at-a-time CRC, over a 50 MB buffer: the check runs over the whole package
// before the script is read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "formats/package.h"

namespace {

constexpr std::size_t kSize = 50u << 20;

const std::vector<std::uint8_t>& Data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kSize);
    std::uint32_t x = 12345;
    for (auto& b : d) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return d;
  }();
  return data;
}

std::uint32_t BytewiseCrc(const std::vector<std::uint8_t>& data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
      std::uint32_t c = b;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[b] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return ~c;
}

void BM_PackageCrc32(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) benchmark::DoNotOptimize(formats::package::Crc32(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void BM_PeerBytewiseCrc32(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) benchmark::DoNotOptimize(BytewiseCrc(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

BENCHMARK(BM_PackageCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerBytewiseCrc32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
