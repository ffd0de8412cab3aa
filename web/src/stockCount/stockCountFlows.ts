// One location's stock count: the sheet, the counts typed against it, and the save that sends the
// pending lines to the server as takes of up to 1000 lines, one after another. The counts and the ids
// of takes not yet confirmed are written to storage before anything is sent, so a take whose answer
// was lost goes again under its id, after other takes went through or after a restart, and the
// server answers it as replayed instead of counting its lines twice. The sheet is read again whenever
// the shop's stock or codes change (`refresh`): a count is measured against the record the person
// saw when they typed it, so the record must be the shop's as it is, and a count already taken keeps
// its own. Page thread only; one save at a time (a second call while one runs gets the same promise),
// one read of the sheet at a time.
import { ApiError } from "../api/errors";
import { ServerFirst } from "../db/repo/serverFirst";
import { log } from "../log";
import { StockCountKeep, type KeepStorage } from "./stockCountKeep";
import { StockCountRepo, type RemovalCategory, type TakeAnswer, type TakeBody } from "./stockCountRepo";
import {
  badLinesText, isPending, keptTake, lineKey, nextUncounted, planTakes, readCount, savedText, serverSentence,
  STOCK_COUNT_REASON, STOCK_COUNT_TEXTS, type CountLine, type Counts, type KeptTake, type LineProblem, type PendingLine,
  type StockCountView, type TakeChunk,
} from "./stockCountRules";

