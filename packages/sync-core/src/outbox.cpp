/*
 * Runs the queue of local changes in sync_outbox from loading to the shop's answer. A row starts
 * as pending, is marked syncing when its batch goes out, and ends as synced, conflict or failed,
 * or returns to pending for another try. A batch is loaded, stripped of unreadable rows, marked
 * and turned into a request body; apply_push_results or requeue_failed_batch then settles it. The
 * same batch vector has to be used throughout, because the answers refer to rows by their position
 * in it.
 */
#include "brenvik/sync_core/outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/apply.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {
namespace {

// Ends in WHERE, so an update built from it always needs a condition and always refreshes
// updated_at.
constexpr std::string_view kStamp = ", updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE ";

// "UPDATE sync_outbox SET <set>, updated_at = ... WHERE <where>"
std::string outbox_update(std::string_view set, std::string_view where) {
  std::string sql = "UPDATE sync_outbox SET ";
  sql.append(set).append(kStamp).append(where);
  return sql;
}

// "id IN (1,2,3)": the ids written into the text, so a batch is one statement.
std::string id_list(const std::vector<std::int64_t>& ids) {
  // The ids are integers, so they need no quoting. Callers check for an empty list first and skip
  // the statement.
  std::string out = "id IN (";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ",";
    out += std::to_string(ids[i]);
  }
  return out + ")";
}

std::string id_list(const std::vector<OutboxRow>& batch) {
  std::vector<std::int64_t> ids;
  ids.reserve(batch.size());
  for (const auto& r : batch) ids.push_back(r.id);
  return id_list(ids);
}

// Invalid UTF-8 is replaced and not thrown on, so a damaged server value can still be stored.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

[[noreturn]] void bad_answer(const std::string& what) { throw SyncError::decode(what); }

// A missing or mistyped code, or a malformed conflict_fields, rejects the whole answer. The
// message is only for display, so an empty or mistyped one is ignored and the code is used in its
// place later.
PushError read_push_error(const nlohmann::json& e) {
  if (!e.is_object()) bad_answer("invalid type for `error`, expected an object");
  PushError out;
  auto code = e.find("code");
  if (code == e.end()) bad_answer("missing field `code`");
  if (!code->is_string()) bad_answer("invalid type for `code`, expected a string");
  out.code = code->get<std::string>();
  if (auto f = e.find("conflict_fields"); f != e.end()) {
    if (!f->is_array()) bad_answer("invalid type for `conflict_fields`, expected a sequence");
    for (const auto& name : *f) {
      if (!name.is_string()) bad_answer("invalid type in `conflict_fields`, expected a string");
      out.conflict_fields.push_back(name.get<std::string>());
    }
  }
  if (auto s = e.find("server_row"); s != e.end()) out.server_row = *s;
  if (auto m = e.find("message"); m != e.end() && m->is_string() && !m->get_ref<const std::string&>().empty())
    out.message = m->get<std::string>();
  return out;
}

PushResult read_push_result(const nlohmann::json& r) {
  if (!r.is_object()) bad_answer("invalid type in `results`, expected an object");
  PushResult out;
  auto index = r.find("index");
  if (index == r.end()) bad_answer("missing field `index`");
  // The JSON library keeps signed and unsigned integers apart, so a non-negative value held as
  // signed is accepted too. Negative numbers, fractions and strings are refused, which keeps the
  // index usable as a batch position.
  if (index->is_number_unsigned()) out.index = index->get<std::uint64_t>();
  else if (index->is_number_integer() && index->get<std::int64_t>() >= 0) out.index = index->get<std::uint64_t>();
  else bad_answer("invalid type for `index`, expected a non-negative integer");
  auto ok = r.find("ok");
  if (ok == r.end()) bad_answer("missing field `ok`");
  if (!ok->is_boolean()) bad_answer("invalid type for `ok`, expected a boolean");
  out.ok = ok->get<bool>();
  // A present but null error is refused as well, since read_push_error accepts only an object.
  if (auto e = r.find("error"); e != r.end()) out.error = read_push_error(*e);
  return out;
}

// Refusals by which the shop says it holds another row where this one would go.
constexpr std::string_view kTakenBack[] = {"duplicate_barcode"};

bool refusal_takes_row_back(std::string_view code) {
  return std::find(std::begin(kTakenBack), std::end(kTakenBack), code) != std::end(kTakenBack);
}

