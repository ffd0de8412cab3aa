// Server rows of one table written into it within the caller's open transaction: the pending-edit
// overlay, the guarded upsert of each row layout, the binding rules and the parking of refused rows,
// shared by every way rows arrive (trees from change events and parked rows, the text of a download
// page). Internal to sync-core; one thread, inside a job of the connection it was given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/json/compact.h"
#include "brenvik/sync_core/apply.h"

namespace brenvik::sync::detail {

class RowWriter {
 public:
  // Reads the table's unsent local edits (once: the caller's transaction keeps them from changing).
  // `statements` (the connection's cache, may be null) keeps each layout's statement across calls.
  RowWriter(sqlite3* db, std::string_view table, const TableColumns& columns, db::StatementCache* statements);
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // One row; the number of rows it changed (0 when kept, skipped or parked).
  std::int64_t write(const nlohmann::json& row);
  // Every row of the JSON array at the cursor, read strictly and bound as it is read (no tree is built);
  // leaves the cursor after the array. Consecutive rows with the same columns are written together,
  // several to a statement, which does for each what its own statement would (a refusal among them
  // undoes that statement and its rows are written one by one, so that the refused one is parked).
  // Throws json::ParseError for text the reader refuses, SyncError for the database.
  std::int64_t write_array(json::Cursor& cursor);

 private:
  // One column's value in a row read from text.
  struct Slot {
    enum class Kind : std::uint8_t { Absent, Null, Int, Real, String, JsonText, Tree };
    Kind kind = Kind::Absent;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;                 // String, JsonText: into the page text or `buffer`
    std::string buffer;                    // a decoded string or a nested value's compact JSON
    std::string stamp;                     // a String's normalised timestamp form, when it has one
    const nlohmann::json* tree = nullptr;  // Tree: an unsent edit's value laid over the row
  };
  using Row = std::vector<Slot>;
  // A row read and waiting for its statement: its id and its text as received (for parking).
  struct Held {
    std::string_view id;  // the row's own id slot: kept until the statement has run
    std::string_view text;
  };

  void read_row(json::Cursor& cursor, Row& row);
  void read_value(json::Cursor& cursor, Slot& slot);
  bool prepare_row(Row& row);
  void bind_row(sqlite3_stmt* stmt, int first, Row& row, const std::vector<std::uint32_t>& layout);
  std::int64_t flush();
  std::size_t column_of(std::string_view key, std::size_t position);
  // Runs the bound statement; a constraint refusal parks the row (`received` gives it as it came).
  template <class Received>
  std::int64_t run(sqlite3_stmt* stmt, std::string_view id, const Received& received);
  sqlite3_stmt* upsert(const std::vector<std::uint32_t>& layout, std::size_t rows = 1);

  sqlite3* db_;
  std::string table_;
  TableColumns columns_;
  std::map<std::string, PendingEdits, std::less<>> pending_;
  db::StatementCache* cache_;
  std::size_t id_column_;

  // The columns in name order (the order of a tree's keys and of every statement's column list).
  std::vector<std::string> names_;
  std::vector<char> usable_;     // a plain identifier
  std::vector<char> defaulted_;  // NOT NULL with a default: a null is left out

  struct Upsert {
    std::vector<std::uint32_t> layout;
    std::size_t rows;
    sqlite3_stmt* stmt;
  };
  std::vector<Upsert> upserts_;
  std::size_t last_ = 0;
  std::uint64_t evictions_seen_ = 0;

  // Reused from row to row.
  std::vector<std::uint32_t> layout_;
  std::vector<const nlohmann::json*> values_;
  std::vector<std::uint32_t> key_order_;   // column of each key of the previous row, by position
  std::vector<std::string> other_keys_;    // keys of the row that are no column
  std::string key_buffer_;
  json::CompactReader compact_;
  // The rows of text waiting for one statement: rows_[0 .. held_.size()) share `batch_layout_`;
  // rows_[held_.size()] takes the row being read.
  std::size_t batch_max_ = 1;
  std::vector<Row> rows_;
  std::vector<Held> held_;
  std::vector<std::uint32_t> batch_layout_;
};

}  // namespace brenvik::sync::detail
