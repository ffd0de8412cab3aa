// Sending a checked import to the server: a server-first operation. Names and barcodes are asked of
// the shop once more just before; the request carries the ids the keeper holds, so a retry after a lost
// answer is the same import. Page thread only; one import at a time (the screen's button waits).
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { ServerFirst } from "../db/repo/serverFirst";
import { BarcodeForm } from "../products/barcodeForm";
import { NAME_EXISTS, barcodeTakenText, type ExistingValues, type ImportRow } from "./importChecks";
import { ImportLookups } from "./importLookups";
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

/** Marks the rows holding taken values; true when any was marked. */
function markTaken(rows: readonly ImportRow[], taken: ExistingValues): boolean {
  let hit = false;
  for (const r of rows) {
    const name = (r.cells.name ?? "").trim().toLowerCase();
    if (r.key.startsWith("p") && taken.names.has(name)) {
      r.findings.push({ column: "name", level: "error", message: NAME_EXISTS, inShop: true });
      hit = true;
    }
    const held = taken.barcodes.get(BarcodeForm.normal(r.cells.barcode ?? ""));
    if ((r.cells.barcode ?? "").trim() !== "" && held) {
      r.findings.push({ column: "barcode", level: "error", message: barcodeTakenText(r.cells.barcode!, held), inShop: true });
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
    let taken: ExistingValues;
    try {
      taken = await ImportLookups.existing(job.shopId, job.products, job.variants, job.ids.all());
    } catch (e) {
      throw new AppError(FAILED_TEXT, "REQUEST_ERROR", e);
    }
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
