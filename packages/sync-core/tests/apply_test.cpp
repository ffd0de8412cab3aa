// Writing server rows into local tables: the guarded upsert, the pending-edit overlay, parking and
// replaying refused rows, and the tables server rows never reach.
#include "brenvik/sync_core/apply.h"

#include <gtest/gtest.h>

#include "brenvik/db/pool.h"
#include "brenvik/db/statement_cache.h"
#include "brenvik/sync_core/conflicts.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/schema.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

using nlohmann::json;

class ApplyRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_sync_schema(files.db);
    files.exec(
        "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, price REAL, qty INTEGER NOT NULL DEFAULT 0,"
        " note TEXT, sync_seq INTEGER, updated_at TEXT, created_at TEXT);"
        "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT CHECK (length(body) < 5), updated_at TEXT)");
  }
  TableColumns cols(const std::string& table) {
    auto c = discover_columns(files.db, cache, table);
    EXPECT_TRUE(c) << table;
    return c ? *c : TableColumns{};
  }
  std::int64_t apply(const std::string& table, std::vector<json> rows) {
    return apply_rows(files.db, table, rows, cols(table));
  }
  void outbox(const std::string& op, const std::string& row_id, const std::string& payload,
              const std::string& status = "pending") {
    files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) VALUES ('s', 'products', '" +
               op + "', '" + row_id + "', '" + payload + "', '" + status + "')");
  }
  std::string row(const std::string& id) {
    return files.column("SELECT name || ',' || quote(price) || ',' || qty || ',' || quote(note) || ',' || quote(sync_seq) "
                        "|| ',' || quote(updated_at) || ',' || quote(created_at) FROM products WHERE id = '" + id + "'");
  }

  TestDb files;
  ColumnCache cache;
};

TEST_F(ApplyRows, DiscoversColumnsOnceAndOnlyForUsableTables) {
  auto c = cols("products");
  EXPECT_EQ(c.defaulted_not_null, std::set<std::string>{"qty"});
  EXPECT_TRUE(c.has_sync_seq && c.has_updated_at);
  files.exec("ALTER TABLE products ADD COLUMN later TEXT; CREATE TABLE noid (x TEXT)");
  EXPECT_FALSE(cols("products").names.contains("later"));  // cached
  for (std::string t : {"noid", "missing", "bad name", "sync_outbox", "SYNC_meta", "sqlite_master", "catalog_products",
                        "_catalog_seed_lock", "_CATALOG_SEED_LOCK"})
    EXPECT_EQ(discover_columns(files.db, cache, t), std::nullopt) << t;
}

TEST_F(ApplyRows, UpsertStatementForms) {
  const std::vector<std::string> seq{"id", "name", "sync_seq", "updated_at"};
  EXPECT_EQ(build_upsert_sql("t", seq, true, true, false, true),
            R"(INSERT INTO "t" ("id", "name", "sync_seq", "updated_at") VALUES (?, ?, ?, ?) ON CONFLICT("id") DO UPDATE SET )"
            R"("name" = excluded."name", "sync_seq" = excluded."sync_seq", "updated_at" = excluded."updated_at")"
            R"( WHERE excluded."sync_seq" > "t"."sync_seq" OR "t"."sync_seq" IS NULL)");
  EXPECT_EQ(build_upsert_sql("t", {"created_at", "id"}, true, true, true, true),
            R"(INSERT INTO "t" ("created_at", "id") SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE )"
            R"(o.table_name = ? AND o.row_id = ? AND o.status IN ('pending','syncing')) ON CONFLICT("id") DO NOTHING)");
  EXPECT_EQ(build_upsert_sql("t", {"id", "updated_at"}, true, true, false, true),
            R"(INSERT INTO "t" ("id", "updated_at") VALUES (?, ?) ON CONFLICT("id") DO UPDATE SET "updated_at" = )"
            R"(excluded."updated_at" WHERE excluded."updated_at" > "t"."updated_at" OR "t"."updated_at" IS NULL)");
  EXPECT_EQ(build_upsert_sql("t", seq, true, true, false, false),
            R"(INSERT INTO "t" ("id", "name", "sync_seq", "updated_at") VALUES (?, ?, ?, ?) ON CONFLICT("id") DO UPDATE SET )"
            R"("name" = excluded."name", "sync_seq" = excluded."sync_seq", "updated_at" = excluded."updated_at")");
}