// The refused row off its table when this till alone has ever held it: no change of it is sent,
// waiting or answered otherwise, and the shop never sent a copy of it (which would carry its
// sync_seq). True when it was taken off. A table the engine cannot tell that for keeps its row.
bool take_back(sqlite3* db, ColumnCache& cache, const OutboxRow& row) {
  auto columns = discover_columns(db, cache, row.table_name);
  if (!columns || !columns->has_sync_seq) return false;
  // The refused row is already marked failed by now, so it does not find itself here. Any pending,
  // syncing, synced or conflict entry for the same row keeps the row in its table.
  detail::Stmt held(db, "SELECT 1 FROM sync_outbox WHERE table_name = ? AND row_id = ? AND status != 'failed' LIMIT 1");
  held.bind(1, row.table_name).bind(2, row.row_id);
  if (held.step()) return false;
  // A NULL sync_seq counts as 0, meaning no copy came from the shop. The table name cannot be
  // bound as a parameter, so it is quoted into the text.
  detail::Stmt del(db, "DELETE FROM " + detail::quoted(row.table_name) + " WHERE \"id\" = ? AND COALESCE(\"sync_seq\", 0) = 0");
  del.bind(1, row.row_id);
  // Stepped by hand so that a constraint failure can be told from other errors: it only means the
  // row stays.
  const int rc = sqlite3_step(del.raw());
  if (rc == SQLITE_DONE) return sqlite3_changes(db) > 0;
  // The low byte is the primary result code. A foreign key failure may arrive as the extended code
  // 787, and 787 & 0xff is 19, SQLITE_CONSTRAINT.
  if ((rc & 0xff) != SQLITE_CONSTRAINT) detail::throw_db(db);
  log::warn("brenvik_sync_core::outbox", "sync: refused " + row.table_name + " row " + row.row_id +
                                             " kept, as the table holds on to it \u2014 " + sqlite3_errmsg(db));
  return false;
}

}  // namespace

// Rows being sent still count as pending, so the number does not dip while a batch is out; synced
// and failed rows count as neither. SUM over no rows is NULL, which COALESCE turns into 0.
OutboxCounts outbox_counts(sqlite3* db, std::string_view shop_id) {
  detail::Stmt q(db,
                 "SELECT COALESCE(SUM(status IN ('pending','syncing')),0), COALESCE(SUM(status = 'conflict'),0)\n"
                 "         FROM sync_outbox WHERE shop_id = ?");
  q.bind(1, shop_id);
  if (!q.step()) return {};
  return {q.int64(0), q.int64(1)};
}

// Oldest first by id, so successive changes of one row are sent in the order they were queued.
// Loading leaves the status alone; until mark_batch_syncing runs, a second load returns the same
// rows.
std::vector<OutboxRow> load_pending_batch(sqlite3* db, std::string_view shop_id, std::int64_t limit) {
  detail::Stmt q(db,
                 "SELECT id, table_name, operation, row_id, payload, known_updated_at, base, attempt_count, turn_id, "
                 "created_at\n"
                 "         FROM sync_outbox WHERE shop_id = ? AND status = 'pending' ORDER BY id ASC LIMIT ?");
  q.bind(1, shop_id).bind(2, limit);
  std::vector<OutboxRow> out;
  while (q.step()) {
    OutboxRow r;
    r.id = q.int64(0);
    r.table_name = q.text(1);
    r.operation = q.text(2);
    r.row_id = q.text(3);
    r.payload = q.text(4);
    r.known_updated_at = q.opt_text(5);
    r.base = q.opt_text(6);
    r.attempt_count = q.int64(7);
    r.turn_id = q.opt_text(8);
    r.created_at = q.text(9);
    out.push_back(std::move(r));
  }
  return out;
}

// Splits off rows whose stored JSON cannot be parsed and returns the rest in their order. Left
// pending, such a row would be loaded again with each batch.
std::vector<OutboxRow> set_aside_unreadable(sqlite3* db, std::vector<OutboxRow> batch) {
  std::vector<OutboxRow> readable;
  readable.reserve(batch.size());
  for (auto& r : batch) {
    std::string error;
    // A delete is sent by its id alone, so its payload and base are not checked.
    if (r.operation != "delete") {
      if (!detail::read_stored_json(r.payload, &error)) error = "unreadable payload: " + error;
      else if (r.base && !detail::read_stored_json(*r.base, &error)) error = "unreadable base: " + error;
    }
    if (error.empty()) {
      readable.push_back(std::move(r));
      continue;
    }
    // The status condition leaves alone a row that has stopped being pending since it was loaded.
    detail::Stmt(db, outbox_update("status = 'failed', issue_type = 'unreadable', last_error = ?",
                                   "id = ? AND status = 'pending'"))
        .bind(1, error)
        .bind(2, r.id)
        .run();
  }
  return readable;
}

// The syncing mark is what requeue_failed_batch, reset_syncing_rows and the handling of unanswered
// rows look for when they put rows back.
void mark_batch_syncing(sqlite3* db, const std::vector<OutboxRow>& batch) {
  if (batch.empty()) return;
  detail::exec(db, outbox_update("status = 'syncing'", id_list(batch)));
}

