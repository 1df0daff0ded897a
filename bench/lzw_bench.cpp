// LZW decode and pack speed against giflib on the same data in the same run (the streaming packer
// beside the whole one, fed 64 KiB pieces as mkinstall feeds it a file): 2 MB each of
// generated executable-like bytes, text, random bytes and a highly repetitive file, and of real
// files: a large system executable, a text corpus of the system's license and copyright texts,
// and bytes from /dev/urandom. After the Google Benchmark runs it prints a table of MB/s of
// unpacked data and the ratios ours/giflib, each figure the best of rounds that take turns
// (thread CPU time), so that other load on the machine weighs on both sides alike.
// LZW_BENCH_FILE=path adds a file, LZW_BENCH_EXE=path picks the executable, LZW_BENCH_ROUNDS=n
// sets the rounds (0: no table).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../tests/formats/lzw_gif.h"
#include "formats/lzw.h"
#include "formats/lzw_codes.h"
#include "formats/lzw_pack.h"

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

// Up to n bytes of a file from offset at (fewer when it is shorter); empty when it cannot be read.
Bytes ReadFile(const std::string& path, std::size_t at, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(at));
  Bytes data(n);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(n));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

// n bytes from the middle of a large system executable (its code lies there); the path is
// returned in path.
Bytes ExeFile(std::size_t n, std::string& path) {
  std::vector<std::string> candidates = {"/usr/bin/cmake",
                                         "/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1",
                                         "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"};
  if (const char* chosen = std::getenv("LZW_BENCH_EXE"))
    candidates.insert(candidates.begin(), chosen);
  for (const std::string& candidate : candidates) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(candidate, error);
    if (error || size < n) continue;
    path = candidate;
    return ReadFile(candidate, static_cast<std::size_t>(size - n) / 2, n);
  }
  return {};
}

// The system's license texts, then the copyright file of every installed package, in name order,
// up to n bytes.
Bytes TextCorpus(std::size_t n) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", error))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::filesystem::path> copyrights;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/doc", error)) {
    const std::filesystem::path file = e.path() / "copyright";
    if (std::filesystem::is_regular_file(file, error)) copyrights.push_back(file);
  }
  std::sort(copyrights.begin(), copyrights.end());
  files.insert(files.end(), copyrights.begin(), copyrights.end());
  Bytes out;
  for (const auto& file : files) {
    if (out.size() >= n) break;
    const Bytes text = ReadFile(file.string(), 0, n - out.size());
    out.insert(out.end(), text.begin(), text.end());
  }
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

// The streaming packer, fed the data in pieces of the size mkinstall reads a file in.
std::size_t PackStreaming(const Bytes& data) {
  constexpr std::size_t kPiece = 64 * 1024;
  Discard sink;
  lzw::Packer packer(sink);
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    packer.Write(
        std::span<const std::uint8_t>(data).subspan(at, std::min(kPiece, data.size() - at)));
  }
  packer.Finish();
  return sink.total;
}

