// The stock count's pure rules: typing and committing a count, the views and search, what is pending,
// the summary, and how pending lines are grouped into takes whose ids survive a lost answer.
// No React, no bridge: golden tables test these directly.
import { ScannedBarcode } from "../selling/cartScan";
import { BarcodeForm } from "../products/barcodeForm";
import { pickHolder } from "../products/codeHolders";
import { readWhole } from "../ui/typedNumbers";

export const STOCK_COUNT_LIMITS = { saveChunk: 1000, sheetPage: 1000, digits: 6, maxCount: 100000 } as const;
export const STOCK_COUNT_VIEWS = ["todo", "counted", "all"] as const;
export type StockCountView = (typeof STOCK_COUNT_VIEWS)[number];
export const STOCK_COUNT_REASON = "Count stock";

export interface CountLine {
  /** The product id, or product id "/" variant id. */
  key: string;
  itemId: string;
  optionId: string | null;
  name: string;
  variantName: string | null;
  /** The code the line shows: its first live one. */
  barcode: string | null;
  /** Every live code of the line as stored: a scan or search by any of them finds it. */
  codes: string[];
  systemQty: number;
  imgPath: string | null;
  imgBlurhash: string | null;
}

/** What was counted, and the system quantity it was counted against. */
export interface Count {
  counted: number;
  seen: number;
}
export type Counts = Record<string, Count>;

export type LineProblem = "not_found" | "needs_variant";

export const STOCK_COUNT_TEXTS = {
  nothing: "Every count matches. Nothing to save.",
  expiryQuestion: "When do the extra units expire?",
  reasonQuestion: "Why is stock short?",
  noReasons: "Add a removal reason in Stock removals first",
  offline: "Couldn't reach Brenvik. Your counts are kept; try again.",
  loadFailed: "Couldn't load your products",
  nothingCounted: "Nothing counted yet",
  matches: "Matches",
  noLineForScan: "No product with this barcode in this count",
  notWhole: "Use a whole number, like 12",
  tooLarge: `That's more than ${new Intl.NumberFormat("en-NG").format(STOCK_COUNT_LIMITS.maxCount)}. Check the number`,
  tooLong: `Use at most ${STOCK_COUNT_LIMITS.digits} digits`,
  problems: { not_found: "This product was deleted", needs_variant: "Count each variant instead" } as Record<LineProblem, string>,
} as const;

export const lineKey = (itemId: string, optionId: string | null): string => (optionId ? `${itemId}/${optionId}` : itemId);

/** What a typed count reads as: nothing typed, the count, or the sentence that refuses it. */
export type TypedCount = { kind: "blank" } | { kind: "count"; count: number } | { kind: "refused"; text: string };

/**
 * A count as typed. The text is never cut or stripped into another number: letters, a point, more
 * than six digits or a count above 100,000 are refused with a sentence, and nothing is counted.
 */
export function readCount(text: string): TypedCount {
  const r = readWhole(text, { max: STOCK_COUNT_LIMITS.maxCount, digits: STOCK_COUNT_LIMITS.digits });
  switch (r.kind) {
    case "blank":
      return r;
    case "number":
      return { kind: "count", count: r.value };
    case "above":
      return { kind: "refused", text: STOCK_COUNT_TEXTS.tooLarge };
    case "digits":
      return { kind: "refused", text: STOCK_COUNT_TEXTS.tooLong };
    default:
      return { kind: "refused", text: STOCK_COUNT_TEXTS.notWhole };
  }
}

/** The refusal's sentence for a typed count, or null when it reads (blank included). */
export const countRefusal = (text: string): string | null => {
  const r = readCount(text);
  return r.kind === "refused" ? r.text : null;
};

export const fixCountsText = (n: number): string =>
  n === 1 ? "1 count needs fixing before you save" : `${n} counts need fixing before you save`;

export const isPending = (c: Count | undefined, saved: boolean): boolean => c !== undefined && !saved && c.counted !== c.seen;

/** The lines a view and search show; `sticky` keeps a just-changed line in view until either changes. */
export function visibleLines(lines: readonly CountLine[], counts: Counts, view: StockCountView, search: string, sticky: ReadonlySet<string> = new Set()): CountLine[] {
  const q = search.trim().toLowerCase();
  const code = BarcodeForm.normal(search);
  return lines.filter((l) => {
    if (q && !(l.name.toLowerCase().includes(q) || (l.variantName ?? "").toLowerCase().includes(q) || (code !== "" && lineForms(l).includes(code)))) return false;
    if (view === "all" || sticky.has(l.key)) return true;
    return view === "counted" ? counts[l.key] !== undefined : counts[l.key] === undefined;
  });
}

