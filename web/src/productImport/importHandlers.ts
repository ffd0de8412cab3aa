// Sending a checked import to the server: a server-first operation. Names and barcodes are asked of
// the shop once more just before; the request carries the ids the keeper holds, so a retry after a lost
// answer is the same import. Page thread only; one import at a time (the screen's button waits).
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { isWebRuntime } from "../db/repo/conventions";
import { ServerFirst } from "../db/repo/serverFirst";
import { SQLite } from "../db/registry";
import { BARCODE_EXISTS, NAME_EXISTS, type ImportRow } from "./importChecks";
import { buildImportBody, type ImportIds } from "./importPayload";
import type { PipelineResult } from "./importPipeline";

export const ISSUES_FOUND = "Issues found";
export const DUPLICATE_VALUES_FOUND = "Duplicate values found";
export const DUPLICATES_TEXT = "Some rows repeat. Check the file and try again.";
export const FAILED_TEXT = "Something went wrong. Try again.";
export const IMPORTED_TEXT = "Products imported successfully";

/** An import may take minutes on a slow line: the limit is the server's, not the page's. */
const IMPORT_TIMEOUT_MS = 15 * 60_000;

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

export interface ImportJob {
  shopId: string;
  locationId: string;
  costRatio: number;
  products: ImportRow[];
  variants: ImportRow[];
  result: PipelineResult;
  ids: ImportIds;
}

export interface ImportAnswer {
  products_inserted: number;
  variants_inserted: number;
}

/** Names (lower-cased) and barcodes the shop holds among those asked, leaving out rows this import made. */
export interface Taken {
  names: Set<string>;
  barcodes: Set<string>;
}

async function takenLocal(shopId: string, names: string[], codes: string[], own: Set<string>): Promise<Taken> {
  const db = SQLite.getLocalStore().db;
  const ownIds = [...own];
  const notOwn = (col: string) => (ownIds.length ? ` AND ${col} NOT IN (${ownIds.map(() => "?").join(", ")})` : "");
  const taken: Taken = { names: new Set(), barcodes: new Set() };
  // Asked in slices: a statement's bound values are limited.
  for (let i = 0; i < names.length; i += 500) {
    const part = names.slice(i, i + 500);
    const rows = await db.query(
      `SELECT lower(trim(name)) AS v FROM inventory WHERE shop_id = ? AND deleted_at IS NULL AND lower(trim(name)) IN (${part.map(() => "?").join(", ")})${notOwn("id")}`,
      [shopId, ...part, ...ownIds],
    );
    for (const r of rows) taken.names.add(String(r.v));
  }
  for (let i = 0; i < codes.length; i += 500) {
    const part = codes.slice(i, i + 500);
    const rows = await db.query(
      `SELECT barcode AS v FROM item_barcodes WHERE shop_id = ? AND deleted_at IS NULL AND barcode IN (${part.map(() => "?").join(", ")})${notOwn("item_id")}`,
      [shopId, ...part, ...ownIds],
    );
    for (const r of rows) taken.barcodes.add(String(r.v));
  }
  return taken;
}

async function takenRemote(shopId: string, names: string[], codes: string[], own: Set<string>): Promise<Taken> {
  const post = <T>(path: string, body: unknown) => ApiClient.request<T[]>(`${shopPath(shopId)}${path}`, { method: "POST", body });
  const taken: Taken = { names: new Set(), barcodes: new Set() };
  if (names.length) for (const r of await post<{ id: string; name: string }>("/inventory/products/check-names", { names })) if (!own.has(r.id)) taken.names.add(String(r.name).trim().toLowerCase());
  if (codes.length) {
    for (const path of ["/inventory/products/check-barcodes", "/inventory/variants/check-barcodes"]) {
      for (const r of await post<{ item_id: string; barcode: string }>(path, { barcodes: codes })) if (!own.has(r.item_id)) taken.barcodes.add(String(r.barcode));
    }
  }
  return taken;
}

/** Marks the rows holding taken values; true when any was marked. */
function markTaken(rows: readonly ImportRow[], taken: Taken): boolean {
  let hit = false;
  for (const r of rows) {
    const name = (r.cells.name ?? "").trim().toLowerCase();
    if (r.key.startsWith("p") && taken.names.has(name)) {
      r.findings.push({ column: "name", level: "error", message: NAME_EXISTS });
      hit = true;
    }
    if ((r.cells.barcode ?? "") !== "" && taken.barcodes.has(r.cells.barcode!)) {
      r.findings.push({ column: "barcode", level: "error", message: BARCODE_EXISTS });
      hit = true;
    }
  }
  return hit;
}

export const ImportHandlers = {
  async importInventory(job: ImportJob): Promise<ImportAnswer> {
    const s = job.result.summary;
    if (s.blocking || s.products === 0 || s.missingVariants.length > 0) throw new AppError(ISSUES_FOUND, "ISSUES_FOUND");
    await ServerFirst.before(job.shopId);

    const body = buildImportBody(job.products, job.variants, job.ids, job.locationId, job.costRatio);
    const own = job.ids.all();
    const names = [...new Set(body.products.map((p) => p.name.toLowerCase()))];
    const codes = [...new Set([...body.products, ...body.variants].map((x) => x.barcode).filter((b): b is string => b !== null))];
    const taken = isWebRuntime() ? await takenRemote(job.shopId, names, codes, own) : await takenLocal(job.shopId, names, codes, own);
    if (markTaken([...job.products, ...job.variants], taken)) throw new AppError(DUPLICATE_VALUES_FOUND, "DUPLICATE_VALUES_FOUND");

    let answer: ImportAnswer;
    try {
      answer = await ApiClient.request<ImportAnswer>(`${shopPath(job.shopId)}/inventory/products/import`, { method: "POST", body, timeoutMs: IMPORT_TIMEOUT_MS });
    } catch (e) {
      if (ApiError.codeOf(e) === "duplicate_values") throw new AppError(DUPLICATE_VALUES_FOUND, "DUPLICATE_VALUES_FOUND", e);
      throw new AppError(FAILED_TEXT, "REQUEST_ERROR", e);
    }
    await ServerFirst.after();
    return answer;
  },

  /** What the screen says for a failed import. */
  message(e: unknown): string {
    const code = e instanceof AppError ? e.code : null;
    if (code === "ISSUES_FOUND") return ISSUES_FOUND;
    if (code === "DUPLICATE_VALUES_FOUND") return DUPLICATES_TEXT;
    return FAILED_TEXT;
  },
};
