#!/usr/bin/env node
// Writes the character table of the barcode form, from the Unicode data of the Node that runs it,
// into the three places that apply the form: the shop database's SQL function
// (packages/db/src/barcode_form_table.h), the web application's rule (between the table markers of
// web/src/products/barcodeFormRule.ts) and the backend double, which keeps a byte-for-byte copy of
// that rule (devserver/src/barcodeFormRule.ts). Run it after changing the rule or to move to a newer
// Unicode: node scripts/barcode-form/generate.mjs. Deterministic for one Unicode version.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const RULE = join(root, "web/src/products/barcodeFormRule.ts");
const DOUBLE_COPY = join(root, "devserver/src/barcodeFormRule.ts");
const C_TABLE = join(root, "packages/db/src/barcode_form_table.h");

// The kinds, numbered as both rules number them.
const GONE = 1, DIGIT = 2, DASH = 3, LETTER = 4, NUMBER = 5;

const is = (re) => (c) => re.test(String.fromCodePoint(c));
const gone = is(/[\p{White_Space}\p{Cc}\p{Cf}]/u);
const digit = is(/\p{Nd}/u);
const letter = is(/\p{L}/u);
const number = is(/\p{N}/u);
const DASHES = new Set([0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2212, 0xfe63]);

function kindOf(c) {
  if (gone(c)) return GONE;
  if (digit(c)) return DIGIT;
  if (DASHES.has(c)) return DASH;
  if (letter(c)) return LETTER;
  if (number(c)) return NUMBER;
  return 0;
}

// ASCII and the full-width forms of ASCII are read by the rules themselves, never from the table.
const inCode = (c) => c < 0x80 || (c >= 0xff01 && c <= 0xff5e);

const ranges = [];
for (let c = 0x80; c <= 0x10ffff; c++) {
  if (inCode(c) || (c >= 0xd800 && c <= 0xdfff)) continue;
  const k = kindOf(c);
  if (k === 0) continue;
  const last = ranges[ranges.length - 1];
  if (last && last[2] === k && last[1] === c - 1) last[1] = c;
  else ranges.push([c, c, k]);
}
// A digit's value is its distance from its range's start, counted in tens: Unicode keeps every
// script's decimal digits as runs of ten from zero, so a merged range is whole runs.
for (const [lo, hi, k] of ranges) {
  if (k === DIGIT && (hi - lo + 1) % 10 !== 0) throw new Error(`digits ${lo.toString(16)}-${hi.toString(16)} are not whole runs of ten`);
}

const version = process.versions.unicode;
const hex = (n) => "0x" + n.toString(16).toUpperCase();

// C: one line per range.
const c = [
  "/* The character table of the barcode form (see barcode_form.c): sorted, disjoint ranges of code",
  ` * points and their kind. Written by scripts/barcode-form/generate.mjs from Unicode ${version}; do not edit. */`,
  "#ifndef BRENVIK_BARCODE_FORM_TABLE_H",
  "#define BRENVIK_BARCODE_FORM_TABLE_H",
  "",
  `#define BARCODE_FORM_UNICODE "${version}"`,
  "",
  "static const struct barcode_form_range {",
  "  unsigned int lo, hi;",
  "  unsigned char kind;",
  "} barcode_form_ranges[] = {",
  ...ranges.map(([lo, hi, k]) => `    {${hex(lo)}, ${hex(hi)}, ${k}},`),
  "};",
  "",
  "#endif",
  "",
].join("\n");
writeFileSync(C_TABLE, c);

// TypeScript: the same ranges as a flat list of lo, hi and kind, between the rule's markers.
const BEGIN = "// <generated table>";
const END = "// </generated table>";
const flat = ranges.flat();
const lines = [];
for (let i = 0; i < flat.length; i += 24) lines.push("  " + flat.slice(i, i + 24).join(", ") + ",");
const table = [
  BEGIN,
  `// Written by scripts/barcode-form/generate.mjs from Unicode ${version}; do not edit.`,
  `export const BARCODE_FORM_UNICODE = "${version}";`,
  "const RANGES: readonly number[] = [",
  ...lines,
  "];",
  END,
].join("\n");
const rule = readFileSync(RULE, "utf8");
const from = rule.indexOf(BEGIN);
const to = rule.indexOf(END);
if (from < 0 || to < from) throw new Error(`${RULE} has no table markers`);
const next = rule.slice(0, from) + table + rule.slice(to + END.length);
writeFileSync(RULE, next);
writeFileSync(DOUBLE_COPY, next);
console.log(`${ranges.length} ranges from Unicode ${version}`);
