// A SyncHost on a temporary data directory, managed by a FakeApp, with the database commands.
#pragma once

#include <gtest/gtest.h>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/sync_host/db_commands.h"
#include "brenvik/sync_host/sync_host.h"
#include "brenvik/test_support/temp_dir.h"

namespace brenvik::sync_host::testing {

using ipc::Json;
using ipc::testing::Answer;
using ipc::testing::FakeApp;
using test_support::TempDir;

class HostFixture : public ::testing::Test {
 protected:
  void open(db::PoolOptions options = db::shop_pool_options()) {
    host = open_sync_database(dir.path(), std::move(options));
    app->state().manage(host);
  }
  void SetUp() override { register_db_commands(table); }
  // A task may still hold the app when its answer has arrived: its threads are joined here, so the
  // last reference is never dropped on one of them.
  void TearDown() override { app->runtime().shutdown(); }

  Answer call(const std::string& command, Json args = Json::object()) { return app->call(table, command, std::move(args)); }
  // Answer of a command that must succeed.
  Json ok(const std::string& command, Json args = Json::object()) {
    auto a = call(command, std::move(args));
    EXPECT_TRUE(a.ok) << command << ": " << a.value.dump();
    return a.value;
  }
  Json exec(const std::string& sql, Json params = Json::object()) {
    return ok("execute_local", {{"sql", sql}, {"params", std::move(params)}});
  }
  Json query(const std::string& sql, Json params = Json::object()) {
    return ok("query_local", {{"sql", sql}, {"params", std::move(params)}});
  }

  TempDir dir;
  std::shared_ptr<FakeApp> app = FakeApp::create();
  ipc::CommandTable table;
  std::shared_ptr<SyncHost> host;
};

}  // namespace brenvik::sync_host::testing
