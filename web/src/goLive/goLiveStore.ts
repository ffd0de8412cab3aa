// The go-live sheet's state: the plan for the loaded file, the choices made on it, and how far applying
// it has got. Page thread only; `GoLiveActions` is its one writer. Applying goes step by step (new
// products through the import, then the links, then the stock counts) and remembers each finished
// request, so "Update" after a failure goes on from the request that failed, with the same ids: a
// request whose answer was lost is the same request when sent again, and nothing is applied twice.
import { create } from "zustand";
import { AppError, PlainError } from "../api/errors";
import { log } from "../log";
import { NO_EXISTING, type ImportRow } from "../productImport/importChecks";
import { ImportHandlers } from "../productImport/importHandlers";
import { ImportIds } from "../productImport/importPayload";
import { runPipeline, type PipelineResult } from "../productImport/importPipeline";
import { registerStoreReset } from "../state/resets";
import type { RemovalCategory } from "../stock/removedItemCategoriesRepo";
import { StockCountRepo } from "../stockCount/stockCountRepo";
import { GoLiveRepo } from "./goLiveRepo";
import {
  GO_LIVE_COPY, buildPlan, chunks, linkBodies, matchRows, needsReason, planOffered, rowKey, stockRequestCount, stockTakeBodies,
  variantsByProduct, type GoLivePlan,
} from "./goLiveRules";

export type GoLiveStatus = "idle" | "matching" | "ready" | "applying";

export interface GoLiveProgress {
  imported: boolean;
  linksDone: number;
  stockDone: number;
}

export interface GoLiveState {
  open: boolean;
  status: GoLiveStatus;
  plan: GoLivePlan | null;
  usePrices: boolean;
  /** The reason for lower stock: a removal category. */
  categoryId: string | null;
  reasons: RemovalCategory[];
  /** One id per stock request, made with the plan. */
  takeIds: string[];
  error: string | null;
  progress: GoLiveProgress;
  /** The new products' own checks, when any blocks them. */
  newRowsBlocked: boolean;
}

interface Source {
  shopId: string;
  locationId: string;
  products: ImportRow[];
  variants: ImportRow[];
  /** The new products' ids, kept so that an import sent again makes nothing twice. */
  importIds: ImportIds;
}

const NO_PROGRESS: GoLiveProgress = { imported: false, linksDone: 0, stockDone: 0 };

const INITIAL: GoLiveState = {
  open: false, status: "idle", plan: null, usePrices: true, categoryId: null, reasons: [], takeIds: [], error: null,
  progress: NO_PROGRESS, newRowsBlocked: false,
};

export const useGoLiveStore = create<GoLiveState>(() => ({ ...INITIAL }));

let source: Source | null = null;

registerStoreReset(() => {
  source = null;
  useGoLiveStore.setState({ ...INITIAL });
});

const set = useGoLiveStore.setState;
const get = useGoLiveStore.getState;

const copyRow = (r: ImportRow): ImportRow => ({ ...r, cells: { ...r.cells }, findings: [] });

/** The new products and their variants as an import of their own, checked as the import checks them. */
function newRowsJob(src: Source, plan: GoLivePlan): { products: ImportRow[]; variants: ImportRow[]; result: PipelineResult } {
  const fresh = new Set(plan.newProductIds);
  const products = src.products.filter((_, i) => fresh.has(rowKey("product", i))).map(copyRow);
  const byProduct = variantsByProduct(src.variants);
  const variants = products.flatMap((p) => (byProduct.get((p.cells.product_id ?? "").trim()) ?? []).map((v) => copyRow(v.row)));
  const today = new Date();
  const two = (n: number) => String(n).padStart(2, "0");
  const day = `${today.getFullYear()}/${two(today.getMonth() + 1)}/${two(today.getDate())}`;
  return { products, variants, result: runPipeline(products, variants.length > 0 ? variants : null, NO_EXISTING, day) };
}

function failureText(e: unknown): string {
  if (e instanceof AppError) return ImportHandlers.message(e);
  return PlainError.say(e);
}

