/*
 * cached_bm25(<fts table>, '<its name>' [, column weights...]): the score the built-in bm25() gives,
 * the same number for every row, but with each row's length in tokens read from a copy kept in
 * memory instead of from the table's length records.
 *
 * Why: bm25() looks up the matched row's length once per match, a B-tree search through a statement
 * of its own. A one- or two-letter prefix typed into a product search matches a large share of the
 * catalogue, and those look-ups were nine tenths of the search's time. The lengths change only when
 * the full-text index is written, so each connection keeps them per table and reads them again when
 * the index's structure record (which every committed write to the index changes) is no longer the
 * one they were read with. Inside an explicit transaction, index writes not yet committed are not in
 * that record, so there every row's length is asked of the table as bm25() does.
 *
 * One copy of this file serves two builds: linked into the program (the shop database's connections
 * register it when they open) and, with BRENVIK_LOADABLE, as a loadable module for the web
 * application's tests, whose SQLite is not the program's.
 *
 * cached_bm25_top(<fts table>, '<its name>', <k>, <direction>): the k best matches of the whole
 * query at once, best first: by that score, then by rowid downwards (direction < 0) or upwards
 * (direction > 0). Called once, on any one matched row. JSON text [[rank, [rowid, ...]], ...]: one
 * group per distinct score among the k, `rank` numbering them from 0 for the best, so rows share a
 * rank exactly when their scores are bit-equal. Why: asking cached_bm25 of every match and keeping
 * the best k in SQL costs a function call and a sorter insert per match, and a one-letter prefix
 * matches most of a catalogue; reading each phrase's rows through the query-phrase API into a heap
 * costs well under half of that. The query must be phrases joined by AND (what the product search
 * writes): its rows are the rows every phrase matches. Column weights are not taken.
 *
 * Thread rule: the cache belongs to one connection and is used only on that connection's thread.
 */
#ifdef BRENVIK_LOADABLE
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

#include <math.h>
#include <string.h>

/* The lengths of one full-text table's rows, in rowid order, and the structure record they match. */
typedef struct Lengths {
  char *table;
  unsigned char *structure;
  int structure_size;
  sqlite3_int64 *rowids;
  int *tokens;
  int count;
  /* Each row's length by its place from the first rowid, -1 where no row is; NULL when rows are too sparse. */
  int *by_place;
  sqlite3_int64 places;
  struct Lengths *next;
} Lengths;

typedef struct Connection {
  sqlite3 *db;
  Lengths *tables;
} Connection;

/* What one query works out once: as bm25(), plus where its rows' lengths come from. */
typedef struct Query {
  int phrases;
  double avgdl;
  double *idf;
  double *freq;
  Lengths *lengths; /* NULL: each row's length is asked of the table */
} Query;

static void free_lengths_data(Lengths *l) {
  sqlite3_free(l->structure);
  sqlite3_free(l->rowids);
  sqlite3_free(l->tokens);
  sqlite3_free(l->by_place);
  l->structure = NULL;
  l->rowids = NULL;
  l->tokens = NULL;
  l->by_place = NULL;
  l->places = 0;
  l->structure_size = 0;
  l->count = 0;
}

static void free_connection(void *p) {
  Connection *c = (Connection *)p;
  while (c->tables) {
    Lengths *next = c->tables->next;
    free_lengths_data(c->tables);
    sqlite3_free(c->tables->table);
    sqlite3_free(c->tables);
    c->tables = next;
  }
  sqlite3_free(c);
}

/* SQLite's variable-length integer, as the length records store one per column. */
static int read_varint(const unsigned char *p, int n, unsigned int *out) {
  unsigned int v = 0;
  int i;
  for (i = 0; i < n && i < 9; i++) {
    if (i == 8) {
      v = (v << 8) | p[i];
      *out = v;
      return i + 1;
    }
    v = (v << 7) | (p[i] & 0x7f);
    if (!(p[i] & 0x80)) {
      *out = v;
      return i + 1;
    }
  }
  return 0;
}

