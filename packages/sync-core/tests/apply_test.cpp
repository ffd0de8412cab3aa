// Writing server rows into local tables: the guarded upsert, the pending-edit overlay, parking and
// replaying refused rows, and the tables server rows never reach.
#include "brenvik/sync_core/apply.h"

#include <gtest/gtest.h>

#include "brenvik/db/pool.h"
#include "brenvik/db/statement_cache.h"
#include "brenvik/json/parse.h"
#include "brenvik/sync_core/conflicts.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/schema.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

using nlohmann::json;

class ApplyRows : public ::testing::Test {
 protected:
  // Runs for each test on its own fixture object. The tables differ in what they can refuse and
  // how they judge age: products has a sync_seq, a NOT NULL column without a default (name) and
  // one with a default (qty); notes has only updated_at and a CHECK that refuses bodies of 5 or
  // more characters.
  void SetUp() override {
    ensure_sync_schema(files.db);
    files.exec(
        "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, price REAL, qty INTEGER NOT NULL DEFAULT 0,"
        " note TEXT, sync_seq INTEGER, updated_at TEXT, created_at TEXT);"
        "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT CHECK (length(body) < 5), updated_at TEXT)");
  }
  TableColumns cols(const std::string& table) {
    // The cache lives as long as the test, so a table's columns are those found at its first
    // lookup. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; an unknown table gives empty columns and a recorded failure.
    auto c = discover_columns(files.db, cache, table);
    EXPECT_TRUE(c) << table;
    return c ? *c : TableColumns{};
  }
  std::int64_t apply(const std::string& table, std::vector<json> rows) {
    return apply_rows(files.db, table, rows, cols(table));
  }
  void outbox(const std::string& op, const std::string& row_id, const std::string& payload,
              const std::string& status = "pending") {
    // The values are pasted into the SQL unescaped, so none may contain a single quote. The
    // payload need not be JSON, which some tests rely on.
    files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) VALUES ('s', 'products', '" +
               op + "', '" + row_id + "', '" + payload + "', '" + status + "')");
  }
  std::string row(const std::string& id) {
    // One NULL operand would make the whole concatenation NULL, so the nullable columns go through
    // quote(), which turns NULL into the word NULL and puts text in quotes. name and qty are NOT
    // NULL and appear bare: "A,NULL,0,NULL,5,NULL,'c1'" is name, price, qty, note, sync_seq,
    // updated_at, created_at.
    return files.column("SELECT name || ',' || quote(price) || ',' || qty || ',' || quote(note) || ',' || quote(sync_seq) "
                        "|| ',' || quote(updated_at) || ',' || quote(created_at) FROM products WHERE id = '" + id + "'");
  }

  TestDb files;
  ColumnCache cache;
};

// Rows reach apply as trees (change events, parked rows) or as the text of a download page, read and
// bound as it is read: every case of this suite runs through both, and must come out the same.
enum class Feed { Trees, Text };

// Its apply() hides the one of ApplyRows and sends the same rows through the feed chosen by the
// test parameter.
class ApplyFeed : public ApplyRows, public ::testing::WithParamInterface<Feed> {
 protected:
  std::int64_t apply(const std::string& table, std::vector<json> rows, db::StatementCache* statements = nullptr) {
    return apply_with(table, rows, cols(table), statements);
  }
  // Takes the columns from the caller so that a test can pass ones that discovery would not
  // return, as for sync_outbox.
  std::int64_t apply_with(const std::string& table, const std::vector<json>& rows, const TableColumns& columns,
                          db::StatementCache* statements = nullptr) {
    if (GetParam() == Feed::Trees) return apply_rows(files.db, table, rows, columns, statements);
    // The trees are dumped to one JSON array, the form in which a page's rows arrive as text.
    return apply_rows_text(files.db, table, json(rows).dump(), columns, statements);
  }
};

// Becomes part of the test's name, so it has to consist of letters, digits or underscores.
std::string feed_name(const ::testing::TestParamInfo<Feed>& feed) { return feed.param == Feed::Trees ? "Trees" : "Text"; }

INSTANTIATE_TEST_SUITE_P(BothFeeds, ApplyFeed, ::testing::Values(Feed::Trees, Feed::Text), feed_name);

