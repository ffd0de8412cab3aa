#pragma once
// A full-text score equal to SQLite's bm25() for every row, computed without a length look-up per
// match: `cached_bm25(<fts table>, '<its name>' [, column weights])`; a whole query of ANDed phrases
// ranked by that score in one call for a page of rows, `cached_bm25_rank(<fts table>, '<its name>',
// need, listed at most)`, with `cached_bm25_in_edge(token, rowid)` for the rows tied at the page's edge
// (see cached_bm25.c). Registered on each shop database connection as it opens. Per connection, used
// on that connection's thread only.

#include <sqlite3.h>

extern "C" int brenvik_register_cached_bm25(sqlite3* db);
