// barcode_form() on the shop pool's connections: the same form as the page's and the double's rule
// (one golden table for all three), on every connection the pool lends, and served by an index.
#include "brenvik/db/barcode_form.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "brenvik/db/pool.h"
#include "brenvik/test_support/temp_dir.h"

using namespace brenvik::db;
using brenvik::test_support::TempDir;

namespace {

struct Case {
  std::string why, raw, form;
};

std::vector<Case> golden() {
  std::ifstream in(std::string(BRENVIK_SOURCE_DIR) + "/packages/db/tests/barcode_forms.json");
  auto doc = nlohmann::json::parse(in);
  std::vector<Case> out;
  for (const auto& c : doc.at("cases")) out.push_back({c.at("why"), c.at("raw"), c.at("form")});
  return out;
}

// barcode_form(text) on this connection; "NULL" for a NULL answer, the error's text for a failure.
std::string form(sqlite3* db, const std::string& raw, bool null = false) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT barcode_form(?)", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  if (null) sqlite3_bind_null(st, 1);
  else sqlite3_bind_text(st, 1, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
  std::string out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto p = sqlite3_column_text(st, 0);
    out = p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, 0)) : "NULL";
  } else {
    out = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return out;
}

void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string text = err ? err : "";
  sqlite3_free(err);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

}  // namespace

TEST(BarcodeForm, EveryPooledConnectionGivesTheGoldenTablesForms) {
  TempDir dir;
  auto pool = Pool::open(dir / "shop.db", shop_pool_options());
  const auto cases = golden();
  ASSERT_GT(cases.size(), 50u);
  // Two leases at once: the second is a connection the pool opened for it.
  auto first = pool->acquire();
  auto second = pool->acquire();
  for (auto* lease : {&first, &second}) {
    (*lease)->run([&](sqlite3* db) {
      for (const auto& c : cases) EXPECT_EQ(form(db, c.raw), c.form) << c.why;
      EXPECT_EQ(form(db, "", true), "NULL");
    });
  }
}

TEST(BarcodeForm, BytesThatAreNotUtf8AreLeftOutAndTheFormOfAFormIsItself) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(brenvik_register_barcode_form(db), SQLITE_OK);
  // A lone continuation byte, a truncated sequence, an encoded surrogate, and bytes that would make a
  // white space character once the blank between them is gone.
  EXPECT_EQ(form(db, "MUG\x80S"), "MUGS");
  EXPECT_EQ(form(db, "\x80MUG-S\xE2\x80"), "MUG-S");
  EXPECT_EQ(form(db, "99\xED\xA0\x80" "0"), "990");
  EXPECT_EQ(form(db, "\xC3"), "");
  EXPECT_EQ(form(db, "A\xE2 \x80\x80" "B"), "AB");
  EXPECT_EQ(form(db, std::string("A\0B", 3)), "AB");
  sqlite3_close(db);
}

TEST(BarcodeForm, AnIndexOnTheFormServesALookUpOfAStoredSpelling) {
  TempDir dir;
  auto pool = Pool::open(dir / "shop.db", shop_pool_options());
  auto lease = pool->acquire();
  lease->run([&](sqlite3* db) {
    exec(db,
         "CREATE TABLE item_barcodes (id TEXT PRIMARY KEY, shop_id TEXT NOT NULL, barcode TEXT NOT NULL, deleted_at TEXT);"
         "CREATE INDEX idx_item_barcodes_code_form ON item_barcodes (shop_id, barcode_form(barcode)) WHERE deleted_at IS NULL;"
         "INSERT INTO item_barcodes (id, shop_id, barcode) VALUES ('a', 's', '#990-123-456' || char(13)), ('b', 's', 'mug-s')");
    sqlite3_stmt* st = nullptr;
    // INDEXED BY fails the statement when the index cannot serve it.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT group_concat(id) FROM item_barcodes INDEXED BY idx_item_barcodes_code_form "
                                 "WHERE shop_id = 's' AND barcode_form(barcode) IN ('990123456', 'MUG-S') AND deleted_at IS NULL",
                                 -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "a,b");
    sqlite3_finalize(st);
  });
}
