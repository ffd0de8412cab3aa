// One location's stock count: the sheet, the counts typed against it, and the save that sends the
// pending lines to the server as takes of up to 1000 lines, one after another. The counts and the ids
// of takes not yet confirmed are written to storage before anything is sent, so a take whose answer
// was lost goes again under its id, after other takes went through or after a restart, and the
// server answers it as replayed instead of counting its lines twice. Page thread only; one save at a
// time (a second call while one runs gets the same promise).
import { ApiError } from "../api/errors";
import { ServerFirst } from "../db/repo/serverFirst";
import { log } from "../log";
import { StockCountKeep, type KeepStorage } from "./stockCountKeep";
import { StockCountRepo, type RemovalCategory, type TakeAnswer, type TakeBody } from "./stockCountRepo";
import {
  badLinesText, isPending, keptTake, lineKey, nextUncounted, planTakes, readCount, savedText, serverSentence,
  STOCK_COUNT_REASON, STOCK_COUNT_TEXTS, type CountLine, type Counts, type KeptTake, type LineProblem, type PendingLine,
  type StockCountView,
} from "./stockCountRules";

export interface StockCountDeps {
  storage: KeepStorage;
  newId(): string;
  repo: {
    sheet(shopId: string, locationId: string): Promise<CountLine[]>;
    removalCategories(shopId: string): Promise<RemovalCategory[]>;
    sendTake(shopId: string, body: TakeBody): Promise<TakeAnswer>;
  };
}

export const defaultStockCountDeps = (): StockCountDeps => ({
  storage: globalThis.localStorage,
  newId: () => crypto.randomUUID(),
  repo: StockCountRepo,
});

export interface SaveAnswers {
  /** The removal category every short line is filed under. */
  categoryId?: string | null;
  /** Expiry days ("YYYY-MM-DD") of the extra units of lines found over; blank leaves it to the server. */
  expiries?: Record<string, string | null | undefined>;
}

export type SaveOutcome =
  | { kind: "nothing"; text: string }
  | { kind: "needs_category"; text: string }
  | { kind: "saved"; count: number; text: string }
  | { kind: "bad_lines"; count: number; text: string; view: StockCountView }
  | { kind: "refused"; text: string }
  | { kind: "offline"; text: string };

const DAY = /^\d{4}-\d{2}-\d{2}$/;

export class StockCountFlows {
  lines: CountLine[] = [];
  counts: Counts = {};
  readonly saved = new Set<string>();
  readonly problems = new Map<string, LineProblem>();
  categories: RemovalCategory[] = [];
  private readonly keep: StockCountKeep;
  /** Takes sent and not yet confirmed, as kept in storage. */
  private takes: KeptTake[] = [];
  private saving: Promise<SaveOutcome> | null = null;

  constructor(
    readonly shopId: string,
    readonly locationId: string,
    private readonly deps: StockCountDeps = defaultStockCountDeps(),
  ) {
    this.keep = new StockCountKeep(deps.storage, shopId, locationId);
  }

  /** Loads the sheet, the removal categories and the kept counts; a failed sheet read throws. */
  async open(): Promise<void> {
    const [lines, categories] = await Promise.all([
      this.deps.repo.sheet(this.shopId, this.locationId),
      this.deps.repo.removalCategories(this.shopId).catch((e) => {
        // Counting goes on without them; a short save then asks for a reason the shop must add first.
        log.warn("stock count: removal categories unreadable", e);
        return [] as RemovalCategory[];
      }),
    ]);
    this.lines = lines;
    this.categories = categories;
    const onSheet = new Set(lines.map((l) => l.key));
    // Counts of lines no longer on the sheet (deleted, archived, now with variants) cannot be sent.
    this.counts = Object.fromEntries(Object.entries(this.keep.counts()).filter(([k]) => onSheet.has(k)));
    this.takes = this.keep.takes();
    this.saved.clear();
    this.problems.clear();
  }

  line(key: string): CountLine | undefined {
    return this.lines.find((l) => l.key === key);
  }

  /**
   * Records a typed count against the line's system quantity now, and says which uncounted line among
   * `visible` comes next. A blank count changes nothing; one that does not read as a count changes
   * nothing either, and says why (`refusal`).
   */
  commit(key: string, typed: string, visible: readonly CountLine[] = this.lines): { ok: true; next: string | null } | { ok: false; refusal: string | null } {
    const line = this.line(key);
    const r = readCount(typed);
    if (r.kind === "refused") return { ok: false, refusal: r.text };
    if (!line || r.kind === "blank") return { ok: false, refusal: null };
    // Each entry is a new object, so a screen watching one line's count sees it change.
    this.counts[key] = { counted: r.count, seen: line.systemQty };
    this.saved.delete(key);
    this.problems.delete(key);
    this.persist();
    return { ok: true, next: nextUncounted(visible, this.counts, key) };
  }

  /** Forgets a line's count. */
  uncount(key: string): void {
    if (!(key in this.counts)) return;
    delete this.counts[key];
    this.saved.delete(key);
    this.problems.delete(key);
    this.persist();
  }

