// One location's stock count: the sheet, the counts typed against it, and the save that sends the
// pending lines to the server as takes of up to 1000 lines, one after another. Each take is written to
// storage as it goes, before its request, and stays there until it is answered: a take whose answer
// was lost may have been applied, so it is never dropped, whatever the person counts next, and never
// forgotten across a restart. The next save sends it again first, exactly as it went and under its id
// (the server answers a take it applied as replayed), and only then the later counts of its lines,
// measured against what it left. A take the server refused was not applied and goes. The sheet is read
// again whenever the shop's stock or codes change (`refresh`): a count is measured against the record
// the person saw when they typed it, so the record must be the shop's as it is, and a count already
// taken keeps its own. Page thread only; one save at a time (a second call while one runs gets the
// same promise), one read of the sheet at a time.
import { ApiError } from "../api/errors";
import { ServerFirst } from "../db/repo/serverFirst";
import { log } from "../log";
import { StockCountKeep, type KeepStorage, type UnlandedMoves } from "./stockCountKeep";
import { StockCountRepo, type RemovalCategory, type TakeAnswer, type TakeBody } from "./stockCountRepo";
import {
  afterKept, badLinesText, keptByKey, lineKey, nextUncounted, planTakes, readCount, rebuildBareTake, savedText, serverSentence,
  STOCK_COUNT_REASON, STOCK_COUNT_TEXTS, takeLine, type CountLine, type Counts, type KeptTake, type LineProblem, type PendingLine,
  type StockCountView,
} from "./stockCountRules";