// Page text the way the server writes it (keys in any order, escapes, numbers the trees never see
// as written): the text feed reads it as it binds, the tree feed reads it whole first, as a page was
// read before; both must store the same and refuse the same.
class ApplyPageText : public ApplyFeed {
 protected:
  void SetUp() override {
    ApplyFeed::SetUp();
    // v has no declared type, so SQLite stores a bound value there without converting it and the
    // tests see exactly what was bound; n, r and t show the conversions. The limit on t lets a
    // normalised timestamp of 24 characters through and refuses the 27-character text used further
    // down.
    files.exec("CREATE TABLE vals (id TEXT PRIMARY KEY, v, n INTEGER, r REAL, t TEXT CHECK (length(t) < 25), "
               "updated_at TEXT)");
  }
  // Brings both feeds to one comparable text. On the tree path the reader throws its own
  // ParseError before a row is written; on the text path the same fault arrives as a SyncError of
  // kind Decode, whose detail() is compared because what() would add the "decode: " prefix.
  std::string outcome(const std::string& rows_text) {
    try {
      const auto c = cols("vals");
      if (GetParam() == Feed::Trees) {
        const auto rows = brenvik::json::parse(rows_text);
        return "written " + std::to_string(apply_rows(files.db, "vals", rows.get<std::vector<nlohmann::json>>(), c));
      }
      return "written " + std::to_string(apply_rows_text(files.db, "vals", rows_text, c));
    } catch (const brenvik::json::ParseError& e) {
      return std::string("refused: ") + e.what();
    } catch (const SyncError& e) {
      EXPECT_EQ(e.kind(), SyncError::Kind::Decode);
      return std::string("refused: ") + e.detail();
    }
  }
  std::string stored(const std::string& id, const std::string& column = "v") {
    // typeof() is included because the value alone does not always show how it was stored. The
    // column name is pasted in as it is.
    return files.column("SELECT typeof(" + column + ") || ':' || quote(" + column + ") FROM vals WHERE id = '" + id + "'");
  }
};

// A derived fixture is a suite of its own to gtest and needs its own instantiation; the tests of
// ApplyFeed are not run again through it.
INSTANTIATE_TEST_SUITE_P(BothFeeds, ApplyPageText, ::testing::Values(Feed::Trees, Feed::Text), feed_name);

TEST_P(ApplyPageText, NumbersAtTheEdgesOfInt64AndDouble) {
  struct Case {
    std::string number;
    std::string stored;
  };
  // The first two are the ends of int64, and one step beyond either end the value becomes a real.
  // 18446744073709551615 is 2^64 - 1, which a double cannot hold, so it rounds to 2^64 and prints
  // like the number after it. A fraction or an exponent makes a real even of a whole value: 2E+2
  // is 200.0, and -0.0 stays real where -0 is the integer 0.
  const Case cases[] = {
      {"9223372036854775807", "integer:9223372036854775807"},
      {"-9223372036854775808", "integer:-9223372036854775808"},
      {"9223372036854775808", "real:9.2233720368547758078e+18"},  // unsigned above int64: a real
      {"-9223372036854775809", "real:-9.2233720368547758078e+18"},
      {"18446744073709551615", "real:1.84467440737095516156e+19"},
      {"18446744073709551616", "real:1.84467440737095516156e+19"},  // past 64 bits: read as a double
      {"1.7976931348623157e308", "real:1.79769313486231562234e+308"},
      {"5e-324", "real:4.94065645841247e-324"},
      {"1e-400", "real:0.0"},  // too small reads as zero
      {"-0", "integer:0"},
      {"-0.0", "real:0.0"},
      {"0.1", "real:0.1"},
      {"2E+2", "real:200.0"},
  };
  for (const auto& c : cases) {
    // Each case writes the same id. The rows carry no updated_at to compare, so each one replaces
    // the last and counts as written.
    EXPECT_EQ(outcome(R"([{"id":"x","v":)" + c.number + "}]"), "written 1") << c.number;
    EXPECT_EQ(stored("x"), c.stored) << c.number;
  }
  // The column's type affinity applies as to any bound value.
  EXPECT_EQ(outcome(R"([{"id":"a","n":2.0,"r":5,"t":7}])"), "written 1");
  EXPECT_EQ(stored("a", "n") + " " + stored("a", "r") + " " + stored("a", "t"), "integer:2 real:5.0 text:'7'");
}