void PackOursStreaming(benchmark::State& state, const Sample* s) {
  for (auto _ : state) {
    if (PackStreaming(s->data) != s->packed.size())
      state.SkipWithError("Packer gave another length");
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

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The codes of a packed stream of the package's framing, end code included.
std::size_t CountCodes(const Bytes& packed) {
  Bytes body;
  for (std::size_t at = 0; at < packed.size(); at += packed[at] + 1u) {
    const std::size_t end = std::min(packed.size(), at + 1 + packed[at]);
    body.insert(body.end(), packed.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                packed.begin() + static_cast<std::ptrdiff_t>(end));
  }
  namespace codes = formats::lzw::codes;
  std::size_t bit = 0, count = 0;
  unsigned free_code = codes::kFirstFree;
  bool after_clear = true;
  while (bit + codes::kMaxWidth <= body.size() * 8) {
    const unsigned width = codes::WidthFor(free_code);
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) code |= ((body[bit / 8] >> (bit % 8)) & 1u) << i;
    ++count;
    if (code == codes::kEnd) break;
    if (code == codes::kClear) {
      free_code = codes::kFirstFree;
      after_clear = true;
    } else if (after_clear) {
      after_clear = false;
    } else {
      free_code = codes::NextFree(free_code);
    }
  }
  return count;
}

// The table: for each sample, rounds in which each contender runs once in turn; the best time of
// each counts.
void PrintTable(int rounds) {
  std::printf(
      "\nMB/s of unpacked data, best of %d rounds taking turns (thread CPU time); "
      "ratio = ours / giflib\n",
      rounds);
  std::printf("%-10s %6s %8s | %8s %6s %8s %6s %8s %8s | %7s %7s %7s %6s\n", "stream", "B/code",
              "packed%", "DeLZW", "ratio", "Decode", "ratio", "giflib", "ns/code", "pack", "Packer",
              "giflib", "ratio");
  for (const Sample& s : Samples()) {
    enum { kWhole, kStreamed, kGiflib, kPack, kPackStreamed, kPackGiflib, kCount };
    double best[kCount];
    std::fill(best, best + kCount, 1e30);
    Bytes out;
    for (int r = 0; r < rounds; ++r) {
      for (int k = 0; k < kCount; ++k) {
        const double start = ThreadSeconds();
        if (k == kWhole) {
          lzw::DeLZW(s.packed, out);
        } else if (k == kStreamed) {
          Discard sink;
          lzw::Decode(s.packed, sink);
        } else if (k == kGiflib) {
          formats::lzw::gif::Decode(s.gif, out);
        } else if (k == kPack) {
          benchmark::DoNotOptimize(lzw::PackLZW(s.data).data());
        } else if (k == kPackStreamed) {
          benchmark::DoNotOptimize(PackStreaming(s.data));
        } else {
          benchmark::DoNotOptimize(formats::lzw::gif::Encode(s.data, kWidth, s.height).data());
        }
        benchmark::ClobberMemory();
        best[k] = std::min(best[k], ThreadSeconds() - start);
      }
    }
    const double mb = static_cast<double>(s.data.size()) / 1e6;
    const double codes = static_cast<double>(CountCodes(s.packed));
    std::printf(
        "%-10s %6.2f %7.1f%% | %8.0f %5.1fx %8.0f %5.1fx %8.0f %8.2f | %7.0f %7.0f %7.0f %5.2fx\n",
        s.name.c_str(), static_cast<double>(s.data.size()) / codes,
        100.0 * static_cast<double>(s.packed.size()) / static_cast<double>(s.data.size()),
        mb / best[kWhole], best[kGiflib] / best[kWhole], mb / best[kStreamed],
        best[kGiflib] / best[kStreamed], mb / best[kGiflib], best[kWhole] * 1e9 / codes,
        mb / best[kPack], mb / best[kPackStreamed], mb / best[kPackGiflib],
        best[kPackGiflib] / best[kPack]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::size_t kSize = 2 << 20;
  AddSample("exe", ExeLike(kSize));
  AddSample("text", Text(kSize));
  AddSample("random", Random(kSize));
  AddSample("repetitive", Repetitive(kSize));
  std::string exe_path;
  Bytes exe = ExeFile(kSize, exe_path);
  if (!exe.empty()) {
    std::printf("exe-file: the middle 2 MiB of %s\n", exe_path.c_str());
    AddSample("exe-file", std::move(exe));
  }
  Bytes corpus = TextCorpus(kSize);
  if (corpus.size() >= kWidth) {
    std::printf("text-file: /usr/share/common-licenses/*, /usr/share/doc/*/copyright (%zu bytes)\n",
                corpus.size());
    AddSample("text-file", std::move(corpus));
  }
  Bytes noise = ReadFile("/dev/urandom", 0, kSize);
  if (noise.size() == kSize) AddSample("urandom", std::move(noise));
  if (const char* path = std::getenv("LZW_BENCH_FILE")) {
    Bytes data = ReadFile(path, 0, std::size_t{1} << 30);
    if (data.size() < kWidth) {
      std::fprintf(stderr, "lzw_bench: LZW_BENCH_FILE %s: cannot be read, or under %u bytes\n",
                   path, kWidth);
      return 1;
    }
    AddSample("file", std::move(data));
  }
  for (const Sample& s : Samples()) {
    benchmark::RegisterBenchmark(("decode/ours/" + s.name).c_str(), DecodeOurs, &s);
    benchmark::RegisterBenchmark(("decode/ours_streaming/" + s.name).c_str(), DecodeOursStreaming,
                                 &s);
    benchmark::RegisterBenchmark(("decode/giflib/" + s.name).c_str(), DecodeGiflib, &s);
    benchmark::RegisterBenchmark(("pack/ours/" + s.name).c_str(), PackOurs, &s);
    benchmark::RegisterBenchmark(("pack/ours_streaming/" + s.name).c_str(), PackOursStreaming, &s);
    benchmark::RegisterBenchmark(("pack/giflib/" + s.name).c_str(), PackGiflib, &s);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* rounds = std::getenv("LZW_BENCH_ROUNDS");
  const int n = rounds != nullptr ? std::atoi(rounds) : 15;
  if (n > 0) PrintTable(n);
  benchmark::Shutdown();
  return 0;
}
