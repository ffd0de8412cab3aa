#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "brenvik/db/pool.h"
#include "brenvik/sync_core/outbox.h"
#include "brenvik/sync_core/schema.h"
#include "fixture.h"

using namespace brenvik::sync_host;
using namespace brenvik::sync_host::testing;
using namespace std::chrono_literals;

class SqlCommands : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    open();
  }
};

TEST_F(SqlCommands, ValuesAreStoredAndReadBackByStorageClass) {
  exec("CREATE TABLE v (id INTEGER PRIMARY KEY, flag BOOLEAN, x)");
  struct Case {
    const char* insert_value;  // a literal, or a placeholder bound from `param`
    Json param;
    const char* stored_type;
    Json read_back;
  } cases[] = {
      {":p", nullptr, "null", nullptr},
      {":p", true, "integer", 1},
      {":p", false, "integer", 0},
      {":p", -9223372036854775807LL - 1, "integer", -9223372036854775807LL - 1},
      {":p", Json::parse("18446744073709551615"), "real", 18446744073709551615.0},
      {":p", 2.0, "real", 2.0},
      {":p", "text", "text", "text"},
      {":p", Json::parse("[1, 2]"), "text", "[1,2]"},
      {":p", Json::parse(R"({"b": 1, "a": "x"})"), "text", R"({"a":"x","b":1})"},
      {":missing", 5, "null", nullptr},
      {"x'00ff'", nullptr, "blob", nullptr},
      {"CAST(x'ff' AS TEXT)", nullptr, "text", nullptr},  // not valid UTF-8
      {"1e999", nullptr, "real", nullptr},                 // infinite
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    exec("INSERT INTO v (id, x) VALUES (:id, " + std::string(c.insert_value) + ")", {{"id", id}, {"p", c.param}});
    auto rows = query("SELECT typeof(x) AS t, x FROM v WHERE id = :id", {{"id", id}});
    ASSERT_EQ(rows.size(), 1u) << c.insert_value;
    EXPECT_EQ(rows[0]["t"], c.stored_type) << c.insert_value << " " << c.param.dump();
    EXPECT_EQ(rows[0]["x"], c.read_back) << c.insert_value << " " << c.param.dump();
    EXPECT_EQ(rows[0]["x"].dump(), c.read_back.dump()) << "2.0 stays a float, 1 stays an integer";
  }
  exec("INSERT INTO v (id, flag) VALUES (100, :f)", {{"f", true}});
  EXPECT_EQ(query("SELECT flag FROM v WHERE id = 100")[0]["flag"], 1);
}

TEST_F(SqlCommands, RowObjectsAreKeyedByNameInByteOrderAndTheLaterDuplicateWins) {
  auto rows = query("SELECT 2 AS b, 1 AS a, 3 AS B, 'first' AS d, 'second' AS d");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dump(), R"({"B":3,"a":1,"b":2,"d":"second"})");
  EXPECT_EQ(query("SELECT 1 WHERE 0"), Json::array());
  exec("CREATE TABLE t (n)");
  exec("INSERT INTO t VALUES (3), (1), (2)");
  EXPECT_EQ(query("SELECT n FROM t ORDER BY n DESC"), Json::parse(R"([{"n":3},{"n":2},{"n":1}])"));
}

