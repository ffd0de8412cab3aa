/*
 * Checks the key/value store that keeps each shop's entries apart in the sync_meta table. Values
 * go in and out through the meta functions, while plain SQL on the same database confirms which
 * rows are really there. The fixture creates the schema first; the last test leaves that step out
 * to see the error a missing table gives.
 */
#include "brenvik/sync_core/meta.h"

#include <gtest/gtest.h>

#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/schema.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

class MetaStore : public ::testing::Test {
 protected:
  void SetUp() override { ensure_sync_schema(db.db); }
  TestDb db;
};

TEST_F(MetaStore, SetReplacesAndShopsStayApart) {
  EXPECT_EQ(meta_get(db.db, "s1", "last_lsn"), std::nullopt);
  meta_set(db.db, "s1", "last_lsn", "0/1");
  meta_set(db.db, "s1", "last_lsn", "0/2");
  meta_set(db.db, "s2", "last_lsn", "9/9");
  EXPECT_EQ(meta_get(db.db, "s1", "last_lsn"), "0/2");
  EXPECT_EQ(db.column("SELECT count(*) FROM sync_meta WHERE shop_id = 's1'"), "1");
  meta_delete(db.db, "s1", "last_lsn");
  meta_delete(db.db, "s1", "never_set");
  EXPECT_EQ(meta_get(db.db, "s1", "last_lsn"), std::nullopt);
  EXPECT_EQ(meta_get(db.db, "s2", "last_lsn"), "9/9");
}

TEST_F(MetaStore, PrefixDeletionIsExactAndPerShop) {
  // bsXplan is here because an underscore is a wildcard in SQL LIKE: read that way, bs_ would
  // match it too. Four of the twelve keys start with bs_, so s1 keeps eight.
  const char* keys[] = {"bs_plan", "bs_started_at", "bs_cursor:products", "bs_done:brands", "bootstrap_done",
                        "bootstrap_lsn", "readiness", "last_lsn", "last_synced_at", "resyncing", "synced_tables",
                        "bsXplan"};
  for (auto k : keys) {
    meta_set(db.db, "s1", k, "1");
    meta_set(db.db, "s2", k, "1");
  }
  meta_delete_prefix(db.db, "s1", "bs_");
  EXPECT_EQ(db.column("SELECT key FROM sync_meta WHERE shop_id = 's1' ORDER BY key"),
            "bootstrap_done|bootstrap_lsn|bsXplan|last_lsn|last_synced_at|readiness|resyncing|synced_tables");
  EXPECT_EQ(db.column("SELECT count(*) FROM sync_meta WHERE shop_id = 's2'"), "12");
  // A prefix that matches no key must pass without throwing.
  meta_delete_prefix(db.db, "s1", "nothing_");
}

TEST(MetaStoreErrors, MissingTableIsADbError) {
  TestDb db;
  try {
    meta_get(db.db, "s", "k");
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()), "db: no such table: sync_meta");
  }
}

}  // namespace
}  // namespace brenvik::sync