static int read_structure(sqlite3 *db, const char *table, unsigned char **blob, int *size) {
  sqlite3_stmt *st = NULL;
  char *sql = sqlite3_mprintf("SELECT block FROM \"%w_data\" WHERE id = 10", table);
  int rc;
  *blob = NULL;
  *size = 0;
  if (!sql) return SQLITE_NOMEM;
  rc = sqlite3_prepare_v2(db, sql, -1, &st, NULL);
  sqlite3_free(sql);
  if (rc != SQLITE_OK) return rc;
  if (sqlite3_step(st) == SQLITE_ROW) {
    int n = sqlite3_column_bytes(st, 0);
    const void *b = sqlite3_column_blob(st, 0);
    *blob = sqlite3_malloc(n > 0 ? n : 1);
    if (!*blob) rc = SQLITE_NOMEM;
    else if (n > 0) memcpy(*blob, b, (size_t)n);
    *size = n;
  }
  sqlite3_finalize(st);
  return rc;
}

static int read_lengths(sqlite3 *db, Lengths *l) {
  sqlite3_stmt *st = NULL;
  char *sql = sqlite3_mprintf("SELECT id, sz FROM \"%w_docsize\" ORDER BY id", l->table);
  int rc, capacity = 0;
  if (!sql) return SQLITE_NOMEM;
  rc = sqlite3_prepare_v2(db, sql, -1, &st, NULL);
  sqlite3_free(sql);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char *sz = (const unsigned char *)sqlite3_column_blob(st, 1);
    int n = sqlite3_column_bytes(st, 1), at = 0, total = 0;
    while (at < n) {
      unsigned int column = 0;
      int used = read_varint(sz + at, n - at, &column);
      if (used == 0) break;
      total += (int)column;
      at += used;
    }
    if (l->count == capacity) {
      int grown = capacity ? capacity * 2 : 1024;
      sqlite3_int64 *r = sqlite3_realloc64(l->rowids, sizeof(sqlite3_int64) * (sqlite3_uint64)grown);
      int *t = r ? sqlite3_realloc64(l->tokens, sizeof(int) * (sqlite3_uint64)grown) : NULL;
      if (r) l->rowids = r;
      if (t) l->tokens = t;
      if (!r || !t) {
        rc = SQLITE_NOMEM;
        break;
      }
      capacity = grown;
    }
    l->rowids[l->count] = sqlite3_column_int64(st, 0);
    l->tokens[l->count] = total;
    l->count++;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return rc;
  /* A row's length is asked once per match, and a binary search over a large table is most of what
     that costs. Rows are mostly numbered with few gaps, so a table by rowid, where it stays within a
     few times the rows' number, answers with one read. */
  if (l->count > 0) {
    sqlite3_int64 places = l->rowids[l->count - 1] - l->rowids[0] + 1, i;
    if (places <= (sqlite3_int64)l->count * 4) {
      l->by_place = sqlite3_malloc64(sizeof(int) * (sqlite3_uint64)places);
      if (!l->by_place) return SQLITE_NOMEM;
      for (i = 0; i < places; i++) l->by_place[i] = -1;
      for (i = 0; i < l->count; i++) l->by_place[l->rowids[i] - l->rowids[0]] = l->tokens[i];
      l->places = places;
    }
  }
  return SQLITE_OK;
}

/* The table's lengths as committed now, read again when the index has changed; NULL on any failure. */
static Lengths *current_lengths(Connection *c, const char *table) {
  Lengths *l;
  unsigned char *structure = NULL;
  int size = 0;
  for (l = c->tables; l && strcmp(l->table, table) != 0; l = l->next) {
  }
  if (!l) {
    l = sqlite3_malloc(sizeof(Lengths));
    if (!l) return NULL;
    memset(l, 0, sizeof(Lengths));
    l->table = sqlite3_mprintf("%s", table);
    if (!l->table) {
      sqlite3_free(l);
      return NULL;
    }
    l->next = c->tables;
    c->tables = l;
  }
  if (read_structure(c->db, table, &structure, &size) != SQLITE_OK || !structure) return NULL;
  if (l->structure && l->structure_size == size && memcmp(l->structure, structure, (size_t)size) == 0) {
    sqlite3_free(structure);
    return l;
  }
  free_lengths_data(l);
  if (read_lengths(c->db, l) != SQLITE_OK) {
    free_lengths_data(l);
    sqlite3_free(structure);
    return NULL;
  }
  l->structure = structure;
  l->structure_size = size;
  return l;
}

