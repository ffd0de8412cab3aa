// The outbox statements: mutations and turns of a batch, every per-row result, a failed request,
// and the housekeeping at actor start.
#include "brenvik/sync_core/outbox.h"

#include <gtest/gtest.h>

#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/schema.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

using nlohmann::json;

class Outbox : public ::testing::Test {
 protected:
  void SetUp() override { ensure_sync_schema(files.db); }
  // The text is spliced into the statement as it stands, so each row must give all twelve values
  // in the column order below, with its own SQL quoting. created_at is not among them; a test that
  // needs a certain age sets it afterwards.
  void add(const std::string& values) {
    files.exec("INSERT INTO sync_outbox (id, shop_id, table_name, operation, row_id, payload, known_updated_at, base,"
               " turn_id, attempt_count, status, issue_type) VALUES " + values);
  }
  // Gives one "id status attempts issue error" entry per outbox row, joined by "|". The coalesce
  // calls matter: in SQL, joining text with NULL gives NULL, which would lose the whole entry.
  std::string rows() {
    return files.column("SELECT id || ' ' || status || ' ' || attempt_count || ' ' || coalesce(issue_type, '-') || ' ' ||"
                        " coalesce(last_error, '-') FROM sync_outbox ORDER BY id");
  }
  TestDb files;
  ColumnCache cache;
};

TEST_F(Outbox, MutationsCarryOnlyWhatApplies) {
  add("(1, 's', 't', 'upsert', 'a', '{\"b\":1, \"a\":2}', 'k', '{\"z\":0}', 'turn', 0, 'pending', NULL),"
      "(2, 's', 't', 'delete', 'b', '{\"x\":1}', NULL, '{\"y\":1}', NULL, 0, 'pending', NULL),"
      "(3, 's', 't', 'upsert', 'c', 'not json', NULL, 'nor this', NULL, 0, 'pending', NULL),"
      "(4, 's', 't', 'upsert', 'd', '{}', NULL, NULL, 'turn', 0, 'syncing', NULL),"
      "(5, 'x', 't', 'upsert', 'e', '{}', NULL, NULL, NULL, 0, 'pending', NULL)");
  // Rows 1 to 3 are loaded. Row 4 is already syncing and row 5 belongs to another shop.
  auto batch = load_pending_batch(files.db, "s");
  ASSERT_EQ(batch.size(), 3u);
  auto created = batch[0].created_at;
  // The JSON library keeps object keys sorted, so the payload {"b":1, "a":2} is dumped with a
  // first. The delete is reduced to its id, and row 3, whose payload and base do not parse, yields
  // a mutation with neither row nor base.
  EXPECT_EQ(to_push_mutations(batch).dump(),
            R"([{"base":{"z":0},"known_updated_at":"k","made_at":")" + created +
                R"(","operation":"upsert","row":{"a":2,"b":1},"table":"t","turn_id":"turn"},)"
                R"({"id":"b","operation":"delete","table":"t"},{"operation":"upsert","table":"t"}])");
  // No row of the batch names the turn "other", so it must not be sent.
  files.exec("INSERT INTO sync_turns VALUES ('turn', 'seller', 'then'), ('other', 'x', 'y')");
  EXPECT_EQ(push_body(to_push_mutations(batch), load_batch_turns(files.db, batch))["turns"].dump(),
            R"([{"id":"turn","seller_id":"seller","started_at":"then"}])");
  // batch[1] has no turn_id; the turns key is then left out altogether, not sent as an empty
  // array.
  EXPECT_FALSE(push_body(json::array(), load_batch_turns(files.db, {batch[1]})).contains("turns"));
  mark_batch_syncing(files.db, batch);
  // The three rows just marked, and row 4, which was syncing from the start.
  EXPECT_EQ(files.column("SELECT count(*) FROM sync_outbox WHERE status = 'syncing'"), "4");
  // The pending count takes in rows that are syncing: all four rows of shop s have that status
  // here.
  EXPECT_EQ(outbox_counts(files.db, "s").pending, 4);
}