export interface StockCountDeps {
  storage: KeepStorage;
  newId(): string;
  repo: {
    sheet(shopId: string, locationId: string): Promise<CountLine[]>;
    /** Which of these takes' moves the sheet read next already holds. */
    landedTakes(shopId: string, takeIds: readonly string[]): Promise<Set<string>>;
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

/** One reading of the sheet: its lines, the reasons (null when unreadable), the confirmed takes it holds. */
interface SheetRead {
  lines: CountLine[];
  categories: RemovalCategory[] | null;
  landed: Set<string>;
}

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
  /** Saves begun: a sheet read that a save overtook holds the stock from before its takes. */
  private saves = 0;
  /**
   * Takes the server confirmed whose moves this computer's database may not hold yet (sync brings
   * them a little later), by id, with each line's move: until they land, the sheet adds them itself,
   * or a line counted again would be measured against the stock from before its take.
   */
  private readonly unlanded = new Map<string, Map<string, number>>();
  /** The record each box being typed in showed at its first key: what its count will be measured against. */
  private readonly typedAt = new Map<string, number>();
  private loading: Promise<boolean> | null = null;
  private readAgain = false;

  constructor(
    readonly shopId: string,
    readonly locationId: string,
    private readonly deps: StockCountDeps = defaultStockCountDeps(),
  ) {
    this.keep = new StockCountKeep(deps.storage, shopId, locationId);
  }

  /** Loads the sheet, the removal categories and the kept counts; a failed sheet read throws. */
  async open(): Promise<void> {
    await this.load(true);
  }

  /**
   * Reads the sheet again, keeping the counts: lines not yet counted show the record as it is now,
   * counted lines keep what they were counted against. A read that fails leaves the sheet as it was.
   * Waits for a save on its way; answers whether the sheet was read.
   */
  refresh(): Promise<boolean> {
    return this.load(false);
  }

  private load(first: boolean): Promise<boolean> {
    // A change that arrives while the sheet is being read may not be in what that read brings.
    if (this.loading) {
      this.readAgain = true;
      return this.loading;
    }
    const run = this.loadNow(first).finally(() => {
      if (this.loading === run) this.loading = null;
    });
    this.loading = run;
    return run;
  }

  private async loadNow(first: boolean): Promise<boolean> {
    let read = false;
    do {
      this.readAgain = false;
      while (this.saving) await this.saving.catch(() => undefined);
      const saves = this.saves;
      let sheet: SheetRead;
      try {
        sheet = await this.readSheet();
      } catch (e) {
        if (first) throw e;
        log.warn("stock count: the sheet could not be read again", e);
        return read;
      }
      if (saves !== this.saves || this.saving) {
        this.readAgain = true;
        continue;
      }
      this.apply(sheet, first);
      first = false;
      read = true;
    } while (this.readAgain);
    return read;
  }

  private async readSheet(): Promise<SheetRead> {
    const ids = [...this.unlanded.keys()];
    // Asked before the sheet: a take that landed by then is in the sheet's figures. Unanswered, the
    // read fails as a whole, since a take guessed either way would move its lines' records wrongly.
    const landed = ids.length === 0 ? new Set<string>() : await this.deps.repo.landedTakes(this.shopId, ids);
    const [lines, categories] = await Promise.all([
      this.deps.repo.sheet(this.shopId, this.locationId),
      this.deps.repo.removalCategories(this.shopId).catch((e) => {
        // Counting goes on without them; a short save then asks for a reason the shop must add first.
        log.warn("stock count: removal categories unreadable", e);
        return null;
      }),
    ]);
    return { lines, categories, landed };
  }

  private apply(read: SheetRead, first: boolean): void {
    const moved = new Map<string, number>();
    for (const [id, moves] of this.unlanded) {
      if (read.landed.has(id)) this.unlanded.delete(id);
      else for (const [key, d] of moves) moved.set(key, (moved.get(key) ?? 0) + d);
    }
    this.lines = moved.size === 0 ? read.lines : read.lines.map((l) => (moved.has(l.key) ? { ...l, systemQty: l.systemQty + moved.get(l.key)! } : l));
    if (read.categories || first) this.categories = read.categories ?? [];
    const onSheet = new Set(this.lines.map((l) => l.key));
    // Counts of lines no longer on the sheet (deleted, archived, now with variants) cannot be sent.
    const counts = first ? this.keep.counts() : this.counts;
    this.counts = Object.fromEntries(Object.entries(counts).filter(([k]) => onSheet.has(k)));
    if (first) {
      this.takes = this.keep.takes();
      this.saved.clear();
      this.problems.clear();
      return;
    }
    for (const k of [...this.saved]) if (!onSheet.has(k)) this.saved.delete(k);
    for (const k of [...this.problems.keys()]) if (!onSheet.has(k)) this.problems.delete(k);
    for (const k of [...this.typedAt.keys()]) if (!onSheet.has(k)) this.typedAt.delete(k);
  }

  /**
   * A key typed into a line's box: the first one keeps the record the line shows now, which the count
   * it becomes is measured against, whatever the sheet shows by the time it is taken. An emptied box
   * lets it go.
   */
  typing(key: string, text: string): void {
    const line = this.line(key);
    if (!line || text.trim() === "") this.typedAt.delete(key);
    else if (!this.typedAt.has(key)) this.typedAt.set(key, line.systemQty);
  }

  /** What a count typed into the line's box now is measured against. */
  seenFor(key: string): number | undefined {
    return this.typedAt.get(key) ?? this.line(key)?.systemQty;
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
    const held = this.counts[key];
    // The same count typed again stays the count it was, as the line showed it while it was typed.
    if (!held || held.counted !== r.count || this.saved.has(key)) {
      // Each entry is a new object, so a screen watching one line's count sees it change.
      this.counts[key] = { counted: r.count, seen: this.seenFor(key)! };
      this.saved.delete(key);
    }
    this.typedAt.delete(key);
    this.problems.delete(key);
    this.persist();
    return { ok: true, next: nextUncounted(visible, this.counts, key) };
  }

  /** Forgets a line's count. */
  uncount(key: string): void {
    this.typedAt.delete(key);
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
    if (!this.saving) {
      this.saves += 1;
      this.saving = this.saveNow(answers).finally(() => (this.saving = null));
    }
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
      this.confirm(chunk, answer);
      count += chunk.lines.length;
      this.takes = this.takes.filter((t) => t.id !== chunk.id);
      this.persist();
    }
    await ServerFirst.after();
    return { kind: "saved", count, text: savedText(count) };
  }

  /** Marks a take's lines saved; each line's system quantity becomes what the server holds now. */
  private confirm({ id, lines }: TakeChunk, answer: TakeAnswer): void {
    const after = new Map((answer.lines ?? []).map((l) => [lineKey(l.item_id, l.option_id ?? null), Number(l.after)]));
    const sent = new Set(lines.map((p) => p.line.key));
    this.unlanded.set(id, new Map(lines.map((p) => [p.line.key, p.count.counted - p.count.seen])));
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
      // So is a count being typed since before the take went.
      const typed = this.typedAt.get(p.line.key);
      if (typed !== undefined) this.typedAt.set(p.line.key, typed + (p.count.counted - p.count.seen));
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
