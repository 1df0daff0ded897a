// LZW decode and pack speed against giflib on the same data in the same run: 2 MB each of
// executable-like bytes, text, random bytes and a highly repetitive file. Prints a table of MB/s
// of unpacked data and the ratio ours/giflib. LZW_BENCH_FILE=path adds a real file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/native/lzw_gif.h"
#include "formats/lzw.h"

namespace {

namespace lzw = formats::lzw;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kWidth = 2048;  // every sample is cut to whole rows of this width

Bytes ExeLike(std::size_t n) {
  // Code: common instruction shapes with varying registers and displacements; data: small
  // integers and pointers; a string table; zero padding between sections.
  std::mt19937 rng(1);
  Bytes out;
  static const std::vector<Bytes> ops = {{0x48, 0x89, 0x5C, 0x24},
                                         {0x48, 0x8B, 0x45},
                                         {0xE8},
                                         {0xFF, 0x15},
                                         {0x48, 0x83, 0xEC},
                                         {0x0F, 0x84},
                                         {0x74},
                                         {0x75},
                                         {0xC3},
                                         {0x55},
                                         {0x48, 0x8D, 0x0D},
                                         {0x85, 0xC0},
                                         {0x31, 0xC0},
                                         {0x41, 0x57},
                                         {0x41, 0x5F},
                                         {0x8B, 0x44, 0x24},
                                         {0x89, 0x44, 0x24}};
  static const char* strings[] = {"GetProcAddress", "LoadLibraryA", "kernel32.dll",
                                  "user32.dll",     "CreateFileW",  "Invalid parameter",
                                  "%s: %d\n",       "RegOpenKeyExW"};
  while (out.size() < n) {
    const unsigned section = rng() % 100;
    if (section < 70) {
      for (int k = 0; k < 200; ++k) {
        const Bytes& op = ops[rng() % ops.size()];
        out.insert(out.end(), op.begin(), op.end());
        for (unsigned b = rng() % 4; b > 0; --b)
          out.push_back(static_cast<std::uint8_t>(rng() % 3 ? rng() % 32 : rng()));
      }
    } else if (section < 85) {
      for (int k = 0; k < 100; ++k) {
        const std::uint32_t v = rng() % 2 ? rng() % 256 : 0x00401000 + (rng() % 4096) * 4;
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
      }
    } else if (section < 95) {
      for (int k = 0; k < 30; ++k) {
        for (const char* c = strings[rng() % 8]; *c; ++c) out.push_back(*c);
        out.push_back(0);
      }
    } else {
      out.insert(out.end(), 512 + rng() % 3584, 0);
    }
  }
  out.resize(n);
  return out;
}

Bytes Text(std::size_t n) {
  std::mt19937 rng(2);
  static const char* words[] = {"the ",    "installer ", "copies ", "files ",  "into ",
                                "folder ", "and ",       "makes ",  "a ",      "shortcut ",
                                "on ",     "desktop. ",  "When ",   "script ", "ends,\r\n",
                                "window ", "shows ",     "text ",   "of ",     "Next "};
  Bytes out;
  while (out.size() < n) {
    // Word frequencies fall off like those of prose.
    const unsigned i =
        static_cast<unsigned>(std::min<double>(19, std::exponential_distribution<>(0.25)(rng)));
    for (const char* c = words[i]; *c; ++c) out.push_back(*c);
  }
  out.resize(n);
  return out;
}

Bytes Random(std::size_t n) {
  std::mt19937 rng(3);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes Repetitive(std::size_t n) {
  // Long runs of a few byte values and a repeated 64-byte record.
  std::mt19937 rng(4);
  Bytes out;
  Bytes record(64);
  for (auto& b : record) b = static_cast<std::uint8_t>(rng() % 4);
  while (out.size() < n) {
    if (rng() % 2) {
      out.insert(out.end(), 20000 + rng() % 100000, static_cast<std::uint8_t>(rng() % 3 * 0x7F));
    } else {
      for (int k = 0; k < 500; ++k) out.insert(out.end(), record.begin(), record.end());
    }
  }
  out.resize(n);
  return out;
}

struct Sample {
  std::string name;
  Bytes data;
  Bytes packed;
  Bytes gif;
  unsigned height;
};

std::vector<Sample>& Samples() {
  static std::vector<Sample> samples;
  return samples;
}

void AddSample(const std::string& name, Bytes data) {
  data.resize(data.size() / kWidth * kWidth);
  Sample s{name, std::move(data), {}, {}, 0};
  s.height = static_cast<unsigned>(s.data.size() / kWidth);
  s.packed = lzw::PackLZW(s.data);
  s.gif = formats::lzw::gif::Wrap(s.packed, kWidth, s.height);
  Samples().push_back(std::move(s));
}

void Finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void DecodeOurs(benchmark::State& state, const Sample* s) {
  Bytes out;
  for (auto _ : state) {
    lzw::DeLZW(s->packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != s->data) state.SkipWithError("DeLZW gave other bytes");
  Finish(state, s->data.size());
}

class Discard : public lzw::Sink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    benchmark::DoNotOptimize(data);
    total += size;
    return true;
  }
  std::size_t total = 0;
};

void DecodeOursStreaming(benchmark::State& state, const Sample* s) {
  for (auto _ : state) {
    Discard sink;
    lzw::Decode(s->packed, sink);
    if (sink.total != s->data.size()) state.SkipWithError("Decode gave another length");
  }
  Finish(state, s->data.size());
}

void DecodeGiflib(benchmark::State& state, const Sample* s) {
  Bytes out;
  for (auto _ : state) {
    if (!formats::lzw::gif::Decode(s->gif, out)) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != s->data) state.SkipWithError("giflib gave other bytes");
  Finish(state, s->data.size());
}

void PackOurs(benchmark::State& state, const Sample* s) {
  for (auto _ : state) {
    Bytes packed = lzw::PackLZW(s->data);
    benchmark::DoNotOptimize(packed.data());
  }
  Finish(state, s->data.size());
}

void PackGiflib(benchmark::State& state, const Sample* s) {
  for (auto _ : state) {
    Bytes file = formats::lzw::gif::Encode(s->data, kWidth, s->height);
    benchmark::DoNotOptimize(file.data());
  }
  Finish(state, s->data.size());
}

// Keeps each run's throughput so the table of ratios can be printed at the end.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) mbps[r.benchmark_name()] = it->second.value / 1e6;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> mbps;
};

}  // namespace

