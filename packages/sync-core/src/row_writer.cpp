#include "row_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "brenvik/db/statement_cache.h"
#include "brenvik/json/parse.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/columns.h"
#include "brenvik/sync_core/timestamps.h"
#include "sqlite_stmt.h"

namespace brenvik::sync::detail {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::apply";
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool is_parkable_refusal(int extended) {
  switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_FOREIGNKEY:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_CHECK:
      return true;
    default:
      return false;
  }
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The row as it was received, as the parked copy keeps it: compact JSON with its keys in order.
std::string received_text(const nlohmann::json& row) { return compact(row); }
std::string received_text(std::string_view row_text) { return compact(json::parse(row_text)); }

void park(sqlite3* db, std::string_view table, const std::string& id, const std::string& message,
          const std::string& row) {
  log::warn(kTarget, "sync: skipped " + std::string(table) + " row " + id + " \u2014 " + message);
  Stmt q(db,
         "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES (?, ?, ?, ?) "
         "ON CONFLICT(table_name, row_id) DO UPDATE SET error = excluded.error, row = excluded.row, "
         "at = strftime('%Y-%m-%dT%H:%M:%fZ','now')");
  q.bind(1, table).bind(2, id).bind(3, message).bind(4, row).run();
}

void check_bind(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK) throw_db(sqlite3_db_handle(stmt));
}

// Rows per statement when rows of text are written together, and the parameters one may hold (the
// smallest limit any SQLite build has).
constexpr std::size_t kBatchRows = 100;
constexpr std::size_t kMaxParameters = 999;

// The upsert of `rows` rows: the one-row statement with its VALUES tuple repeated.
std::string rows_sql(std::string sql, std::size_t rows) {
  if (rows <= 1) return sql;
  const std::size_t open = sql.find(" VALUES (") + 8;
  const std::size_t close = sql.find(')', open);
  const std::string tuple = sql.substr(open, close + 1 - open);
  std::string tuples = tuple;
  for (std::size_t i = 1; i < rows; ++i) tuples.append(", ").append(tuple);
  return sql.replace(open, tuple.size(), tuples);
}

}  // namespace

RowWriter::RowWriter(sqlite3* db, std::string_view table, const TableColumns& columns, db::StatementCache* statements)
    : db_(db), table_(table), columns_(columns), cache_(statements) {
  // Read inside the caller's transaction: no other connection can add an outbox row between this read
  // and the commit without failing this transaction's first write, so skipping by this map is the
  // same as asking sync_outbox again for every row.
  for (auto& [id, edits] : load_pending_rows_for_table(db, table, statements)) pending_.emplace(id, std::move(edits));
  for (const auto& name : columns_.names) {
    names_.push_back(name);
    usable_.push_back(is_plain_identifier(name));
    defaulted_.push_back(columns_.defaulted_not_null.contains(name));
  }
  auto id = std::lower_bound(names_.begin(), names_.end(), std::string("id"));
  id_column_ = id != names_.end() && *id == "id" ? static_cast<std::size_t>(id - names_.begin()) : kNone;
  batch_max_ = std::clamp<std::size_t>(kMaxParameters / std::max<std::size_t>(names_.size(), 1), 1, kBatchRows);
  if (cache_) evictions_seen_ = cache_->evictions();
}

RowWriter::~RowWriter() {
  if (!cache_)
    for (auto& u : upserts_) sqlite3_finalize(u.stmt);
}

// The upsert of one layout and row count: held here while the cache keeps it, else taken from the
// cache or prepared (and given to the cache, which may drop any other statement to make room).
sqlite3_stmt* RowWriter::upsert(const std::vector<std::uint32_t>& layout, std::size_t rows) {
  if (cache_ && cache_->evictions() != evictions_seen_) {
    upserts_.clear();
    last_ = 0;
    evictions_seen_ = cache_->evictions();
  }
  auto same = [&](const Upsert& u) { return u.rows == rows && u.layout == layout; };
  if (last_ < upserts_.size() && same(upserts_[last_])) return upserts_[last_].stmt;
  for (std::size_t i = 0; i < upserts_.size(); ++i)
    if (same(upserts_[i])) return upserts_[last_ = i].stmt;
  std::vector<std::string> names;
  names.reserve(layout.size());
  for (auto i : layout) names.push_back(names_[i]);
  const auto sql =
      rows_sql(build_upsert_sql(table_, names, columns_.has_sync_seq, columns_.has_updated_at, false, true), rows);
  sqlite3_stmt* stmt = cache_ ? cache_->find(sql) : nullptr;
  if (!stmt) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      throw_db(db_);
    }
    if (cache_) {
      upserts_.clear();
      cache_->insert(sql, stmt);
      evictions_seen_ = cache_->evictions();
    }
  }
  upserts_.push_back({layout, rows, stmt});
  last_ = upserts_.size() - 1;
  return stmt;
}