/* A phrase's matching rows, counted until they are half the table's: from there on its weight is the
   same floor whatever their number, so counting on (a digit typed first matches nearly every row)
   would change nothing. */
typedef struct Hits {
  sqlite3_int64 count;
  sqlite3_int64 rows;
} Hits;

static int count_hit(const Fts5ExtensionApi *api, Fts5Context *fts, void *user) {
  Hits *h = (Hits *)user;
  (void)api;
  (void)fts;
  h->count++;
  return h->count * 2 >= h->rows ? SQLITE_DONE : SQLITE_OK;
}

static void free_query(void *p) { sqlite3_free(p); }

/* A phrase's weight when `hits` of `rows` rows match it, as bm25() works it out. From half the table
   on it is the floor, which is why count_hit may stop counting there. */
static double idf_of(sqlite3_int64 rows, sqlite3_int64 hits) {
  double idf = log((rows - hits + 0.5) / (hits + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

/* Worked out as bm25() does, in the same order, so that equal inputs give bit-equal scores. */
static int query_data(const Fts5ExtensionApi *api, Fts5Context *fts, Connection *c, const char *table, Query **out) {
  Query *q = (Query *)api->xGetAuxdata(fts, 0);
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = SQLITE_OK, i, phrases;
  if (q) {
    *out = q;
    return SQLITE_OK;
  }
  phrases = api->xPhraseCount(fts);
  q = sqlite3_malloc64(sizeof(Query) + sizeof(double) * 2 * (sqlite3_uint64)phrases);
  if (!q) return SQLITE_NOMEM;
  memset(q, 0, sizeof(Query) + sizeof(double) * 2 * (size_t)phrases);
  q->phrases = phrases;
  q->idf = (double *)&q[1];
  q->freq = &q->idf[phrases];
  rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) q->avgdl = (double)tokens / (double)rows;
  for (i = 0; rc == SQLITE_OK && i < phrases; i++) {
    Hits hits = {0, rows};
    rc = api->xQueryPhrase(fts, i, (void *)&hits, count_hit);
    if (rc == SQLITE_OK) q->idf[i] = idf_of(rows, hits.count);
  }
  if (rc == SQLITE_OK && table && sqlite3_get_autocommit(c->db)) q->lengths = current_lengths(c, table);
  if (rc == SQLITE_OK) rc = api->xSetAuxdata(fts, q, free_query);
  if (rc != SQLITE_OK) {
    sqlite3_free(q);
    return rc;
  }
  *out = q;
  return SQLITE_OK;
}

static int length_of(const Fts5ExtensionApi *api, Fts5Context *fts, const Lengths *l, sqlite3_int64 rowid, int *tokens) {
  if (l && l->by_place) {
    sqlite3_int64 place = rowid - l->rowids[0];
    if (place >= 0 && place < l->places && l->by_place[place] >= 0) {
      *tokens = l->by_place[place];
      return SQLITE_OK;
    }
  } else if (l) {
    int lo = 0, hi = l->count - 1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      if (l->rowids[mid] == rowid) {
        *tokens = l->tokens[mid];
        return SQLITE_OK;
      }
      if (l->rowids[mid] < rowid) lo = mid + 1;
      else hi = mid - 1;
    }
  }
  return api->xColumnSize(fts, -1, tokens);
}

/* One copy of the arithmetic for both functions (not inlined), so that equal inputs give bit-equal
   scores whatever the compiler does with each caller. */
static __attribute__((noinline)) double score_of(const Query *q, const double *freq, double length) {
  const double k1 = 1.2;
  const double b = 0.75;
  double score = 0.0;
  int i;
  for (i = 0; i < q->phrases; i++) {
    score += q->idf[i] * ((freq[i] * (k1 + 1.0)) / (freq[i] + k1 * (1 - b + b * length / q->avgdl)));
  }
  return -1.0 * score;
}

static void cached_bm25(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *ctx, int nval, sqlite3_value **val) {
  Connection *c = (Connection *)api->xUserData(fts);
  const char *table = nval > 0 ? (const char *)sqlite3_value_text(val[0]) : NULL;
  Query *q = NULL;
  int rc, inst = 0, i, tokens = 0;
  rc = query_data(api, fts, c, table, &q);
  if (rc == SQLITE_OK) {
    memset(q->freq, 0, sizeof(double) * (size_t)q->phrases);
    rc = api->xInstCount(fts, &inst);
  }
  for (i = 0; rc == SQLITE_OK && i < inst; i++) {
    int phrase, column, offset;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) {
      /* Column weights follow the table's name, as bm25()'s follow the table. */
      double w = (nval > column + 1) ? sqlite3_value_double(val[column + 1]) : 1.0;
      q->freq[phrase] += w;
    }
  }
  if (rc == SQLITE_OK) rc = length_of(api, fts, q->lengths, api->xRowid(fts), &tokens);
  if (rc == SQLITE_OK) {
    sqlite3_result_double(ctx, score_of(q, q->freq, (double)tokens));
  } else {
    sqlite3_result_error_code(ctx, rc);
  }
}