TEST_P(ApplyPageText, StringsAreDecodedAndTimestampsNormalised) {
  EXPECT_EQ(outcome(R"([{"t":"a\"b\\c\/\u00e9\u0000d\n","id":"s"},)"
                    R"( {"id":"ts","t":"2024-01-02 03:04:05.1234\u002b00","updated_at":"2024-01-02 03:04:05Z"},)"
                    "{\"id\":\"u\",\"t\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}]"),
            "written 3");
  // Compared as hex because a C string would end at the NUL; the bytes 00 64 0A show that the "d"
  // and the line break after it were stored.
  EXPECT_EQ(files.column("SELECT hex(t) FROM vals WHERE id = 's'"), "6122625C632FC3A900640A");  // NUL kept
  // The fraction is cut to three digits (.1234 to .123) and filled up when absent (.000); a zero
  // offset and "Z" both end as Z.
  EXPECT_EQ(files.column("SELECT t || ' ' || updated_at FROM vals WHERE id = 'ts'"),
            "2024-01-02T03:04:05.123Z 2024-01-02T03:04:05.000Z");
  EXPECT_EQ(files.column("SELECT t FROM vals WHERE id = 'u'"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
}

TEST_P(ApplyPageText, NestedValuesAreKeptAsCompactJsonText) {
  EXPECT_EQ(outcome(R"([{"id":"j","v":{ "b" : [1, {"d":null,"c":"x\u0001"}], "a":1.50, "e":"\u00e9" },"t":[ ],)"
                    R"("n":[true,false,-0,1e2]}])"),
            "written 1");
  EXPECT_EQ(stored("j"), "text:'{\"a\":1.5,\"b\":[1,{\"c\":\"x\\u0001\",\"d\":null}],\"e\":\"\xc3\xa9\"}'");
  EXPECT_EQ(stored("j", "t"), "text:'[]'");
  // The INTEGER column keeps this as text, since it does not look like a number.
  EXPECT_EQ(stored("j", "n"), "text:'[true,false,0,100.0]'");
}

TEST_P(ApplyPageText, UnknownColumnsAndOtherElementsAreLeftOut) {
  // Column names are matched with their case, so "ID" and "V" are unknown keys and not second
  // copies of id and v. Of the other elements none is an object with a string id: {"v":1} has no
  // id and {"id":5} has a number, so they are passed over without an error or a parked row.
  EXPECT_EQ(outcome(R"([{"zz":{"deep":[1,{"x":2}]},"ID":"no","id":"k","bad key":1,"V":2,"v":3,"zz2":null},)"
                    R"( "not a row", 7, null, [], {}, {"v":1}, {"id":5,"v":1}])"),
            "written 1");
  EXPECT_EQ(files.column("SELECT id || '=' || v FROM vals"), "k=3");
  EXPECT_EQ(outcome("[]"), "written 0");
}

// A page holds many rows: written several to a statement, they must come out as written one by one,
// through changes of columns, a refused row, ids met twice and rows with unsent edits.
TEST_P(ApplyPageText, APageOfManyRowsComesOutAsRowsWrittenOneByOne) {
  // r7 has an unsent edit, whose t replaces the server's; its sync_seq has no column in this table
  // and is ignored. r8 has an unsent delete, so the server's row must not bring it back.
  files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES "
             "('s', 'vals', 'upsert', 'r7', '{\"t\":\"mine\",\"sync_seq\":9}'), ('s', 'vals', 'delete', 'r8', '{}')");
  std::string page = "[";
  for (int i = 0; i < 400; ++i) {
    // Rows 120 and 130 reuse the ids r5 and r6, far enough from the first use to test rows met
    // again later in the page. r5 comes with second 02 against 01 and wins; r6 comes with 00 and
    // loses.
    const std::string id = i == 120 ? "r5" : i == 130 ? "r6" : "r" + std::to_string(i);
    const int v = i == 120 ? -5 : i == 130 ? -6 : i;
    const char* at = i == 120 ? "02" : i == 130 ? "00" : "01";  // r5 again, newer; r6 again, older
    std::string row = R"({"id":")" + id + R"(","v":)" + std::to_string(v) + R"(,"updated_at":"2024-01-01 00:00:)" + at +
                      R"(+00","t":")" + (i == 150 ? "a text far too long to pass" : "ok") + "\"";
    // Ten rows with one more column need a statement of another shape, so the writer has to change
    // over at row 60 and back at row 70.
    if (i >= 60 && i < 70) row += R"(,"n":)" + std::to_string(i);  // other columns for a while
    // Closes the current object and opens a second one, whose closing brace is added by the next
    // line. It has the same id and no updated_at.
    if (i == 305) row += R"(},{"id":"r305","v":2,"t":"ok")";           // the same id twice in a row
    page += (i ? "," : "") + row + "}";
  }
  page += "]";
  // 401 rows: r8 is skipped, r150 refused and parked, the older r6 kept out; r305's second row has no
  // guard column, so it is written over the first.
  files.exec("BEGIN");
  EXPECT_EQ(outcome(page), "written 398");
  files.exec("COMMIT");
  // 400 rows with r5 and r6 used twice make 398 ids; without r8 and r150 that leaves 396.
  EXPECT_EQ(files.column("SELECT count(*) FROM vals"), "396");  // r0 to r399 but r8, r120, r130 and r150
  EXPECT_EQ(files.column("SELECT group_concat(id || '=' || v || '/' || quote(n) || '/' || t, ' ') FROM vals "
                         "WHERE id IN ('r5', 'r6', 'r7', 'r59', 'r60', 'r69', 'r70', 'r305', 'r399') ORDER BY id"),
            "r305=2/NULL/ok r399=399/NULL/ok r5=-5/NULL/ok r59=59/NULL/ok r6=6/NULL/ok r60=60/60/ok r69=69/69/ok "
            "r7=7/NULL/mine r70=70/NULL/ok");
  EXPECT_EQ(files.column("SELECT row_id FROM sync_rejects"), "r150");
}

