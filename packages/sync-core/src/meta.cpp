/*
 * Reads and writes per-shop key/value entries in sync_meta. Each statement is limited to one
 * shop_id, so the same key can hold a different value for each shop.
 */
#include "brenvik/sync_core/meta.h"

#include "sqlite_stmt.h"

namespace brenvik::sync {

// nullopt means there is no row, which callers can tell apart from a stored empty value.
std::optional<std::string> meta_get(sqlite3* db, std::string_view shop_id, std::string_view key) {
  detail::Stmt q(db, "SELECT value FROM sync_meta WHERE shop_id = ? AND key = ?");
  q.bind(1, shop_id).bind(2, key);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

void meta_set(sqlite3* db, std::string_view shop_id, std::string_view key, std::string_view value) {
  detail::Stmt q(db,
                 "INSERT INTO sync_meta (shop_id, key, value) VALUES (?, ?, ?)\n"
                 "         ON CONFLICT (shop_id, key) DO UPDATE SET value = excluded.value");
  q.bind(1, shop_id).bind(2, key).bind(3, value).run();
}

void meta_delete(sqlite3* db, std::string_view shop_id, std::string_view key) {
  detail::Stmt q(db, "DELETE FROM sync_meta WHERE shop_id = ? AND key = ?");
  q.bind(1, shop_id).bind(2, key).run();
}

void meta_delete_prefix(sqlite3* db, std::string_view shop_id, std::string_view prefix) {
  // Compared through substr and not LIKE, so % and _ in a prefix stand for themselves.
  detail::Stmt q(db, "DELETE FROM sync_meta WHERE shop_id = ? AND substr(key, 1, ?) = ?");
  // substr() counts characters, not bytes.
  std::int64_t chars = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: "é" is two bytes but
  // counts as 1.
  for (char c : prefix)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  q.bind(1, shop_id).bind(2, chars).bind(3, prefix).run();
}

}  // namespace brenvik::sync