// Builds one mutation per row, in batch order and without skipping any, so that a result's index
// leads back to its row.
nlohmann::json to_push_mutations(const std::vector<OutboxRow>& batch) {
  auto out = nlohmann::json::array();
  for (const auto& r : batch) {
    nlohmann::json m = nlohmann::json::object();
    const bool is_delete = r.operation == "delete";
    m["table"] = r.table_name;
    // Every operation other than delete goes out as an upsert.
    m["operation"] = is_delete ? "delete" : "upsert";
    if (is_delete) {
      m["id"] = r.row_id;
    } else {
      // An unreadable payload would leave the mutation without its row, so set_aside_unreadable
      // belongs before this.
      if (auto row = detail::read_stored_json(r.payload)) m["row"] = std::move(*row);
      if (r.base)
        if (auto base = detail::read_stored_json(*r.base)) m["base"] = std::move(*base);
    }
    if (r.known_updated_at) m["known_updated_at"] = *r.known_updated_at;
    // The time of the change is sent only along with a turn.
    if (r.turn_id) {
      m["turn_id"] = *r.turn_id;
      m["made_at"] = r.created_at;
    }
    out.push_back(std::move(m));
  }
  return out;
}

nlohmann::json load_batch_turns(sqlite3* db, const std::vector<OutboxRow>& batch) {
  std::vector<std::string> ids;
  for (const auto& r : batch)
    if (r.turn_id) ids.push_back(*r.turn_id);
  // unique drops only neighbouring duplicates, so the ids are sorted first: b, a, b becomes a, b
  // and the query gets two placeholders.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto out = nlohmann::json::array();
  if (ids.empty()) return out;
  std::string sql = "SELECT id, seller_id, started_at FROM sync_turns WHERE id IN (";
  for (std::size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  detail::Stmt q(db, sql);
  // SQLite numbers parameters from 1. An id with no row in sync_turns is simply absent from the
  // result.
  for (std::size_t i = 0; i < ids.size(); ++i) q.bind(static_cast<int>(i + 1), ids[i]);
  while (q.step()) out.push_back({{"id", q.text(0)}, {"seller_id", q.text(1)}, {"started_at", q.text(2)}});
  return out;
}

nlohmann::json push_body(nlohmann::json mutations, nlohmann::json turns) {
  nlohmann::json body = {{"mutations", std::move(mutations)}};
  if (!turns.empty()) body["turns"] = std::move(turns);
  return body;
}

// An answer without results gives an empty list, and apply_push_results then returns the whole
// batch to pending. One malformed result throws before anything has been written.
std::vector<PushResult> read_push_response(const nlohmann::json& answer) {
  if (!answer.is_object()) bad_answer("invalid type: expected struct PushResponse");
  std::vector<PushResult> out;
  auto results = answer.find("results");
  if (results == answer.end()) return out;
  if (!results->is_array()) bad_answer("invalid type for `results`, expected a sequence");
  for (const auto& r : *results) out.push_back(read_push_result(r));
  return out;
}

// Settles a whole batch in one transaction: each answered row gets its new status, unanswered rows
// go back to pending, and refused rows may be taken off their tables. Returns the names of the
// tables that lost a row, each once.
std::vector<std::string> apply_push_results(sqlite3* db, ColumnCache& cache, const std::vector<OutboxRow>& batch,
                                            const std::vector<PushResult>& results) {
  detail::Transaction tx(db);
  std::vector<bool> named(batch.size(), false);
  std::vector<const OutboxRow*> refused_in_place;
  // A sale waits for the write lock while this holds it: rows answered "ok" one after another (nearly
  // every answer) are marked sent by one statement, as each would be by its own.
  std::vector<std::int64_t> sent;
  auto mark_sent = [&] {
    if (sent.empty()) return;
    detail::exec(db, outbox_update("status = 'synced'", id_list(sent)));
    sent.clear();
  };
  for (const auto& result : results) {
    // An index outside the batch is ignored: with 3 rows, only 0 to 2 name one.
    if (result.index >= batch.size()) continue;
    const auto& row = batch[result.index];
    named[result.index] = true;
    if (result.ok) {
      sent.push_back(row.id);
      continue;
    }
    // Writes the collected "ok" rows before this refusal, so updates keep the order of the
    // answers. If one index is answered twice, the later answer stands.
    mark_sent();
    const std::string where = "id = ?";
    // A refusal without an error object is treated as a server error and so may be retried.
    const std::string code = result.error ? result.error->code : "server_error";
    if (result.error && code == "conflict") {
      detail::Stmt q(db, outbox_update("status = 'conflict', issue_type = 'conflict', server_row = ?, "
                                       "conflict_fields = ?, attempt_count = attempt_count + 1",
                                       where));
      if (result.error->server_row) q.bind(1, compact(*result.error->server_row));
      else q.bind_null(1);
      if (result.error->conflict_fields.empty()) q.bind_null(2);
      else q.bind(2, compact(nlohmann::json(result.error->conflict_fields)));
      q.bind(3, row.id).run();
    } else if (code == "server_error" && row.attempt_count <= 2) {
      // Uses the count from when the batch was loaded: rows at 0, 1 or 2 go back to pending, a row
      // at 3 fails. Counted failures in requeue_failed_batch raise the same number and use up
      // these tries.
      detail::Stmt(db, outbox_update("status = 'pending', issue_type = 'server_error', last_error = 'server_error', "
                                     "attempt_count = attempt_count + 1",
                                     where))
          .bind(1, row.id)
          .run();
    } else {
      const std::string& said = result.error && result.error->message ? *result.error->message : code;
      detail::Stmt(db, outbox_update("status = 'failed', issue_type = ?, last_error = ?, attempt_count = attempt_count + 1",
                                     where))
          .bind(1, code)
          .bind(2, said)
          .bind(3, row.id)
          .run();
      // Only remembered here; a refused delete has no new row to take back. The pointer stays
      // valid because batch is not changed.
      if (row.operation == "upsert" && refusal_takes_row_back(code)) refused_in_place.push_back(&row);
    }
  }
  mark_sent();
  std::vector<std::int64_t> unanswered;
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (!named[i]) unanswered.push_back(batch[i].id);
  // No attempt is counted for a row the shop did not mention.
  if (!unanswered.empty()) detail::exec(db, outbox_update("status = 'pending'", id_list(unanswered) + " AND status = 'syncing'"));
  // After every row of the batch has its answer, so that a later change of the same row, sent with it,
  // counts as what it became.
  std::vector<std::string> changed;
  for (const auto* row : refused_in_place) {
    if (!take_back(db, cache, *row)) continue;
    log::info("brenvik_sync_core::outbox", "sync: took back " + row->table_name + " row " + row->row_id +
                                               ", which the shop refused");
    if (std::find(changed.begin(), changed.end(), row->table_name) == changed.end()) changed.push_back(row->table_name);
  }
  // Runs once per table after all rows are taken back, and before the commit, so the removals and
  // the replay land together.
  for (const auto& table : changed) replay_table_rejects(db, table, discover_columns(db, cache, table));
  tx.commit();
  return changed;
}

void requeue_failed_batch(sqlite3* db, const std::vector<OutboxRow>& batch, const SyncError& failure) {
  if (batch.empty()) return;
  const std::string where = id_list(batch) + " AND status = 'syncing'";
  // A missing token, a 401 or a 429 says nothing about the rows themselves, so they go back
  // without using up an attempt.
  const bool uncounted = failure.kind() == SyncError::Kind::NoAccessToken ||
                         (failure.kind() == SyncError::Kind::Http && (failure.status() == 401 || failure.status() == 429));
  if (uncounted) {
    detail::exec(db, outbox_update("status = 'pending'", where));
    return;
  }
  // A 503 is recorded as server_error; a 404 or a failure without an HTTP status is recorded as
  // network.
  const char* issue = failure.kind() == SyncError::Kind::Http && failure.status() >= 500 ? "server_error" : "network";
  detail::Stmt(db, outbox_update("status = 'pending', attempt_count = attempt_count + 1, issue_type = ?, last_error = ?",
                                 where))
      .bind(1, issue)
      .bind(2, failure.what())
      .run();
}

// Frees rows left in syncing by a push that was never settled. Run during a push, it would let
// rows already on their way be loaded again.
void reset_syncing_rows(sqlite3* db, std::string_view shop_id) {
  detail::Stmt(db, outbox_update("status = 'pending'", "shop_id = ? AND status = 'syncing'")).bind(1, shop_id).run();
}

// Gives rows refused with table_not_writable another try and returns how many there were.
// attempt_count is kept, so a row already at 3 fails at its next server_error.
std::int64_t requeue_not_writable(sqlite3* db, std::string_view shop_id) {
  detail::Stmt(db, outbox_update("status = 'pending', issue_type = NULL, last_error = NULL",
                                 "shop_id = ? AND status = 'failed' AND issue_type = 'table_not_writable'"))
      .bind(1, shop_id)
      .run();
  // Reports the most recent change on this connection, so no other write may come between the
  // update and this call.
  return sqlite3_changes(db);
}

// Age is taken from created_at, not from when the row was sent. Rows in other states are kept
// however old they are.
void prune_synced_rows(sqlite3* db, std::string_view shop_id) {
  detail::Stmt(db,
               "DELETE FROM sync_outbox WHERE shop_id = ? AND status = 'synced' AND created_at < datetime('now', ?)")
      .bind(1, shop_id)
      .bind(2, "-7 days")
      .run();
}

}  // namespace brenvik::sync
