// The sync commands as the pages call them: answers without a manager, activation and status,
// argument errors, and the conflict listing.
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_host/sync_commands.h"
#include "fixture.h"

namespace brenvik::sync_host::testing {
namespace {

using namespace std::chrono_literals;

// Runs the commands on a manual clock, so token expiry is judged against a time that does not move
// during a test.
class SyncCommands : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    SyncCommandOptions options;
    options.clock = clock;
    register_sync_commands(table, options);
    open();
  }
  void TearDown() override {
    // The actor is fetched before the stop so that there is still something to wait on afterwards.
    // Its end is awaited before the base tear-down runs, so that no actor outlives the fixture it
    // works with. Tests that never configure skip all this.
    if (auto manager = current_sync_manager(*host)) {
      auto actor = manager->active_actor();
      sync::manager_stop(*manager);
      if (actor) {
        EXPECT_TRUE(actor->wait_ended(10s));
      }
    }
    HostFixture::TearDown();
  }
  // The address is a loopback port where no server is expected, so a download that does start ends
  // quickly in an error.
  void configure() {
    ok("sync_configure",
       {{"config", {{"apiBaseUrl", "http://127.0.0.1:9"}, {"coreTables", Json::array()}, {"catalogTables", Json::array()}}}});
  }
  // Text errors come back without JSON quotes, so tests can compare plain strings; an error of
  // another type comes back as its JSON text.
  std::string error(const std::string& command, Json args = Json::object()) {
    auto a = call(command, std::move(args));
    EXPECT_FALSE(a.ok) << command << " " << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  std::shared_ptr<sync::ManualClock> clock = std::make_shared<sync::ManualClock>();
};

TEST_F(SyncCommands, WithoutAManagerOnlyDeactivateSucceeds) {
  const Json shop = {{"shopId", "s"}};
  // The arguments here are well formed on purpose: they are checked before the manager is looked
  // up, so a bad one would hide the answer this test is about.
  const std::pair<std::string, Json> calls[] = {
      {"sync_set_auth", {{"accessToken", "t"}}},
      {"sync_activate", shop},
      {"sync_status", shop},
      {"sync_ingest", {{"shopId", "s"}, {"events", Json::array()}}},
      {"sync_catch_up", shop},
      {"sync_resync", shop},
      {"sync_kick", shop},
      {"sync_resolve_conflict", {{"shopId", "s"}, {"id", 1}, {"keepMine", true}}},
      {"sync_list_conflicts", shop},
  };
  for (const auto& [command, args] : calls) EXPECT_EQ(error(command, args), "sync not configured") << command;
  auto a = call("sync_deactivate");
  EXPECT_TRUE(a.ok && a.value.is_null());
}

TEST_F(SyncCommands, ActivationReadsTheStoredReadinessAndStartsOneShopAtATime) {
  configure();
  // The columns are shop, key and value. The shop called new gets no rows, so it shows the
  // defaults.
  exec("INSERT INTO sync_meta VALUES ('cat', 'readiness', 'catalog'), ('cat', 'bootstrap_done', '0'),"
       " ('done', 'bootstrap_done', '1'), ('no', 'readiness', 'none'), ('no', 'bootstrap_done', '1'),"
       " ('empty', 'readiness', ''), ('empty', 'bootstrap_done', '1')");
  struct Case {
    std::string shop, readiness, phase;
  };
  // A stored readiness wins over the bootstrap flag: cat stays at catalog with the flag at 0, and
  // no stays at none with the flag at 1. Without a readiness row the flag decides, so done becomes
  // full. The phase follows from the result: none means bootstrapping, the others syncing. The
  // order matters as well, since new comes last and is the active shop for the rest of the test.
  const Case cases[] = {{"cat", "catalog", "syncing"}, {"done", "full", "syncing"}, {"no", "none", "bootstrapping"},
                        {"empty", "full", "syncing"}, {"new", "none", "bootstrapping"}};
  for (const auto& c : cases) {
    auto status = ok("sync_activate", {{"shopId", c.shop}});
    // The text is compared rather than the parsed value, so the order of the keys is part of the
    // check.
    EXPECT_EQ(status.dump(), R"({"shopId":")" + c.shop + R"(","phase":")" + c.phase + R"(","readiness":")" + c.readiness +
                                 R"(","progress":0,"etaSeconds":null,"startedAt":null,"pending":0,"conflicts":0,)"
                                 R"("lastSyncedAt":null,"error":null,"errorMessage":null,"retryAt":null,"table":null,)"
                                 R"("live":false})");
  }
  auto manager = current_sync_manager(*host);
  auto actor = manager->active_actor();
  EXPECT_EQ(ok("sync_activate", {{"shopId", "new"}})["shopId"], "new");
  EXPECT_EQ(manager->active_actor(), actor);  // already active: nothing restarted
  // Shop cat was active earlier in the loop, but each activation replaces the one before, and a
  // shop that is not active has no status.
  EXPECT_TRUE(ok("sync_status", {{"shopId", "cat"}}).is_null());
  EXPECT_EQ(ok("sync_status", {{"shopId", "new"}})["shopId"], "new");

  // Posting to a shop that is not active is no error, except for a conflict resolution.
  for (std::string command : {"sync_catch_up", "sync_resync", "sync_kick"})
    EXPECT_TRUE(ok(command, {{"shopId", "cat"}}).is_null()) << command;
  EXPECT_TRUE(ok("sync_ingest", {{"shopId", "cat"}, {"events", {{{"event", "UPDATE"}}}}}).is_null());
  // The other posts are dropped quietly for an inactive shop, but a resolution reports whether it
  // was carried out, so here it has to fail.
  EXPECT_EQ(error("sync_resolve_conflict", {{"shopId", "cat"}, {"id", 5}, {"keepMine", false}}),
            "db: shop cat is not syncing");
  // The active shop answers a resolution of a row that is no conflict with success. Its actor is
  // waiting for a token to start the download; once it has one, the download fails fast against this
  // address and the actor takes its next message.
  sync::swap_credentials(*manager->context()->credentials, sync::AccessToken{"t", 0});
  EXPECT_TRUE(ok("sync_resolve_conflict", {{"shopId", "new"}, {"id", 5}, {"keepMine", false}}).is_null());

  EXPECT_TRUE(ok("sync_deactivate").is_null());
  // The pointer taken before the deactivation is what allows waiting for the actor's end after it.
  EXPECT_TRUE(actor->wait_ended(10s));
  // Null instead of the "sync not configured" error shows that deactivation leaves the manager in
  // its slot.
  EXPECT_TRUE(ok("sync_status", {{"shopId", "new"}}).is_null());
  // The token stored above is gone too, so a later activation needs a new sync_set_auth before it
  // can download.
  EXPECT_EQ(sync::token_is_fresh(*manager->context()->credentials, *clock), std::nullopt);
}

