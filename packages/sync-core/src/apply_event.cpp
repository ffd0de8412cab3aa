#include <sqlite3.h>

#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

std::optional<std::string> string_id(const std::optional<nlohmann::json>& row) {
  if (!row || !row->is_object()) return std::nullopt;
  auto it = row->find("id");
  if (it == row->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool apply_event(sqlite3* db, const TableColumns& columns, const SyncEvent& event) {
  if (!is_plain_identifier(event.table) || is_protected_table(event.table)) return false;
  if (event.event == "DELETE") {
    auto id = string_id(event.row);
    if (!id) id = string_id(event.old_row);
    if (!id) return false;
    detail::Stmt q(db, "DELETE FROM " + detail::quoted(event.table) + " WHERE \"id\" = ?");
    q.bind(1, *id).run();
    return sqlite3_changes(db) > 0;
  }
  if (!event.row) return false;
  return apply_rows(db, event.table, {*event.row}, columns) > 0;
}

}  // namespace brenvik::sync
