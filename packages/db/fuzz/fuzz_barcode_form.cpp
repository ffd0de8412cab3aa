// Any bytes stored as a barcode: barcode_form() answers a text no longer than what it was given, and
// the form of that form is itself, so a code the index holds and the same code looked up in its form
// always meet.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brenvik/db/barcode_form.h"

namespace {

std::string form(sqlite3_stmt* st, const std::string& text) {
  sqlite3_reset(st);
  sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_ROW) std::abort();
  auto p = sqlite3_column_text(st, 0);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, 0)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    if (sqlite3_open(":memory:", &opened) != SQLITE_OK || brenvik_register_barcode_form(opened) != SQLITE_OK) std::abort();
    return opened;
  }();
  static sqlite3_stmt* st = [] {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT barcode_form(?)", -1, &prepared, nullptr) != SQLITE_OK) std::abort();
    return prepared;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string once = form(st, text);
  if (once.size() > text.size()) std::abort();
  if (form(st, once) != once) std::abort();
  return 0;
}
