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
 * cached_bm25_rank(<fts table>, '<its name>', <need>, <listed at most>): the whole query ranked by that
 * score in one call, for a page of `need` rows. Called once, on any one matched row. JSON text:
 * {"token", "last", "better", "edge", "listed"}. The edge is the need-th best score (the worst when
 * fewer rows match); "better" holds the fewer rows scoring better, as [[rank, [rowid, ...]], ...] best
 * first, one group per distinct score (so rows share a rank exactly when their scores are bit-equal);
 * "edge" is the edge's rank; "listed" the rowids at the edge when there are at most <listed at most>
 * of them, else null, and then cached_bm25_in_edge(token, rowid) tells whether a row is at the edge;
 * "last" is 1 when no row scores worse than the edge. Why: asking cached_bm25 of every match and
 * sorting them in SQL costs a function call, a product read and a sorter insert per match, and a
 * one-letter prefix matches most of a catalogue; reading each phrase's rows through the query-phrase
 * API costs a fraction of that, and the caller reads products only for the page. The query must be
 * phrases joined by AND (what the product search writes): its rows are the rows every phrase matches.
 * Column weights are not taken.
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
#include <stdlib.h>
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

/* The rows one phrase matches, in rowid order, each with its number of instances; after the first
   phrase, only the rows the first phrase matches too are kept. */
typedef struct PhraseRows {
  sqlite3_int64 *rowids;
  int *freq;
  int *tokens; /* each row's length in tokens: filled for the first phrase only */
  sqlite3_int64 count;
  sqlite3_int64 capacity;
  const Lengths *lengths;
  int with_tokens;
  /* Every row the phrase matches, kept or not; a later phrase stops counting past the first phrase's
     last row once they are half the table's (see Hits). */
  sqlite3_int64 hits;
  sqlite3_int64 table_rows;
  /* For the phrases after the first: the first phrase's rows, and how far along them this one has come. */
  int filtered;
  const sqlite3_int64 *only;
  sqlite3_int64 only_count;
  sqlite3_int64 only_at;
} PhraseRows;

/* A scored match. */
typedef struct Kept {
  double score;
  sqlite3_int64 rowid;
} Kept;

/* Room a ranking works in, kept from one call to the next and only ever grown. A prefix that matches
   the whole catalogue needs a few megabytes here; allocated afresh, every call spent a fifth of its
   time having the kernel map and clear those pages. */
typedef struct Scratch {
  PhraseRows *phrases;
  int phrase_slots;
  Kept *kept;
  sqlite3_int64 kept_capacity;
  double *heap;
  sqlite3_int64 heap_capacity;
  Kept *better;
  sqlite3_int64 better_capacity;
  sqlite3_int64 *edge;
  sqlite3_int64 edge_capacity;
} Scratch;

