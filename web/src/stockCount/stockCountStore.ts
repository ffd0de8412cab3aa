// The count screen's state over one location's `StockCountFlows`: loading, the view and search, the
// lines kept in view after a change, the text typed into count boxes and not yet counted, the open
// question and the last outcome. Page thread only; `StockCountActions` is its one writer, and
// `version` moves whenever the flows' data changed.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { StockCountFlows, type SaveAnswers, type SaveOutcome } from "./stockCountFlows";
import { sharedCodeText } from "../products/codeHolders";
import { countRefusal, fixCountsText, readCount, scannedLine, STOCK_COUNT_TEXTS, visibleLines, type StockCountView } from "./stockCountRules";

export type CountQuestion = { kind: "expiry"; expiries: Record<string, string> } | { kind: "reason"; expiries: Record<string, string> };

export interface StockCountState {
  flows: StockCountFlows | null;
  status: "idle" | "loading" | "failed" | "ready";
  version: number;
  view: StockCountView;
  search: string;
  /** Lines changed since the view or search last changed: they stay in view. */
  sticky: ReadonlySet<string>;
  /** The line whose count field has the focus. */
  focus: string | null;
  /**
   * What a line's box holds as typed while it is not its count: kept here rather than in the box, so
   * a page turned or a view changed does not lose it, and a save can see a count that does not read.
   */
  drafts: Readonly<Record<string, string>>;
  question: CountQuestion | null;
  saving: boolean;
  outcome: SaveOutcome | { kind: "fix_counts"; count: number; text: string } | null;
}

const INITIAL: StockCountState = {
  flows: null, status: "idle", version: 0, view: "todo", search: "", sticky: new Set(), focus: null, drafts: {}, question: null, saving: false, outcome: null,
};

export const useStockCountStore = create<StockCountState>(() => ({ ...INITIAL }));
registerStoreReset(() => useStockCountStore.setState({ ...INITIAL }));

const set = (p: Partial<StockCountState>) => useStockCountStore.setState(p);
const get = () => useStockCountStore.getState();
const bump = (p: Partial<StockCountState> = {}) => set({ ...p, version: get().version + 1 });

