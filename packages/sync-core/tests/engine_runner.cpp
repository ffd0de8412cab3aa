// A process that runs the sync engine for one shop against a shop database, for the tests that kill
// it in the middle of a push and start it again.
//
//   sync_engine_runner DB API_BASE SHOP TOKEN [--until-drained]
//
// With --until-drained it exits 0 once the shop has no outbox row left pending, syncing or failed
// (2 after a minute); without, it runs until it is killed.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "brenvik/db/pool.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/manager.h"

namespace {

struct QuietSink : brenvik::sync::SyncEventSink {
  void on_status(const brenvik::sync::SyncStatus&) override {}
  void on_changed(const std::string&, const std::vector<std::string>&) override {}
  void on_auth_needed() override {}
  void on_realtime(const std::string&, const std::vector<std::string>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  using namespace brenvik;
  using namespace std::chrono_literals;
  if (argc < 5) {
    std::cerr << "usage: sync_engine_runner DB API_BASE SHOP TOKEN [--until-drained]\n";
    return 64;
  }
  const bool until_drained = argc > 5 && std::strcmp(argv[5], "--until-drained") == 0;
  rt::Runtime runtime;
  auto pool = db::Pool::open(argv[1], db::shop_pool_options());
  sync::SyncEngineOptions options;
  options.clock = sync::runtime_clock(runtime);
  options.http.total = 5s;
  options.actor.push_every = 200ms;
  options.actor.retry_unit = 20ms;
  auto manager = sync::configure_sync_manager(pool, {argv[2], {}, {}}, std::make_shared<QuietSink>(), options);
  sync::swap_credentials(*manager->context()->credentials, sync::AccessToken{argv[4], 0});
  const std::string shop = argv[3];
  sync::activate_shop(*manager, shop);
  auto until = std::chrono::steady_clock::now() + 60s;
  while (!until_drained || std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
    if (!until_drained) continue;
    auto lease = pool->acquire();
    auto open = lease->run([&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT count(*) FROM sync_outbox WHERE shop_id = ? AND status IN ('pending','syncing','failed')",
                         -1, &st, nullptr);
      sqlite3_bind_text(st, 1, shop.c_str(), -1, SQLITE_TRANSIENT);
      long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
      sqlite3_finalize(st);
      return n;
    });
    if (open == 0) {
      std::cout << "drained" << std::endl;
      _exit(0);
    }
  }
  _exit(2);
}