/** The next uncounted line after `key` among the visible ones, wrapping around; null when none is left. */
export function nextUncounted(visible: readonly CountLine[], counts: Counts, key: string): string | null {
  const at = visible.findIndex((l) => l.key === key);
  for (let i = 1; i <= visible.length; i++) {
    const l = visible[(at + i) % visible.length]!;
    if (l.key !== key && counts[l.key] === undefined) return l.key;
  }
  return null;
}

// A line's codes in the form codes are compared in (ASCII letters in one case, marks left out), worked
// out once per line: a search or a scan compares them with every line of the sheet.
const formsOf = new WeakMap<CountLine, string[]>();
function lineForms(l: CountLine): string[] {
  let forms = formsOf.get(l);
  if (!forms) formsOf.set(l, (forms = l.codes.map(BarcodeForm.normal)));
  return forms;
}

export type ScannedLine = { kind: "line"; line: CountLine } | { kind: "none" } | { kind: "shared"; code: string; lines: CountLine[] };

/**
 * The line a scanned code opens, the code and each line's codes compared in the same form. A code
 * several lines hold opens the one holding it exactly as scanned, else they are listed to choose from.
 */
export function scannedLine(lines: readonly CountLine[], raw: string): ScannedLine {
  const code = ScannedBarcode.clean(raw);
  if (!code) return { kind: "none" };
  const holders = lines.flatMap((l) => {
    const forms = lineForms(l);
    return forms.includes(code) ? l.codes.filter((_, i) => forms[i] === code).map((stored) => ({ stored, key: l.key, target: l })) : [];
  });
  const pick = pickHolder(holders, raw);
  if (pick.kind === "none") return { kind: "none" };
  return pick.kind === "one" ? { kind: "line", line: pick.target } : { kind: "shared", code, lines: pick.targets };
}

export interface CountSummary {
  counted: number;
  toSave: number;
  short: number;
  over: number;
  saved: number;
}

/**
 * The summary of the counts. A line with a take sent and unanswered (`unsettled`) is to save even when
 * its count matches: that take may have moved its stock, and only a save settles it.
 */
export function summarise(counts: Counts, saved: ReadonlySet<string>, unsettled: ReadonlySet<string> = new Set()): CountSummary {
  const s: CountSummary = { counted: 0, toSave: 0, short: 0, over: 0, saved: 0 };
  for (const [key, c] of Object.entries(counts)) {
    s.counted += 1;
    if (saved.has(key)) s.saved += 1;
    else if (c.counted !== c.seen) {
      s.toSave += 1;
      if (c.counted < c.seen) s.short += 1;
      else s.over += 1;
    } else if (unsettled.has(key)) s.toSave += 1;
  }
  return s;
}

/**
 * A line's count as its box stands: the count taken while nothing is typed over it, the typed count
 * against the line's record while the text reads as one, none while the box is emptied (leaving it
 * takes the count back), and null while the text is refused: no difference is worked out from it,
 * nor from the count the line held before.
 */
export function countAsTyped(count: Count | undefined, draft: string | undefined, systemQty: number): Count | undefined | null {
  if (draft === undefined) return count;
  const r = readCount(draft);
  if (r.kind === "refused") return null;
  if (r.kind === "blank") return undefined;
  return count?.counted === r.count ? count : { counted: r.count, seen: systemQty };
}

/**
 * The counts as the boxes stand, for the summary: each typed count in place of the one taken, and
 * the lines whose boxes are refused left out and counted in `refused`.
 */
export function typedCounts(
  counts: Counts,
  saved: ReadonlySet<string>,
  drafts: Readonly<Record<string, string>>,
  systemQtyOf: (key: string) => number | undefined,
): { counts: Counts; saved: ReadonlySet<string>; refused: number } {
  const keys = Object.keys(drafts);
  if (keys.length === 0) return { counts, saved, refused: 0 };
  const out: Counts = { ...counts };
  const kept = new Set(saved);
  let refused = 0;
  for (const key of keys) {
    const seen = systemQtyOf(key);
    if (seen === undefined) continue;
    const c = countAsTyped(counts[key], drafts[key], seen);
    if (c === counts[key]) continue;
    kept.delete(key);
    if (c === null) refused += 1;
    if (c) out[key] = c;
    else delete out[key];
  }
  return { counts: out, saved: kept, refused };
}

export function summaryText(s: CountSummary): string {
  if (s.counted === 0) return STOCK_COUNT_TEXTS.nothingCounted;
  return s.toSave > 0 ? `${s.counted} counted · ${s.toSave} to save` : `${s.counted} counted`;
}

/** A counted line's difference as the row shows it. */
export function differenceText(c: Count): string {
  if (c.counted === c.seen) return STOCK_COUNT_TEXTS.matches;
  const d = c.counted - c.seen;
  return d > 0 ? `${d} over` : `${-d} short`;
}