// A row the reader cannot take (nested past its limit, or not JSON at all) is set aside with the
// reader's text before anything is sent; the rest of the batch goes on as it was.
TEST_F(Outbox, UnreadableRowsAreSetAsideAndTheRestIsKept) {
  const std::string deep = deeply_nested_row("b");
  // Row 2 starts with one attempt, to show that setting a row aside does not count as another. Row
  // 3 has a good payload and only its base is unreadable, which is enough to set it aside.
  add("(1, 's', 't', 'upsert', 'a', '{\"id\":\"a\"}', NULL, '{\"id\":\"a\"}', NULL, 0, 'pending', NULL),"
      "(2, 's', 't', 'upsert', 'b', '" + deep + "', NULL, NULL, NULL, 1, 'pending', NULL),"
      "(3, 's', 't', 'upsert', 'c', '{\"id\":\"c\"}', NULL, '" + deep + "', NULL, 0, 'pending', NULL),"
      "(4, 's', 't', 'upsert', 'd', 'not json', NULL, NULL, NULL, 0, 'pending', NULL),"
      "(5, 's', 't', 'delete', 'e', '" + deep + "', NULL, '" + deep + "', NULL, 0, 'pending', NULL)");
  auto batch = set_aside_unreadable(files.db, load_pending_batch(files.db, "s"));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].row_id, "a");
  EXPECT_EQ(batch[1].row_id, "e");  // a delete sends neither its payload nor its base
  EXPECT_EQ(to_push_mutations(batch).dump(),
            R"([{"base":{"id":"a"},"operation":"upsert","row":{"id":"a"},"table":"t"},)"
            R"({"id":"e","operation":"delete","table":"t"}])");
  EXPECT_EQ(rows(),
            "1 pending 0 - -|"
            "2 failed 1 unreadable unreadable payload: recursion limit exceeded at line 1 column 142|"
            "3 failed 0 unreadable unreadable base: recursion limit exceeded at line 1 column 142|"
            "4 failed 0 unreadable unreadable payload: expected ident at line 1 column 2|"
            "5 pending 0 - -");
}