template <class Received>
std::int64_t RowWriter::run(sqlite3_stmt* stmt, std::string_view id, const Received& received) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    const std::int64_t changed = sqlite3_changes(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return changed;
  }
  const int extended = sqlite3_extended_errcode(db_);
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!is_parkable_refusal(extended)) throw SyncError::db(message);
  park(db_, table_, std::string(id), message, received_text(received));
  return 0;
}

std::int64_t RowWriter::write(const nlohmann::json& row) {
  if (!row.is_object()) return 0;
  auto id_it = row.find("id");
  if (id_it == row.end() || !id_it->is_string()) return 0;
  const auto& id = id_it->get_ref<const std::string&>();
  nlohmann::json overlaid;
  const nlohmann::json* to_write = &row;
  if (!pending_.empty()) {
    if (auto p = pending_.find(id); p != pending_.end()) {
      if (std::holds_alternative<PendingDelete>(p->second)) return 0;
      overlaid = bind_row_values(row, std::get<std::vector<nlohmann::json>>(p->second));
      to_write = &overlaid;
    }
  }
  // The row's columns (`row_columns`) as indexes into `names_`, and their values, without copying:
  // both lists are in name order.
  layout_.clear();
  values_.clear();
  const auto& object = to_write->get_ref<const nlohmann::json::object_t&>();
  auto it = object.begin();
  std::size_t i = 0;
  while (it != object.end() && i < names_.size()) {
    const int order = it->first.compare(names_[i]);
    if (order < 0) {
      ++it;
    } else if (order > 0) {
      ++i;
    } else {
      if (usable_[i] && !(defaulted_[i] && it->second.is_null())) {
        layout_.push_back(static_cast<std::uint32_t>(i));
        values_.push_back(&it->second);
      }
      ++it;
      ++i;
    }
  }
  sqlite3_stmt* stmt = upsert(layout_);
  int param = 1;
  for (const auto* v : values_) bind_json_value(stmt, param++, *v);
  return run(stmt, id, row);
}

// ---- rows read from text ----

std::size_t RowWriter::column_of(std::string_view key, std::size_t position) {
  // Rows of one page mostly list their keys alike: try the column the previous row had here.
  if (position < key_order_.size()) {
    const std::uint32_t guess = key_order_[position];
    if (guess < names_.size() && names_[guess] == key) return guess;
  } else {
    key_order_.resize(position + 1, std::numeric_limits<std::uint32_t>::max());
  }
  auto found = std::lower_bound(names_.begin(), names_.end(), key,
                                [](const std::string& name, std::string_view k) { return std::string_view(name) < k; });
  if (found == names_.end() || *found != key) return kNone;
  const auto column = static_cast<std::size_t>(found - names_.begin());
  key_order_[position] = static_cast<std::uint32_t>(column);
  return column;
}