export interface StockCountDeps {
  storage: KeepStorage;
  newId(): string;
  repo: {
    sheet(shopId: string, locationId: string): Promise<CountLine[]>;
    /** Which of these confirmed takes' moves the sheet read next already holds. */
    landedTakes(shopId: string, takeIds: readonly string[]): Promise<Set<string>>;
    /** Which of these unanswered takes the sheet read next shows applied; null where the sheet cannot tell. */
    appliedTakes(shopId: string, takeIds: readonly string[]): Promise<Set<string> | null>;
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

/**
 * One reading of the sheet: its lines, the reasons (null when unreadable), the confirmed takes it holds
 * and the unanswered ones it shows applied.
 */
interface SheetRead {
  lines: CountLine[];
  categories: RemovalCategory[] | null;
  landed: Set<string>;
  applied: Set<string>;
}

export class StockCountFlows {
  lines: CountLine[] = [];
  counts: Counts = {};
  readonly saved = new Set<string>();
  readonly problems = new Map<string, LineProblem>();
  categories: RemovalCategory[] = [];
  private readonly keep: StockCountKeep;
  /** Takes sent and not yet answered, in the order they went, as kept in storage. */
  private takes: KeptTake[] = [];
  /** Takes kept before takes carried their lines, made whole from the kept counts at the first reading. */
  private bare: Array<{ id: string; signature: string; keys: string[] }> = [];
  private saving: Promise<SaveOutcome> | null = null;
  /** The unanswered takes sent again before a sheet that cannot tell whether they are in it is read. */
  private settling: Promise<SaveOutcome | null> | null = null;
  /** Saves begun: a sheet read that a save overtook holds the stock from before its takes. */
  private saves = 0;
  /**
   * Takes the server confirmed whose moves this computer's database may not hold yet (sync brings
   * them a little later), by id, with each line's move: until they land, the sheet adds them itself,
   * or a line counted again would be measured against the stock from before its take. Kept in storage:
   * the program may be closed before sync brings them.
   */
  private readonly unlanded: UnlandedMoves;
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
    // Read at once, not at the first reading of the sheet: a browser's sends the unanswered takes
    // again before it reads, and settling one moves the counts typed after it.
    this.counts = this.keep.counts();
    this.unlanded = this.keep.unlanded();
    for (const t of this.keep.takes()) {
      if ("lines" in t) this.takes.push(t);
      else this.bare.push(t);
    }
  }

  /** The lines with a take sent and not yet answered. */
  unsettled(): Set<string> {
    return new Set(this.takes.flatMap((t) => t.lines.map((l) => l.key)));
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
    // Asked before the sheet and again after it: a take that landed before the first asking is in the
    // sheet's figures, and one that landed between the two may or may not be, so the sheet is read
    // again. Unanswered, the read fails as a whole, since a take guessed either way would move its
    // lines' records wrongly.
    const ask = async (): Promise<[Set<string>, Set<string>]> => {
      const unlanded = [...this.unlanded.keys()];
      const unanswered = [...this.takes, ...this.bare].map((t) => t.id);
      const [landed, applied] = await Promise.all([
        unlanded.length === 0 ? new Set<string>() : this.deps.repo.landedTakes(this.shopId, unlanded),
        unanswered.length === 0 ? new Set<string>() : this.deps.repo.appliedTakes(this.shopId, unanswered),
      ]);
      if (applied) return [landed, applied];
      // A sheet that cannot tell whether an unanswered take is in its figures is read only once the
      // server answered it: sent again, it is settled or let go. A failure fails the read.
      if (this.takes.length > 0) {
        const outcome = await this.settleUnanswered();
        if (outcome) throw new Error(`stock count: unanswered takes still unsettled (${outcome.kind})`);
      }
      return [landed, new Set<string>()];
    };
    for (;;) {
      const [landed, applied] = await ask();
      const [lines, categories] = await Promise.all([
        this.deps.repo.sheet(this.shopId, this.locationId),
        this.deps.repo.removalCategories(this.shopId).catch((e) => {
          // Counting goes on without them; a short save then asks for a reason the shop must add first.
          log.warn("stock count: removal categories unreadable", e);
          return null;
        }),
      ]);
      const [landedAfter, appliedAfter] = await ask();
      if (landedAfter.size === landed.size && appliedAfter.size === applied.size) return { lines, categories, landed, applied };
    }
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
    this.counts = Object.fromEntries(Object.entries(this.counts).filter(([k]) => onSheet.has(k)));
    if (first) {
      this.saved.clear();
      this.problems.clear();
      this.rebuildBare();
    } else {
      for (const k of [...this.saved]) if (!onSheet.has(k)) this.saved.delete(k);
      for (const k of [...this.problems.keys()]) if (!onSheet.has(k)) this.problems.delete(k);
      for (const k of [...this.typedAt.keys()]) if (!onSheet.has(k)) this.typedAt.delete(k);
    }
    // An unanswered take whose moves came through sync was applied: the sheet holds them now.
    for (const t of this.takes.filter((x) => read.applied.has(x.id))) this.settle(t, null);
    this.persist();
  }

  /**
   * A take kept before takes carried their lines is sent again only while the kept counts it was made
   * of are unchanged: what it carried otherwise is lost.
   */
  private rebuildBare(): void {
    for (const b of this.bare) {
      const t = rebuildBareTake(b, this.counts, (key) => this.line(key));
      if (t) this.takes.push(t);
      else log.warn("stock count: a take kept without its lines no longer matches its counts", b.id);
    }
    this.bare = [];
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

  /**
   * The lines a save sends as new takes, each measured against what the unanswered takes on its line
   * leave (those go first); a count an unanswered take carries is that take's.
   */
  pending(): PendingLine[] {
    const kept = keptByKey(this.takes);
    const out: PendingLine[] = [];
    for (const l of this.lines) {
      const c = this.counts[l.key];
      if (!c || this.saved.has(l.key)) continue;
      const count = afterKept(c, kept.get(l.key));
      if (count && count.counted !== count.seen) out.push({ line: l, count });
    }
    return out;
  }

  /** What a save will ask first: the lines found over (their expiry) and whether any is short (a category). */
  questions(): { over: CountLine[]; short: boolean } {
    const p = this.pending();
    return { over: p.filter((x) => x.count.counted > x.count.seen).map((x) => x.line), short: p.some((x) => x.count.counted < x.count.seen) };
  }

  save(answers: SaveAnswers = {}): Promise<SaveOutcome> {
    if (!this.saving) {
      this.saves += 1;
      const settling = this.settling;
      this.saving = (settling ? settling.catch(() => null).then(() => this.saveNow(answers)) : this.saveNow(answers)).finally(() => (this.saving = null));
    }
    return this.saving;
  }

  private async saveNow(answers: SaveAnswers): Promise<SaveOutcome> {
    const pending = this.pending();
    if (pending.length === 0 && this.takes.length === 0) return { kind: "nothing", text: STOCK_COUNT_TEXTS.nothing };
    const categoryId = answers.categoryId ?? null;
    const needsCategory = (p: PendingLine[]) => p.some((x) => x.count.counted < x.count.seen) && !this.categories.some((c) => c.id === categoryId);
    if (needsCategory(pending)) {
      return { kind: "needs_category", text: this.categories.length === 0 ? STOCK_COUNT_TEXTS.noReasons : STOCK_COUNT_TEXTS.reasonQuestion };
    }
    await ServerFirst.before(this.shopId);

    const savedKeys = new Set<string>();
    // The unanswered takes first, as they went: each may have been applied, and the counts after it
    // are measured against what it left once it is answered.
    while (this.takes.length > 0) {
      const take = this.takes[0]!;
      const failed = await this.send(take, categoryId);
      if (failed) return failed;
      take.lines.forEach((l) => savedKeys.add(l.key));
    }
    const rest = this.pending();
    if (needsCategory(rest)) return { kind: "needs_category", text: STOCK_COUNT_TEXTS.reasonQuestion };
    for (const chunk of planTakes(rest, () => this.deps.newId())) {
      const take: KeptTake = {
        id: chunk.id, categoryId,
        lines: chunk.lines.map((p) => {
          const expiry = p.count.counted > p.count.seen ? answers.expiries?.[p.line.key]?.trim() : undefined;
          return takeLine(p, expiry && DAY.test(expiry) ? expiry : undefined);
        }),
      };
      // Kept before its request: from here on a lost answer is sent again under the same id.
      this.takes.push(take);
      this.persist();
      const failed = await this.send(take);
      if (failed) return failed;
      take.lines.forEach((l) => savedKeys.add(l.key));
    }
    await ServerFirst.after();
    return { kind: "saved", count: savedKeys.size, text: savedText(savedKeys.size) };
  }

  /** Sends the unanswered takes again, one save or settling at a time; the outcome of the first that fails. */
  private async settleUnanswered(): Promise<SaveOutcome | null> {
    // A save on its way sends them first itself.
    if (this.saving) {
      await this.saving.catch(() => undefined);
      return null;
    }
    if (!this.settling) {
      this.saves += 1;
      this.settling = (async () => {
        await ServerFirst.before(this.shopId);
        while (this.takes.length > 0) {
          const failed = await this.send(this.takes[0]!);
          if (failed) return failed;
        }
        return null;
      })().finally(() => (this.settling = null));
    }
    return this.settling;
  }

  /**
   * Sends one kept take; settles it on its answer, lets it go on a refusal. Answers the outcome of a
   * failure. A take kept without its category (kept before takes carried one) is filed under this save's.
   */
  private async send(take: KeptTake, categoryId: string | null = null): Promise<SaveOutcome | null> {
    const body: TakeBody = {
      id: take.id, location_id: this.locationId, category_id: take.categoryId ?? categoryId, reason: STOCK_COUNT_REASON,
      lines: take.lines.map((l) => ({ item_id: l.itemId, option_id: l.optionId, seen_qty: l.seen, counted_qty: l.counted, ...(l.expiry ? { expiry_date: l.expiry } : {}) })),
    };
    try {
      this.settle(take, await this.deps.repo.sendTake(this.shopId, body));
      return null;
    } catch (e) {
      const outcome = this.failed(e);
      // The server refused it, so it applied none of it: the counts it carried stay to save.
      if (outcome.kind === "bad_lines" || outcome.kind === "refused") this.takes = this.takes.filter((t) => t !== take);
      this.persist();
      return outcome;
    }
  }

  /**
   * A take the server applied: by its answer (each line's record becomes what the server holds now,
   * and the sheet adds its moves until sync brings them) or, with no answer, seen through sync. The
   * counts it carried are saved; a line counted since is measured against the stock it left.
   */
  private settle(take: KeptTake, answer: TakeAnswer | null): void {
    this.takes = this.takes.filter((t) => t !== take);
    if (answer) {
      const after = new Map((answer.lines ?? []).map((l) => [lineKey(l.item_id, l.option_id ?? null), Number(l.after)]));
      this.unlanded.set(take.id, new Map(take.lines.map((l) => [l.key, l.counted - l.seen])));
      this.lines = this.lines.map((l) => {
        const a = after.get(l.key);
        return a !== undefined && Number.isFinite(a) ? { ...l, systemQty: a } : l;
      });
    }
    for (const l of take.lines) {
      const move = l.counted - l.seen;
      const now = this.counts[l.key];
      if (now && !this.saved.has(l.key)) {
        if (now.counted === l.counted && now.seen === l.seen) this.saved.add(l.key);
        // Counted again after the take went: the new count still has to go, measured against the stock
        // that take left, or the server would apply the take's difference a second time.
        else this.counts[l.key] = { counted: now.counted, seen: now.seen + move };
      }
      // So is a count being typed since before the take went.
      const typed = this.typedAt.get(l.key);
      if (typed !== undefined) this.typedAt.set(l.key, typed + move);
    }
    this.persist();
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
    this.keep.write(unsaved, this.takes, this.unlanded);
  }
}

export const problemText = (p: LineProblem): string => STOCK_COUNT_TEXTS.problems[p];