TEST_F(Outbox, EachResultMovesItsRow) {
  // Rows 3 and 4 will get the same server_error but start at 2 and 3 attempts, one on each side of
  // the retry limit.
  add("(1, 's', 't', 'upsert', 'a', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(2, 's', 't', 'upsert', 'b', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(3, 's', 't', 'upsert', 'c', '{}', NULL, NULL, NULL, 2, 'syncing', NULL),"
      "(4, 's', 't', 'upsert', 'd', '{}', NULL, NULL, NULL, 3, 'syncing', NULL),"
      "(5, 's', 't', 'upsert', 'e', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(6, 's', 't', 'upsert', 'f', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(7, 's', 't', 'upsert', 'g', '{}', NULL, NULL, NULL, 0, 'syncing', NULL)");
  auto batch = load_pending_batch(files.db, "s");
  // load_pending_batch takes only pending rows, so the rows are made pending for the load and then
  // put back to syncing, the status a batch has while its request is out.
  files.exec("UPDATE sync_outbox SET status = 'pending'");
  batch = load_pending_batch(files.db, "s");
  files.exec("UPDATE sync_outbox SET status = 'syncing'");
  // Each index is a position in the batch, not a row id: index 0 is row 1. Index 6 gets no result
  // and index 200 lies beyond the seven rows; neither may upset the others.
  auto results = read_push_response(json::parse(R"({"results": [
      {"index": 0, "ok": true, "error": {"code": "ignored"}},
      {"index": 1, "ok": false, "error": {"code": "conflict", "conflict_fields": ["price", "name"], "server_row": {"b": 1, "a": 2}}},
      {"index": 2, "ok": false},
      {"index": 3, "ok": false, "error": {"code": "server_error"}},
      {"index": 4, "ok": false, "error": {"code": "table_not_writable"}},
      {"index": 5, "ok": false, "error": {"code": "Conflict", "message": "Someone else changed it"}},
      {"index": 200, "ok": true}], "extra": 1})"));
  EXPECT_TRUE(apply_push_results(files.db, cache, batch, results).empty());
  // Row 3 goes from 2 to 3 attempts and waits for another try, while row 4 goes from 3 to 4 and
  // fails. A refusal without an error object counts as server_error. "Conflict" with a capital is
  // not the conflict code, so row 6 fails. Row 7, left unanswered, returns to pending with no
  // attempt counted. The error text is the message if there is one, otherwise the code.
  EXPECT_EQ(rows(),
            "1 synced 0 - -|2 conflict 1 conflict -|3 pending 3 server_error server_error|4 failed 4 server_error server_error|"
            "5 failed 1 table_not_writable table_not_writable|6 failed 1 Conflict Someone else changed it|7 pending 0 - -");
  EXPECT_EQ(files.column("SELECT server_row || ' ' || conflict_fields FROM sync_outbox WHERE id = 2"),
            R"({"a":2,"b":1} ["price","name"])");
  // A table refused as not writable is tried again at the next start; nothing else that failed is.
  EXPECT_EQ(requeue_not_writable(files.db, "s"), 1);
  // The requeued row starts afresh: its issue type is cleared and its attempts go from 1 back to
  // 0.
  EXPECT_EQ(files.column("SELECT status || coalesce(issue_type, '-') || attempt_count FROM sync_outbox WHERE id = 5"), "pending-1");
  // Rows 4 and 6 stay failed.
  EXPECT_EQ(files.column("SELECT count(*) FROM sync_outbox WHERE status = 'failed'"), "2");

  // In turn: results that are no array, a missing index, a negative index, an ok that is no
  // boolean, an error without a code, and a conflict field that is no string. Leaving out the
  // error object is accepted, as index 2 above shows, but an empty one is not.
  for (const char* bad : {R"({"results": {}})", R"({"results": [{"ok": true}]})", R"({"results": [{"index": -1, "ok": true}]})",
                          R"({"results": [{"index": 0, "ok": 1}]})", R"({"results": [{"index": 0, "ok": false, "error": {}}]})",
                          R"({"results": [{"index": 0, "ok": false, "error": {"code": "c", "conflict_fields": [1]}}]})"})
    EXPECT_THROW(read_push_response(json::parse(bad)), SyncError) << bad;
  // A missing results key reads as no results, unlike one of the wrong type.
  EXPECT_TRUE(read_push_response(json::object()).empty());
}

