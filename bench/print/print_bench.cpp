// Preparing print jobs (JSON text to ESC/POS bytes) against the printer's own speed: the yardstick
// is the time a 250 mm/s printer needs to print the standard receipt's rows. Reports medians of
// repeated runs and each median as a ratio of that yardstick (below 1: preparing is faster than
// printing).
//
//   build/bench/print/print_bench            (defaults: 15 repetitions, medians only)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/render.h"

namespace {

using brenvik::print::prepare_print_document_blocking;

std::string fixture(const char* name) {
  std::ifstream in(std::string(PRINT_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& receipt_json() {
  static const std::string text = fixture("receipt.json");
  return text;
}
const std::string& labels_json() {
  static const std::string text = fixture("labels.json");
  return text;
}

void prepare(benchmark::State& state, const std::string& json) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = prepare_print_document_blocking(json);
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    bytes = out.value().size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}

void BM_PrepareStandardReceipt(benchmark::State& state) { prepare(state, receipt_json()); }
void BM_PrepareLabelRun50(benchmark::State& state) { prepare(state, labels_json()); }
BENCHMARK(BM_PrepareStandardReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareLabelRun50)->Unit(benchmark::kMillisecond);

// Collects the medians for the ratio lines printed after the table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& medians() const { return medians_; }

 private:
  std::map<std::string, double> medians_;  // seconds
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=15", agg = "--benchmark_report_aggregates_only=true";
  bool has_reps = false;
  for (int i = 1; i < argc; ++i) has_reps |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_reps) {
    args.push_back(reps.data());
    args.push_back(agg.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());

  // The yardstick from this run's own receipt: its raster rows at 8 dots per mm, printed at 250 mm/s.
  const auto doc = brenvik::print::read_print_doc(receipt_json());
  const auto canvas = brenvik::print::render_blocks(doc.value());
  const double rows = canvas.value().height();
  const double yardstick = rows / 8.0 / 250.0;

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nyardstick: printing the standard receipt's %.0f rows (%.1f mm) at 250 mm/s takes %.2f ms\n", rows,
              rows / 8.0, yardstick * 1e3);
  for (const auto& [name, seconds] : reporter.medians())
    std::printf("%-28s median %8.2f ms   ratio to yardstick %.4f\n", name.c_str(), seconds * 1e3, seconds / yardstick);
  benchmark::Shutdown();
  return 0;
}