void RowWriter::read_value(json::Cursor& cursor, Slot& slot) {
  const int c = cursor.peek();
  switch (c) {
    case '"':
      slot.text = cursor.read_string_view(slot.buffer);
      slot.kind = Slot::Kind::String;
      return;
    case 't':
    case 'f':
      cursor.read_literal(c == 't' ? "true" : "false");
      slot.integer = c == 't' ? 1 : 0;
      slot.kind = Slot::Kind::Int;
      return;
    case 'n':
      cursor.read_literal("null");
      slot.kind = Slot::Kind::Null;
      return;
    case '{':
    case '[':
      // A list or object is stored as its compact JSON text, keys in order, as a tree writes it.
      slot.buffer.clear();
      compact_.read(cursor, slot.buffer);
      slot.text = slot.buffer;
      slot.kind = Slot::Kind::JsonText;
      return;
    case -1:
      cursor.fail_here("EOF while parsing a value");
    default:
      break;
  }
  if (c != '-' && (c < '0' || c > '9')) cursor.fail_here("expected value");
  const json::Number n = cursor.read_number();
  switch (n.kind) {
    case json::Number::Kind::UInt:
      if (n.uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        slot.integer = static_cast<std::int64_t>(n.uint);
        slot.kind = Slot::Kind::Int;
      } else {
        slot.real = static_cast<double>(n.uint);
        slot.kind = Slot::Kind::Real;
      }
      return;
    case json::Number::Kind::Int:
      slot.integer = n.sint;
      slot.kind = Slot::Kind::Int;
      return;
    case json::Number::Kind::Float:
      slot.real = n.real;
      slot.kind = Slot::Kind::Real;
      return;
  }
}

// One row object at the cursor into `row`, every slot of it set afresh.
void RowWriter::read_row(json::Cursor& cursor, Row& row) {
  row.resize(names_.size());
  for (auto& slot : row) slot.kind = Slot::Kind::Absent;
  other_keys_.clear();
  cursor.enter();
  cursor.advance();
  if (cursor.peek() == '}') {
    cursor.advance();
  } else {
    for (std::size_t position = 0;; ++position) {
      const int k = cursor.peek();
      if (k < 0) cursor.fail_here("EOF while parsing an object");
      if (k != '"') cursor.fail_here("key must be a string");
      const std::string_view key = cursor.read_string_view(key_buffer_);
      const std::size_t key_end = cursor.offset() - 1;
      const std::size_t column = column_of(key, position);
      bool repeated = false;
      if (column != kNone) {
        repeated = row[column].kind != Slot::Kind::Absent;
      } else {
        repeated = std::find(other_keys_.begin(), other_keys_.end(), key) != other_keys_.end();
        if (!repeated) other_keys_.emplace_back(key);
      }
      if (repeated) cursor.fail("duplicate field `" + std::string(key) + "`", key_end);
      cursor.expect_colon();
      if (column != kNone) read_value(cursor, row[column]);
      else cursor.skip_value();
      if (!cursor.next_or_close('}', "expected `,` or `}`")) break;
    }
  }
  cursor.leave();
}

// Its unsent edits laid over the row and its layout (in `layout_`); false when it is skipped: no text
// id, or an unsent deletion.
bool RowWriter::prepare_row(Row& row) {
  if (id_column_ == kNone || row[id_column_].kind != Slot::Kind::String) return false;
  const std::string_view id = row[id_column_].text;
  if (!pending_.empty()) {
    if (auto p = pending_.find(id); p != pending_.end()) {
      if (std::holds_alternative<PendingDelete>(p->second)) return false;
      // Each unsent edit's fields but "id" and "sync_seq" laid over the row, oldest first.
      for (const auto& edit : std::get<std::vector<nlohmann::json>>(p->second)) {
        if (!edit.is_object()) continue;
        for (auto field = edit.begin(); field != edit.end(); ++field) {
          if (field.key() == "id" || field.key() == "sync_seq") continue;
          auto at = std::lower_bound(names_.begin(), names_.end(), field.key());
          if (at == names_.end() || *at != field.key()) continue;
          Slot& slot = row[static_cast<std::size_t>(at - names_.begin())];
          slot.kind = Slot::Kind::Tree;
          slot.tree = &field.value();
        }
      }
    }
  }
  layout_.clear();
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Slot& slot = row[i];
    if (slot.kind == Slot::Kind::Absent || !usable_[i]) continue;
    const bool null = slot.kind == Slot::Kind::Null || (slot.kind == Slot::Kind::Tree && slot.tree->is_null());
    if (null && defaulted_[i]) continue;
    layout_.push_back(static_cast<std::uint32_t>(i));
  }
  return true;
}

