// The product form's look-ups: is the name taken, which barcodes are taken, a fresh in-store code.
// On the desktop they read the shop database (every value bound); in the browser runtime the server
// answers. A look-up that fails answers "not taken": the database's unique indexes still refuse a
// real duplicate when the product is written. Page thread only; no state.
import { ApiClient } from "../api/client";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { log } from "../log";
import { InStoreBarcode } from "../selling/cartBarcodes";
import { BarcodeForm } from "./barcodeForm";
import { takenBy, type CodeHolder } from "./codeHolders";
import type { TakenCode } from "./formTypes";

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

async function nameTakenLocal(shopId: string, name: string, exceptId: string | null): Promise<boolean> {
  const rows = await SQLite.getLocalStore().db.query(
    "SELECT id FROM inventory WHERE shop_id = ? AND deleted_at IS NULL AND lower(trim(name)) = lower(?) AND id IS NOT ? LIMIT 1",
    [shopId, name, exceptId],
  );
  return rows.length > 0;
}

async function nameTakenRemote(shopId: string, name: string, exceptId: string | null): Promise<boolean> {
  const rows = await ApiClient.request<Array<{ id?: unknown }>>(`${shopPath(shopId)}/inventory/products/check-names`, { method: "POST", body: { names: [name] } });
  return Array.isArray(rows) && rows.some((r) => typeof r?.id === "string" && r.id !== exceptId);
}

// A stored code in the form codes are compared in, codes saved with spaces or hyphens among them.
const HELD_CODE = BarcodeForm.sql("b.barcode");

// A code the edited product already holds is its own, even where an older version or another till
// left it on a second product too: a save that keeps it is no new claim on it. Every other holder is
// listed with its spelling, so that the refusal names the one holding the code as typed, else all.
async function barcodesTakenLocal(shopId: string, typed: string[], itemId: string | null): Promise<TakenCode[]> {
  const forms = [...new Set(typed.map(BarcodeForm.normal))];
  const marks = forms.map(() => "?").join(", ");
  const rows = await SQLite.getLocalStore().db.query(
    `SELECT b.barcode, b.item_id, b.option_id, CASE WHEN o.id IS NULL THEN i.name ELSE i.name || ' · ' || o.name END AS holder
       FROM item_barcodes b LEFT JOIN inventory i ON i.id = b.item_id LEFT JOIN item_options o ON o.id = b.option_id
      WHERE b.shop_id = ? AND b.deleted_at IS NULL AND b.item_id IS NOT ? AND ${HELD_CODE} IN (${marks})
        AND NOT EXISTS (SELECT 1 FROM item_barcodes m WHERE m.shop_id = b.shop_id AND m.item_id = ? AND m.deleted_at IS NULL
                          AND ${BarcodeForm.sql("m.barcode")} = ${HELD_CODE})
      ORDER BY holder, b.item_id, b.option_id`,
    [shopId, itemId, ...forms, itemId],
  );
  const byForm = new Map<string, CodeHolder<string | null>[]>();
  for (const r of rows) {
    const stored = String(r.barcode ?? "");
    const form = BarcodeForm.normal(stored);
    const holder = { stored, key: `${String(r.item_id)}/${String(r.option_id ?? "")}`, target: r.holder == null ? null : String(r.holder) };
    byForm.set(form, [...(byForm.get(form) ?? []), holder]);
  }
  return typed.flatMap((code) => {
    const held = byForm.get(BarcodeForm.normal(code));
    return held ? [{ code, holder: takenBy(held, code) }] : [];
  });
}

export const ProductFormLookups = {
  /** Another live product of the shop has this name (compared trimmed, ignoring case). */
  async nameTaken(shopId: string, name: string, exceptId: string | null = null): Promise<boolean> {
    const wanted = name.trim().toLowerCase();
    if (wanted === "") return false;
    try {
      return isWebRuntime() ? await nameTakenRemote(shopId, name.trim(), exceptId) : await nameTakenLocal(shopId, wanted, exceptId);
    } catch (e) {
      log.warn("Name check failed", e);
      return false;
    }
  },

  /**
   * The codes among `codes` (each once, as typed and trimmed; compared in their barcode form) that a
   * live barcode of another product holds, with the name of what holds it, leaving out those the
   * product `itemId` holds itself; none in the browser runtime.
   */
  async barcodesTaken(shopId: string, codes: readonly string[], itemId: string | null = null): Promise<TakenCode[]> {
    const seen = new Set<string>();
    const wanted: string[] = [];
    for (const typed of codes) {
      const form = BarcodeForm.normal(typed);
      if (form === "" || seen.has(form)) continue;
      seen.add(form);
      wanted.push(typed.trim());
    }
    if (wanted.length === 0 || isWebRuntime()) return [];
    try {
      return await barcodesTakenLocal(shopId, wanted, itemId);
    } catch (e) {
      log.warn("Barcode check failed", e);
      return [];
    }
  },

  /** An in-store EAN-13 code neither on the form nor held by any product of the shop. */
  newInStoreBarcode(shopId: string, onForm: readonly string[], draw?: () => string): Promise<string> {
    return InStoreBarcode.pickFree(onForm, async (code) => (await ProductFormLookups.barcodesTaken(shopId, [code])).length > 0, draw);
  },
};