export const savedText = (n: number): string => (n === 1 ? "1 change saved" : `${n} changes saved`);
export const badLinesText = (n: number): string =>
  n === 1 ? "1 line can't be saved. Fix it and save again." : `${n} lines can't be saved. Fix them and save again.`;

/** A refusal's sentence as the server wrote it, without the generic prefix. */
export const serverSentence = (message: string): string => message.replace(/^bad request:\s*/i, "");

export interface PendingLine {
  line: CountLine;
  count: Count;
}

/** One line of a take as it goes to the server: what was counted, and the record it is measured against. */
export interface TakeLine {
  key: string;
  itemId: string;
  optionId: string | null;
  seen: number;
  counted: number;
  expiry?: string;
}

/**
 * A take sent and not yet answered, kept as it went: the server may have applied it, so it goes again
 * exactly so, under its id, until an answer (or its moves arriving through sync) settles it.
 */
export interface KeptTake {
  id: string;
  categoryId: string | null;
  lines: TakeLine[];
}

/** Kept takes written before they carried their lines: only ids, the lines' keys and a signature of their counts. */
export interface BareTake {
  id: string;
  signature: string;
  keys: string[];
}

/** A group of pending lines saved as one new take under a new id. */
export interface TakeChunk {
  id: string;
  lines: PendingLine[];
}

/**
 * What identifies a chunk's content: the key, seen and counted of every line, in key order. Two chunks
 * that differ in any of these, even only in what was seen, are different takes.
 */
export function chunkSignature(lines: readonly PendingLine[]): string {
  const text = [...lines]
    .sort((a, b) => (a.line.key < b.line.key ? -1 : a.line.key > b.line.key ? 1 : 0))
    .map((p) => `${p.line.key}\u0001${p.count.seen}\u0001${p.count.counted}`)
    .join("\u0002");
  // FNV-1a over the text, twice with different seeds: short enough to keep, wide enough never to collide by chance.
  const fnv = (seed: number) => {
    let h = seed >>> 0;
    for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
    return h.toString(16).padStart(8, "0");
  };
  return `${lines.length}:${fnv(2166136261)}${fnv(0x9747b28c)}`;
}

/**
 * A take kept before takes carried their lines, made whole again from the counts it was made of; null
 * when those counts changed since, and what it sent can no longer be known.
 */
export function rebuildBareTake(bare: BareTake, counts: Counts, lineOf: (key: string) => CountLine | undefined): KeptTake | null {
  const lines: PendingLine[] = [];
  for (const key of bare.keys) {
    const line = lineOf(key);
    const count = counts[key];
    if (!line || !count) return null;
    lines.push({ line, count });
  }
  if (chunkSignature(lines) !== bare.signature) return null;
  return { id: bare.id, categoryId: null, lines: lines.map((p) => takeLine(p)) };
}

export const takeLine = ({ line, count }: PendingLine, expiry?: string): TakeLine => ({
  key: line.key, itemId: line.itemId, optionId: line.optionId, seen: count.seen, counted: count.counted, ...(expiry ? { expiry } : {}),
});

/** Each key's lines in the kept takes, in the order the takes go. */
export function keptByKey(kept: readonly KeptTake[]): Map<string, TakeLine[]> {
  const out = new Map<string, TakeLine[]>();
  for (const k of kept) for (const l of k.lines) out.set(l.key, [...(out.get(l.key) ?? []), l]);
  return out;
}

/**
 * A line's count as a save sends it after the kept takes on its line went first: null when it is the
 * count a kept take carries (that take saves it), else the count measured against what those takes
 * leave. No count holds a kept take's move in what it was counted against: the sheet shows that move
 * only once the take is settled, and settling it moves every other count of its line.
 */
export function afterKept(count: Count, kept: readonly TakeLine[] | undefined): Count | null {
  if (!kept) return count;
  let seen = count.seen;
  for (const l of kept) {
    if (l.counted === count.counted && l.seen === seen) return null;
    seen += l.counted - l.seen;
  }
  return seen === count.seen ? count : { counted: count.counted, seen };
}

/** The pending lines grouped in sheet order, up to `size` a group, each a new take under a new id. */
export function planTakes(pending: readonly PendingLine[], newId: () => string, size: number = STOCK_COUNT_LIMITS.saveChunk): TakeChunk[] {
  const out: TakeChunk[] = [];
  for (let i = 0; i < pending.length; i += size) out.push({ id: newId(), lines: pending.slice(i, i + size) });
  return out;
}

/**
 * How far the line's record moved since its count was taken: sales and deliveries since a count not
 * yet saved, or since the count a save set the record to. The row says so beside the record.
 */
export function movedSinceCounted(count: Count, saved: boolean, record: number): number {
  return record - (saved ? count.counted : count.seen);
}

export const movedText = (n: number): string => `${n > 0 ? "+" : "\u2212"}${Math.abs(n)} since counted`;