TEST_P(ApplyPageText, KeysGivenTwiceAndDeepNestingAreRefused) {
  struct Case {
    std::string text;
    std::string refusal;
  };
  // The reader allows fewer levels than these 200, so both feeds have to stop inside the opening
  // brackets.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The faults under "zz" matter as much as those under "v": the table has no such column and the
  // value is dropped, yet it must still be read strictly. The columns point at the place of the
  // fault; in the first case 20 is the closing quote of the second "v", and for the trailing comma
  // 19 is the bracket after it.
  const Case cases[] = {
      {R"([{"id":"a","v":1,"v":2}])", "duplicate field `v` at line 1 column 20"},
      {R"([{"id":"a","zz":1,"zz":2}])", "duplicate field `zz` at line 1 column 22"},
      {R"([{"id":"a","id":"b"}])", "duplicate field `id` at line 1 column 15"},
      {R"([{"id":"a","v":{"k":1,"k":2}}])", "duplicate field `k` at line 1 column 25"},
      {R"([{"id":"a","zz":{"k":1,"k":2}}])", "duplicate field `k` at line 1 column 26"},
      {R"([{"id":"a","v":)" + deep + "}]", "recursion limit exceeded at line 1 column 142"},
      {R"([{"id":"a","zz":)" + deep + "}]", "recursion limit exceeded at line 1 column 143"},
      {R"([{"id":"a","v":1e400}])", "number out of range at line 1 column 20"},
      {"[{\"id\":\"a\",\"v\":\"\xff\"}]", "invalid unicode code point at line 1 column 17"},
      {R"([{"id":"a","v":1},])", "trailing comma at line 1 column 19"},
      {R"([{"id":"a","v":1})", "EOF while parsing a list at line 1 column 17"},
  };
  for (const auto& c : cases) {
    // A refused text writes nothing the caller would keep: the caller's transaction is not committed.
    files.exec("BEGIN");
    EXPECT_EQ(outcome(c.text), "refused: " + c.refusal) << c.text;
    files.exec("ROLLBACK");
  }
  EXPECT_EQ(files.column("SELECT count(*) FROM vals"), "0");
}

TEST_F(ApplyRows, DiscoversColumnsOnceAndOnlyForUsableTables) {
  auto c = cols("products");
  // name is NOT NULL as well but has no default, so it is not in this set: a null for name is sent
  // to the database and refused, while a null for qty is left out and the default applies.
  EXPECT_EQ(c.defaulted_not_null, std::set<std::string>{"qty"});
  EXPECT_TRUE(c.has_sync_seq && c.has_updated_at);
  // products was looked up above, before this column existed, so the next lookup shows whether the
  // cached answer is used.
  files.exec("ALTER TABLE products ADD COLUMN later TEXT; CREATE TABLE noid (x TEXT)");
  EXPECT_FALSE(cols("products").names.contains("later"));  // cached
  // noid lacks the id column that rows are matched by, and "bad name" is no plain identifier. The
  // sync_, sqlite_ and catalog names are refused in capitals too, because SQLite treats table
  // names without regard to case.
  for (std::string t : {"noid", "missing", "bad name", "sync_outbox", "SYNC_meta", "sqlite_master", "catalog_products",
                        "_catalog_seed_lock", "_CATALOG_SEED_LOCK"})
    EXPECT_EQ(discover_columns(files.db, cache, t), std::nullopt) << t;
}

