// Media cache benchmarks, each beside a baseline measured in the same run:
//   resolve_media of a cached item through the command path  vs  the in-memory index lookup alone;
//   a 20 MB download into the cache from a loopback server   vs  the curl program fetching it into a file
//     in the folder where the cache writes its downloads (the cache's temporary folder), without an
//     fsync as the cache does none.
// Prints the median of each and their ratio. Run: build/bench/media/media_bench
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/media_commands/commands.h"
#include "brenvik/media_commands/setup.h"
#include "brenvik/media_core/download.h"
#include "brenvik/media_core/store.h"
#include "fixture.h"
#include "http_server.h"

using namespace brenvik;
using namespace brenvik::media;
using brenvik::ipc::Json;

namespace {

constexpr std::size_t kDownloadBytes = 20 * 1024 * 1024;

struct CommandWorld {
  testing::LoopbackHttpServer server;
  testing::TempDir dir;
  std::shared_ptr<ipc::testing::FakeApp> app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  std::shared_ptr<MediaStore> store;
  Json req = {{"normalizedPath", "bench/p.webp"}, {"variant", "thumb"}, {"mediaType", "image"}, {"version", 1}};

  CommandWorld() {
    server.route("/p.webp", testing::ok_body(std::string(4096, 'p')));
    req["remoteUrl"] = server.url("/p.webp");
    register_media_commands(table);
    MediaCacheSettings s;
    s.media_root = dir.path() / "brenvik_media";
    s.db_path = dir.path() / "media_cache.db";
    if (!setup_media_cache(app, s)) std::abort();
    store = app->state().try_get<MediaStore>();
    app->call(table, "resolve_media", {{"req", req}});
    app->wait_event("media-cached", std::chrono::seconds(30));
    while (app->call(table, "resolve_media", {{"req", req}}).value["status"] != "hit") {
    }
  }
};

CommandWorld& command_world() {
  static CommandWorld world;
  return world;
}

void BM_ResolveMediaCommand(benchmark::State& state) {
  auto& w = command_world();
  const Json args = {{"req", w.req}};
  for (auto _ : state) {
    auto answer = w.app->call(w.table, "resolve_media", args);
    benchmark::DoNotOptimize(answer);
  }
}

void BM_IndexLookupAlone(benchmark::State& state) {
  auto& w = command_world();
  const std::string key = download_key("bench/p.webp", "thumb");
  for (auto _ : state) {
    auto entry = w.store->index_lookup(key);
    benchmark::DoNotOptimize(entry);
  }
}

class CountingSink : public MediaEventSink {
 public:
  void media_cached(const std::string&, const std::string&) override { bump(); }
  void media_cache_error(const std::string&, const std::string& error) override {
    std::fprintf(stderr, "download failed: %s\n", error.c_str());
    bump();
  }
  void wait_for(int n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ >= n; });
  }

 private:
  void bump() {
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

struct DownloadWorld {
  testing::LoopbackHttpServer server;
  testing::TempDir dir;
  rt::Runtime runtime{rt::Runtime::Options{.workers = 2, .blocking_threads = 8}};
  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  std::shared_ptr<MediaStore> store;
  int done = 0;

  DownloadWorld() {
    server.route("/video.mp4", testing::ok_body(std::string(kDownloadBytes, 'v')));
    store = open_media_store(runtime, dir.path() / "brenvik_media", dir.path() / "media_cache.db",
                             std::string(kMediaProtocolBase), sink);
  }
};

DownloadWorld& download_world() {
  static DownloadWorld world;
  return world;
}

void BM_DownloadIntoCache(benchmark::State& state) {
  auto& w = download_world();
  MediaRequest req{"bench/video.mp4", "full", "video", std::nullopt, w.server.url("/video.mp4")};
  for (auto _ : state) {
    spawn_download_deduplicated(w.store, req);
    w.sink->wait_for(++w.done);
    while (w.store->in_flight("bench/video.mp4:full")) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
}

void BM_CurlProgram(benchmark::State& state) {
  auto& w = download_world();
  // The same bytes written to a file beside the cache's own temporary files (so on the same file
  // system), replaced at every run as the cache replaces its file.
  const auto folder = w.dir.path() / "brenvik_media" / "temp";
  std::filesystem::create_directories(folder);
  const auto file = folder / "curl-baseline.tmp";
  const std::string cmd = "curl -s -f -o '" + file.string() + "' " + w.server.url("/video.mp4");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  }
  if (std::filesystem::file_size(file) != kDownloadBytes) state.SkipWithError("curl wrote another size");
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
}

// Keeps the median of each benchmark so that the ratios can be printed after the run.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(BM_ResolveMediaCommand)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexLookupAlone)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DownloadIntoCache)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlProgram)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    auto ia = reporter.medians.find(a), ib = reporter.medians.find(b);
    if (ia == reporter.medians.end() || ib == reporter.medians.end() || ib->second == 0) return;
    std::printf("ratio %s / %s (median times): %.2f\n", a, b, ia->second / ib->second);
  };
  ratio("BM_ResolveMediaCommand", "BM_IndexLookupAlone");
  ratio("BM_DownloadIntoCache", "BM_CurlProgram");
  benchmark::Shutdown();
  return 0;
}