/* The rows one phrase matches, in rowid order, each with its number of instances. */
typedef struct PhraseRows {
  sqlite3_int64 *rowids;
  int *freq;
  int *tokens; /* each row's length in tokens: filled for the first phrase only */
  sqlite3_int64 count;
  sqlite3_int64 capacity;
  const Lengths *lengths;
  int with_tokens;
} PhraseRows;

static int collect_row(const Fts5ExtensionApi *api, Fts5Context *fts, void *user) {
  PhraseRows *p = (PhraseRows *)user;
  int inst = 0, rc;
  if (p->count == p->capacity) {
    sqlite3_int64 grown = p->capacity ? p->capacity * 2 : 1024;
    sqlite3_int64 *r = sqlite3_realloc64(p->rowids, sizeof(sqlite3_int64) * (sqlite3_uint64)grown);
    int *f = r ? sqlite3_realloc64(p->freq, sizeof(int) * (sqlite3_uint64)grown) : NULL;
    int *t = f ? sqlite3_realloc64(p->tokens, sizeof(int) * (sqlite3_uint64)grown) : NULL;
    if (r) p->rowids = r;
    if (f) p->freq = f;
    if (t) p->tokens = t;
    if (!r || !f || !t) return SQLITE_NOMEM;
    p->capacity = grown;
  }
  rc = api->xInstCount(fts, &inst);
  if (rc != SQLITE_OK) return rc;
  p->rowids[p->count] = api->xRowid(fts);
  p->freq[p->count] = inst;
  p->tokens[p->count] = 0;
  if (p->with_tokens) {
    rc = length_of(api, fts, p->lengths, p->rowids[p->count], &p->tokens[p->count]);
    if (rc != SQLITE_OK) return rc;
  }
  p->count++;
  return SQLITE_OK;
}

static void free_phrase_rows(PhraseRows *p) {
  sqlite3_free(p->rowids);
  sqlite3_free(p->freq);
  sqlite3_free(p->tokens);
}

/* A kept match: its score and rowid; the heap holds the worst kept one at its root. */
typedef struct Kept {
  double score;
  sqlite3_int64 rowid;
} Kept;

/* Whether a ranks after b: a higher score, then the rowid on the far side of the direction. */
static int ranks_after(const Kept *a, const Kept *b, int direction) {
  if (a->score != b->score) return a->score > b->score;
  return direction < 0 ? a->rowid < b->rowid : a->rowid > b->rowid;
}

static void sift_down(Kept *h, int n, int i, int direction) {
  for (;;) {
    int l = 2 * i + 1, r = l + 1, m = i;
    Kept t;
    if (l < n && ranks_after(&h[l], &h[m], direction)) m = l;
    if (r < n && ranks_after(&h[r], &h[m], direction)) m = r;
    if (m == i) return;
    t = h[i];
    h[i] = h[m];
    h[m] = t;
    i = m;
  }
}

