// What the shop already holds among a file's ids, names and barcodes, leaving out the products an
// unconfirmed copy of this import may already have made. A code comes with every live code holding its
// form and what holds it, so that a refusal names the product as the product form does. On the
// desktop the shop database answers (every value bound); in the browser runtime the server does.
// Page thread only.
import { ApiClient } from "../api/client";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { log } from "../log";
import { NO_EXISTING, type ExistingValues, type ImportRow } from "./importChecks";
import { BarcodeForm } from "../products/barcodeForm";
import type { CodeHolder } from "../products/codeHolders";

const SLICE = 500;
// A stored code in the form codes are compared in, codes saved with spaces or hyphens among them.
const STORED_CODE = BarcodeForm.sql("b.barcode");
const HOLDER = "CASE WHEN i.id IS NULL THEN NULL WHEN o.id IS NULL THEN i.name ELSE i.name || ' · ' || o.name END";
const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}`;

async function heldLocal(select: string, itemColumn: string, shopId: string, values: string[], own: string[]): Promise<Set<string>> {
  const out = new Set<string>();
  const db = SQLite.getLocalStore().db;
  const marks = (n: number) => Array.from({ length: n }, () => "?").join(", ");
  const notOwn = own.length ? ` AND ${itemColumn} NOT IN (${marks(own.length)})` : "";
  for (let i = 0; i < values.length; i += SLICE) {
    const part = values.slice(i, i + SLICE);
    for (const r of await db.query(`${select} IN (${marks(part.length)})${notOwn}`, [shopId, ...part, ...own])) out.add(String(r.v));
  }
  return out;
}

type Holders = Map<string, Array<CodeHolder<string | null>>>;

function addHolder(out: Holders, stored: unknown, itemId: unknown, optionId: unknown, name: unknown): void {
  const form = BarcodeForm.normal(String(stored ?? ""));
  const holder = { stored: String(stored ?? ""), key: `${String(itemId)}/${String(optionId ?? "")}`, target: typeof name === "string" ? name : null };
  out.set(form, [...(out.get(form) ?? []), holder]);
}

async function codesLocal(shopId: string, codes: string[], own: string[]): Promise<Holders> {
  const out: Holders = new Map();
  const db = SQLite.getLocalStore().db;
  const marks = (n: number) => Array.from({ length: n }, () => "?").join(", ");
  const notOwn = own.length ? ` AND b.item_id NOT IN (${marks(own.length)})` : "";
  for (let i = 0; i < codes.length; i += SLICE) {
    const part = codes.slice(i, i + SLICE);
    const rows = await db.query(
      `SELECT b.barcode, b.item_id, b.option_id, ${HOLDER} AS holder
         FROM item_barcodes b LEFT JOIN inventory i ON i.id = b.item_id LEFT JOIN item_options o ON o.id = b.option_id
        WHERE b.shop_id = ? AND b.deleted_at IS NULL AND ${STORED_CODE} IN (${marks(part.length)})${notOwn}
        ORDER BY holder, b.item_id, b.option_id`,
      [shopId, ...part, ...own],
    );
    for (const r of rows) addHolder(out, r.barcode, r.item_id, r.option_id, r.holder);
  }
  return out;
}

async function existingLocal(shopId: string, ids: string[], names: string[], codes: string[], own: string[]): Promise<ExistingValues> {
  const live = "WHERE shop_id = ? AND deleted_at IS NULL AND";
  return {
    ids: await heldLocal(`SELECT id AS v FROM inventory ${live} id`, "id", shopId, ids, own),
    names: await heldLocal(`SELECT lower(trim(name)) AS v FROM inventory ${live} lower(trim(name))`, "id", shopId, names, own),
    barcodes: await codesLocal(shopId, codes, own),
  };
}

async function existingRemote(shopId: string, names: string[], codes: string[], own: Set<string>): Promise<ExistingValues> {
  const post = <T>(path: string, body: unknown) => ApiClient.request<T[]>(`${shopPath(shopId)}${path}`, { method: "POST", body });
  const held = { ids: new Set<string>(), names: new Set<string>(), barcodes: new Map() as Holders };
  if (names.length) {
    for (const r of await post<{ id: string; name: string }>("/inventory/products/check-names", { names })) if (!own.has(r.id)) held.names.add(String(r.name).trim().toLowerCase());
  }
  if (codes.length) {
    for (const path of ["/inventory/products/check-barcodes", "/inventory/variants/check-barcodes"]) {
      const rows = await post<{ item_id: string; option_id?: string | null; barcode: string; name?: string | null }>(path, { barcodes: codes });
      for (const r of rows) if (!own.has(r.item_id)) addHolder(held.barcodes, r.barcode, r.item_id, r.option_id, r.name);
    }
    // In name order, as the shop database lists them.
    for (const list of held.barcodes.values()) list.sort((a, b) => (a.target ?? "").localeCompare(b.target ?? "") || a.key.localeCompare(b.key));
  }
  return held;
}

const values = (rows: readonly ImportRow[], column: string, norm = (v: string) => v) => [...new Set(rows.map((r) => norm((r.cells[column] ?? "").trim())).filter((v) => v !== ""))];

export const ImportLookups = {
  /** Throws when the look-up fails. */
  async existing(shopId: string, products: readonly ImportRow[], variants: readonly ImportRow[], own: ReadonlySet<string> = new Set()): Promise<ExistingValues> {
    const ids = values(products, "product_id");
    const names = values(products, "name", (v) => v.toLowerCase());
    const codes = [...new Set([...values(products, "barcode", BarcodeForm.normal), ...values(variants, "barcode", BarcodeForm.normal)])];
    return isWebRuntime() ? await existingRemote(shopId, names, codes, new Set(own)) : await existingLocal(shopId, ids, names, codes, [...own]);
  },

  /** For the table's checks: a failed look-up answers "nothing held", as the import asks again before sending. */
  async forTable(shopId: string, products: readonly ImportRow[], variants: readonly ImportRow[], own?: ReadonlySet<string>): Promise<ExistingValues> {
    try {
      return await ImportLookups.existing(shopId, products, variants, own);
    } catch (e) {
      log.warn("Import look-up failed", e);
      return NO_EXISTING;
    }
  },
};
