#pragma once
// A full-text score equal to SQLite's bm25() for every row, computed without a length look-up per
// match: `cached_bm25(<fts table>, '<its name>' [, column weights])`. Registered on each shop
// database connection as it opens. Per connection, used on that connection's thread only.

#include <sqlite3.h>

extern "C" int brenvik_register_cached_bm25(sqlite3* db);