TEST_F(ApplyRows, UpsertStatementForms) {
  const std::vector<std::string> seq{"id", "name", "sync_seq", "updated_at"};
  // The incoming sync_seq has to be greater, so a row with an equal number does not write again. A
  // stored NULL gives way to any incoming row. id is the conflict key and is not in the SET list.
  EXPECT_EQ(build_upsert_sql("t", seq, true, true, false, true),
            R"(INSERT INTO "t" ("id", "name", "sync_seq", "updated_at") VALUES (?, ?, ?, ?) ON CONFLICT("id") DO UPDATE SET )"
            R"("name" = excluded."name", "sync_seq" = excluded."sync_seq", "updated_at" = excluded."updated_at")"
            R"( WHERE excluded."sync_seq" > "t"."sync_seq" OR "t"."sync_seq" IS NULL)");
  // created_at is set on insert but not on update, so with id alone beside it nothing is left to
  // update and the conflict does nothing. The check for unsent edits adds two parameters after the
  // column values: the table name, then the row id.
  EXPECT_EQ(build_upsert_sql("t", {"created_at", "id"}, true, true, true, true),
            R"(INSERT INTO "t" ("created_at", "id") SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE )"
            R"(o.table_name = ? AND o.row_id = ? AND o.status IN ('pending','syncing')) ON CONFLICT("id") DO NOTHING)");
  // The table has a sync_seq, but this row does not carry one, so the guard falls back to
  // updated_at.
  EXPECT_EQ(build_upsert_sql("t", {"id", "updated_at"}, true, true, false, true),
            R"(INSERT INTO "t" ("id", "updated_at") VALUES (?, ?) ON CONFLICT("id") DO UPDATE SET "updated_at" = )"
            R"(excluded."updated_at" WHERE excluded."updated_at" > "t"."updated_at" OR "t"."updated_at" IS NULL)");
  // With the last argument false the update has no WHERE and overwrites whatever is stored.
  EXPECT_EQ(build_upsert_sql("t", seq, true, true, false, false),
            R"(INSERT INTO "t" ("id", "name", "sync_seq", "updated_at") VALUES (?, ?, ?, ?) ON CONFLICT("id") DO UPDATE SET )"
            R"("name" = excluded."name", "sync_seq" = excluded."sync_seq", "updated_at" = excluded."updated_at")");
}