  pending(): PendingLine[] {
    return this.lines.filter((l) => isPending(this.counts[l.key], this.saved.has(l.key))).map((l) => ({ line: l, count: this.counts[l.key]! }));
  }

  /** What a save will ask first: the lines found over (their expiry) and whether any is short (a category). */
  questions(): { over: CountLine[]; short: boolean } {
    const p = this.pending();
    return { over: p.filter((x) => x.count.counted > x.count.seen).map((x) => x.line), short: p.some((x) => x.count.counted < x.count.seen) };
  }

  save(answers: SaveAnswers = {}): Promise<SaveOutcome> {
    if (!this.saving) this.saving = this.saveNow(answers).finally(() => (this.saving = null));
    return this.saving;
  }

  private async saveNow(answers: SaveAnswers): Promise<SaveOutcome> {
    const pending = this.pending();
    if (pending.length === 0) return { kind: "nothing", text: STOCK_COUNT_TEXTS.nothing };
    const categoryId = answers.categoryId ?? null;
    if (pending.some((p) => p.count.counted < p.count.seen) && !this.categories.some((c) => c.id === categoryId)) {
      return { kind: "needs_category", text: this.categories.length === 0 ? STOCK_COUNT_TEXTS.noReasons : STOCK_COUNT_TEXTS.reasonQuestion };
    }
    await ServerFirst.before(this.shopId);

    const chunks = planTakes(pending, this.takes, () => this.deps.newId());
    // Kept before the first request: from here on a lost answer is resent under the same ids.
    this.takes = chunks.map(keptTake);
    this.persist();
    let count = 0;
    for (const chunk of chunks) {
      const body: TakeBody = {
        id: chunk.id, location_id: this.locationId, category_id: categoryId, reason: STOCK_COUNT_REASON,
        lines: chunk.lines.map(({ line, count: c }) => {
          const expiry = c.counted > c.seen ? answers.expiries?.[line.key]?.trim() : undefined;
          return { item_id: line.itemId, option_id: line.optionId, seen_qty: c.seen, counted_qty: c.counted, ...(expiry && DAY.test(expiry) ? { expiry_date: expiry } : {}) };
        }),
      };
      let answer: TakeAnswer;
      try {
        answer = await this.deps.repo.sendTake(this.shopId, body);
      } catch (e) {
        return this.failed(e);
      }
      this.confirm(chunk.lines, answer);
      count += chunk.lines.length;
      this.takes = this.takes.filter((t) => t.id !== chunk.id);
      this.persist();
    }
    await ServerFirst.after();
    return { kind: "saved", count, text: savedText(count) };
  }

  /** Marks a take's lines saved; each line's system quantity becomes what the server holds now. */
  private confirm(lines: readonly PendingLine[], answer: TakeAnswer): void {
    const after = new Map((answer.lines ?? []).map((l) => [lineKey(l.item_id, l.option_id ?? null), Number(l.after)]));
    const sent = new Set(lines.map((p) => p.line.key));
    this.lines = this.lines.map((l) => {
      const a = after.get(l.key);
      return sent.has(l.key) && a !== undefined && Number.isFinite(a) ? { ...l, systemQty: a } : l;
    });
    for (const p of lines) {
      const now = this.counts[p.line.key];
      if (now === p.count) this.saved.add(p.line.key);
      // Counted again while its take was on the way: the new count still has to go, measured against
      // the stock that take left, or the server would apply the take's difference a second time.
      else if (now) this.counts[p.line.key] = { counted: now.counted, seen: now.seen + (p.count.counted - p.count.seen) };
    }
  }

  private failed(e: unknown): SaveOutcome {
    if (ApiError.codeOf(e) === "stock_take_bad_lines") {
      const details = ((e as ApiError).body as { error?: { details?: { lines?: unknown } } } | null)?.error?.details?.lines;
      const refused = Array.isArray(details) ? details : [];
      for (const r of refused as Array<{ item_id?: unknown; option_id?: unknown; problem?: unknown }>) {
        if (typeof r.item_id !== "string") continue;
        const problem: LineProblem = r.problem === "needs_variant" ? "needs_variant" : "not_found";
        this.problems.set(lineKey(r.item_id, typeof r.option_id === "string" ? r.option_id : null), problem);
      }
      const n = Math.max(1, refused.length);
      return { kind: "bad_lines", count: n, text: badLinesText(n), view: "all" };
    }
    const status = ApiError.is(e) ? (e as ApiError).status : 0;
    if (status >= 400 && status < 500) return { kind: "refused", text: serverSentence((e as ApiError).message) };
    return { kind: "offline", text: STOCK_COUNT_TEXTS.offline };
  }

  private persist(): void {
    const unsaved: Counts = {};
    for (const [k, c] of Object.entries(this.counts)) if (!this.saved.has(k)) unsaved[k] = c;
    this.keep.write(unsaved, this.takes);
  }
}

export const problemText = (p: LineProblem): string => STOCK_COUNT_TEXTS.problems[p];