int main(int argc, char** argv) {
  constexpr std::size_t kSize = 2 << 20;
  AddSample("exe", ExeLike(kSize));
  AddSample("text", Text(kSize));
  AddSample("random", Random(kSize));
  AddSample("repetitive", Repetitive(kSize));
  if (const char* path = std::getenv("LZW_BENCH_FILE")) {
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() >= kWidth) AddSample("file", std::move(data));
  }
  for (const Sample& s : Samples()) {
    benchmark::RegisterBenchmark(("decode/ours/" + s.name).c_str(), DecodeOurs, &s);
    benchmark::RegisterBenchmark(("decode/ours_streaming/" + s.name).c_str(), DecodeOursStreaming,
                                 &s);
    benchmark::RegisterBenchmark(("decode/giflib/" + s.name).c_str(), DecodeGiflib, &s);
    benchmark::RegisterBenchmark(("pack/ours/" + s.name).c_str(), PackOurs, &s);
    benchmark::RegisterBenchmark(("pack/giflib/" + s.name).c_str(), PackGiflib, &s);
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nMB/s of unpacked data (ratio = ours / giflib)\n");
  std::printf("%-11s %8s | %9s %9s %9s %7s | %9s %9s %7s\n", "stream", "packed%", "decode",
              "streamed", "giflib", "ratio", "pack", "giflib", "ratio");
  for (const Sample& s : Samples()) {
    auto get = [&](const std::string& what) { return reporter.mbps["" + what + "/" + s.name]; };
    const double d = get("decode/ours"), ds = get("decode/ours_streaming"),
                 dg = get("decode/giflib"), p = get("pack/ours"), pg = get("pack/giflib");
    std::printf("%-11s %7.1f%% | %9.0f %9.0f %9.0f %6.1fx | %9.0f %9.0f %6.2fx\n", s.name.c_str(),
                100.0 * static_cast<double>(s.packed.size()) / static_cast<double>(s.data.size()),
                d, ds, dg, dg > 0 ? d / dg : 0.0, p, pg, pg > 0 ? p / pg : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