static void sift_up(Kept *h, int i, int direction) {
  while (i > 0) {
    int parent = (i - 1) / 2;
    Kept t;
    if (!ranks_after(&h[i], &h[parent], direction)) return;
    t = h[i];
    h[i] = h[parent];
    h[parent] = t;
    i = parent;
  }
}

/* The matches scored, in rowid order. */
typedef struct Scored {
  Kept *rows;
  sqlite3_int64 count;
} Scored;

/* Every row that all the phrases match, scored as cached_bm25() scores it: the same weights and row
   lengths, the same arithmetic (score_of). */
static int score_matches(const Fts5ExtensionApi *api, Fts5Context *fts, Connection *c, const char *table, Scored *out) {
  int phrases = api->xPhraseCount(fts), i, rc;
  sqlite3_int64 rows = 0, tokens = 0, *at = NULL, r;
  PhraseRows *per = NULL;
  Query *q = NULL;
  Lengths *lengths = NULL;
  out->rows = NULL;
  out->count = 0;
  rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK && table && sqlite3_get_autocommit(c->db)) lengths = current_lengths(c, table);
  if (rc == SQLITE_OK) {
    per = sqlite3_malloc64(sizeof(PhraseRows) * (sqlite3_uint64)phrases);
    at = sqlite3_malloc64(sizeof(sqlite3_int64) * (sqlite3_uint64)phrases);
    q = sqlite3_malloc64(sizeof(Query) + sizeof(double) * 2 * (sqlite3_uint64)phrases);
    if (!per || !at || !q) rc = SQLITE_NOMEM;
  }
  if (rc == SQLITE_OK) {
    memset(per, 0, sizeof(PhraseRows) * (size_t)phrases);
    memset(q, 0, sizeof(Query) + sizeof(double) * 2 * (size_t)phrases);
    q->phrases = phrases;
    q->idf = (double *)&q[1];
    q->freq = &q->idf[phrases];
    q->avgdl = (double)tokens / (double)rows;
  }
  for (i = 0; rc == SQLITE_OK && i < phrases; i++) {
    per[i].lengths = lengths;
    per[i].with_tokens = i == 0;
    rc = api->xQueryPhrase(fts, i, (void *)&per[i], collect_row);
    if (rc == SQLITE_OK) q->idf[i] = idf_of(rows, per[i].count);
    at[i] = 0;
  }
  if (rc == SQLITE_OK && per[0].count > 0) {
    out->rows = sqlite3_malloc64(sizeof(Kept) * (sqlite3_uint64)per[0].count);
    if (!out->rows) rc = SQLITE_NOMEM;
  }
  for (r = 0; rc == SQLITE_OK && r < per[0].count; r++) {
    sqlite3_int64 rowid = per[0].rowids[r];
    int everywhere = 1;
    for (i = 1; i < phrases && everywhere; i++) {
      while (at[i] < per[i].count && per[i].rowids[at[i]] < rowid) at[i]++;
      everywhere = at[i] < per[i].count && per[i].rowids[at[i]] == rowid;
    }
    if (!everywhere) continue;
    for (i = 0; i < phrases; i++) q->freq[i] = (double)(i == 0 ? per[0].freq[r] : per[i].freq[at[i]]);
    out->rows[out->count].score = score_of(q, q->freq, (double)per[0].tokens[r]);
    out->rows[out->count].rowid = rowid;
    out->count++;
  }
  if (per)
    for (i = 0; i < phrases; i++) free_phrase_rows(&per[i]);
  sqlite3_free(per);
  sqlite3_free(at);
  sqlite3_free(q);
  return rc;
}