typedef struct Connection {
  sqlite3 *db;
  Lengths *tables;
  Scratch scratch;
  /* The edge class of the latest cached_bm25_rank() on this connection, in rowid order, and the token
     that names it: cached_bm25_in_edge() answers only for that token. */
  sqlite3_int64 last_token;
  sqlite3_int64 edge_token;
  sqlite3_int64 *edge_rowids;
  sqlite3_int64 edge_count;
  sqlite3_int64 edge_rowids_capacity;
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

static void free_scratch(Scratch *s) {
  int i;
  for (i = 0; i < s->phrase_slots; i++) {
    sqlite3_free(s->phrases[i].rowids);
    sqlite3_free(s->phrases[i].freq);
    sqlite3_free(s->phrases[i].tokens);
  }
  sqlite3_free(s->phrases);
  sqlite3_free(s->kept);
  sqlite3_free(s->heap);
  sqlite3_free(s->better);
  sqlite3_free(s->edge);
}

/* Makes `*buffer` hold at least `need` items of `size` bytes, keeping what it holds; 0 when memory ran out. */
static int grow(void **buffer, sqlite3_int64 *capacity, sqlite3_int64 need, size_t size) {
  sqlite3_int64 grown = *capacity ? *capacity : 1024;
  void *p;
  if (need <= *capacity) return 1;
  while (grown < need) grown *= 2;
  p = sqlite3_realloc64(*buffer, (sqlite3_uint64)grown * size);
  if (!p) return 0;
  *buffer = p;
  *capacity = grown;
  return 1;
}

static void free_connection(void *p) {
  Connection *c = (Connection *)p;
  free_scratch(&c->scratch);
  sqlite3_free(c->edge_rowids);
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

static int collect_row(const Fts5ExtensionApi *api, Fts5Context *fts, void *user) {
  PhraseRows *p = (PhraseRows *)user;
  int inst = 0, rc;
  sqlite3_int64 rowid = api->xRowid(fts);
  p->hits++;
  if (p->filtered) {
    /* A row the first phrase lacks is only counted: a digit or a letter typed as a further word can
       match every product, and its instances are read only where they score. */
    while (p->only_at < p->only_count && p->only[p->only_at] < rowid) p->only_at++;
    if (p->only_at == p->only_count) return p->hits * 2 >= p->table_rows ? SQLITE_DONE : SQLITE_OK;
    if (p->only[p->only_at] != rowid) return SQLITE_OK;
  }
  if (p->count == p->capacity) {
    sqlite3_int64 r = p->capacity, f = p->capacity, t = p->capacity;
    if (!grow((void **)&p->rowids, &r, p->count + 1, sizeof(sqlite3_int64)) ||
        !grow((void **)&p->freq, &f, p->count + 1, sizeof(int)) || !grow((void **)&p->tokens, &t, p->count + 1, sizeof(int)))
      return SQLITE_NOMEM;
    p->capacity = r;
  }
  rc = api->xInstCount(fts, &inst);
  if (rc != SQLITE_OK) return rc;
  p->rowids[p->count] = rowid;
  p->freq[p->count] = inst;
  p->tokens[p->count] = 0;
  if (p->with_tokens) {
    rc = length_of(api, fts, p->lengths, p->rowids[p->count], &p->tokens[p->count]);
    if (rc != SQLITE_OK) return rc;
  }
  p->count++;
  return SQLITE_OK;
}

/* The matches scored, in rowid order, in the connection's scratch room. */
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
  if (rc == SQLITE_OK && phrases > c->scratch.phrase_slots) {
    per = sqlite3_realloc64(c->scratch.phrases, sizeof(PhraseRows) * (sqlite3_uint64)phrases);
    if (per) {
      memset(&per[c->scratch.phrase_slots], 0, sizeof(PhraseRows) * (size_t)(phrases - c->scratch.phrase_slots));
      c->scratch.phrases = per;
      c->scratch.phrase_slots = phrases;
    } else {
      rc = SQLITE_NOMEM;
    }
  }
  per = c->scratch.phrases;
  if (rc == SQLITE_OK && !per) rc = SQLITE_NOMEM;
  if (rc == SQLITE_OK) {
    at = sqlite3_malloc64(sizeof(sqlite3_int64) * (sqlite3_uint64)phrases);
    q = sqlite3_malloc64(sizeof(Query) + sizeof(double) * 2 * (sqlite3_uint64)phrases);
    if (!at || !q) rc = SQLITE_NOMEM;
  }
  if (rc == SQLITE_OK) {
    memset(q, 0, sizeof(Query) + sizeof(double) * 2 * (size_t)phrases);
    q->phrases = phrases;
    q->idf = (double *)&q[1];
    q->freq = &q->idf[phrases];
    q->avgdl = (double)tokens / (double)rows;
  }
  for (i = 0; rc == SQLITE_OK && i < phrases; i++) {
    per[i].count = 0;
    per[i].hits = 0;
    per[i].table_rows = rows;
    per[i].filtered = i > 0;
    per[i].only = i == 0 ? NULL : per[0].rowids;
    per[i].only_count = i == 0 ? 0 : per[0].count;
    per[i].only_at = 0;
    per[i].lengths = lengths;
    per[i].with_tokens = i == 0;
    rc = api->xQueryPhrase(fts, i, (void *)&per[i], collect_row);
    if (rc == SQLITE_OK) q->idf[i] = idf_of(rows, per[i].hits);
    at[i] = 0;
  }
  if (rc == SQLITE_OK && !grow((void **)&c->scratch.kept, &c->scratch.kept_capacity, per[0].count, sizeof(Kept))) rc = SQLITE_NOMEM;
  if (rc == SQLITE_OK) out->rows = c->scratch.kept;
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
  sqlite3_free(at);
  sqlite3_free(q);
  return rc;
}

/* The `need` smallest scores kept in a max-heap; its root is then the need-th smallest. */
static void heap_down(double *h, int n, int i) {
  for (;;) {
    int l = 2 * i + 1, r = l + 1, m = i;
    double t;
    if (l < n && h[l] > h[m]) m = l;
    if (r < n && h[r] > h[m]) m = r;
    if (m == i) return;
    t = h[i];
    h[i] = h[m];
    h[m] = t;
    i = m;
  }
}

static int by_score(const void *a, const void *b) {
  const Kept *x = (const Kept *)a, *y = (const Kept *)b;
  if (x->score != y->score) return x->score < y->score ? -1 : 1;
  return x->rowid < y->rowid ? -1 : x->rowid > y->rowid;
}

static void cached_bm25_rank(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *ctx, int nval, sqlite3_value **val) {
  Connection *c = (Connection *)api->xUserData(fts);
  const char *table = nval > 0 ? (const char *)sqlite3_value_text(val[0]) : NULL;
  sqlite3_int64 need = nval > 1 ? sqlite3_value_int64(val[1]) : 0;
  sqlite3_int64 listed_max = nval > 2 ? sqlite3_value_int64(val[2]) : 0;
  Scratch *room = &c->scratch;
  Scored all;
  double *heap = NULL, edge = 0;
  Kept *better = NULL;
  sqlite3_int64 *edge_rows = NULL, n_better = 0, n_edge = 0, i, kept = 0;
  int last = 1, rank = 0, rc = score_matches(api, fts, c, table, &all);
  sqlite3_str *out = NULL;
  if (need < 1) need = 1;
  if (rc == SQLITE_OK && all.count > 0) {
    /* The edge score: the need-th best, or the worst when there are fewer matches. */
    sqlite3_int64 cap = need < all.count ? need : all.count;
    if (grow((void **)&room->heap, &room->heap_capacity, cap, sizeof(double))) heap = room->heap;
    else rc = SQLITE_NOMEM;
    for (i = 0; rc == SQLITE_OK && i < all.count; i++) {
      double score = all.rows[i].score;
      if (kept < cap) {
        sqlite3_int64 at = kept++;
        heap[at] = score;
        while (at > 0 && heap[(at - 1) / 2] < heap[at]) {
          double t = heap[at];
          heap[at] = heap[(at - 1) / 2];
          heap[(at - 1) / 2] = t;
          at = (at - 1) / 2;
        }
      } else if (score < heap[0]) {
        heap[0] = score;
        heap_down(heap, (int)kept, 0);
      }
    }
    if (rc == SQLITE_OK) edge = heap[0];
  }
  if (rc == SQLITE_OK && all.count > 0) {
    /* Fewer than `need` rows score better than the edge; the edge's own rows may be many. */
    if (grow((void **)&room->better, &room->better_capacity, need, sizeof(Kept)) &&
        grow((void **)&room->edge, &room->edge_capacity, all.count, sizeof(sqlite3_int64))) {
      better = room->better;
      edge_rows = room->edge;
    } else {
      rc = SQLITE_NOMEM;
    }
    for (i = 0; rc == SQLITE_OK && i < all.count; i++) {
      if (all.rows[i].score < edge) better[n_better++] = all.rows[i];
      else if (all.rows[i].score == edge) edge_rows[n_edge++] = all.rows[i].rowid;
      else last = 0;
    }
    if (rc == SQLITE_OK) qsort(better, (size_t)n_better, sizeof(Kept), by_score);
  }
  if (rc == SQLITE_OK) {
    int listed = n_edge <= listed_max;
    c->last_token++;
    out = sqlite3_str_new(NULL);
    sqlite3_str_appendf(out, "{\"token\":%lld,\"last\":%d,\"better\":[", c->last_token, last);
    for (i = 0; i < n_better; i++) {
      int starts = i == 0 || better[i].score != better[i - 1].score;
      if (starts) sqlite3_str_appendf(out, "%s[%d,[", i > 0 ? "]]," : "", i > 0 ? ++rank : rank);
      sqlite3_str_appendf(out, "%s%lld", starts ? "" : ",", better[i].rowid);
    }
    sqlite3_str_appendf(out, "%s],\"edge\":%d,\"listed\":", n_better > 0 ? "]]" : "", n_better > 0 ? rank + 1 : 0);
    if (listed) {
      sqlite3_str_appendchar(out, 1, '[');
      for (i = 0; i < n_edge; i++) sqlite3_str_appendf(out, "%s%lld", i > 0 ? "," : "", edge_rows[i]);
      sqlite3_str_appendchar(out, 1, ']');
    } else {
      sqlite3_str_appendall(out, "null");
    }
    sqlite3_str_appendchar(out, 1, '}');
    rc = sqlite3_str_errcode(out);
    if (rc == SQLITE_OK && !listed) {
      /* Too many to list: kept here for cached_bm25_in_edge(); the buffer they were kept in
         before becomes the scratch room's. */
      sqlite3_int64 *before = c->edge_rowids, before_capacity = c->edge_rowids_capacity;
      c->edge_rowids = edge_rows;
      c->edge_rowids_capacity = room->edge_capacity;
      c->edge_count = n_edge;
      c->edge_token = c->last_token;
      room->edge = before;
      room->edge_capacity = before ? before_capacity : 0;
    }
  }
  if (rc == SQLITE_OK) {
    int len = sqlite3_str_length(out);
    sqlite3_result_text(ctx, sqlite3_str_finish(out), len, sqlite3_free);
  } else {
    sqlite3_free(sqlite3_str_finish(out));
    sqlite3_result_error_code(ctx, rc);
  }
}

/* cached_bm25_in_edge(token, rowid): whether the row is in the edge class that the ranking named by
   `token` kept on this connection; an error for any other token, so a stale answer cannot pass. */
static void cached_bm25_in_edge(sqlite3_context *ctx, int nval, sqlite3_value **val) {
  Connection *c = (Connection *)sqlite3_user_data(ctx);
  sqlite3_int64 token = sqlite3_value_int64(val[0]), rowid = sqlite3_value_int64(val[1]);
  sqlite3_int64 lo = 0, hi = c->edge_count - 1;
  (void)nval;
  if (sqlite3_value_type(val[0]) != SQLITE_INTEGER || token != c->edge_token || !c->edge_rowids) {
    sqlite3_result_error(ctx, "cached_bm25_in_edge: no ranking kept for this token", -1);
    return;
  }
  while (lo <= hi) {
    sqlite3_int64 mid = lo + (hi - lo) / 2;
    if (c->edge_rowids[mid] == rowid) {
      sqlite3_result_int(ctx, 1);
      return;
    }
    if (c->edge_rowids[mid] < rowid) lo = mid + 1;
    else hi = mid - 1;
  }
  sqlite3_result_int(ctx, 0);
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
  memset(c, 0, sizeof(Connection));
  c->db = db;
  rc = api->xCreateFunction(api, "cached_bm25", c, cached_bm25, free_connection);
  /* The connection's state is freed with the first function; the others only borrow it. */
  if (rc == SQLITE_OK) rc = api->xCreateFunction(api, "cached_bm25_rank", c, cached_bm25_rank, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_create_function_v2(db, "cached_bm25_in_edge", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, c, cached_bm25_in_edge, NULL, NULL, NULL);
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