export const StockCountActions = {
  /**
   * Opens a location's count. The one already open keeps its counts and what is typed, and reads its
   * sheet again: the shop sold, received and moved stock while the person was elsewhere.
   */
  async open(shopId: string, locationId: string, again = false): Promise<void> {
    const held = get().flows;
    if (!again && held && held.shopId === shopId && held.locationId === locationId && get().status !== "failed") {
      await StockCountActions.refresh();
      return;
    }
    const flows = new StockCountFlows(shopId, locationId);
    set({ ...INITIAL, flows, status: "loading" });
    try {
      await flows.open();
      if (get().flows === flows) bump({ status: "ready" });
    } catch {
      if (get().flows === flows) set({ status: "failed" });
    }
  },

  /** Reads the open count's sheet again after a change to the shop's stock or codes. */
  async refresh(): Promise<void> {
    const flows = get().flows;
    if (!flows || get().status === "failed") return;
    // Before the first reading is shown, a change is taken in by that reading's flight.
    if (await flows.refresh() && get().flows === flows && get().status === "ready") bump();
  },

  setView(view: StockCountView): void {
    set({ view, sticky: new Set() });
  },

  setSearch(search: string): void {
    set({ search, sticky: new Set() });
  },

  focus(key: string | null): void {
    set({ focus: key });
  },

  /**
   * A scanned code: its line opens in view "all". A code several lines hold lists them by the code,
   * for the person to count the one in hand; what the screen says then, or that no line has it.
   */
  scan(raw: string): { found: true } | { say: string; tone: "info" | "error" } {
    const flows = get().flows;
    const hit = flows ? scannedLine(flows.lines, raw) : ({ kind: "none" } as const);
    if (hit.kind === "none") return { say: STOCK_COUNT_TEXTS.noLineForScan, tone: "error" };
    if (hit.kind === "shared") {
      set({ view: "all", search: hit.code, sticky: new Set(), focus: null });
      return { say: sharedCodeText(hit.code, hit.lines.length), tone: "info" };
    }
    set({ view: "all", search: "", sticky: new Set(), focus: hit.line.key });
    return { found: true };
  },

  /** A keystroke in a line's count box: the text is kept exactly as typed until it is counted. */
  type(key: string, text: string): void {
    get().flows?.typing(key, text);
    set({ drafts: { ...get().drafts, [key]: text } });
  },

  /**
   * A count box put back as it was before a scanner's burst (`NumberBoxScans.isPutBack`): no typing.
   * The line's own count (or none) is the box with nothing typed over it, so the burst's first keys
   * leave no draft and no record first seen behind; any other text is what the person had typed.
   */
  putBack(key: string, text: string): void {
    const { flows } = get();
    const count = flows?.counts[key];
    if (text !== (count ? String(count.counted) : "")) return StockCountActions.type(key, text);
    flows?.typing(key, "");
    set({ drafts: withoutDraft(key) });
  },

  /**
   * Enter in a line's count box: its text becomes the line's count and the focus moves to the next
   * uncounted visible line; an empty box takes a count back. Text that does not read as a count
   * stays in the box with its sentence, and nothing is counted.
   */
  commit(key: string, visibleKeys: readonly string[]): boolean {
    const { flows, drafts } = get();
    if (!flows) return false;
    const typed = drafts[key];
    if (typed === undefined) return false;
    if (typed.trim() === "" && flows.counts[key]) {
      StockCountActions.uncount(key);
      return true;
    }
    return StockCountActions.take(key, typed, visibleKeys, true);
  },

  /**
   * The focus left a line's box: what it holds is what counts, without moving on. A count is
   * counted, an emptied box takes the count back, and text that does not read stays with its sentence.
   */
  leave(key: string): void {
    const { flows, drafts } = get();
    const typed = drafts[key];
    if (!flows || typed === undefined) return;
    const r = readCount(typed);
    if (r.kind === "count") StockCountActions.take(key, typed, [], false);
    else if (r.kind === "blank" && flows.counts[key]) StockCountActions.uncount(key);
    else if (r.kind === "blank") {
      flows.typing(key, "");
      set({ drafts: withoutDraft(key) });
    }
  },

  uncount(key: string): void {
    const { flows, sticky } = get();
    if (!flows) return;
    flows.uncount(key);
    bump({ sticky: new Set([...sticky, key]), drafts: withoutDraft(key), outcome: null });
  },

  /** Records `typed` as the line's count; `moveOn` moves the focus to the next uncounted visible line. */
  take(key: string, typed: string, visibleKeys: readonly string[], moveOn: boolean): boolean {
    const { flows, sticky } = get();
    if (!flows) return false;
    const visible = visibleKeys.map((k) => flows.line(k)).filter((l) => l !== undefined);
    const r = flows.commit(key, typed, visible);
    if (!r.ok) return false;
    bump({ sticky: new Set([...sticky, key]), ...(moveOn ? { focus: r.next } : {}), drafts: withoutDraft(key), outcome: null });
    return true;
  },

  /** The lines whose boxes hold text that does not read as a count, in sheet order. */
  unreadable(): string[] {
    const { flows, drafts } = get();
    if (!flows) return [];
    return flows.lines.filter((l) => drafts[l.key] !== undefined && countRefusal(drafts[l.key]!) !== null).map((l) => l.key);
  },

  /** "Save": asks about expiry of lines found over, then the reason for lines short, then saves. */
  async save(): Promise<void> {
    const flows = get().flows;
    if (!flows || get().saving) return;
    // A box holding a count that does not read would otherwise be left out of the save unseen.
    const unreadable = StockCountActions.unreadable();
    if (unreadable.length > 0) {
      const first = unreadable[0]!;
      const { view, search, sticky } = get();
      const shown = visibleLines(flows.lines, flows.counts, view, search, sticky).some((l) => l.key === first);
      return set({
        outcome: { kind: "fix_counts", count: unreadable.length, text: fixCountsText(unreadable.length) },
        focus: first,
        ...(shown ? {} : { view: "all" as const, search: "", sticky: new Set<string>() }),
      });
    }
    const q = flows.questions();
    if (q.over.length > 0) return set({ question: { kind: "expiry", expiries: {} }, outcome: null });
    if (q.short) return set({ question: { kind: "reason", expiries: {} }, outcome: null });
    await StockCountActions.answer({});
  },

  /** The expiry question confirmed: the reason comes next when a line is short, else the save. */
  async confirmExpiries(expiries: Record<string, string>): Promise<void> {
    const flows = get().flows;
    if (!flows) return;
    if (flows.questions().short) return set({ question: { kind: "reason", expiries } });
    await StockCountActions.answer({ expiries });
  },

  async pickReason(categoryId: string): Promise<void> {
    await StockCountActions.answer({ expiries: get().question?.expiries ?? {}, categoryId });
  },

  closeQuestion(): void {
    set({ question: null });
  },

  async answer(a: SaveAnswers): Promise<void> {
    const flows = get().flows;
    if (!flows) return;
    set({ question: null, saving: true, outcome: null });
    const outcome = await flows.save(a);
    if (get().flows !== flows) return;
    bump({ saving: false, outcome, ...(outcome.kind === "bad_lines" ? { view: outcome.view, sticky: new Set<string>() } : {}) });
  },
};

export const noReasonsText = STOCK_COUNT_TEXTS.noReasons;

function withoutDraft(key: string): Record<string, string> {
  const { [key]: _gone, ...rest } = get().drafts;
  return rest;
}