static void cached_bm25_top(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *ctx, int nval, sqlite3_value **val) {
  Connection *c = (Connection *)api->xUserData(fts);
  const char *table = nval > 0 ? (const char *)sqlite3_value_text(val[0]) : NULL;
  sqlite3_int64 want = nval > 1 ? sqlite3_value_int64(val[1]) : 0;
  int direction = nval > 2 && sqlite3_value_int(val[2]) > 0 ? 1 : -1;
  Scored all;
  Kept *heap = NULL;
  sqlite3_int64 kept = 0, cap = 0, n, i;
  sqlite3_str *out = NULL;
  int rc = score_matches(api, fts, c, table, &all), rank = 0;
  if (rc == SQLITE_OK) {
    cap = want < all.count ? want : all.count;
    if (cap > 0 && !(heap = sqlite3_malloc64(sizeof(Kept) * (sqlite3_uint64)cap))) rc = SQLITE_NOMEM;
  }
  /* Fed from the direction's side, so that a row tied with the worst kept one never displaces it. */
  for (i = 0; rc == SQLITE_OK && cap > 0 && i < all.count; i++) {
    const Kept *k = &all.rows[direction < 0 ? all.count - 1 - i : i];
    if (kept < cap) {
      heap[kept] = *k;
      sift_up(heap, (int)kept, direction);
      kept++;
    } else if (ranks_after(&heap[0], k, direction)) {
      heap[0] = *k;
      sift_down(heap, (int)kept, 0, direction);
    }
  }
  if (rc == SQLITE_OK) {
    /* Best first: the worst comes off the heap into the back, one at a time. */
    for (n = kept; n > 1; n--) {
      Kept t = heap[0];
      heap[0] = heap[n - 1];
      heap[n - 1] = t;
      sift_down(heap, (int)(n - 1), 0, direction);
    }
    /* [[rank, [rowid, ...]], ...]: one group per distinct score, so a reader parses a group, not a row. */
    out = sqlite3_str_new(NULL);
    sqlite3_str_appendchar(out, 1, '[');
    for (i = 0; i < kept; i++) {
      int starts = i == 0 || heap[i].score != heap[i - 1].score;
      if (starts) sqlite3_str_appendf(out, "%s[%d,[", i > 0 ? "]]," : "", i > 0 ? ++rank : rank);
      sqlite3_str_appendf(out, "%s%lld", starts ? "" : ",", heap[i].rowid);
    }
    sqlite3_str_appendall(out, kept > 0 ? "]]]" : "]");
    rc = sqlite3_str_errcode(out);
  }
  sqlite3_free(all.rows);
  sqlite3_free(heap);
  if (rc == SQLITE_OK) {
    int len = sqlite3_str_length(out);
    sqlite3_result_text(ctx, sqlite3_str_finish(out), len, sqlite3_free);
  } else {
    sqlite3_free(sqlite3_str_finish(out));
    sqlite3_result_error_code(ctx, rc);
  }
}

static fts5_api *fts5_of(sqlite3 *db) {
  fts5_api *api = NULL;
  sqlite3_stmt *st = NULL;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, NULL) != SQLITE_OK) return NULL;
  sqlite3_bind_pointer(st, 1, (void *)&api, "fts5_api_ptr", NULL);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

static int register_on(sqlite3 *db) {
  fts5_api *api = fts5_of(db);
  Connection *c;
  int rc;
  if (!api || api->iVersion < 2) return SQLITE_ERROR;
  c = sqlite3_malloc(sizeof(Connection));
  if (!c) return SQLITE_NOMEM;
  c->db = db;
  c->tables = NULL;
  rc = api->xCreateFunction(api, "cached_bm25", c, cached_bm25, free_connection);
  /* The connection's state is freed with the first function; the second only borrows it. */
  if (rc == SQLITE_OK) rc = api->xCreateFunction(api, "cached_bm25_top", c, cached_bm25_top, NULL);
  return rc;
}

#ifdef BRENVIK_LOADABLE
int sqlite3_cachedbm_init(sqlite3 *db, char **error, const sqlite3_api_routines *routines) {
  SQLITE_EXTENSION_INIT2(routines);
  (void)error;
  return register_on(db);
}
#else
int brenvik_register_cached_bm25(sqlite3 *db) { return register_on(db); }
#endif
