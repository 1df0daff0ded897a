// Reading generated scripts of 1,000 to 100,000 file lines to the end with the step reader, beside
// the same line access done by scanning from the text's start on every line (the peer). Prints the
// time per script, the 100k/10k ratio (linear: about 10) and the speed-up over scanning.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/step_reader.h"
#include "core/text.h"

namespace {

std::string MakeScript(int file_lines) {
  std::string s = "<cf>\r\n!info\r\nGenerated script\r\n!src\r\ndata\\\r\n!dst\r\nc:\\out\\\r\n!files\r\n";
  for (int i = 0; i < file_lines; ++i) {
    s += "file" + std::to_string(i) + ".bin | \\sub" + std::to_string(i % 50) + "\\ | R:F" +
         std::to_string(i) + " | LZW\r\n";
  }
  s += "!ico\r\ny|file0.bin\r\n<end>\r\n";
  return s;
}

const std::string& Script(int lines) {
  static std::map<int, std::string> cache;
  auto it = cache.find(lines);
  if (it == cache.end()) it = cache.emplace(lines, MakeScript(lines)).first;
  return it->second;
}

void BM_StepReader(benchmark::State& st) {
  const std::string& text = Script(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    core::InstallState state;
    state.RuleText = text;
    state.RuleLine = 1;
    const core::LineIndex lines(state.RuleText);
    while (core::ReadStep(state, lines) != core::Step::kEnd) {
    }
    benchmark::DoNotOptimize(state.FileList.data());
  }
}

// The peer: every line fetched by scanning from the start, as a reader without an index does.
void BM_ScanningLines(benchmark::State& st) {
  const std::string& text = Script(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    std::size_t total = 0;
    for (std::int32_t n = 1;; ++n) {
      const std::string line = core::GetLine(text, n);
      if (line == core::kEof) break;
      total += line.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_StepReader)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanningLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto get = [&](const char* name) { return reporter.ms.count(name) ? reporter.ms[name] : 0.0; };
  const double k10 = get("BM_StepReader/10000"), k100 = get("BM_StepReader/100000");
  if (k10 > 0 && k100 > 0) std::printf("step reader 100k/10k time ratio: %.2f (linear: 10)\n", k100 / k10);
  for (const char* n : {"1000", "10000"}) {
    const double ours = get((std::string("BM_StepReader/") + n).c_str());
    const double scan = get((std::string("BM_ScanningLines/") + n).c_str());
    if (ours > 0 && scan > 0) std::printf("%s lines: scanning/indexed = %.1fx\n", n, scan / ours);
  }
  return 0;
}
