// The per-shop key/value store `sync_meta`: what the engine remembers between runs about one shop.
//
// Each operation is one statement on the connection the caller holds (in autocommit, or inside the
// caller's transaction so that several changes land together). Every operation touches only the
// given shop's rows. Failures throw SyncError (db).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace brenvik::sync {

std::optional<std::string> meta_get(sqlite3* db, std::string_view shop_id, std::string_view key);
// Inserts or replaces the value.
void meta_set(sqlite3* db, std::string_view shop_id, std::string_view key, std::string_view value);
// Deleting a key that is not set is no error.
void meta_delete(sqlite3* db, std::string_view shop_id, std::string_view key);
// Deletes every key of the shop whose first characters are exactly `prefix` ("_" is no wildcard).
void meta_delete_prefix(sqlite3* db, std::string_view shop_id, std::string_view prefix);

}  // namespace brenvik::sync