TEST_P(ApplyFeed, FresherRowsWinAndStaleOnesAreKept) {
  EXPECT_EQ(apply("products", {{{"id", "p1"}, {"name", "A"}, {"sync_seq", 5}, {"created_at", "c1"}}}), 1);
  struct Case {
    json row;
    std::int64_t written;
    std::string after;
  };
  // The cases build on one another, so their order matters. After sequence 5, a 4 and an equal 5
  // are refused and 6 is written; the row without a number leaves 6 in place, which 7 then passes.
  // created_at stays 'c1' although the third case sends 'c2'. The last two have no string id and
  // write nothing.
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

TEST_P(ApplyFeed, ValuesAreBoundByTheirJsonType) {
  apply("products", {{{"id", "p"},
                      {"name", "2024-01-02 03:04:05+00"},
                      {"note", {{"b", 1}, {"a", {1, 2}}}},
                      {"price", 18446744073709551615ull},
                      {"qty", true},
                      {"updated_at", "2024-01-02 03:04:05"}}});
  // name ends in an offset and is normalised, while updated_at has none and is stored as it came,
  // since its zone is unknown. true is bound as 1, and the object becomes text with sorted keys.
  EXPECT_EQ(row("p"), "2024-01-02T03:04:05.000Z,1.84467440737095516156e+19,1,'{\"a\":[1,2],\"b\":1}',NULL,'2024-01-02 03:04:05',NULL");
  EXPECT_EQ(files.column("SELECT typeof(price) FROM products"), "real");
}

TEST_P(ApplyFeed, UnsentLocalEditsAreKept) {
  apply("products", {{{"id", "e"}, {"name", "server"}, {"sync_seq", 1}},
                     {{"id", "d"}, {"name", "server"}, {"sync_seq", 1}},
                     {{"id", "s"}, {"name", "server"}, {"sync_seq", 1}}});
  // The payload claims sequence 99, which must not be stored: it would make the row refuse later
  // server rows with lower numbers.
  outbox("upsert", "e", R"({"id":"e","note":"mine","sync_seq":99})");
  // An unreadable payload is passed over, and the edits before and after it still count.
  outbox("upsert", "e", "not json");
  // An edit in "syncing" counts as unsent like a pending one, so its price is laid over the
  // server's row together with the note from the first edit.
  outbox("upsert", "e", R"({"price":2.5})", "syncing");
  outbox("delete", "d", "{}");
  // A later upsert does not lift the pending delete: d is still skipped as a whole.
  outbox("upsert", "d", R"({"name":"again"})");
  outbox("upsert", "s", R"({"name":"sent"})", "synced");
  EXPECT_EQ(apply("products", {{{"id", "e"}, {"name", "new"}, {"note", "theirs"}, {"sync_seq", 2}},
                               {{"id", "d"}, {"name", "new"}, {"sync_seq", 2}},
                               {{"id", "s"}, {"name", "new"}, {"sync_seq", 2}}}),
            2);
  // name comes from the server, price and note from two separate edits. Only e and s were written,
  // which makes the 2 above.
  EXPECT_EQ(row("e"), "new,2.5,0,'mine',2,NULL,NULL");  // the server's sync_seq, the local fields
  EXPECT_EQ(row("d"), "server,NULL,0,NULL,1,NULL,NULL");
  EXPECT_EQ(row("s"), "new,NULL,0,NULL,2,NULL,NULL");
}

TEST_P(ApplyFeed, StatementsKeptAcrossCallsStillSkipRowsWithUnsentEdits) {
  // A cache of one: every new layout evicts the statement of the one before, mid-page.
  db::StatementCache statements(1);
  // The middle row has a note and so a layout of its own, which makes the single cache slot change
  // hands twice within the page.
  const std::vector<json> first{{{"id", "a"}, {"name", "A"}, {"sync_seq", 1}},
                                {{"id", "b"}, {"name", "B"}, {"note", "n"}, {"sync_seq", 1}},
                                {{"id", "c"}, {"name", "C"}, {"sync_seq", 1}}};
  EXPECT_EQ(apply("products", first, &statements), 3);
  // Queued between the two calls, so the second call has to notice edits that did not exist when
  // its kept statements were prepared.
  outbox("upsert", "a", R"({"name":"mine"})");
  outbox("delete", "c", "{}");
  const std::vector<json> second{{{"id", "a"}, {"name", "A2"}, {"sync_seq", 2}},
                                 {{"id", "b"}, {"name", "B2"}, {"note", "m"}, {"sync_seq", 2}},
                                 {{"id", "c"}, {"name", "C2"}, {"sync_seq", 2}}};
  // a is written with the local name laid over it and b as sent; c has a pending delete and stays
  // at its first version.
  EXPECT_EQ(apply("products", second, &statements), 2);
  EXPECT_EQ(row("a"), "mine,NULL,0,NULL,2,NULL,NULL");
  EXPECT_EQ(row("b"), "B2,NULL,0,'m',2,NULL,NULL");
  EXPECT_EQ(row("c"), "C,NULL,0,NULL,1,NULL,NULL");
  statements.clear();
}

TEST_P(ApplyFeed, RefusedRowsAreParkedAndTheBatchGoesOn) {
  // A null name breaks NOT NULL, as the column has no default. The row after it is still written,
  // and the count leaves out the parked one.
  EXPECT_EQ(apply("products", {{{"id", "bad"}, {"name", nullptr}}, {{"id", "ok"}, {"name", "fine"}}}), 1);
  EXPECT_EQ(apply("notes", {{{"id", "n"}, {"body", "too long"}, {"updated_at", "2024-01-02 03:04:05Z"}}}), 0);
  // The parked row is the server's row as received: updated_at still has its space and "Z" without
  // a fraction, not the normalised form that would have been bound.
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

TEST_P(ApplyFeed, EventsOnTheEnginesOwnTablesChangeNothing) {
  outbox("upsert", "x", "{}");
  // These columns would fit the forged row, so the refusal has to come from the table's name and
  // not from a missing column. The three ways in are tried in turn: a page, a single event with
  // the name in mixed case, and a batch.
  TableColumns forged = cols("products");
  forged.names.insert("status");
  EXPECT_EQ(apply_with("sync_outbox", {{{"id", "1"}, {"status", "synced"}}}, forged), 0);
  EXPECT_FALSE(apply_event(files.db, forged, {"DELETE", "Sync_Outbox", json{{"id", "1"}}, {}, "", ""}));
  EventBatch batch(files.db, nullptr);
  EXPECT_FALSE(batch.apply(forged, {"UPDATE", "sync_outbox", json{{"id", "1"}, {"status", "synced"}}, {}, "", ""}));
  EXPECT_EQ(files.column("SELECT status FROM sync_outbox"), "pending");
}

TEST_F(ApplyRows, DeleteEventsTakeTheIdFromRowThenOldRow) {
  apply("products", {{{"id", "a"}, {"name", "A"}}, {{"id", "b"}, {"name", "B"}}});
  auto c = cols("products");
  // Neither id is a string, so there is nothing to delete and the event reports no change.
  EXPECT_FALSE(apply_event(files.db, c, {"DELETE", "products", json{{"id", 1}}, json{{"id", 2}}, "", ""}));
  // row is present but has no id, so the id comes from old_row.
  EXPECT_TRUE(apply_event(files.db, c, {"DELETE", "products", json{{"x", 1}}, json{{"id", "a"}}, "", ""}));
  EXPECT_TRUE(apply_event(files.db, c, {"UPDATE", "products", json{{"id", "c"}, {"name", "C"}}, std::nullopt, "", ""}));
  // Without a row there is nothing to write.
  EXPECT_FALSE(apply_event(files.db, c, {"INSERT", "products", std::nullopt, std::nullopt, "", ""}));
  EXPECT_EQ(files.column("SELECT id FROM products ORDER BY id"), "b|c");
}

// An ingested batch reads each table's unsent edits once and keeps its statements in the connection's
// cache, however its tables interleave; what it writes is what the events write one by one.
TEST_F(ApplyRows, ABatchOfEventsWritesWhatEachEventAloneWrites) {
  apply_rows(files.db, "products",
             {{{"id", "e"}, {"name", "E"}, {"sync_seq", 1}}, {{"id", "d"}, {"name", "D"}, {"sync_seq", 1}},
              {{"id", "x"}, {"name", "X"}, {"sync_seq", 1}}},
             cols("products"));
  // Both edits are queued before BEGIN, so the rollback between the two passes does not remove
  // them.
  outbox("upsert", "e", R"({"note":"mine"})");
  outbox("delete", "d", "{}");
  const auto p = cols("products"), n = cols("notes");
  // The tables alternate on purpose, so that the batch has to return to the products edits and
  // statements after working on notes.
  const std::vector<std::pair<const TableColumns*, SyncEvent>> events{
      {&p, {"UPDATE", "products", json{{"id", "e"}, {"name", "E2"}, {"note", "theirs"}, {"sync_seq", 2}}, {}, "", ""}},
      {&n, {"INSERT", "notes", json{{"id", "n1"}, {"body", "ok"}}, {}, "", ""}},
      {&p, {"UPDATE", "products", json{{"id", "d"}, {"name", "D2"}, {"sync_seq", 2}}, {}, "", ""}},
      {&p, {"DELETE", "products", std::nullopt, json{{"id", "x"}}, "", ""}},
      {&n, {"INSERT", "notes", json{{"id", "n2"}, {"body", "too long"}}, {}, "", ""}},
      {&p, {"UPDATE", "products", json{{"id", "e"}, {"name", "E3"}, {"sync_seq", 3}}, {}, "", ""}},
      {&p, {"INSERT", "products", json{{"id", "f"}, {"name", "F"}, {"qty", 2}}, {}, "", ""}},
      {&n, {"DELETE", "notes", json{{"id", "n1"}}, {}, "", ""}},
      {&p, {"UPDATE", "products", json{{"id", "f"}, {"name", "F2"}}, {}, "", ""}},
  };
  auto state = [&] {
    return files.column("SELECT group_concat(id || ':' || name || ':' || qty || ':' || quote(note) || ':' || quote(sync_seq), ' ')"
                        " FROM (SELECT * FROM products ORDER BY id)") +
           " / " + files.column("SELECT group_concat(id || ':' || body, ' ') FROM notes") + " / " +
           files.column("SELECT group_concat(row_id, ' ') FROM sync_rejects");
  };
  // e has the server's name and sequence from its second update and the local note. f keeps qty 2,
  // which its update does not mention. n1 was inserted and deleted again, so the list of notes is
  // NULL, and n2 was parked.
  const std::string expected = "d:D:0:NULL:1 e:E3:0:'mine':3 f:F2:2:NULL:NULL / NULL / n2";

  files.exec("BEGIN");
  std::string changed;
  {
    db::StatementCache statements(1);  // every other table's statement is evicted on the way
    // The inner block ends the batch and then the cache, in reverse order of declaration, before
    // the transaction is rolled back.
    EventBatch batch(files.db, &statements);
    for (const auto& [c, e] : events) changed += batch.apply(*c, e) ? "1" : "0";
  }
  // One digit per event: the third is 0 because d has an unsent delete, and the fifth is 0 because
  // the body of n2 breaks the CHECK.
  EXPECT_EQ(changed, "110101111");
  EXPECT_EQ(state(), expected);
  // Puts the tables and the parked rows back, so that the single events start from the same state
  // as the batch.
  files.exec("ROLLBACK");

  changed.clear();
  for (const auto& [c, e] : events) changed += apply_event(files.db, *c, e) ? "1" : "0";
  EXPECT_EQ(changed, "110101111");
  EXPECT_EQ(state(), expected);
}

TEST_F(ApplyRows, ReplayWritesWhatFitsNowAndDropsRowsOfGoneTables) {
  // Both bodies exceed the limit of 4 characters, so both rows are parked.
  apply("notes", {{{"id", "n1"}, {"body", "long body"}}, {{"id", "n2"}, {"body", "longer"}}});
  // Sets up the other outcomes: a parked row whose table is dropped, one whose text is not JSON,
  // and n1, whose parked text is changed to one that now passes the CHECK.
  files.exec("CREATE TABLE gone (id TEXT PRIMARY KEY, v TEXT NOT NULL);"
             "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('gone', 'g', 'e', '{\"id\":\"g\"}'),"
             " ('notes', 'junk', 'e', 'not json');"
             "DROP TABLE gone; UPDATE sync_rejects SET row = '{\"body\":\"ok\",\"id\":\"n1\"}' WHERE row_id = 'n1'");
  auto pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  replay_rejects(*pool, cache);
  EXPECT_EQ(files.column("SELECT id || '=' || body FROM notes"), "n1=ok");
  // n1 was written and its entry removed, the entries for the missing table and the unreadable
  // text were dropped, and n2 still fails and waits for another replay.
  EXPECT_EQ(files.column("SELECT table_name || '/' || row_id FROM sync_rejects"), "notes/n2");
  pool->close();
}

// Stored JSON nested far past the reader's limit, in an unsent local edit and in a parked row, is left
// out like any unreadable text instead of being followed (which overflowed the stack).
TEST_F(ApplyRows, DeeplyNestedStoredJsonIsLeftOut) {
  outbox("upsert", "p", deeply_nested_row("p"));
  // The unreadable edit contributes nothing, but it does not block the server's row either, unlike
  // a pending delete.
  EXPECT_EQ(apply("products", {{{"id", "p"}, {"name", "server"}, {"sync_seq", 1}}}), 1);
  EXPECT_EQ(row("p"), "server,NULL,0,NULL,1,NULL,NULL");

  // The deep entry is put in first, so the replay has to get past it to reach n1.
  files.exec("INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('notes', 'deep', 'e', '" +
             deeply_nested_row("deep") + "'), ('notes', 'n1', 'e', '{\"id\":\"n1\",\"body\":\"ok\"}')");
  auto pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  replay_rejects(*pool, cache);
  EXPECT_EQ(files.column("SELECT id || '=' || body FROM notes"), "n1=ok");
  // Both entries are gone, n1 because it was written and the deep one because its text cannot be
  // read.
  EXPECT_EQ(files.column("SELECT count(*) FROM sync_rejects"), "0");
  pool->close();

  EXPECT_EQ(parse_json_text_column(deeply_nested_row("c")), std::nullopt);
}

// The shop's barcodes are indexed on barcode_form(): a download page of barcode rows and a change to
// one of them, written on a connection of the shop pool as the engine writes every page, land under
// that index, in the spellings a peer stored them in.
TEST_F(ApplyRows, BarcodeRowsLandOnAShopPoolConnectionUnderTheFormIndex) {
  auto pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  {
    auto lease = pool->acquire();
    // An ASSERT in here returns from the lambda only, so the lines after it still run when one
    // fails.
    lease->run([&](sqlite3* db) {
      // SQLite calls barcode_form() for each row written under this index, so the table is created
      // and filled on a connection that knows the function.
      ASSERT_EQ(sqlite3_exec(db,
                             "CREATE TABLE item_barcodes (id TEXT PRIMARY KEY, shop_id TEXT NOT NULL, barcode TEXT NOT NULL, "
                             "sync_seq INTEGER, updated_at TEXT, deleted_at TEXT);"
                             "CREATE INDEX idx_item_barcodes_code_form ON item_barcodes (shop_id, barcode_form(barcode)) "
                             "WHERE deleted_at IS NULL",
                             nullptr, nullptr, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(db);
      ColumnCache own;
      auto columns = discover_columns(db, own, "item_barcodes");
      ASSERT_TRUE(columns);
      EXPECT_EQ(apply_rows_text(db, "item_barcodes",
                                R"([{"id":"b1","shop_id":"s","barcode":"#990-123-456\r","sync_seq":1},)"
                                R"({"id":"b2","shop_id":"s","barcode":"mug-s","sync_seq":1}])",
                                *columns),
                2);
      // Sends b2 again with a higher sequence and another spelling. "*mug-s*" has the same form as
      // "mug-s", so the row has to be found under MUG-S afterwards.
      EXPECT_EQ(apply_rows(db, "item_barcodes", {{{"id", "b2"}, {"shop_id", "s"}, {"barcode", "*mug-s*"}, {"sync_seq", 2}}},
                           *columns),
                1);
      // INDEXED BY fails the statement when the index cannot serve it.
      sqlite3_stmt* st = nullptr;
      // Asks by form and not by stored text: "#990-123-456\r" is found as 990123456. The test on
      // deleted_at repeats the index's own condition, without which SQLite could not use this
      // partial index.
      ASSERT_EQ(sqlite3_prepare_v2(db,
                                   "SELECT group_concat(id, '|') FROM item_barcodes INDEXED BY idx_item_barcodes_code_form "
                                   "WHERE shop_id = 's' AND deleted_at IS NULL AND barcode_form(barcode) IN ('990123456', 'MUG-S')",
                                   -1, &st, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(db);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "b1|b2");
      sqlite3_finalize(st);
    });
  }
  pool->close();
  // Only the index holds the form; the column keeps the spelling that was sent.
  EXPECT_EQ(files.column("SELECT barcode FROM item_barcodes WHERE id = 'b2'"), "*mug-s*");
}

}  // namespace
}  // namespace brenvik::sync
