// A real SQLite file in a private temporary folder, removed afterwards.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

struct TestDb {
  std::filesystem::path dir;
  sqlite3* db = nullptr;

  TestDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sync-core-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    if (sqlite3_open((dir / "shop.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    // The tests write beside a running actor: wait for its write lock as the program's pool does,
    // instead of failing with "database is locked" when a slow run (a sanitizer's) meets it.
    sqlite3_busy_timeout(db, 5000);
  }
  ~TestDb() {
    sqlite3_close(db);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(msg);
    }
  }

  // The rows' first column joined with "|" (NULL as "NULL").
  std::string column(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    std::string out;
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!first) out += "|";
      first = false;
      auto p = sqlite3_column_text(st, 0);
      out += p ? reinterpret_cast<const char*>(p) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
  }
};

// An object {"id": id, "v": [[[...]]]} whose array nests `depth` deep: text a page can store in any
// JSON column, far past what any reader of stored JSON may follow.
inline std::string deeply_nested_row(const std::string& id, std::size_t depth = 100'000) {
  return "{\"id\":\"" + id + "\",\"v\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}
