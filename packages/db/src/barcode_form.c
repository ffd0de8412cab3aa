/*
 * barcode_form(<text>): a code in the barcode form, the one spelling codes are compared in
 * (the rule is written out in web/src/products/barcodeFormRule.ts, which the page applies to what is
 * scanned or typed; this is the same rule for what is stored). NULL gives NULL; a number is read as
 * its text. The shop's barcode index is built on barcode_form(barcode), and every look-up by a code
 * is spelt barcode_form(<column>) = <code in the form>, so a code stored as an older version, an
 * import or another till kept it is found by the index.
 *
 * Why a function: SQLite has no regular expressions, and no expression of nested replace() can read
 * every white space, dash and digit of every script as the page reads them. The function is
 * deterministic and innocuous, so an index may use it; every connection that writes item_barcodes
 * must have it registered, or the write fails with "no such function".
 *
 * One copy of this file serves two builds: linked into the program (the shop database's connections
 * register it when they open) and, with BRENVIK_LOADABLE, as a loadable module for the web
 * application's tests, whose SQLite is not the program's. No state: any thread.
 */
#ifdef BRENVIK_LOADABLE
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

#include <stddef.h>

#include "barcode_form_table.h"

enum { OTHER = 0, GONE = 1, DIGIT = 2, DASH = 3, LETTER = 4, NUMBER = 5 };

/* One character of the input: what kind it is read as and the code point kept of it. */
typedef struct Read {
  unsigned char kind;
  unsigned int code;
} Read;

static int lookup(unsigned int c, unsigned int *start) {
  size_t lo = 0, hi = sizeof barcode_form_ranges / sizeof barcode_form_ranges[0];
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (c < barcode_form_ranges[mid].lo) hi = mid;
    else if (c > barcode_form_ranges[mid].hi) lo = mid + 1;
    else {
      *start = barcode_form_ranges[mid].lo;
      return barcode_form_ranges[mid].kind;
    }
  }
  return OTHER;
}

static void classify(unsigned int c, Read *r) {
  unsigned int start = 0;
  int kind;
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
  r->code = c;
  if (c < 0x80) {
    if (c >= 'a' && c <= 'z') r->kind = LETTER, r->code = c - 0x20;
    else if (c >= 'A' && c <= 'Z') r->kind = LETTER;
    else if (c >= '0' && c <= '9') r->kind = DIGIT;
    else if (c <= 0x20 || c == 0x7F) r->kind = GONE;
    else r->kind = OTHER;
    return;
  }
  kind = lookup(c, &start);
  if (kind == DIGIT) r->code = '0' + (c - start) % 10;
  if (kind == DASH) r->kind = OTHER, r->code = '-';
  else r->kind = (unsigned char)kind;
}

/* Decodes one character at p (n bytes left); a byte that does not start a well-formed UTF-8
 * sequence is left out, as nothing typed or scanned gives one (and a form holds only whole
 * characters, so the form of a form is itself). Returns the bytes taken. */
static int decode(const unsigned char *p, int n, Read *r) {
  unsigned int c;
  int len, i;
  if (p[0] < 0x80) {
    classify(p[0], r);
    return 1;
  }
  if (p[0] >= 0xC2 && p[0] <= 0xDF) len = 2, c = p[0] & 0x1F;
  else if (p[0] >= 0xE0 && p[0] <= 0xEF) len = 3, c = p[0] & 0x0F;
  else if (p[0] >= 0xF0 && p[0] <= 0xF4) len = 4, c = p[0] & 0x07;
  else len = 0, c = 0;
  if (len > n) len = 0;
  for (i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) {
      len = 0;
      break;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) len = 0;
  if (len == 4 && (c < 0x10000 || c > 0x10FFFF)) len = 0;
  if (len == 0) {
    r->kind = GONE;
    r->code = 0;
    return 1;
  }
  classify(c, r);
  return len;
}

static int encode(const Read *r, unsigned char *out) {
  unsigned int c = r->code;
  if (c < 0x80) {
    out[0] = (unsigned char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (unsigned char)(0xC0 | (c >> 6));
    out[1] = (unsigned char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (unsigned char)(0xE0 | (c >> 12));
    out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (unsigned char)(0xF0 | (c >> 18));
  out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (unsigned char)(0x80 | (c & 0x3F));
  return 4;
}

/* Writes the form of text (n bytes) into out, which holds at least n bytes: nothing read grows.
 * Returns the form's length. */
static int form_of(const unsigned char *text, int n, unsigned char *out) {
  const unsigned char *p;
  const unsigned char *first = NULL, *after_last = NULL;
  int letters = 0, size = 0;
  Read r;
  /* First pass: whether a letter is kept, and where the first and last letter or number start and end. */
  for (p = text; p < text + n;) {
    int taken = decode(p, (int)(text + n - p), &r);
    if (r.kind == LETTER) letters = 1;
    if (r.kind == LETTER || r.kind == DIGIT || r.kind == NUMBER) {
      if (!first) first = p;
      after_last = p + taken;
    }
    p += taken;
  }
  if (letters) {
    /* Between the first and the last letter or number everything but the left-out characters stays. */
    for (p = first; p < after_last;) {
      p += decode(p, (int)(after_last - p), &r);
      if (r.kind != GONE) size += encode(&r, out + size);
    }
  } else {
    for (p = text; p < text + n;) {
      p += decode(p, (int)(text + n - p), &r);
      if (r.kind == DIGIT) out[size++] = (unsigned char)r.code;
    }
  }
  return size;
}

static void barcode_form(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  const unsigned char *text;
  unsigned char *out;
  int n;
  (void)argc;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  text = sqlite3_value_text(argv[0]);
  n = sqlite3_value_bytes(argv[0]);
  if (!text) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (n == 0) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    return;
  }
  out = sqlite3_malloc(n);
  if (!out) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  sqlite3_result_text(ctx, (const char *)out, form_of(text, n, out), sqlite3_free);
}

static int register_on(sqlite3 *db) {
  return sqlite3_create_function_v2(db, "barcode_form", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, NULL,
                                    barcode_form, NULL, NULL, NULL);
}

#ifdef BRENVIK_LOADABLE
int sqlite3_barcodeform_init(sqlite3 *db, char **error, const sqlite3_api_routines *routines) {
  SQLITE_EXTENSION_INIT2(routines);
  (void)error;
  return register_on(db);
}
#else
int brenvik_register_barcode_form(sqlite3 *db) { return register_on(db); }
#endif
