// The restock plan screen's state and its flow: loading the plan and its scopes, picks and quantities,
// the settings draft, and saving picks as a restock list. Page thread only; the store is reset on
// sign-out. A load counter keeps only the latest request's answer: an earlier one arriving late is
// dropped, so a quick change of settings never shows the plan of the settings before it.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { registerStoreReset } from "../state/resets";
import { RestockLists, type SavedRestockList } from "./restockLists";
import {
  budgetRefusal, planQuery, resetDraft, RESTOCK_DEFAULTS, restockQtyRefusal, settingsFromProductList, type RestockSettings,
} from "./restockSettings";
import { lineKey, type RestockLine, type RestockPlan, type RestockScopes } from "./restockTypes";
import { readWhole, typedValue } from "../ui/typedNumbers";
import { RestockWords } from "./restockWords";

export type RestockStatus = "idle" | "loading" | "ready" | "failed";

/** A save held back: a picked line's quantity box holds text refused beside it. */
export class RestockQtyRefused extends Error {}

export interface RestockPlanState {
  settings: RestockSettings;
  plan: RestockPlan | null;
  status: RestockStatus;
  error: string | null;
  scopes: RestockScopes;
  selected: string[];
  qty: Record<string, number>;
  /** A line's quantity box as typed while it is not the line's quantity. */
  qtyText: Record<string, string>;
  openKey: string | null;
  settingsOpen: boolean;
  draft: RestockSettings;
  saving: boolean;
  loads: number;
}

const NO_SCOPES: RestockScopes = { locations: [], categories: [], brands: [], suppliers: [] };

const initial = (): RestockPlanState => ({
  settings: RESTOCK_DEFAULTS,
  plan: null,
  status: "idle",
  error: null,
  scopes: NO_SCOPES,
  selected: [],
  qty: {},
  qtyText: {},
  openKey: null,
  settingsOpen: false,
  draft: RESTOCK_DEFAULTS,
  saving: false,
  loads: 0,
});

export const useRestockPlanStore = create<RestockPlanState>(() => initial());
registerStoreReset(() => useRestockPlanStore.setState(initial()));

const get = () => useRestockPlanStore.getState();
const set = (p: Partial<RestockPlanState>) => useRestockPlanStore.setState(p);