// Binds the row's values from parameter `first` on. Strings stay where they are (the page text or the
// row's own buffers, both kept until the statement has run).
void RowWriter::bind_row(sqlite3_stmt* stmt, int first, Row& row, const std::vector<std::uint32_t>& layout) {
  int index = first;
  for (auto column : layout) {
    Slot& slot = row[column];
    switch (slot.kind) {
      case Slot::Kind::Absent:
      case Slot::Kind::Null:
        check_bind(stmt, sqlite3_bind_null(stmt, index));
        break;
      case Slot::Kind::Int:
        check_bind(stmt, sqlite3_bind_int64(stmt, index, slot.integer));
        break;
      case Slot::Kind::Real:
        check_bind(stmt, sqlite3_bind_double(stmt, index, slot.real));
        break;
      case Slot::Kind::String:
        if (normalize_timestamp_into(slot.text, slot.stamp)) {
          check_bind(stmt, sqlite3_bind_text(stmt, index, slot.stamp.data(), static_cast<int>(slot.stamp.size()),
                                             SQLITE_STATIC));
          break;
        }
        [[fallthrough]];
      case Slot::Kind::JsonText:
        check_bind(stmt, sqlite3_bind_text(stmt, index, slot.text.data(), static_cast<int>(slot.text.size()),
                                           SQLITE_STATIC));
        break;
      case Slot::Kind::Tree:
        bind_json_value(stmt, index, *slot.tree);
        break;
    }
    ++index;
  }
}

// Writes the held rows: all in one statement when there is a full batch of them, else (and when that
// statement is refused) one statement each.
std::int64_t RowWriter::flush() {
  const std::size_t count = held_.size();
  if (count == 0) return 0;
  std::int64_t written = 0;
  bool one_by_one = true;
  if (count == batch_max_ && count > 1) {
    sqlite3_stmt* stmt = upsert(batch_layout_, count);
    const int width = static_cast<int>(batch_layout_.size());
    for (std::size_t r = 0; r < count; ++r) bind_row(stmt, 1 + static_cast<int>(r) * width, rows_[r], batch_layout_);
    const int rc = sqlite3_step(stmt);
    const int extended = sqlite3_extended_errcode(db_);
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    if (rc == SQLITE_DONE) written = sqlite3_changes(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE) {
      one_by_one = false;
    } else if (!is_parkable_refusal(extended)) {
      throw SyncError::db(message);
    }
    // A refusal undid the whole statement: its rows go again one by one, and the refused one is parked.
  }
  if (one_by_one) {
    sqlite3_stmt* stmt = upsert(batch_layout_, 1);
    for (std::size_t r = 0; r < count; ++r) {
      bind_row(stmt, 1, rows_[r], batch_layout_);
      written += run(stmt, held_[r].id, held_[r].text);
    }
  }
  held_.clear();
  return written;
}

std::int64_t RowWriter::write_array(json::Cursor& cursor) {
  const int c = cursor.peek();
  if (c != '[') {
    if (c < 0) cursor.fail_here("EOF while parsing a value");
    cursor.fail_here("invalid type: expected a sequence of rows");
  }
  cursor.enter();
  cursor.advance();
  rows_.resize(batch_max_ + 1);
  held_.clear();
  std::int64_t written = 0;
  if (cursor.peek() == ']') {
    cursor.advance();
  } else {
    for (;;) {
      if (cursor.peek() != '{') {
        cursor.skip_value();  // not an object: skipped, as a tree that is not one
      } else {
        const std::size_t start = cursor.offset();
        Row& row = rows_[held_.size()];
        read_row(cursor, row);
        const std::string_view text = cursor.text().substr(start, cursor.offset() - start);
        if (prepare_row(row)) {
          if (!held_.empty() && layout_ != batch_layout_) {
            // Another set of columns: the rows held so far go first, and this one starts the next batch
            // (the rows' storage is swapped, not moved, so what points into it stays valid).
            written += flush();
            std::swap(rows_[0], row);
          }
          if (held_.empty()) batch_layout_ = layout_;
          held_.push_back({rows_[held_.size()][id_column_].text, text});
          if (held_.size() == batch_max_) written += flush();
        }
      }
      if (!cursor.next_or_close(']', "expected `,` or `]`")) break;
    }
  }
  cursor.leave();
  return written + flush();
}

}  // namespace brenvik::sync::detail