TEST_F(SyncCommands, SetAuthStoresOrClearsTheToken) {
  configure();
  // The reference stays valid because the manager remains in its slot throughout the test.
  auto& credentials = *current_sync_manager(*host)->context()->credentials;
  ok("sync_set_auth", {{"accessToken", "abc"}});
  EXPECT_EQ(sync::token_is_fresh(credentials, *clock), "abc");  // no expiry: never expires
  // 30,000 ms ahead is less than the 60,000 ms margin, so this token already counts as stale,
  // while the one an hour ahead below is usable.
  ok("sync_set_auth", {{"accessToken", "soon"}, {"expiresAt", clock->now_ms() + 30'000}});
  EXPECT_EQ(sync::token_is_fresh(credentials, *clock), std::nullopt);  // within the minute's margin
  ok("sync_set_auth", {{"accessToken", "late"}, {"expiresAt", clock->now_ms() + 3'600'000}});
  EXPECT_EQ(sync::token_is_fresh(credentials, *clock), "late");
  ok("sync_set_auth", {{"accessToken", ""}});
  EXPECT_EQ(sync::token_is_fresh(credentials, *clock), std::nullopt);
  // A negative number, a fraction and a quoted number are all refused; the text "1" is not
  // converted.
  for (Json bad : {Json(-1), Json(1.5), Json("1")})
    EXPECT_TRUE(error("sync_set_auth", {{"accessToken", "x"}, {"expiresAt", bad}}).starts_with(
        "invalid args `expiresAt` for command `sync_set_auth`"))
        << bad;
}

// There is no configure() here, so a command that looked for the manager first would answer "sync
// not configured" instead of naming the argument.
TEST_F(SyncCommands, ArgumentsAreCheckedBeforeTheEngineIsAsked) {
  EXPECT_TRUE(error("sync_ingest", {{"shopId", "s"}, {"events", {{{"table", "t"}}}}})
                  .starts_with("invalid args `events` for command `sync_ingest`: missing field `event`"));
  EXPECT_TRUE(error("sync_resolve_conflict", {{"shopId", "s"}, {"id", 1.5}, {"keepMine", true}})
                  .starts_with("invalid args `id` for command `sync_resolve_conflict`"));
  EXPECT_TRUE(error("sync_resolve_conflict", {{"shopId", "s"}, {"id", 1}, {"keepMine", 1}})
                  .starts_with("invalid args `keepMine` for command `sync_resolve_conflict`"));
  EXPECT_TRUE(error("sync_activate").starts_with("invalid args `shopId` for command `sync_activate`"));
}

TEST_F(SyncCommands, ConflictsAreListedInIdOrderWithBadJsonReplaced) {
  configure();
  EXPECT_EQ(ok("sync_list_conflicts", {{"shopId", "s"}}), Json::array());
  // The rows go in out of order. Row 5 is only pending and row 9 belongs to another shop, so the
  // listing holds 3 and then 7.
  exec("INSERT INTO sync_outbox (id, shop_id, table_name, operation, row_id, payload, base, status, server_row,"
       " conflict_fields) VALUES"
       " (7, 's', 'b', 'upsert', 'r7', '{\"name\":\"A\", \"id\":\"1\"}', '{\"x\":1}', 'conflict', NULL, '[\"price\",\"name\"]'),"
       " (3, 's', 'a', 'delete', 'r3', 'not json', 'nor this', 'conflict', '{\"b\":2,\"a\":1}', '[\"price\",3]'),"
       " (5, 's', 'a', 'upsert', 'r5', '{}', NULL, 'pending', NULL, NULL),"
       " (9, 'other', 'a', 'upsert', 'r9', '{}', NULL, 'conflict', NULL, NULL)");
  auto listed = ok("sync_list_conflicts", {{"shopId", "s"}});
  ASSERT_EQ(listed.size(), 2u);
  // The insert gives no updatedAt value, so it cannot be predicted: its type is checked and the
  // key removed before the texts are compared.
  for (auto& e : listed) {
    EXPECT_TRUE(e["updatedAt"].is_string());
    e.erase("updatedAt");
  }
  // Row 3 shows the replacements: an unreadable payload becomes {}, an unreadable base becomes
  // null, and a field list with a number in it becomes empty as a whole. Keys inside the stored
  // objects come out sorted, while the field list of row 7 keeps its stored order.
  EXPECT_EQ(listed.dump(),
            R"([{"id":3,"table":"a","operation":"delete","rowId":"r3","mine":{},"base":null,"server":{"a":1,"b":2},"fields":[]},)"
            R"({"id":7,"table":"b","operation":"upsert","rowId":"r7","mine":{"id":"1","name":"A"},"base":{"x":1},"server":null,)"
            R"("fields":["price","name"]}])");
}

}  // namespace
}  // namespace brenvik::sync_host::testing
