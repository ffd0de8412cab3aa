// A backend double with a small seed (one owner, two shops, a writable "widgets" table) and a shop
// database with the sync tables, for the engine's tests against the real push exchange.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "brenvik/db/pool.h"
#include "brenvik/sync_core/api.h"
#include "brenvik/sync_core/http.h"
#include "brenvik/sync_core/schema.h"
#include "devserver.h"
#include "test_db.h"

namespace brenvik::sync::testing {

inline constexpr const char* kShopA = "shop-a";
inline constexpr const char* kShopB = "shop-b";

inline std::string seed_json() {
  return R"({"lsn_start": "0/1000",
  "schema": [{"name": "widgets", "columns": ["shop_id", "label", "price"], "writable": true}],
  "tables": {
    "users": [{"id": "u-1", "full_name": "Owner", "email": "owner@w.test"}],
    "shops": [{"id": "shop-a", "name": "A", "owner_id": "u-1", "public_id": "a"},
              {"id": "shop-b", "name": "B", "owner_id": "u-1", "public_id": "b"}],
    "widgets": [{"id": "w-seed", "shop_id": "shop-a", "label": "seeded", "price": 1}]
  }})";
}

// Starts a double on `seed_json` (or skips when Node or the built double is missing).
inline std::optional<DevServer> start_backend(const std::filesystem::path& dir) {
  std::ofstream(dir / "seed.json") << seed_json();
  return DevServer::start(BRENVIK_SOURCE_DIR,
                          {"--seed", (dir / "seed.json").string(), "--lsn-start", "0/1000", "--ping-interval-ms", "0"});
}

class Backend {
 public:
  explicit Backend(std::string url) : url_(std::move(url)) {}
  nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const {
    HttpRequest req{method, url_ + "/__control" + path, {{"Content-Type", "application/json"}},
                    method == "GET" ? "" : body.dump()};
    auto text = client_.send(req).body;
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
  }
  std::string sign_in() const { return control("POST", "/dev-sign-in", {{"user_id", "u-1"}})["access_token"]; }
  // Push requests received, with their bodies.
  std::vector<nlohmann::json> pushes() const {
    std::vector<nlohmann::json> out;
    auto log = control("GET", "/requests");
    for (const auto& r : log.is_array() ? log : log.value("requests", nlohmann::json::array()))
      if (r.value("route", "") == "push") out.push_back(r);
    return out;
  }
  const std::string& url() const { return url_; }

 private:
  std::string url_;
  HttpClient client_;
};

// Polls `pred` every 10 ms for up to `limit` of real time.
template <class P>
bool eventually(P pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// The local side: a shop database with the sync tables and a local "widgets" table.
struct ShopFiles {
  TestDb files;
  ShopFiles() {
    ensure_sync_schema(files.db);
    files.exec("CREATE TABLE widgets (id TEXT PRIMARY KEY, shop_id TEXT, label TEXT, price REAL, sync_seq INTEGER,"
               " created_at TEXT, updated_at TEXT, deleted_at TEXT)");
  }
  // `n` pending upserts of new widgets w-<first>.. of `shop`, each in turn `turn` when given.
  void add_upserts(const std::string& shop, int first, int n, const std::string& turn = "") {
    files.exec("BEGIN");
    for (int i = first; i < first + n; ++i) {
      std::string id = "w-" + std::to_string(i);
      files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, turn_id) VALUES ('" + shop +
                 "', 'widgets', 'upsert', '" + id + "', '{\"id\":\"" + id + "\",\"shop_id\":\"" + shop +
                 "\",\"label\":\"L" + std::to_string(i) + "\"}', " + (turn.empty() ? "NULL" : "'" + turn + "'") + ")");
    }
    files.exec("COMMIT");
  }
  std::string statuses(const std::string& shop) {
    return files.column("SELECT status || ':' || count(*) FROM sync_outbox WHERE shop_id = '" + shop +
                        "' GROUP BY status ORDER BY status");
  }
};

}  // namespace brenvik::sync::testing
