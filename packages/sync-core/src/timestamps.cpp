/*
 * Finds text timestamps that have a space between date and time and rewrites them to one UTC form
 * with a T, three millisecond digits and a Z. The repair takes the columns to look at from the
 * schema, reads the suspect values of one column at a time, and updates them by rowid in a
 * transaction of that column's own. The parsing needs no database and refuses text that does not
 * fit, which the repair then leaves as stored.
 */
#include "brenvik/sync_core/timestamps.h"

#include <utility>
#include <vector>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/columns.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The escaped underscore has to match literally; as a wildcard it would also let in a column such
// as `format`.
constexpr std::string_view kListColumns =
    "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p\n"
    "         WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' AND m.name NOT LIKE 'sync_%'\n"
    "           AND p.name LIKE '%\\_at' ESCAPE '\\'";

// Rolls the open transaction back unless it was committed.
struct Transaction {
  sqlite3* db;
  bool open = true;
  explicit Transaction(sqlite3* d) : db(d) { detail::exec(db, "BEGIN IMMEDIATE"); }
  void commit() {
    detail::exec(db, "COMMIT");
    open = false;
  }
  ~Transaction() {
    // The result is ignored because this may run while an exception is already passing through.
    if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

}  // namespace

// `2026-01-02 03:04:05.5+00` becomes `2026-01-02T03:04:05.500Z`. On false, out keeps what it held.
bool normalize_timestamp_into(std::string_view s, std::string& out) {
  if (s.size() < 19 || s[10] != ' ') return false;
  for (std::size_t i = 0; i < 19; ++i) {
    char want = "dddd-dd-dd dd:dd:dd"[i];
    if (want == 'd' ? !is_digit(s[i]) : s[i] != want) return false;
  }
  std::string_view rest = s.substr(19);
  std::string_view fraction;
  if (!rest.empty() && rest.front() == '.') {
    std::size_t n = 1;
    while (n < rest.size() && is_digit(rest[n])) ++n;
    fraction = rest.substr(1, n - 1);
    rest.remove_prefix(n);
  }
  // The clock digits are copied unshifted, so only a zero offset may pass; text without a zone is
  // refused too.
  if (rest != "Z" && rest != "+00" && rest != "+0000" && rest != "+00:00") return false;
  char ms[3] = {'0', '0', '0'};
  // Digits past the third are cut, not rounded: .1239 gives 123, and a missing fraction gives 000.
  for (std::size_t i = 0; i < fraction.size() && i < 3; ++i) ms[i] = fraction[i];
  out.assign(s.substr(0, 10)).append("T").append(s.substr(11, 8)).append(".").append(ms, 3).append("Z");
  return true;
}

std::optional<std::string> normalize_timestamp(std::string_view s) {
  std::string out;
  if (!normalize_timestamp_into(s, out)) return std::nullopt;
  return out;
}

void repair_timestamps(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> pairs;
  {
    detail::Stmt list(db, kListColumns);
    while (list.step()) pairs.emplace_back(list.text(0), list.text(1));
  }
  for (const auto& [table, column] : pairs) {
    // Names from sqlite_master go into SQL text only when they cannot break out of their quotes.
    if (!is_plain_identifier(table) || !is_plain_identifier(column)) continue;
    std::string col = detail::quoted(column);
    std::string tab = detail::quoted(table);
    std::vector<std::pair<std::string, std::string>> candidates;
    {
      detail::Stmt query(db, "SELECT rowid || '', " + col + " FROM " + tab + " WHERE substr(" + col + ", 11, 1) = ' '");
      while (query.step()) candidates.emplace_back(query.text(0), query.text(1));
    }
    if (candidates.empty()) continue;
    Transaction tx(db);
    long count = 0;
    // Declared after tx, so it is destroyed before a rollback runs.
    detail::Stmt update(db, "UPDATE " + tab + " SET " + col + " = ? WHERE rowid = ?");
    for (const auto& [rowid, value] : candidates) {
      auto fixed = normalize_timestamp(value);
      if (!fixed) continue;
      update.reset();
      update.bind(1, *fixed).bind(2, rowid).run();
      ++count;
    }
    tx.commit();
    log::info("brenvik_sync_core::timestamps",
              "sync: normalized " + std::to_string(count) + " " + table + "." + column + " timestamps");
  }
}

}  // namespace brenvik::sync
