// The server's stock operations as the checked flows use them: every batch of a product read in pages,
// a batch added or lowered, and a refusal told as the person reads it. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";

export type StockFailureKind = "rejected" | "gone" | "offline" | "unconfirmed" | "failed" | "changed";

/** A stock change that did not happen, or may not have; `serverQty` is the server's figure where one was read. */
export class StockCheckError extends Error {
  override readonly name = "StockCheckError";
  constructor(
    message: string,
    readonly kind: StockFailureKind,
    readonly serverQty: number | null = null,
  ) {
    super(message);
  }
}

/** A `stock_batches` row as the server answers it. */
export interface ServerBatch {
  id: string;
  optionId: string | null;
  locationId: string | null;
  source: string;
  qtyInitial: number;
  qtyRemaining: number;
  cost: number | null;
  expiryDate: string | null;
  reason: string | null;
  createdAt: string;
  createdByName: string | null;
  locationName: string | null;
}

export interface BatchScope {
  shopId: string;
  itemId: string;
  /** Undefined: every variant. */
  optionId?: string | null;
  /** Null: every location. */
  locationId: string | null;
}

export interface AddBatchBody {
  location_id: string;
  qty: number;
  option_id: string | null;
  reason: string;
  cost: number | null;
  expiry_date: string | null;
}

export interface DecreaseBatchBody {
  new_qty: number;
  reason: string;
  expiry_date: string | null;
  category_id: string | null;
  cost: number | null;
}

export const STOCK_LIST_PAGE = 100;
export const STOCK_LIST_MAX_PAGES = 10;

const enc = encodeURIComponent;
const shopPath = (shopId: string) => `/v1/shops/${enc(shopId)}/inventory`;
const num = (v: unknown): number => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const strOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

/** A batch row of the server's answer; null without an id. */
export function readBatch(v: unknown): ServerBatch | null {
  if (typeof v !== "object" || v === null) return null;
  const r = v as Record<string, unknown>;
  const id = strOrNull(r.id) ?? strOrNull(r.batch_id);
  if (!id) return null;
  return {
    id, optionId: strOrNull(r.option_id), locationId: strOrNull(r.location_id), source: String(r.batch_source ?? ""),
    qtyInitial: num(r.qty_initial), qtyRemaining: num(r.qty_remaining), cost: r.cost == null ? null : num(r.cost),
    expiryDate: strOrNull(r.expiry_date)?.slice(0, 10) ?? null, reason: strOrNull(r.reason), createdAt: String(r.created_at ?? ""),
    createdByName: strOrNull(r.created_by_name), locationName: strOrNull(r.location_name),
  };
}

function pageOf(answer: unknown): { rows: unknown[]; hasMore: boolean } {
  if (Array.isArray(answer)) return { rows: answer, hasMore: false };
  const a = typeof answer === "object" && answer !== null ? (answer as { data?: unknown; has_more?: unknown }) : {};
  return { rows: Array.isArray(a.data) ? a.data : [], hasMore: a.has_more === true };
}

function isRefusal(e: unknown): boolean {
  if (!ApiError.is(e)) return false;
  const status = (e as ApiError).status;
  return status >= 400 && status <= 499;
}

/** The query of a product's batches or ledger. */
export function stockQuery(params: Record<string, string | number | boolean | null | undefined>): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== null && v !== undefined && v !== "") q.set(k, String(v));
  const s = q.toString();
  return s ? `?${s}` : "";
}

export const StockServer = {
  isRefusal,

  /** A refusal of the server (status 400-499) as the person reads it. */
  refusal(e: unknown): StockCheckError {
    const { status, message } = e as ApiError;
    if (status === 401 || status === 403) return new StockCheckError("You don't have permission to change stock in this shop.", "rejected");
    if (status === 404) return new StockCheckError("Brenvik can't find this stock any more. It may have been removed on another device. Pull down to refresh.", "gone");
    const said = String(message ?? "").replace(/^bad request:\s*/i, "").trim();
    return new StockCheckError(said ? `Brenvik didn't accept this: ${said}.` : "Brenvik didn't accept this change.", "rejected");
  },

  /** Every batch of the scope, emptied ones too: up to 10 pages of 100. */
  async list(s: BatchScope): Promise<ServerBatch[]> {
    const out: ServerBatch[] = [];
    for (let page = 1; page <= STOCK_LIST_MAX_PAGES; page++) {
      const q = stockQuery({ option_id: s.optionId, location_id: s.locationId, only_remaining: false, page, limit: STOCK_LIST_PAGE });
      const { rows, hasMore } = pageOf(await ApiClient.request<unknown>(`${shopPath(s.shopId)}/products/${enc(s.itemId)}/stock-batches${q}`));
      for (const r of rows) {
        const b = readBatch(r);
        if (b && (s.optionId === undefined || b.optionId === (s.optionId ?? null))) out.push(b);
      }
      if (!hasMore) break;
    }
    return out;
  },

  /** Adds a batch; the answer must name it. */
  async add(shopId: string, itemId: string, body: AddBatchBody): Promise<{ batchId: string; batch: ServerBatch | null }> {
    const answer = await ApiClient.request<unknown>(`${shopPath(shopId)}/products/${enc(itemId)}/stock-batches`, { method: "POST", body });
    const batchId = typeof answer === "object" && answer !== null ? strOrNull((answer as { batch_id?: unknown }).batch_id) : null;
    if (!batchId) throw new StockCheckError("Error adding stock batch: no response", "failed");
    return { batchId, batch: readBatch({ ...(answer as object), id: batchId }) };
  },

  /** Sets what a batch holds (never more than now), its expiry day and cost. */
  async decrease(shopId: string, batchId: string, body: DecreaseBatchBody): Promise<ServerBatch | null> {
    return readBatch(await ApiClient.request<unknown>(`${shopPath(shopId)}/stock-batches/${enc(batchId)}/decrease`, { method: "POST", body }));
  },

  /** One page of rows of a product's batches or ledger, as the browser runtime reads them. */
  async page(shopId: string, itemId: string, what: "stock-batches" | "stock-ledger", query: string): Promise<{ rows: unknown[]; hasMore: boolean }> {
    return pageOf(await ApiClient.request<unknown>(`${shopPath(shopId)}/products/${enc(itemId)}/${what}${query}`));
  },
};
