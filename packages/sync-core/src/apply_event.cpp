/*
 * Applies single change events to local tables, reporting true when a row was changed. apply_event
 * works alone, while EventBatch keeps a RowWriter per table and can reuse cached statements over
 * many events. Both take the same route: check the table name, delete by id for DELETE, otherwise
 * upsert the event's row.
 */
#include <sqlite3.h>

#include "brenvik/db/statement_cache.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "row_writer.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

std::optional<std::string> string_id(const std::optional<nlohmann::json>& row) {
  if (!row || !row->is_object()) return std::nullopt;
  auto it = row->find("id");
  if (it == row->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The row a DELETE event names: the string "id" of its row, else of its old row.
std::optional<std::string> deleted_id(const SyncEvent& event) {
  // With row {"id": 7} and old row {"id": "7"} the number is passed over and the old row's "7" is
  // used.
  auto id = string_id(event.row);
  if (!id) id = string_id(event.old_row);
  return id;
}

}  // namespace

bool apply_event(sqlite3* db, const TableColumns& columns, const SyncEvent& event) {
  if (!is_plain_identifier(event.table) || is_protected_table(event.table)) return false;
  if (event.event == "DELETE") {
    auto id = deleted_id(event);
    if (!id) return false;
    detail::Stmt q(db, "DELETE FROM " + detail::quoted(event.table) + " WHERE \"id\" = ?");
    q.bind(1, *id).run();
    return sqlite3_changes(db) > 0;
  }
  if (!event.row) return false;
  return apply_rows(db, event.table, {*event.row}, columns) > 0;
}

struct EventBatch::Tables {
  std::map<std::string, std::unique_ptr<detail::RowWriter>, std::less<>> writers;
};

EventBatch::EventBatch(sqlite3* db, db::StatementCache* statements)
    : db_(db), statements_(statements), tables_(std::make_unique<Tables>()) {}

// Defaulted here because destroying the unique_ptr needs the full definition of Tables.
EventBatch::~EventBatch() = default;

bool EventBatch::apply(const TableColumns& columns, const SyncEvent& event) {
  if (!is_plain_identifier(event.table) || is_protected_table(event.table)) return false;
  if (event.event == "DELETE") {
    auto id = deleted_id(event);
    if (!id) return false;
    const std::string sql = "DELETE FROM " + detail::quoted(event.table) + " WHERE \"id\" = ?";
    if (!statements_) {
      detail::Stmt(db_, sql).bind(1, *id).run();
      return sqlite3_changes(db_) > 0;
    }
    sqlite3_stmt* stmt = statements_->prepare(db_, sql);
    // SQLITE_STATIC makes no copy, so id must outlive the step, and the bindings are cleared
    // before it goes out of scope.
    sqlite3_bind_text(stmt, 1, id->data(), static_cast<int>(id->size()), SQLITE_STATIC);
    // The result is held back until the cached statement has been reset, so a failed delete does
    // not leave it in mid-run.
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) detail::throw_db(db_);
    return sqlite3_changes(db_) > 0;
  }
  if (!event.row) return false;
  // The writer is built on a table's first upsert; the columns passed with later events for that
  // table are not looked at.
  auto& writer = tables_->writers[event.table];
  if (!writer) writer = std::make_unique<detail::RowWriter>(db_, event.table, columns, statements_);
  return writer->write(*event.row) > 0;
}

}  // namespace brenvik::sync
