import type { Row } from "../native/bridge";
import { LocalDb } from "./localDb";
import { BarcodeForm } from "../products/barcodeForm";

const STRIPPED = /["*^():-]/g;
// A NUL ends the expression early for the FTS5 parser ("unterminated string"); no control character
// is part of a token, so all of them separate words.
const CONTROL = /\p{Cc}/gu;
// What the unicode61 tokenizer keeps in a token: letters, numbers and private-use characters. A word
// without any would be an empty phrase, which matches no row and so empties the whole AND.
const TOKEN_CHAR = /[\p{L}\p{N}\p{Co}]/u;
const PLAIN_WORD = /^[A-Za-z0-9_]+$/;

const prefixTerm = (word: string) => (PLAIN_WORD.test(word) ? `${word}*` : `"${word.replace(/"/g, '""')}"*`);

/**
 * Turns what the user typed into an FTS5 match expression: every word must occur as the prefix of
 * some token of the row. Returns "" when nothing searchable remains. Every search of the local
 * database builds its expression here.
 */
export function buildFts5MatchQuery(text: string | null | undefined): string {
  const pieces = (text ?? "").replace(CONTROL, " ").toLowerCase().trim().split(/\s+/).filter((p) => p !== "");
  const terms: string[] = [];
  for (const piece of pieces) {
    const words = piece.replace(STRIPPED, " ").trim().split(/\s+/).filter((w) => TOKEN_CHAR.test(w));
    if (words.length > 0) terms.push(words.map(prefixTerm).join(" AND "));
  }
  return terms.join(" AND ");
}

export interface Page<T> {
  data: T[];
  has_more: boolean;
}

function page(rows: Row[], pageSize: number): Page<Row> {
  return { data: rows.slice(0, pageSize), has_more: rows.length > pageSize };
}

interface ListQuery {
  shopId: string;
  search?: string | null;
  page?: number;
  pageSize?: number;
}

// An expression made only of stripped characters is empty, and FTS5 rejects an empty MATCH:
// such a search means no text filter at all.
async function scoredList(
  table: "customers" | "suppliers",
  fts: "customer_fts" | "supplier_fts",
  idColumn: "customer_id" | "supplier_id",
  expression: string,
  q: ListQuery,
): Promise<Page<Row>> {
  const pageSize = q.pageSize ?? 20;
  const offset = ((q.page ?? 1) - 1) * pageSize;
  const params = { shop: q.shopId, q: expression, limit: pageSize + 1, offset };
  const sql =
    expression === ""
      ? `SELECT t.*, 0 AS score FROM ${table} t
         WHERE t.shop_id = :shop AND t.deleted_at IS NULL AND t.is_active = 1
         ORDER BY t.name ASC LIMIT :limit OFFSET :offset`
      : `SELECT t.*, f.score AS score FROM ${table} t
         JOIN (SELECT ${idColumn} AS id, bm25(${fts}) AS score FROM ${fts} WHERE ${fts} MATCH :q) f ON f.id = t.id
         WHERE t.shop_id = :shop AND t.deleted_at IS NULL AND t.is_active = 1
         ORDER BY f.score ASC, t.name ASC LIMIT :limit OFFSET :offset`;
  return page(await LocalDb.query(sql, params), pageSize);
}

/** The customer list: the expression is built only from a text that is not blank. */
export function searchCustomers(q: ListQuery): Promise<Page<Row>> {
  const expression = q.search && q.search.trim() !== "" ? buildFts5MatchQuery(q.search) : "";
  return scoredList("customers", "customer_fts", "customer_id", expression, q);
}

export function searchSuppliers(q: ListQuery): Promise<Page<Row>> {
  const expression = q.search ? buildFts5MatchQuery(q.search) : "";
  return scoredList("suppliers", "supplier_fts", "supplier_id", expression, q);
}

export interface ProductQuery {
  shopId: string;
  search?: string | null;
  barcode?: string | null;
  /** 1 or 0 to keep only active or inactive products; absent for both. */
  active?: 0 | 1;
  limit?: number;
  offset?: number;
}

/**
 * The product selector: exact barcode hits first, then full-text hits by score, then by name.
 * A product found both ways is listed once.
 */
export async function searchProducts(q: ProductQuery): Promise<Page<Row>> {
  const expression = q.search && q.search.trim() !== "" ? buildFts5MatchQuery(q.search) : "";
  const barcode = q.barcode && q.barcode.trim() !== "" ? BarcodeForm.normal(q.barcode) : null;
  const limit = q.limit ?? 50;
  const parts: string[] = [];
  if (barcode !== null) {
    parts.push(`SELECT id, barcode_flag, text_score FROM barcode_hits`);
  }
  if (expression !== "") {
    parts.push(`SELECT id, barcode_flag, text_score FROM text_hits`);
  }
  if (parts.length === 0) {
    const rows = await LocalDb.query(
      `SELECT i.*, 0 AS barcode_flag, 0 AS text_score FROM inventory i
       WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND (:active IS NULL OR i.is_active = :active)
       ORDER BY i.name ASC LIMIT :limit OFFSET :offset`,
      { shop: q.shopId, active: q.active ?? null, limit: limit + 1, offset: q.offset ?? 0 },
    );
    return page(rows, limit);
  }
  // Read on its own: inside the grouping below, the planner would walk the shop's barcodes in product
  // order to spare a sort, testing every one, instead of finding the code through its index.
  const barcodeCte =
    barcode !== null
      ? `barcode_hits AS MATERIALIZED (SELECT b.item_id AS id, 1 AS barcode_flag, 0 AS text_score FROM item_barcodes b
           WHERE b.shop_id = :shop AND b.deleted_at IS NULL AND ${BarcodeForm.matches("b.barcode", ":barcode")}),`
      : "";
  const textCte =
    expression !== ""
      ? `text_hits AS MATERIALIZED (SELECT inventory_id AS id, 0 AS barcode_flag, cached_bm25(inventory_fts, 'inventory_fts') AS text_score
           FROM inventory_fts WHERE inventory_fts MATCH :q),`
      : "";
  const rows = await LocalDb.query(
    `WITH ${barcodeCte} ${textCte}
     candidates AS (
       SELECT id, MAX(barcode_flag) AS barcode_flag, MIN(text_score) AS text_score
       FROM (${parts.join(" UNION ALL ")}) GROUP BY id
     )
     SELECT i.*, c.barcode_flag AS barcode_flag, c.text_score AS text_score
     FROM candidates c JOIN inventory i ON i.id = c.id
     WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND (:active IS NULL OR i.is_active = :active)
     ORDER BY c.barcode_flag DESC, c.text_score ASC, i.name ASC
     LIMIT :limit OFFSET :offset`,
    { shop: q.shopId, q: expression, barcode, active: q.active ?? null, limit: limit + 1, offset: q.offset ?? 0 },
  );
  return page(rows, limit);
}

/** Suggestions from the shared product catalogue while a product is being created. */
export async function catalogSuggestions(text: string | null | undefined): Promise<Row[]> {
  const expression = buildFts5MatchQuery(text);
  if (expression === "") return [];
  return LocalDb.query(
    `SELECT p.id, p.name FROM catalog_products p
     JOIN catalog_products_fts f ON f.product_id = p.id
     WHERE catalog_products_fts MATCH :q
     ORDER BY bm25(catalog_products_fts) ASC LIMIT 8`,
    { q: expression },
  );
}

export interface PickerQuery {
  shopId: string;
  kind: "category" | "brand";
  /** The category or brand id. */
  id: string;
  /** Products in the category or brand (true) or outside it (false). */
  inside: boolean;
  search?: string | null;
  limit?: number;
  offset?: number;
}

/** Products in, or not in, a category or brand, for the back office's pickers. */
export async function pickProducts(q: PickerQuery): Promise<Row[]> {
  const hasText = Boolean(q.search && q.search.trim() !== "");
  const expression = hasText ? buildFts5MatchQuery(q.search) : "";
  if (hasText && expression === "" && q.kind === "brand") return [];
  const member =
    q.kind === "category"
      ? "EXISTS (SELECT 1 FROM item_category_lists l WHERE l.item_id = i.id AND l.category_id = :id AND l.deleted_at IS NULL)"
      : "i.brand_id IS :id";
  const membership = q.inside ? member : `NOT (${member})`;
  const params = { shop: q.shopId, id: q.id, q: expression, limit: q.limit ?? 50, offset: q.offset ?? 0 };
  if (expression === "") {
    return LocalDb.query(
      `SELECT i.* FROM inventory i WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND ${membership}
       ORDER BY i.name ASC LIMIT :limit OFFSET :offset`,
      params,
    );
  }
  const order = q.kind === "brand" ? "f.score ASC, i.name ASC" : "f.score ASC";
  return LocalDb.query(
    `SELECT i.* FROM inventory i
     JOIN (SELECT inventory_id AS id, cached_bm25(inventory_fts, 'inventory_fts') AS score FROM inventory_fts WHERE inventory_fts MATCH :q) f ON f.id = i.id
     WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND ${membership}
     ORDER BY ${order} LIMIT :limit OFFSET :offset`,
    params,
  );
}

/**
 * The product search of stock removals: a scanned barcode finds only its exact hits; typed text
 * is tried as a barcode as well as by name. At most 30 products.
 */
export async function searchProductsForRemoval(shopId: string, search?: string | null, barcode?: string | null): Promise<Row[]> {
  const text = (search ?? "").trim();
  const code = (barcode ?? "").trim();
  if (text === "" && code === "") {
    return LocalDb.query(
      `SELECT i.* FROM inventory i WHERE i.shop_id = :shop AND i.deleted_at IS NULL AND i.is_active = 1
       ORDER BY i.name ASC LIMIT 40`,
      { shop: shopId },
    );
  }
  const res =
    code !== ""
      ? await searchProducts({ shopId, barcode: code, limit: 30 })
      : await searchProducts({ shopId, barcode: text, search: text, limit: 30 });
  return res.data;
}
