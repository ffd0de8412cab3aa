#pragma once
// A full-text score equal to SQLite's bm25() for every row, computed without a length look-up per
// match: `cached_bm25(<fts table>, '<its name>' [, column weights])`; and the k best matches of a
// query of ANDed phrases by that score in one call: `cached_bm25_top(<fts table>, '<its name>', k,
// direction)` (JSON groups of rowids per score, best first; see cached_bm25.c). Registered on each
// shop database connection as it opens. Per connection, used on that connection's thread only.

#include <sqlite3.h>

extern "C" int brenvik_register_cached_bm25(sqlite3* db);