const shopPath = (shopId: string, rest: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/restock/${rest}`;

/** The sentence a failed load shows. */
export function planErrorText(e: unknown): string {
  const code = ApiError.codeOf(e);
  if (code === "bad_request") return (e as Error).message.replace(/^bad request: /i, "");
  if (code === "forbidden") return RestockWords.FORBIDDEN;
  return RestockWords.FAILED;
}

/** Picks, chosen quantities and quantity boxes' text of lines still in the plan. */
function keptFor(plan: RestockPlan, selected: string[], qty: Record<string, number>, qtyText: Record<string, string>) {
  const keys = new Set(plan.lines.map(lineKey));
  return {
    selected: selected.filter((k) => keys.has(k)),
    qty: Object.fromEntries(Object.entries(qty).filter(([k]) => keys.has(k))),
    qtyText: Object.fromEntries(Object.entries(qtyText).filter(([k]) => keys.has(k))),
  };
}

export const RestockFlow = {
  async load(shopId: string): Promise<void> {
    const no = get().loads + 1;
    set({ loads: no, status: "loading", error: null });
    try {
      const plan = await ApiClient.request<RestockPlan>(`${shopPath(shopId, "plan")}?${planQuery(get().settings)}`);
      if (get().loads !== no) return;
      const s = get();
      const answer: RestockPlan = { ...plan, lines: plan?.lines ?? [] };
      set({ plan: answer, status: "ready", ...keptFor(answer, s.selected, s.qty, s.qtyText) });
    } catch (e) {
      if (get().loads !== no) return;
      set({ status: "failed", error: planErrorText(e) });
    }
  },

  async loadScopes(shopId: string): Promise<void> {
    try {
      const s = await ApiClient.request<Partial<RestockScopes> | null>(shopPath(shopId, "scopes"));
      set({ scopes: { ...NO_SCOPES, ...(s ?? {}) } });
    } catch {
      set({ scopes: NO_SCOPES });
    }
  },

  /** New settings take effect at once and the plan is asked for again. */
  change(shopId: string, patch: Partial<RestockSettings>): Promise<void> {
    set({ settings: { ...get().settings, ...patch } });
    return RestockFlow.load(shopId);
  },

  /** The plan opened from a product list: that list's location, brand and category, any supplier. */
  openFromProductList(list: { locationId: string | null; brandId: string | null; categoryId: string | null }): void {
    set({ settings: settingsFromProductList(get().settings, list) });
  },

  openSettings(): void {
    set({ settingsOpen: true, draft: get().settings });
  },
  closeSettings(): void {
    set({ settingsOpen: false });
  },
  editDraft(patch: Partial<RestockSettings>): void {
    set({ draft: { ...get().draft, ...patch } });
  },
  resetDraft(): void {
    set({ draft: resetDraft(get().draft) });
  },
  /** "Apply": a budget refused beside its field keeps the dialog open, and the plan as it was. */
  applyDraft(shopId: string): Promise<void> {
    if (budgetRefusal(get().draft.budget) !== null) return Promise.resolve();
    set({ settings: get().draft, settingsOpen: false });
    return RestockFlow.load(shopId);
  },

  toggle(key: string): void {
    const s = get().selected;
    set({ selected: s.includes(key) ? s.filter((k) => k !== key) : [...s, key] });
  },
  /** "Pick all" / "Unpick all" of a group. */
  pickAll(lines: readonly RestockLine[], on: boolean): void {
    const keys = lines.map(lineKey);
    const rest = get().selected.filter((k) => !keys.includes(k));
    set({ selected: on ? [...rest, ...keys] : rest });
  },
  /**
   * A line's quantity box as typed: kept as typed, and the line's quantity when it is a whole number
   * of at least 1; an emptied box leaves the line its suggested quantity, which leaving the box shows,
   * and anything else stays in the box with its sentence.
   */
  typeQty(key: string, text: string): void {
    const qtyText = { ...get().qtyText, [key]: text };
    const n = restockQtyRefusal(text) === null ? typedValue(readWhole(text)) : null;
    if (n !== null) set({ qtyText, qty: { ...get().qty, [key]: n } });
    else if (text.trim() === "") {
      const { [key]: _chosen, ...rest } = get().qty;
      set({ qtyText, qty: rest });
    } else set({ qtyText });
  },
  /** The box was left: text that reads (or none) gives way to the line's quantity. */
  leaveQty(key: string): void {
    const text = get().qtyText[key];
    if (text === undefined || restockQtyRefusal(text) !== null) return;
    const { [key]: _gone, ...rest } = get().qtyText;
    set({ qtyText: rest });
  },
  /** The first of `lines` whose quantity box holds text refused beside it, with that sentence. */
  refusedQty(lines: readonly RestockLine[]): string | null {
    for (const l of lines) {
      const text = get().qtyText[lineKey(l)];
      const said = text === undefined ? null : restockQtyRefusal(text);
      if (said) return said;
    }
    return null;
  },
  open(key: string | null): void {
    set({ openKey: get().openKey === key ? null : key });
  },

  /** Saves lines as a restock list and unpicks them. */
  async save(args: { shopId: string | null; userId: string | null; lines: RestockLine[]; name?: string }): Promise<SavedRestockList> {
    const { plan, qty } = get();
    const refused = RestockFlow.refusedQty(args.lines);
    if (refused) throw new RestockQtyRefused(refused);
    set({ saving: true });
    try {
      const saved = await RestockLists.save({ ...args, qty, planFor: plan?.for ?? null });
      const gone = new Set(args.lines.map(lineKey));
      set({ selected: get().selected.filter((k) => !gone.has(k)) });
      return saved;
    } finally {
      set({ saving: false });
    }
  },
};