TEST_F(SqlCommands, PlaceholdersInLiteralsAndCommentsReachSqliteUnchanged) {
  auto rows = query("SELECT ':a' AS lit, 'it'':a' AS esc, :a AS a, :a AS again -- :a\n", {{"a", 7}});
  EXPECT_EQ(rows[0].dump(), R"({"a":7,"again":7,"esc":"it':a","lit":":a"})");
  // A bare "?" takes the next value by position; placeholders past the list bind NULL.
  rows = query("SELECT ? AS first, :b AS second, ? AS third", {{"b", "x"}});
  EXPECT_EQ(rows[0].dump(), R"({"first":"x","second":null,"third":null})");
  // A text too long to keep its layout, run twice with other values each time.
  std::string long_text = "SELECT :a AS a, /* " + std::string(5000, '-') + " :a */ :b AS b";
  EXPECT_EQ(query(long_text, {{"a", 1}, {"b", 2}}), Json::parse(R"([{"a":1,"b":2}])"));
  EXPECT_EQ(query(long_text, {{"a", "x"}}), Json::parse(R"([{"a":"x","b":null}])"));
}

TEST_F(SqlCommands, RowsAffectedCountsEachStatementsOwnChanges) {
  exec("CREATE TABLE t (n); CREATE TABLE log (n); "
       "CREATE TRIGGER t_ai AFTER INSERT ON t BEGIN INSERT INTO log VALUES (NEW.n); END");
  struct Case {
    const char* sql;
    int rows_affected;
  } cases[] = {
      {"INSERT INTO t VALUES (1), (2), (3)", 3},  // the trigger's rows are not the statement's own
      {"SELECT * FROM t", 0},
      {"UPDATE t SET n = n + 1; SELECT 1; CREATE TABLE u (x)", 3},
      {"CREATE TABLE w (x)", 0},
      {"DELETE FROM t WHERE n > 2; UPDATE t SET n = 0 WHERE n = 2", 3},
      {"UPDATE t SET n = 1 WHERE n = 99", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(exec(c.sql)["rowsAffected"], c.rows_affected) << c.sql;
  // Several statements count their positions on across the text.
  EXPECT_EQ(exec("INSERT INTO w VALUES (:a); INSERT INTO w VALUES (:b)", {{"a", 1}, {"b", 2}})["rowsAffected"], 2);
  EXPECT_EQ(query("SELECT x FROM w ORDER BY x"), Json::parse(R"([{"x":1},{"x":2}])"));
}

TEST_F(SqlCommands, FailuresAnswerWithSqlitesCodeAndMessage) {
  exec("CREATE TABLE t (n UNIQUE)");
  exec("INSERT INTO t VALUES (1)");
  struct Case {
    const char* command;
    const char* sql;
    const char* error;
  } cases[] = {
      {"query_local", "SELECT * FROM nope", "database error 1: no such table: nope"},
      {"execute_local", "INSERT INTO t VALUES (1)", "database error 2067: UNIQUE constraint failed: t.n"},
      {"execute_local", "ATTACH DATABASE 'x.db' AS x", "database error 23: not authorized"},
      {"execute_local", "PRAGMA temp_store_directory = '/tmp'", "database error 23: not authorized"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, {{"sql", c.sql}, {"params", Json::object()}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error) << c.sql;
  }
  // In autocommit mode the statements before the failing one stay done.
  EXPECT_FALSE(call("execute_local", {{"sql", "INSERT INTO t VALUES (2); INSERT INTO t VALUES (1)"}, {"params", Json::object()}}).ok);
  EXPECT_EQ(query("SELECT count(*) AS c FROM t")[0]["c"], 2);
}

// A pooled connection goes from one command to the next: a page may read a pragma but not set one,
// or the setting would reach every later command on that connection. One connection here, so each
// command below borrows the one the previous command used.
class PageSqlState : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    auto options = brenvik::db::shop_pool_options();
    options.max_connections = 1;
    open(std::move(options));
    exec("CREATE TABLE p (id INTEGER PRIMARY KEY, up INTEGER REFERENCES p(id))");
  }
};

TEST_F(PageSqlState, PragmasMayBeReadButNotSet) {
  const std::string refused = "database error 23: not authorized: a page may read PRAGMA ";
  struct Case {
    const char* command;
    const char* sql;
    std::string error;  // empty: allowed
  } cases[] = {
      {"execute_local", "PRAGMA query_only = 1", refused + "query_only but not set it"},
      {"query_local", "pragma Query_Only=true", refused + "Query_Only but not set it"},
      {"execute_local", "PRAGMA writable_schema = ON", refused + "writable_schema but not set it"},
      {"execute_local", "PRAGMA foreign_keys = OFF", refused + "foreign_keys but not set it"},
      {"execute_local", "PRAGMA main.journal_mode = DELETE", refused + "journal_mode but not set it"},
      {"execute_local", "PRAGMA recursive_triggers(1)", refused + "recursive_triggers but not set it"},
      {"execute_local", "PRAGMA busy_timeout = 0", refused + "busy_timeout but not set it"},
      {"execute_local", "PRAGMA user_version = 7", refused + "user_version but not set it"},
      {"execute_local", "SELECT 1; PRAGMA cache_size = 1", refused + "cache_size but not set it"},
      {"query_local", "PRAGMA query_only", ""},
      {"query_local", "PRAGMA foreign_keys", ""},
      {"query_local", "PRAGMA table_info(p)", ""},
      {"query_local", "SELECT name FROM pragma_table_info('p')", ""},
      {"query_local", "PRAGMA index_list('p')", ""},
      {"query_local", "PRAGMA foreign_key_check", ""},
  };
  int next = 1;
  for (const auto& c : cases) {
    auto a = call(c.command, {{"sql", c.sql}, {"params", Json::object()}});
    EXPECT_EQ(a.ok, c.error.empty()) << c.sql << ": " << a.value;
    if (!c.error.empty()) {
      EXPECT_EQ(a.value, c.error) << c.sql;
    }
    // The connection is as the pool opened it: writable, its foreign keys enforced.
    EXPECT_EQ(exec("INSERT INTO p (id) VALUES (:n)", {{"n", next++}})["rowsAffected"], 1) << "after " << c.sql;
    EXPECT_FALSE(call("execute_local", {{"sql", "INSERT INTO p VALUES (1000, 999)"}, {"params", Json::object()}}).ok)
        << "after " << c.sql;
  }
  auto a = call("execute_local_transaction", {{"ops", {{{"sql", "PRAGMA defer_foreign_keys = ON"}}}}});
  EXPECT_EQ(a.value, refused + "defer_foreign_keys but not set it");
  EXPECT_EQ(query("PRAGMA query_only; PRAGMA foreign_keys"), Json::parse(R"([{"query_only":0},{"foreign_keys":1}])"));
}

// A temporary object lives as long as the connection: made by a page, it would take the place of the
// shop's table of the same name for every later command on that connection, the engine's push
// included (a temporary sync_outbox swallowed every change written after it), and a temporary trigger
// on one of the shop's tables would swallow or undo the page's later writes there. Each statement
// goes through the command named, then a page write and the push's read follow on that connection.
TEST_F(PageSqlState, TemporaryObjectsAreRefusedAndLaterWritesReachTheShopsTables) {
  {
    auto lease = host->pool()->acquire();
    lease->run([](sqlite3* db) { brenvik::sync::ensure_sync_schema(db); });
  }
  exec("CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT); CREATE TABLE shops (id TEXT PRIMARY KEY)");
  const std::string refused = "database error 23: not authorized: a page may not create the temporary ";
  const std::string made =
      "database error 23: not authorized: a page may not create a temporary table, view, index or trigger";
  struct Case {
    const char* command;
    const char* sql;
    std::string error;
  } cases[] = {
      {"execute_local", "CREATE TEMP TABLE sync_outbox (id INTEGER PRIMARY KEY, shop_id, table_name, operation, "
                        "row_id, payload, known_updated_at, base, turn_id, status DEFAULT 'pending')", made},
      {"execute_local", "CREATE TEMPORARY TABLE IF NOT EXISTS shops (id)", made},
      {"execute_local", "CREATE TABLE temp.customers (id TEXT PRIMARY KEY, name TEXT)", made},
      {"query_local", "CREATE TABLE temp.sync_outbox AS SELECT * FROM sync_outbox WHERE 0", made},
      {"query_local", "CREATE TEMP VIEW shops AS SELECT 'other' AS id", made},
      {"execute_local", "CREATE TEMP TRIGGER hold BEFORE INSERT ON sync_outbox BEGIN SELECT RAISE(IGNORE); END",
       refused + "trigger hold"},
      {"execute_local", "CREATE VIRTUAL TABLE temp.sync_outbox USING fts5(payload)", made},
      {"execute_local", "SELECT 1; CREATE TEMP TABLE t (x)", made},
      {"execute_local_transaction", "CREATE TEMP TABLE sync_outbox AS SELECT * FROM main.sync_outbox WHERE 0", made},
      // A trigger named into the temporary schema on one of the shop's tables: SQLite announces it as
      // the main database's, in every spelling of the schema's name.
      {"execute_local", "CREATE TRIGGER temp.hold BEFORE INSERT ON sync_outbox BEGIN SELECT RAISE(IGNORE); END", made},
      {"query_local", "CREATE TRIGGER \"TEMP\".x BEFORE INSERT ON customers BEGIN SELECT RAISE(IGNORE); END", made},
      {"execute_local_transaction",
       "CREATE TRIGGER [temp].gone AFTER INSERT ON main.sync_outbox BEGIN DELETE FROM sync_outbox WHERE id = NEW.id; END",
       made},
      {"execute_local", "SELECT 1; CREATE TRIGGER IF NOT EXISTS Temp.hold BEFORE INSERT ON main.sync_outbox "
                        "WHEN NEW.table_name = 'customers' BEGIN SELECT RAISE(IGNORE); END", made},
  };
  int n = 0;
  auto write_a_customer = [&](const std::string& after) {
    // As the pages' one write path writes: the row and its outbox row in one transaction.
    const std::string id = "c" + std::to_string(++n);
    auto a = call("execute_local_transaction",
                  {{"ops", Json::array({{{"sql", "INSERT INTO customers (id, name) VALUES (:id, 'Ada')"}, {"params", {{"id", id}}}},
                                        {{"sql", "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) "
                                                 "VALUES ('s1', 'customers', 'upsert', :id, json_object('id', :id))"},
                                         {"params", {{"id", id}}}}})}});
    ASSERT_TRUE(a.ok) << after << ": " << a.value;
    EXPECT_EQ(query("SELECT count(*) AS c FROM temp.sqlite_master")[0]["c"], 0) << after;
    EXPECT_EQ(query("SELECT count(*) AS c FROM main.customers")[0]["c"], n) << after;
    EXPECT_EQ(query("SELECT count(*) AS c FROM main.sync_outbox")[0]["c"], n) << after;
    // What the push sends, read on the same (the only) connection.
    auto lease = host->pool()->acquire();
    auto batch = lease->run([](sqlite3* db) { return brenvik::sync::load_pending_batch(db, "s1"); });
    ASSERT_EQ(batch.size(), std::size_t(n)) << after;
    EXPECT_EQ(batch.back().row_id, id) << after;
  };
  for (const auto& c : cases) {
    const std::string command = c.command;
    auto a = command == "execute_local_transaction" ? call(command, {{"ops", {{{"sql", c.sql}}}}})
                                                    : call(command, {{"sql", c.sql}, {"params", Json::object()}});
    EXPECT_FALSE(a.ok) << c.sql;
    EXPECT_EQ(a.value, c.error) << c.sql;
    write_a_customer(c.sql);
  }
  // The shop's own tables, views, indexes and triggers are still made, changed and dropped as before:
  // renaming a table or dropping a column rewrites the temporary schema's definitions too.
  exec("CREATE TABLE notes (x); CREATE VIEW v AS SELECT 1; CREATE INDEX notes_x ON notes (x); DROP VIEW v; "
       "CREATE TRIGGER notes_ai AFTER INSERT ON notes BEGIN SELECT 1; END; ALTER TABLE notes ADD COLUMN y; "
       "ALTER TABLE notes DROP COLUMN y; ALTER TABLE notes RENAME COLUMN x TO z; ALTER TABLE notes RENAME TO notes2; "
       "DROP TRIGGER notes_ai; DROP TABLE notes2");
}

TEST_F(SqlCommands, ParamsMustBeAnObject) {
  struct Case {
    Json args;
    const char* error;
  } cases[] = {
      {{{"sql", "SELECT 1"}}, "invalid args `params` for command `query_local`: missing required key"},
      {{{"sql", "SELECT 1"}, {"params", Json::array()}},
       "invalid args `params` for command `query_local`: invalid type: array, expected a map"},
      {{{"sql", "SELECT 1"}, {"params", nullptr}},
       "invalid args `params` for command `query_local`: invalid type: null, expected a map"},
      {{{"params", Json::object()}}, "invalid args `sql` for command `query_local`: missing required key"},
  };
  for (const auto& c : cases) {
    auto a = call("query_local", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error) << c.args.dump();
  }
}

TEST_F(SqlCommands, AFailingOpRollsTheWholeTransactionBack) {
  exec("CREATE TABLE t (n NOT NULL)");
  auto a = call("execute_local_transaction",
                {{"ops", Json::array({{{"sql", "INSERT INTO t VALUES (:n)"}, {"params", {{"n", 1}}}},
                                      {{"sql", "INSERT INTO t VALUES (:n)"}, {"params", Json::object()}},
                                      {{"sql", "CREATE TABLE third (x)"}}})}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "database error 1299: NOT NULL constraint failed: t.n");
  EXPECT_EQ(query("SELECT count(*) AS c FROM t")[0]["c"], 0);
  EXPECT_EQ(query("SELECT count(*) AS c FROM sqlite_master WHERE name = 'third'")[0]["c"], 0);

  // The connection that ran it is not left inside the transaction.
  for (int i = 0; i < 8; ++i) exec("INSERT INTO t VALUES (:n)", {{"n", i}});
  EXPECT_EQ(query("SELECT count(*) AS c FROM t")[0]["c"], 8);

  EXPECT_EQ(ok("execute_local_transaction", {{"ops", Json::array()}}), nullptr);
  EXPECT_EQ(ok("execute_local_transaction",
               {{"ops", Json::array({{{"sql", "INSERT INTO t VALUES (:n)"}, {"params", {{"n", 42}}}, {"extra", 1}},
                                     {{"sql", "DELETE FROM t WHERE n < 8"}}})}}),
            nullptr);
  EXPECT_EQ(query("SELECT n FROM t"), Json::parse(R"([{"n":42}])"));

  auto bad = call("execute_local_transaction", {{"ops", Json::array({{{"params", Json::object()}}})}});
  EXPECT_EQ(bad.value, "invalid args `ops` for command `execute_local_transaction`: missing field `sql`");
}

// A transaction whose first op reads must still write after another connection committed meanwhile:
// one begun as a reader would be refused at its first write (a stale snapshot is not waited out).
TEST_F(SqlCommands, ATransactionThatReadsFirstIsNotRefusedByAWriterCommittingMeanwhile) {
  exec("CREATE TABLE t (n)");
  std::atomic<bool> done{false};
  std::atomic<int> other_failures{0};
  std::thread other([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir.path() / "guest.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10000);
    while (!done) {
      if (sqlite3_exec(db, "INSERT INTO t VALUES (0)", nullptr, nullptr, nullptr) != SQLITE_OK) ++other_failures;
      // A breath between commits: a writer that takes the lock back the instant it lets go starves
      // the command's busy wait on a loaded machine, which is not what is tested here. Dozens of
      // commits still land within each slow op.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sqlite3_close(db);
  });
  // The slow op between the read and the write leaves the other writer time to commit in between.
  const char* slow = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300000) "
                     "SELECT count(*) FROM c";
  for (int i = 1; i <= 5; ++i) {
    auto a = call("execute_local_transaction",
                  {{"ops", Json::array({{{"sql", "SELECT count(*) FROM t"}},
                                        {{"sql", slow}},
                                        {{"sql", "INSERT INTO t VALUES (:n)"}, {"params", {{"n", i}}}}})}});
    EXPECT_TRUE(a.ok) << a.value.dump();
  }
  done = true;
  other.join();
  EXPECT_EQ(other_failures, 0);
  EXPECT_EQ(query("SELECT count(*) AS c FROM t WHERE n > 0")[0]["c"], 5);
}

TEST_F(SqlCommands, ASeventhConcurrentCommandWaitsForAFreeConnection) {
  auto pool = host_db_handle(*host);
  std::vector<brenvik::db::Lease> held;
  for (int i = 0; i < 6; ++i) held.push_back(pool->acquire());

  std::atomic<bool> answered{false};
  Answer answer;
  std::thread seventh([&] {
    answer = call("query_local", {{"sql", "SELECT 7 AS n"}, {"params", Json::object()}});
    answered = true;
  });
  while (pool->stats().waiting == 0) std::this_thread::yield();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(answered);
  held.pop_back();
  seventh.join();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::parse(R"([{"n":7}])"));
}

// Room for an answer is made from the same text's last answer: one that grows past it, by many rows or
// by one value that is long and escaped all over, still comes out whole.
TEST_F(SqlCommands, AnswersComeOutWholeWhateverTheSameTextAnsweredBefore) {
  exec("CREATE TABLE t (n INTEGER, s TEXT)");
  const std::string sql = "SELECT n, s FROM t WHERE n < :upto ORDER BY n";
  Json expected = Json::array();
  auto add = [&](int n, const std::string& text) {
    exec("INSERT INTO t VALUES (:n, :s)", {{"n", n}, {"s", text}});
    expected.push_back({{"n", n}, {"s", text}});
  };
  add(0, "first");
  for (int upto : {1, 3000, 3001, 1}) {
    if (upto == 3001)
      add(3000, std::string(5000, '\x01') + "\"\\\n");
    else
      for (int n = static_cast<int>(expected.size()); n < upto; ++n) add(n, "row " + std::to_string(n));
    auto rows = query(sql, {{"upto", upto}});
    Json want = Json::array();
    for (int n = 0; n < upto; ++n) want.push_back(expected[static_cast<std::size_t>(n)]);
    EXPECT_EQ(rows.dump(), want.dump()) << "up to " << upto;
  }
}

// The commands go from the calling thread straight to a connection: with the runtime's threads gone,
// each is still answered, failures included.
TEST_F(SqlCommands, CommandsReachTheirConnectionWithoutARuntimeTask) {
  app->runtime().shutdown();
  auto in_time = [&](const std::string& command, Json args) { return app->call(table, command, std::move(args), "main", 5s); };
  EXPECT_TRUE(in_time("execute_local", {{"sql", "CREATE TABLE t (n)"}, {"params", Json::object()}}).ok);
  auto tx = in_time("execute_local_transaction",
                    {{"ops", Json::array({{{"sql", "INSERT INTO t VALUES (:n)"}, {"params", {{"n", 5}}}}})}});
  EXPECT_TRUE(tx.ok) << tx.value.dump();
  auto rows = in_time("query_local", {{"sql", "SELECT n FROM t"}, {"params", Json::object()}});
  EXPECT_EQ(rows.value, Json::parse(R"([{"n":5}])"));
  auto bad = in_time("query_local", {{"sql", "SELECT 1"}, {"params", 1}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `params` for command `query_local`: invalid type: number, expected a map");
}

// One connection, so that whatever a command leaves on it meets the next command.
class SqlOnOneConnection : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    auto options = brenvik::db::shop_pool_options();
    options.max_connections = 1;
    open(std::move(options));
  }
  // Rows of t as another connection sees them: only committed ones.
  int committed_rows() {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir.path() / "guest.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &st, nullptr);
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
};

TEST_F(SqlOnOneConnection, AStatementThatLeavesATransactionOpenIsRolledBackAndRefused) {
  exec("CREATE TABLE t (n)");
  const std::string left_open =
      "a statement left a transaction open, so it was rolled back; transactions go through "
      "execute_local_transaction";
  struct Case {
    const char* command;
    const char* sql;
    std::string error;
  } cases[] = {
      {"execute_local", "BEGIN", left_open},
      {"execute_local", "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", left_open},
      {"execute_local", "SAVEPOINT s; INSERT INTO t VALUES (1)", left_open},
      {"query_local", "BEGIN; SELECT 1", left_open},
      {"execute_local", "BEGIN; INSERT INTO t VALUES (1); INSERT INTO nope VALUES (1)",
       "database error 1: no such table: nope"},
  };
  int written = 0;
  for (const auto& c : cases) {
    auto a = call(c.command, {{"sql", c.sql}, {"params", Json::object()}});
    EXPECT_FALSE(a.ok) << c.sql;
    EXPECT_EQ(a.value, c.error) << c.sql;
    // The connection went back to the pool outside any transaction: the next write commits at once.
    exec("INSERT INTO t VALUES (2)");
    EXPECT_EQ(committed_rows(), ++written) << "after " << c.sql;
  }
  // A text that closes the transaction it opens leaves nothing open.
  EXPECT_EQ(exec("BEGIN; INSERT INTO t VALUES (3); COMMIT")["rowsAffected"], 1);
  EXPECT_EQ(committed_rows(), written + 1);
}

// The command commits or rolls back its ops itself: an op that ends the transaction early must not
// leave the ops before it committed, nor run the ops after it outside the transaction.
TEST_F(SqlOnOneConnection, AnOpThatEndsTheTransactionUndoesEveryOp) {
  exec("CREATE TABLE t (n NOT NULL)");
  const std::string ended =
      "an op ended the transaction, so every op was rolled back; execute_local_transaction commits its "
      "ops itself";
  for (const char* closer : {"COMMIT", "END", "ROLLBACK", "COMMIT; INSERT INTO t VALUES (9)"}) {
    auto a = call("execute_local_transaction",
                  {{"ops", Json::array({{{"sql", "INSERT INTO t VALUES (1)"}},
                                        {{"sql", closer}},
                                        {{"sql", "INSERT INTO t VALUES (2)"}}})}});
    EXPECT_FALSE(a.ok) << closer;
    EXPECT_EQ(a.value, ended) << closer;
    EXPECT_EQ(committed_rows(), 0) << closer;
  }
  // Savepoints of the ops' own stay inside the transaction and are fine.
  EXPECT_TRUE(call("execute_local_transaction",
                   {{"ops", Json::array({{{"sql", "SAVEPOINT s"}},
                                         {{"sql", "INSERT INTO t VALUES (1)"}},
                                         {{"sql", "ROLLBACK TO s"}},
                                         {{"sql", "RELEASE s"}},
                                         {{"sql", "INSERT INTO t VALUES (2)"}}})}})
                  .ok);
  EXPECT_EQ(committed_rows(), 1);
}