// Till B gave a code to a product while till A, unheard of, had given it to another: the shop refuses
// B's row, so B takes it back in the refusal's transaction, and A's row, which B's index had parked
// in its place, is written. Only a row B alone has ever held goes; any sign that the shop has it, or
// that another change of it is on its way, keeps it.
TEST_F(Outbox, ARowRefusedForTheShopsOwnInItsPlaceIsTakenBackAndTheParkedOneWritten) {
  // The unique index is what keeps "mine" and "theirs" from standing in codes together. The table
  // plain has no sync_seq column, so nothing there can tell whether a row came from the shop.
  files.exec("CREATE TABLE codes (id TEXT PRIMARY KEY, item TEXT, code TEXT, sync_seq INTEGER NOT NULL DEFAULT 0);"
             "CREATE UNIQUE INDEX codes_unique ON codes (code);"
             "CREATE TABLE plain (id TEXT PRIMARY KEY, code TEXT)");
  const std::string refused = R"({"results": [{"index": 0, "ok": false, "error": {"code": "duplicate_barcode",)"
                              R"( "message": "HXR-601 already belongs to Air freshener"}}]})";
  struct Case {
    std::string name;
    std::string setup;  // more rows of the same code row, or of the till's own row
    std::string table = "codes";
    std::string answer;
    std::string operation = "upsert";
    bool taken_back;
  };
  // An earlier failed change does not stop the row from being taken back, since it never got
  // through. A synced or pending one does, and so does a sync_seq above 0.
  const Case cases[] = {
      {"made here, refused", "", "codes", refused, "upsert", true},
      {"refused before too", "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) "
                             "VALUES ('s', 'codes', 'upsert', 'mine', '{}', 'failed')", "codes", refused, "upsert", true},
      {"another refusal", "", "codes", R"({"results": [{"index": 0, "ok": false, "error": {"code": "forbidden"}}]})", "upsert", false},
      {"a delete refused", "", "codes", refused, "delete", false},
      {"sent before", "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) "
                      "VALUES ('s', 'codes', 'upsert', 'mine', '{}', 'synced')", "codes", refused, "upsert", false},
      {"a later change waiting", "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) "
                                 "VALUES ('s', 'codes', 'upsert', 'mine', '{}', 'pending')", "codes", refused, "upsert", false},
      {"the shop's copy", "UPDATE codes SET sync_seq = 7 WHERE id = 'mine'", "codes", refused, "upsert", false},
      {"no sync_seq to tell", "", "plain", refused, "upsert", false},
  };
  for (const auto& c : cases) {
    // Each case starts from the same state: "mine" holds the code and "theirs" is parked with the
    // same code and sync_seq 5.
    files.exec("DELETE FROM sync_outbox; DELETE FROM sync_rejects; DELETE FROM codes; DELETE FROM plain;"
               "INSERT INTO codes (id, item, code) VALUES ('mine', 'juice', 'HXR-601');"
               "INSERT INTO plain (id, code) VALUES ('mine', 'HXR-601');"
               "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('codes', 'theirs', 'UNIQUE constraint failed',"
               " '{\"code\":\"HXR-601\",\"id\":\"theirs\",\"item\":\"freshener\",\"sync_seq\":5}')");
    add("(10, 's', '" + c.table + "', '" + c.operation + "', 'mine', '{\"id\":\"mine\",\"code\":\"HXR-601\"}', NULL, '{}',"
        " NULL, 0, 'pending', NULL)");
    auto batch = load_pending_batch(files.db, "s");
    mark_batch_syncing(files.db, batch);
    // Runs only after the batch is loaded and marked, so an outbox row added here is not part of
    // the batch; the pending one would otherwise be loaded with it.
    if (!c.setup.empty()) files.exec(c.setup);
    const auto changed = apply_push_results(files.db, cache, batch, read_push_response(json::parse(c.answer)));
    // The result names the tables whose rows changed, codes just once although one row was deleted
    // and another written.
    EXPECT_EQ(changed, c.taken_back ? std::vector<std::string>{"codes"} : std::vector<std::string>{}) << c.name;
    // The refusal is recorded on the outbox row whether or not the local row is taken back.
    EXPECT_EQ(files.column("SELECT status FROM sync_outbox WHERE id = 10"), "failed") << c.name;
    const std::string left = files.column("SELECT id || ' ' || item || ' ' || sync_seq FROM codes ORDER BY id");
    const std::string parked = files.column("SELECT count(*) FROM sync_rejects");
    if (c.taken_back) {
      // The parked row is written from its stored JSON, sync_seq included, and its entry in
      // sync_rejects goes.
      EXPECT_EQ(left, "theirs freshener 5") << c.name;
      EXPECT_EQ(parked, "0") << c.name;
    } else {
      // The 7 comes from that case's own setup; in the other cases "mine" keeps the column's
      // default of 0.
      EXPECT_EQ(left, c.name == "the shop's copy" ? "mine juice 7" : "mine juice 0") << c.name;
      EXPECT_EQ(parked, "1") << c.name;
      EXPECT_EQ(files.column("SELECT count(*) FROM plain"), "1") << c.name;
    }
  }
  // Row 10 is still there from the last case, so the server's code and message can be read from
  // it.
  EXPECT_EQ(files.column("SELECT issue_type || ': ' || last_error FROM sync_outbox WHERE id = 10"),
            "duplicate_barcode: HXR-601 already belongs to Air freshener");
}

