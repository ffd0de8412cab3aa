// Timestamp normalisation: the shop database's one timestamp form is YYYY-MM-DDTHH:MM:SS.fffZ (UTC),
// which sorts as time does. Texts written with a space between date and time and a UTC suffix are
// rewritten into it.
//
// `normalize_timestamp` is pure. `repair_timestamps` runs on a connection the caller holds (inside
// the pool's worker for that connection); it opens and commits its own transactions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace brenvik::sync {

// "YYYY-MM-DD HH:MM:SS[.digits*](Z|+00|+0000|+00:00)" -> "YYYY-MM-DDTHH:MM:SS.fffZ" (fraction padded
// with zeros or cut to three digits; digit values are not range-checked); none for anything else.
std::optional<std::string> normalize_timestamp(std::string_view text);
// The same into `out` (replaced; its storage reused), true when `text` is one; `out` untouched otherwise.
bool normalize_timestamp_into(std::string_view text, std::string& out);

// Rewrites space-separated timestamps in every "_at" column of the shop's own tables (not "sqlite_*",
// not "sync_*"), one transaction per column, logging "sync: normalized N table.column timestamps"
// for each column that had candidates. Tables and columns whose names are not plain identifiers are
// skipped. Throws SyncError (db) at the first failing statement; columns committed before it stay.
void repair_timestamps(sqlite3* db);

}  // namespace brenvik::sync