TEST_F(ApplyRows, FresherRowsWinAndStaleOnesAreKept) {
  EXPECT_EQ(apply("products", {{{"id", "p1"}, {"name", "A"}, {"sync_seq", 5}, {"created_at", "c1"}}}), 1);
  struct Case {
    json row;
    std::int64_t written;
    std::string after;
  };
  const Case cases[] = {
      {{{"id", "p1"}, {"name", "old"}, {"sync_seq", 4}}, 0, "A,NULL,0,NULL,5,NULL,'c1'"},
      {{{"id", "p1"}, {"name", "same"}, {"sync_seq", 5}}, 0, "A,NULL,0,NULL,5,NULL,'c1'"},
      {{{"id", "p1"}, {"name", "B"}, {"sync_seq", 6}, {"created_at", "c2"}}, 1, "B,NULL,0,NULL,6,NULL,'c1'"},
      // no guard member: the row is overwritten whatever its age
      {{{"id", "p1"}, {"name", "C"}}, 1, "C,NULL,0,NULL,6,NULL,'c1'"},
      // null for a NOT NULL column with a default is left out; unknown and odd keys are ignored
      {{{"id", "p1"}, {"name", "D"}, {"qty", nullptr}, {"sync_seq", 7}, {"nope", 1}, {"bad key", 2}}, 1,
       "D,NULL,0,NULL,7,NULL,'c1'"},
      {{{"id", 7}, {"name", "E"}}, 0, "D,NULL,0,NULL,7,NULL,'c1'"},
      {{{"name", "E"}}, 0, "D,NULL,0,NULL,7,NULL,'c1'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply("products", {c.row}), c.written) << c.row.dump();
    EXPECT_EQ(row("p1"), c.after) << c.row.dump();
  }
}

TEST_F(ApplyRows, ValuesAreBoundByTheirJsonType) {
  apply("products", {{{"id", "p"},
                      {"name", "2024-01-02 03:04:05+00"},
                      {"note", {{"b", 1}, {"a", {1, 2}}}},
                      {"price", 18446744073709551615ull},
                      {"qty", true},
                      {"updated_at", "2024-01-02 03:04:05"}}});
  EXPECT_EQ(row("p"), "2024-01-02T03:04:05.000Z,1.84467440737095516156e+19,1,'{\"a\":[1,2],\"b\":1}',NULL,'2024-01-02 03:04:05',NULL");
  EXPECT_EQ(files.column("SELECT typeof(price) FROM products"), "real");
}

TEST_F(ApplyRows, UnsentLocalEditsAreKept) {
  apply("products", {{{"id", "e"}, {"name", "server"}, {"sync_seq", 1}},
                     {{"id", "d"}, {"name", "server"}, {"sync_seq", 1}},
                     {{"id", "s"}, {"name", "server"}, {"sync_seq", 1}}});
  outbox("upsert", "e", R"({"id":"e","note":"mine","sync_seq":99})");
  outbox("upsert", "e", "not json");
  outbox("upsert", "e", R"({"price":2.5})", "syncing");
  outbox("delete", "d", "{}");
  outbox("upsert", "d", R"({"name":"again"})");
  outbox("upsert", "s", R"({"name":"sent"})", "synced");
  EXPECT_EQ(apply("products", {{{"id", "e"}, {"name", "new"}, {"note", "theirs"}, {"sync_seq", 2}},
                               {{"id", "d"}, {"name", "new"}, {"sync_seq", 2}},
                               {{"id", "s"}, {"name", "new"}, {"sync_seq", 2}}}),
            2);
  EXPECT_EQ(row("e"), "new,2.5,0,'mine',2,NULL,NULL");  // the server's sync_seq, the local fields
  EXPECT_EQ(row("d"), "server,NULL,0,NULL,1,NULL,NULL");
  EXPECT_EQ(row("s"), "new,NULL,0,NULL,2,NULL,NULL");
}

TEST_F(ApplyRows, StatementsKeptAcrossCallsStillSkipRowsWithUnsentEdits) {
  // A cache of one: every new layout evicts the statement of the one before, mid-page.
  db::StatementCache statements(1);
  auto c = cols("products");
  const std::vector<json> first{{{"id", "a"}, {"name", "A"}, {"sync_seq", 1}},
                                {{"id", "b"}, {"name", "B"}, {"note", "n"}, {"sync_seq", 1}},
                                {{"id", "c"}, {"name", "C"}, {"sync_seq", 1}}};
  EXPECT_EQ(apply_rows(files.db, "products", first, c, &statements), 3);
  outbox("upsert", "a", R"({"name":"mine"})");
  outbox("delete", "c", "{}");
  const std::vector<json> second{{{"id", "a"}, {"name", "A2"}, {"sync_seq", 2}},
                                 {{"id", "b"}, {"name", "B2"}, {"note", "m"}, {"sync_seq", 2}},
                                 {{"id", "c"}, {"name", "C2"}, {"sync_seq", 2}}};
  EXPECT_EQ(apply_rows(files.db, "products", second, c, &statements), 2);
  EXPECT_EQ(row("a"), "mine,NULL,0,NULL,2,NULL,NULL");
  EXPECT_EQ(row("b"), "B2,NULL,0,'m',2,NULL,NULL");
  EXPECT_EQ(row("c"), "C,NULL,0,NULL,1,NULL,NULL");
  statements.clear();
}

TEST_F(ApplyRows, RefusedRowsAreParkedAndTheBatchGoesOn) {
  EXPECT_EQ(apply("products", {{{"id", "bad"}, {"name", nullptr}}, {{"id", "ok"}, {"name", "fine"}}}), 1);
  EXPECT_EQ(apply("notes", {{{"id", "n"}, {"body", "too long"}, {"updated_at", "2024-01-02 03:04:05Z"}}}), 0);
  EXPECT_EQ(files.column("SELECT table_name || '/' || row_id || '/' || error || '/' || row FROM sync_rejects ORDER BY 1"),
            "notes/n/CHECK constraint failed: length(body) < 5/{\"body\":\"too long\",\"id\":\"n\",\"updated_at\":"
            "\"2024-01-02 03:04:05Z\"}|products/bad/NOT NULL constraint failed: products.name/{\"id\":\"bad\",\"name\":null}");
  // Parked again: the row and error are replaced, still one per table and id.
  apply("products", {{{"id", "bad"}, {"name", nullptr}, {"note", "x"}}});
  EXPECT_EQ(files.column("SELECT count(*) || row FROM sync_rejects WHERE table_name = 'products'"),
            "1{\"id\":\"bad\",\"name\":null,\"note\":\"x\"}");
  // Other failures end the batch.
  files.exec("CREATE TRIGGER no_z BEFORE INSERT ON products WHEN NEW.name = 'z' BEGIN SELECT RAISE(ABORT, 'no z'); END");
  EXPECT_THROW(apply("products", {{{"id", "z"}, {"name", "z"}}}), SyncError);
}

TEST_F(ApplyRows, EventsOnTheEnginesOwnTablesChangeNothing) {
  outbox("upsert", "x", "{}");
  TableColumns forged = cols("products");
  forged.names.insert("status");
  EXPECT_EQ(apply_rows(files.db, "sync_outbox", {{{"id", "1"}, {"status", "synced"}}}, forged), 0);
  EXPECT_FALSE(apply_event(files.db, forged, {"DELETE", "Sync_Outbox", json{{"id", "1"}}, {}, "", ""}));
  EXPECT_EQ(files.column("SELECT status FROM sync_outbox"), "pending");
}

TEST_F(ApplyRows, DeleteEventsTakeTheIdFromRowThenOldRow) {
  apply("products", {{{"id", "a"}, {"name", "A"}}, {{"id", "b"}, {"name", "B"}}});
  auto c = cols("products");
  EXPECT_FALSE(apply_event(files.db, c, {"DELETE", "products", json{{"id", 1}}, json{{"id", 2}}, "", ""}));
  EXPECT_TRUE(apply_event(files.db, c, {"DELETE", "products", json{{"x", 1}}, json{{"id", "a"}}, "", ""}));
  EXPECT_TRUE(apply_event(files.db, c, {"UPDATE", "products", json{{"id", "c"}, {"name", "C"}}, std::nullopt, "", ""}));
  EXPECT_FALSE(apply_event(files.db, c, {"INSERT", "products", std::nullopt, std::nullopt, "", ""}));
  EXPECT_EQ(files.column("SELECT id FROM products ORDER BY id"), "b|c");
}

TEST_F(ApplyRows, ReplayWritesWhatFitsNowAndDropsRowsOfGoneTables) {
  apply("notes", {{{"id", "n1"}, {"body", "long body"}}, {{"id", "n2"}, {"body", "longer"}}});
  files.exec("CREATE TABLE gone (id TEXT PRIMARY KEY, v TEXT NOT NULL);"
             "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('gone', 'g', 'e', '{\"id\":\"g\"}'),"
             " ('notes', 'junk', 'e', 'not json');"
             "DROP TABLE gone; UPDATE sync_rejects SET row = '{\"body\":\"ok\",\"id\":\"n1\"}' WHERE row_id = 'n1'");
  auto pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  replay_rejects(*pool, cache);
  EXPECT_EQ(files.column("SELECT id || '=' || body FROM notes"), "n1=ok");
  EXPECT_EQ(files.column("SELECT table_name || '/' || row_id FROM sync_rejects"), "notes/n2");
  pool->close();
}

// Stored JSON nested far past the reader's limit, in an unsent local edit and in a parked row, is left
// out like any unreadable text instead of being followed (which overflowed the stack).
TEST_F(ApplyRows, DeeplyNestedStoredJsonIsLeftOut) {
  outbox("upsert", "p", deeply_nested_row("p"));
  EXPECT_EQ(apply("products", {{{"id", "p"}, {"name", "server"}, {"sync_seq", 1}}}), 1);
  EXPECT_EQ(row("p"), "server,NULL,0,NULL,1,NULL,NULL");

  files.exec("INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('notes', 'deep', 'e', '" +
             deeply_nested_row("deep") + "'), ('notes', 'n1', 'e', '{\"id\":\"n1\",\"body\":\"ok\"}')");
  auto pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  replay_rejects(*pool, cache);
  EXPECT_EQ(files.column("SELECT id || '=' || body FROM notes"), "n1=ok");
  EXPECT_EQ(files.column("SELECT count(*) FROM sync_rejects"), "0");
  pool->close();

  EXPECT_EQ(parse_json_text_column(deeply_nested_row("c")), std::nullopt);
}

}  // namespace
}  // namespace brenvik::sync
