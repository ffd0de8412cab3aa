/*
 * Tests the hydrate_catalog command from end to end: seed files on disk go in, and the resulting
 * tables are read back with SQL. The fixture gives each test its own directory with an assets
 * folder and a database, and registers the catalog and database commands in one table, so
 * hydrate() and query() work on the same current database. The tests cover the conflict rules, the
 * triggers behind the full-text tables, rollback and retry after a failure, separate seeding per
 * user, and the shipped seed files.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <regex>

#include "brenvik/catalog/catalog.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/sync_host/db_commands.h"
#include "brenvik/sync_host/sync_host.h"

namespace fs = std::filesystem;
using namespace brenvik;
using ipc::Json;
using ipc::testing::FakeApp;

namespace {

// Owns a temporary directory, a fake app and the command table of one test. The helpers go through
// the registered commands rather than straight to SQLite, so what they see is what a caller of the
// commands would see.
class HydrateCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps tests that run at the same time out of each other's directories.
    root = fs::temp_directory_path() / ("brenvik-catalog-" + std::to_string(rd()));
    fs::create_directories(root / "assets");
    host = sync_host::open_sync_database(root / "data");
    // The host must be in the app state before a command is called, as the commands are given
    // nothing but the app and their arguments.
    app->state().manage(host);
    catalog::register_catalog_commands(table, root / "assets");
    sync_host::register_db_commands(table);
  }
  void TearDown() override {
    // Shut down before the directory goes, because the database files lie in it.
    app->runtime().shutdown();
    fs::remove_all(root);
  }

  void seed_file(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // An existing file of that name is replaced.
    std::ofstream(root / "assets" / name, std::ios::binary) << text;
  }
  // Writes a small seed in which the awkward cases are planted. Calling it again restores files
  // that a test has removed or overwritten.
  void small_seed() {
    // pc1 comes twice with different names and slugs, to show which line wins for a repeated id.
    seed_file("normalized_parent_categories.ndjson",
              R"({"id":"pc1","name":"Drinks","slug":"drinks","last_updated_at":"t1"})"
              "\n"
              R"({"id":"pc2","name":"Food","slug":"food","last_updated_at":"t1"})"
              "\n"
              R"({"id":"pc1","name":"Beverages","slug":"beverages","last_updated_at":"t2"})"
              "\n");
    // Mixes an object line, a blank CRLF line and an array line without a final newline. sc2 names
    // a parent that does not exist.
    seed_file("normalized_subcategories.ndjson",
              R"({"id":"sc1","parent_category_id":"pc1","name":"Juice","slug":"juice","last_updated_at":"t"})"
              "\r\n\r\n"
              R"(["sc2","pc-none","Orphans","orphans","t"])");
    // Two ids share the slug "cafe", which the UNIQUE column cannot hold twice.
    seed_file("normalized_brands.ndjson",
              R"({"id":"b1","name":"Café Élan","slug":"cafe","last_updated_at":"t"})"
              "\n"
              R"({"id":"b2","name":"Copycat","slug":"cafe","last_updated_at":"t"})"
              "\n");
    // The name and normalized_name of p1 have different words, so a search can tell which of them
    // was indexed.
    seed_file("normalized_products.ndjson",
              R"({"id":"p1","brand_id":"b1","subcategory_id":"sc1","name":"Jus d'Orange","normalized_name":"orange juice","slug":"oj","tags":["a","b"],"last_updated_at":"t"})"
              "\n"
              R"({"id":"p2","brand_id":"b1","subcategory_id":"sc1","name":"Apple","normalized_name":"apple juice","slug":"aj","tags":[],"last_updated_at":"t"})"
              "\n"
              R"({"id":"p3","brand_id":"b1","subcategory_id":"sc1","name":"Pear","normalized_name":"pear juice","slug":"pj","tags":["x"],"last_updated_at":"t"})"
              "\n");
  }

  ipc::testing::Answer hydrate() { return app->call(table, "hydrate_catalog"); }
  Json query(const std::string& sql) {
    auto a = app->call(table, "query_local", {{"sql", sql}, {"params", Json::object()}});
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(a.ok) << sql << ": " << a.value.dump();
    return a.value;
  }
  std::int64_t count(const std::string& table_name) {
    // The text is pasted in after FROM, so a caller may add a WHERE clause to the table name.
    return query("SELECT count(*) AS n FROM " + table_name)[0]["n"].get<std::int64_t>();
  }
  // Takes in the full-text tables and the lock row, so one comparison covers the triggers and the
  // seeding mark as well.
  std::map<std::string, std::int64_t> counts() {
    std::map<std::string, std::int64_t> out;
    for (const char* t : {"catalog_parent_categories", "catalog_subcategories", "catalog_brands", "catalog_products",
                          "catalog_brands_fts", "catalog_subcategories_fts", "catalog_products_fts", "_catalog_seed_lock"})
      out[t] = count(t);
    return out;
  }

  fs::path root;
  std::shared_ptr<FakeApp> app = FakeApp::create();
  ipc::CommandTable table;
  std::shared_ptr<sync_host::SyncHost> host;
};

}  // namespace

TEST_F(HydrateCatalog, SeedsOnceWithTheConflictRulesOfEachTable) {
  small_seed();
  auto first = hydrate();
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value, nullptr);
  // Three parent lines with two distinct ids give 2 rows, and two brand lines with one slug give
  // 1. The full-text counts equal those of their base tables.
  std::map<std::string, std::int64_t> expected = {
      {"catalog_parent_categories", 2}, {"catalog_subcategories", 2}, {"catalog_brands", 1},
      {"catalog_products", 3},          {"catalog_brands_fts", 1},    {"catalog_subcategories_fts", 2},
      {"catalog_products_fts", 3},      {"_catalog_seed_lock", 1}};
  EXPECT_EQ(counts(), expected);

  // Parent categories: the later line wins; brands: the first line wins.
  EXPECT_EQ(query("SELECT name, slug, last_updated_at FROM catalog_parent_categories WHERE id = 'pc1'"),
            Json::parse(R"([{"last_updated_at":"t2","name":"Beverages","slug":"beverages"}])"));
  EXPECT_EQ(query("SELECT id FROM catalog_brands"), Json::parse(R"([{"id":"b1"}])"));
  EXPECT_EQ(query("SELECT id, tags FROM catalog_products ORDER BY id"),
            Json::parse(R"([{"id":"p1","tags":"[\"a\",\"b\"]"},{"id":"p2","tags":"[]"},{"id":"p3","tags":"[\"x\"]"}])"));
  // The trigger looks the parent name up with a subquery, which gives NULL when no row matches.
  // sc2 can be stored at all because parent_category_id is declared without a foreign key.
  EXPECT_EQ(query("SELECT subcategory_id, parent_category_name AS p FROM catalog_subcategories_fts ORDER BY 1"),
            Json::parse(R"([{"p":"Beverages","subcategory_id":"sc1"},{"p":null,"subcategory_id":"sc2"}])"));
  auto lock = query("SELECT key, seeded_at FROM _catalog_seed_lock");
  EXPECT_EQ(lock[0]["key"], "catalog_v1");
  // regex_match must cover the whole string, so a fraction of a second or a time zone suffix would
  // fail.
  EXPECT_TRUE(std::regex_match(lock[0]["seeded_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  // A second call reads no file and changes no row.
  fs::remove_all(root / "assets");
  // With the assets gone, an attempt to read them would come back as an error; success means the
  // earlier seeding was noticed first.
  auto second = hydrate();
  EXPECT_TRUE(second.ok) << second.value.dump();
  EXPECT_EQ(counts(), expected);
}

TEST_F(HydrateCatalog, FullTextTablesFollowChangesMadeThroughTheSqlCommands) {
  small_seed();
  ASSERT_TRUE(hydrate().ok);
  // Naming the table on the left of MATCH searches all its columns. The match text sits inside SQL
  // quotes and so must not contain a single quote.
  auto search = [&](const std::string& fts, const std::string& match) {
    return query("SELECT * FROM " + fts + " WHERE " + fts + " MATCH '" + match + "' ORDER BY rowid");
  };
  EXPECT_EQ(search("catalog_products_fts", "orang*").size(), 1u) << "normalized_name is indexed";
  EXPECT_EQ(search("catalog_products_fts", "jus").size(), 0u) << "name is not";
  EXPECT_EQ(search("catalog_brands_fts", "cafe").size(), 1u) << "diacritics removed";
  // The tokenizer folds case and accents, so the prefix "el" finds "Élan".
  EXPECT_EQ(search("catalog_brands_fts", "el*").size(), 1u);

  auto exec = [&](const std::string& sql) {
    auto a = app->call(table, "execute_local", {{"sql", sql}, {"params", Json::object()}});
    EXPECT_TRUE(a.ok) << sql << ": " << a.value.dump();
  };
  exec("UPDATE catalog_parent_categories SET name = 'Soft Drinks' WHERE id = 'pc1'");
  // The column filter matters: the new words must be in parent_category_name, put there by the
  // trigger on the parent table, although the subcategory row itself was not touched.
  EXPECT_EQ(search("catalog_subcategories_fts", "parent_category_name:soft"),
            Json::parse(R"([{"name":"Juice","parent_category_name":"Soft Drinks","subcategory_id":"sc1"}])"));
  exec("UPDATE catalog_products SET normalized_name = 'blood orange juice' WHERE id = 'p1'");
  EXPECT_EQ(search("catalog_products_fts", "blood").size(), 1u);
  // The update trigger deletes the old entry and inserts a new one; a count of 4 would mean the
  // old entry had stayed.
  EXPECT_EQ(count("catalog_products_fts"), 3);
  // The products still point at b1, but brand_id has no foreign key, so the delete goes through
  // even with enforcement on.
  exec("DELETE FROM catalog_brands WHERE id = 'b1'");
  EXPECT_EQ(count("catalog_brands_fts"), 0);
  exec("DELETE FROM catalog_subcategories WHERE id = 'sc2'");
  EXPECT_EQ(count("catalog_subcategories_fts"), 1);
}

// Lets seeding fail in three ways, a missing file, a bad line and a refused insert, and then
// succeed on the same database.
TEST_F(HydrateCatalog, AFailedSeedingLeavesNothingAndTheNextCallTriesAgain) {
  small_seed();
  fs::remove(root / "assets" / "normalized_brands.ndjson");
  auto a = hydrate();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "Failed to read " + (root / "assets" / "normalized_brands.ndjson").string() +
                         ": No such file or directory");
  // The query itself works, so the tables are there after the failed call; it is the rows and the
  // lock that are absent.
  EXPECT_EQ(count("catalog_parent_categories"), 0);
  EXPECT_EQ(count("_catalog_seed_lock"), 0);

  // A product line without tags.
  small_seed();
  seed_file("normalized_products.ndjson",
            R"({"id":"p1","brand_id":"b1","subcategory_id":"s","name":"n","normalized_name":"n","slug":"s","last_updated_at":"t"})");
  a = hydrate();
  EXPECT_FALSE(a.ok);
  // rfind with position 0 tests for a prefix, which leaves the exact column open.
  EXPECT_EQ(a.value.get<std::string>().rfind("missing field `tags` at line 1 column ", 0), 0u) << a.value;
  EXPECT_EQ(count("catalog_brands"), 0);

  // The transaction fails after parents, subcategories and brands went in: all of it is undone.
  small_seed();
  // pc0 is committed before the seeding starts and must outlive its rollback. The trigger refuses
  // the third product, so p1 and p2 have gone in by then.
  auto ok = app->call(table, "execute_local",
                      {{"sql", "INSERT INTO catalog_parent_categories VALUES ('pc0', 'Kept', 'kept', 't');"
                               "CREATE TRIGGER refuse_p3 BEFORE INSERT ON catalog_products WHEN NEW.id = 'p3' "
                               "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"},
                       {"params", Json::object()}});
  ASSERT_TRUE(ok.ok) << ok.value.dump();
  a = hydrate();
  EXPECT_FALSE(a.ok);
  // 1811 is SQLite's extended code SQLITE_CONSTRAINT_TRIGGER, 19 + 7 * 256. RAISE(ABORT) undoes
  // just the failing statement, so removing the earlier rows takes a rollback of the transaction.
  EXPECT_EQ(a.value, "database error 1811: disk says no");
  EXPECT_EQ(query("SELECT id FROM catalog_parent_categories"), Json::parse(R"([{"id":"pc0"}])"));
  // Counts cannot be negative, so a sum of 0 means that each table is empty.
  EXPECT_EQ(count("catalog_subcategories") + count("catalog_brands") + count("catalog_products") +
                count("catalog_brands_fts") + count("_catalog_seed_lock"),
            0);

  app->call(table, "execute_local", {{"sql", "DROP TRIGGER refuse_p3"}, {"params", Json::object()}});
  ASSERT_TRUE(hydrate().ok);
  EXPECT_EQ(count("catalog_products"), 3);
  EXPECT_EQ(count("_catalog_seed_lock"), 1);
}

TEST_F(HydrateCatalog, EachUsersDatabaseIsSeededOnceAndForeignKeysStayOn) {
  small_seed();
  ASSERT_TRUE(hydrate().ok);
  ASSERT_TRUE(app->call(table, "db_use_user", {{"userId", "u1"}}).ok);
  // The user's database starts without any catalog table, so the next call has to create the
  // schema as well as the rows.
  EXPECT_EQ(count("sqlite_master WHERE name LIKE '%catalog%'"), 0);
  ASSERT_TRUE(hydrate().ok);
  EXPECT_EQ(count("catalog_products"), 3);
  EXPECT_EQ(count("_catalog_seed_lock"), 1);

  // Every connection of the pool still enforces foreign keys, the one that ran the schema included.
  auto pool = sync_host::host_db_handle(*host);
  std::vector<db::Lease> all;
  for (int i = 0; i < 6; ++i) all.push_back(pool->acquire());
  for (auto& lease : all) {
    int on = lease->run([](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA foreign_keys", -1, &st, nullptr);
      sqlite3_step(st);
      int v = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
      return v;
    });
    EXPECT_EQ(on, 1);
  }
}

TEST_F(HydrateCatalog, TheShippedSeedLoadsWholeAndAnswersPrefixSearches) {
  for (const char* f : {"normalized_parent_categories.ndjson", "normalized_subcategories.ndjson",
                        "normalized_brands.ndjson", "normalized_products.ndjson"})
    fs::copy_file(fs::path(BRENVIK_SEED_DIR) / f, root / "assets" / f);
  // Counts newline characters, so the comparisons below need files whose last line ends in one,
  // with no blank lines and no lines dropped or merged by a conflict rule.
  auto lines = [&](const char* f) {
    std::ifstream in(root / "assets" / f);
    return static_cast<std::int64_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  };
  ASSERT_TRUE(hydrate().ok);
  EXPECT_EQ(count("catalog_parent_categories"), lines("normalized_parent_categories.ndjson"));
  EXPECT_EQ(count("catalog_subcategories"), lines("normalized_subcategories.ndjson"));
  EXPECT_EQ(count("catalog_brands"), lines("normalized_brands.ndjson"));
  EXPECT_EQ(count("catalog_products"), lines("normalized_products.ndjson"));
  // Guards against an empty or cut seed, for which the equal counts above would hold just as well.
  EXPECT_GE(count("catalog_products"), 2000);
  EXPECT_EQ(count("catalog_products_fts"), count("catalog_products"));
  // The search runs on the normalized name in the full-text table, and the join brings back the
  // display name with its accent.
  auto found = query("SELECT p.name FROM catalog_products_fts f JOIN catalog_products p ON p.id = f.product_id "
                     "WHERE catalog_products_fts MATCH 'jalap*' LIMIT 3");
  ASSERT_FALSE(found.empty());
  EXPECT_NE(found[0]["name"].get<std::string>().find("Jalapeño"), std::string::npos);
}