export const GoLiveActions = {
  /**
   * Matches the file against the shop and opens the sheet with the plan; false, with the sheet left
   * closed, when the file has nothing already in the shop.
   */
  async start(shopId: string, locationId: string, products: ImportRow[], variants: ImportRow[]): Promise<boolean> {
    if (get().status === "matching" || get().status === "applying") return false;
    set({ ...INITIAL, status: "matching" });
    let plan: GoLivePlan;
    try {
      const answer = await GoLiveRepo.match(shopId, locationId, matchRows(products, variants));
      plan = buildPlan(products, variants, answer);
    } catch (e) {
      log.warn("Matching the file against the shop failed", e);
      set({ status: "idle", error: PlainError.say(e) });
      return false;
    }
    if (!planOffered(plan)) {
      set({ ...INITIAL });
      return false;
    }
    source = { shopId, locationId, products, variants, importIds: new ImportIds(() => crypto.randomUUID()) };
    const takeIds = Array.from({ length: stockRequestCount(plan) }, () => crypto.randomUUID());
    const checked = plan.newProductIds.length > 0 ? newRowsJob(source, plan).result.summary : null;
    const newRowsBlocked = checked !== null && (checked.blocking || checked.missingVariants.length > 0);
    set({ open: true, status: "ready", plan, takeIds, newRowsBlocked });
    if (needsReason(plan)) await GoLiveActions.loadReasons(shopId);
    return true;
  },

  async loadReasons(shopId: string): Promise<void> {
    try {
      set({ reasons: await StockCountRepo.removalCategories(shopId) });
    } catch (e) {
      log.warn("Loading the removal reasons failed", e);
    }
  },

  setUsePrices(usePrices: boolean): void {
    // Once links have gone out, the choice they were sent with stands.
    if (get().progress.linksDone > 0 || get().status === "applying") return;
    set({ usePrices });
  },

  setCategory(categoryId: string | null): void {
    if (get().status === "applying") return;
    set({ categoryId, error: null });
  },

  close(): void {
    if (get().status === "applying") return;
    source = null;
    set({ ...INITIAL });
  },

  /** Applies the plan, or what is left of it; the result text on success, null otherwise (the error is in the state). */
  async apply(costRatio: number): Promise<string | null> {
    const s = get();
    const src = source;
    if (s.status !== "ready" || !s.plan || !src) return null;
    const plan = s.plan;
    if (needsReason(plan) && !s.categoryId) {
      set({ error: GO_LIVE_COPY.pickReason });
      return null;
    }
    if (s.newRowsBlocked) {
      set({ error: ImportHandlers.message(new AppError("Issues found", "ISSUES_FOUND")) });
      return null;
    }
    set({ status: "applying", error: null });
    const progress = { ...s.progress };
    const step = (p: Partial<GoLiveProgress>) => {
      Object.assign(progress, p);
      set({ progress: { ...progress } });
    };
    try {
      if (!progress.imported && plan.newProductIds.length > 0) {
        const job = newRowsJob(src, plan);
        await ImportHandlers.importInventory({ shopId: src.shopId, locationId: src.locationId, costRatio, ...job, ids: src.importIds });
      }
      step({ imported: true });
      const links = chunks(linkBodies(plan, s.usePrices));
      for (let i = progress.linksDone; i < links.length; i++) {
        await GoLiveRepo.links(src.shopId, links[i]!);
        step({ linksDone: i + 1 });
      }
      const takes = stockTakeBodies(plan, s.takeIds, src.locationId, s.categoryId);
      for (let i = progress.stockDone; i < takes.length; i++) {
        await GoLiveRepo.stock(src.shopId, takes[i]!);
        step({ stockDone: i + 1 });
      }
    } catch (e) {
      log.warn("Applying the file failed", e);
      set({ status: "ready", error: failureText(e) });
      return null;
    }
    source = null;
    set({ ...INITIAL });
    return GO_LIVE_COPY.done(plan.matched, plan.newProductIds.length);
  },
};