TEST_F(Outbox, AFailedRequestRequeuesTheBatchCountingOnlyRealAttempts) {
  struct Case {
    SyncError failure;
    std::string after;
  };
  // A missing token, a 401 and a 429 return the row with no attempt counted and no error noted.
  // The others raise its count from 0 to 1: the 503 is filed as server_error, the 404 and the
  // transport failure as network.
  const Case cases[] = {
      {SyncError::no_access_token(), "1 pending 0 - -|2 synced 0 - -"},
      {SyncError::http(401, "invalid_token", "x"), "1 pending 0 - -|2 synced 0 - -"},
      {SyncError::http(429, "slow", "down"), "1 pending 0 - -|2 synced 0 - -"},
      {SyncError::http(503, "server_error", "Service Unavailable"),
       "1 pending 1 server_error HTTP 503 server_error: Service Unavailable|2 synced 0 - -"},
      {SyncError::http(404, "not_found", "gone"), "1 pending 1 network HTTP 404 not_found: gone|2 synced 0 - -"},
      {SyncError::transport("Empty reply from server"), "1 pending 1 network transport: Empty reply from server|2 synced 0 - -"},
  };
  for (const auto& c : cases) {
    files.exec("DELETE FROM sync_outbox");
    add("(1, 's', 't', 'upsert', 'a', '{}', NULL, NULL, NULL, 0, 'pending', NULL),"
        "(2, 's', 't', 'upsert', 'b', '{}', NULL, NULL, NULL, 0, 'pending', NULL)");
    auto batch = load_pending_batch(files.db, "s");
    mark_batch_syncing(files.db, batch);
    files.exec("UPDATE sync_outbox SET status = 'synced' WHERE id = 2");  // moved on meanwhile: left alone
    // Only row 1 is still syncing, so only row 1 may change, although the batch holds both.
    requeue_failed_batch(files.db, batch, c.failure);
    EXPECT_EQ(rows(), c.after) << c.failure.what();
  }
}

TEST_F(Outbox, StartAndPruneHousekeeping) {
  add("(1, 's', 't', 'upsert', 'a', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(2, 'x', 't', 'upsert', 'b', '{}', NULL, NULL, NULL, 0, 'syncing', NULL),"
      "(3, 's', 't', 'upsert', 'c', '{}', NULL, NULL, NULL, 0, 'synced', NULL),"
      "(4, 's', 't', 'upsert', 'd', '{}', NULL, NULL, NULL, 0, 'synced', NULL),"
      "(5, 's', 't', 'upsert', 'e', '{}', NULL, NULL, NULL, 0, 'failed', 'x'),"
      "(6, 's', 't', 'upsert', 'f', '{}', NULL, NULL, NULL, 0, 'conflict', NULL)");
  // Every row but 4 is made eight days old, so age alone cannot explain what stays: of the old
  // rows only row 3 is synced, and only it is pruned. Row 4 is synced too but one day old, and is
  // kept.
  files.exec("UPDATE sync_outbox SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-8 days') WHERE id != 4;"
             "UPDATE sync_outbox SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 days') WHERE id = 4");
  reset_syncing_rows(files.db, "s");
  prune_synced_rows(files.db, "s");
  // Row 2 belongs to shop x, so a reset for shop s leaves it syncing.
  EXPECT_EQ(files.column("SELECT id || status FROM sync_outbox ORDER BY id"), "1pending|2syncing|4synced|5failed|6conflict");
  auto counts = outbox_counts(files.db, "s");
  // Row 1 alone: the failed row 5 is not counted as pending, and row 2 is another shop's.
  EXPECT_EQ(counts.pending, 1);
  EXPECT_EQ(counts.conflicts, 1);
}

}  // namespace
}  // namespace brenvik::sync
