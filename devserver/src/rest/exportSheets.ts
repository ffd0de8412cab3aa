// What an export file holds: each kind's rows as the columns a shop reads (names, not ids; money as
// numbers to the cent; times on the shop's clock), and as CSV text; exportFiles.ts makes the files. The CSV
// keeps the program's own rule for text a spreadsheet would run (web/src/exports/spreadsheet.ts): such a
// cell gets a leading apostrophe, and numbers are written bare.

import { LagosDays } from "../lagosDays.js";
import { roundMoney } from "../money.js";
import { ownEntry } from "../restArgs.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";

export type SheetCell = string | number | null;

export interface Sheet {
  headers: string[];
  rows: SheetCell[][];
}

/** What a kind's columns may read besides its rows: the shop, its period, its switches and its reader. */
export interface SheetContext {
  dev: DevServer;
  shopId: string;
  filters: Record<string, string>;
  /** Whether the reader may see what goods cost the shop and what they earn over it. */
  seesCosts: boolean;
  /** Whether the reader may count a sale: their own, within their read window, when their role limits them. */
  readsSale: (sale: Row) => boolean;
  from: number;
  to: number;
}

const str = (v: unknown) => (v == null ? "" : String(v));
const num = (v: unknown) => Number(v) || 0;
const money = (v: unknown) => roundMoney(num(v));
const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const time = (v: unknown) => Date.parse(str(v));

/** "2026-03-02 11:00": an instant on the shop's clock (UTC + 1 hour). */
export function shopTime(v: unknown): string {
  const t = time(v);
  if (Number.isNaN(t)) return "";
  return new Date(t + 3_600_000).toISOString().slice(0, 16).replace("T", " ");
}

/** A code as the lists word it: "opening_stock" reads "Opening stock". */
const spoken = (code: unknown) => {
  const s = str(code).replace(/_/g, " ").trim();
  return s.charAt(0).toUpperCase() + s.slice(1);
};

/** The shop's rows of other tables, read once per file. */
class Lookups {
  private readonly cache = new Map<string, Row[]>();
  private readonly groups = new Map<string, Map<string, Row[]>>();
  constructor(readonly x: SheetContext) {}

  rows(table: string): Row[] {
    let rows = this.cache.get(table);
    if (!rows) {
      rows = this.x.dev.store.allRows(table).filter((r) => live(r) && (r.shop_id == null || r.shop_id === this.x.shopId));
      this.cache.set(table, rows);
    }
    return rows;
  }

  /** A record's name by id; a deleted or unknown one reads as nothing. */
  name(table: string, id: unknown, column = "name"): string {
    if (id == null || id === "") return "";
    const row = this.x.dev.store.getRow(table, String(id));
    return live(row) ? str(row[column]) : "";
  }

  person(id: unknown): string {
    return this.name("users", id, "full_name");
  }

  by(table: string, column: string): Map<string, Row[]> {
    const key = `${table}.${column}`;
    let m = this.groups.get(key);
    if (!m) {
      m = new Map();
      for (const r of this.rows(table)) {
        const k = str(r[column]);
        m.set(k, [...(m.get(k) ?? []), r]);
      }
      this.groups.set(key, m);
    }
    return m;
  }

  /** A product with its variant's name, as a receipt line names it. */
  product(itemId: unknown, optionId: unknown): string {
    const item = this.name("inventory", itemId);
    const option = optionId ? this.name("item_options", optionId) : "";
    return option ? `${item} (${option})` : item;
  }
}

const TX_WORDS: Record<string, string> = {
  funding: "Funding", withdrawal: "Withdrawal", sale: "Sale", expense: "Expense", purchase: "Purchase",
  sale_refund: "Sale Refund", purchase_return: "Purchase Return", reversal: "Reversal",
};
const MONEY_OUT = new Set(["withdrawal", "expense", "purchase", "sale_refund"]);

/** A sale: the units sold, what it came to, what was paid of it, what is owed, and how it was paid. */
function saleSheet(rows: Row[], l: Lookups): Sheet {
  const payments = l.by("transactions", "sales_id");
  // A sale's own quantity counts its lines; a shop counts the units sold.
  const lines = l.by("sold_items", "sales_id");
  return {
    headers: ["Receipt number", "Time", "Customer", "Sold by", "Items", "Total", "Paid", "Owing", "Payment type"],
    rows: rows.map((s) => {
      const total = money(s.grand_total ?? s.total_price);
      const owing = Math.max(0, money(s.amount_due));
      const methods = [...new Set((payments.get(str(s.id)) ?? []).filter((t) => t.type === "sale").map((t) => str(t.payment_method_id)))];
      const paidWith = methods.length > 1 ? "Multiple" : methods.length === 1 ? l.name("shop_payment_methods", methods[0]) : "";
      return [str(s.receipt_no), shopTime(s.created_at), l.name("customers", s.customer_id), l.person(s.sold_by), (lines.get(str(s.id)) ?? []).reduce((n, x) => n + num(x.quantity), 0), total, roundMoney(total - owing), owing, paidWith];
    }),
  };
}

function transactionSheet(rows: Row[], l: Lookups): Sheet {
  return {
    headers: ["Time", "Type", "Payment method", "Money in", "Money out", "Receipt number", "Note", "By"],
    rows: rows.map((t) => {
      const amount = Math.abs(money(t.amount));
      const out = MONEY_OUT.has(str(t.type));
      return [
        shopTime(t.created_at), ownEntry(TX_WORDS, str(t.type)) ?? spoken(t.type), l.name("shop_payment_methods", t.payment_method_id),
        out ? null : amount, out ? amount : null, l.name("sales", t.sales_id, "receipt_no"), str(t.note), l.person(t.created_by),
      ];
    }),
  };
}

function customerSheet(rows: Row[], l: Lookups): Sheet {
  const sales = l.by("sales", "customer_id");
  return {
    headers: ["Name", "Phone", "Email", "Sales", "Spent", "Owing", "Status", "Added"],
    rows: rows.map((c) => {
      const own = sales.get(str(c.id)) ?? [];
      const spent = roundMoney(own.reduce((n, s) => n + money(s.grand_total ?? s.total_price), 0));
      const owing = roundMoney(own.reduce((n, s) => n + Math.max(0, money(s.amount_due)), 0));
      return [str(c.name), str(c.phone), str(c.email), own.length, spent, owing, num(c.is_active ?? 1) === 1 ? "Active" : "Inactive", shopTime(c.created_at).slice(0, 10)];
    }),
  };
}

/** A product's figures: its base price and cost (the variants' average), its barcode, category and stock. */
function productFacts(item: Row, l: Lookups) {
  const id = str(item.id);
  const prices = (l.by("item_pricing", "item_id").get(id) ?? []).filter((p) => num(p.is_base) === 1);
  const own = num(item.has_options) === 1 ? prices.filter((p) => p.option_id != null) : prices.filter((p) => p.option_id == null);
  const avg = (k: string) => (own.length === 0 ? null : roundMoney(own.reduce((n, p) => n + num(p[k]), 0) / own.length));
  const codes = (l.by("item_barcodes", "item_id").get(id) ?? []).filter((b) => b.option_id == null).sort((a, b) => num(b.is_primary) - num(a.is_primary));
  const category = (l.by("item_category_lists", "item_id").get(id) ?? []).map((c) => l.name("item_categories", c.category_id)).filter(Boolean).join(", ");
  const stock = (l.by("stock_ledger", "item_id").get(id) ?? []).reduce((n, m) => n + num(m.delta), 0);
  return { price: avg("selling_price"), cost: avg("cost_price"), barcode: str(codes[0]?.barcode ?? item.barcode), category, stock };
}

function productSheet(rows: Row[], l: Lookups): Sheet {
  const costs = l.x.filters.with_costs === "true";
  return {
    headers: ["Name", "Barcode", "Category", "Brand", "Price", ...(costs ? ["Cost"] : []), "Stock", "Low stock alert", "Status"],
    rows: rows.map((item) => {
      const f = productFacts(item, l);
      return [
        str(item.name), f.barcode, f.category, l.name("item_brands", item.brand_id), f.price, ...(costs ? [f.cost] : []), f.stock,
        num(item.low_stock_alert), num(item.is_active ?? 1) === 1 ? "Active" : "Archived",
      ];
    }),
  };
}

/** A product's sales within the export's period. */
function performanceSheet(rows: Row[], l: Lookups): Sheet {
  const sales = new Map(l.rows("sales").map((s) => [str(s.id), s]));
  const lines = l.by("sold_items", "item_id");
  return {
    headers: ["Name", "Barcode", "Category", "Sold", "Revenue", "Profit", "Stock"],
    rows: rows.map((item) => {
      const f = productFacts(item, l);
      const inPeriod = (lines.get(str(item.id)) ?? []).filter((x) => {
        const sale = sales.get(str(x.sales_id));
        const at = time(sale?.created_at);
        return !!sale && l.x.readsSale(sale) && !Number.isNaN(at) && at >= l.x.from && at < l.x.to;
      });
      const sum = (k: string) => roundMoney(inPeriod.reduce((n, x) => n + num(x[k]), 0));
      return [str(item.name), f.barcode, f.category, inPeriod.reduce((n, x) => n + num(x.quantity), 0), sum("total_price"), sum("total_profit"), f.stock];
    }),
  };
}

function restockSheet(rows: Row[], l: Lookups): Sheet {
  return {
    headers: ["Name", "Barcode", "Stock", "Low stock alert", "Cost"],
    rows: rows.map((item) => {
      const f = productFacts(item, l);
      return [str(item.name), f.barcode, f.stock, num(item.low_stock_alert), f.cost];
    }),
  };
}

function ledgerSheet(rows: Row[], l: Lookups): Sheet {
  return {
    headers: ["Time", "Product", "Location", "Change", "Balance after", "Reason", "By"],
    rows: rows.map((m) => [
      shopTime(m.occurred_at ?? m.made_at ?? m.created_at), l.product(m.item_id, m.option_id), l.name("shop_locations", m.location_id),
      num(m.delta), m.balance_after == null ? null : num(m.balance_after), spoken(m.reason), l.person(m.created_by),
    ]),
  };
}

/** A sold line and its tax as recorded: on top of an exclusive price, held in an inclusive one. */
function taxSheet(rows: Row[], l: Lookups): Sheet {
  const shopMode = str(l.rows("shop_settings")[0]?.tax_mode) || "none";
  return {
    headers: ["Time", "Receipt number", "Product", "Quantity", "Tax rate", "Tax", "Total"],
    rows: rows.map((x) => {
      const sale = l.x.dev.store.getRow("sales", str(x.sales_id));
      const rate = num(x.tax_rate);
      const mode = !x.tax_mode_used || x.tax_mode_used === "global" ? shopMode : str(x.tax_mode_used);
      const price = num(x.total_price);
      const tax = rate > 0 && mode === "exclusive" ? (price * rate) / 100 : rate > 0 && mode === "inclusive" ? (price * rate) / (100 + rate) : 0;
      const gross = rate > 0 && mode === "exclusive" ? price + tax : price;
      return [shopTime(sale?.created_at ?? x.created_at), str(sale?.receipt_no), l.product(x.item_id, x.option_id), num(x.quantity), rate, roundMoney(tax), roundMoney(gross)];
    }),
  };
}

function purchaseSheet(rows: Row[], l: Lookups): Sheet {
  const items = l.by("purchased_items", "purchase_id");
  return {
    headers: ["Invoice number", "Time", "Supplier", "Purchased by", "Location", "Items", "Total", "Paid", "Owing"],
    rows: rows.map((p) => [
      str(p.invoice_no), shopTime(p.created_at), l.name("suppliers", p.supplier_id), l.person(p.purchased_by), l.name("shop_locations", p.location_id),
      (items.get(str(p.id)) ?? []).reduce((n, i) => n + num(i.quantity), 0),
      p.total_cost == null ? null : money(p.total_cost), p.amount_paid == null ? null : money(p.amount_paid), p.amount_due == null ? null : money(p.amount_due),
    ]),
  };
}

function transferSheet(rows: Row[], l: Lookups): Sheet {
  const items = l.by("transfer_items", "transfer_id");
  return {
    headers: ["Time", "From", "To", "Products", "Items", "By"],
    rows: rows.map((t) => {
      const own = items.get(str(t.id)) ?? [];
      return [
        shopTime(t.created_at), l.name("shop_locations", t.transfer_from), l.name("shop_locations", t.transfer_to), own.length,
        own.reduce((n, i) => n + num(i.quantity_moved), 0), l.person(t.transferred_by),
      ];
    }),
  };
}

function expenseSheet(rows: Row[], l: Lookups): Sheet {
  const paid = l.by("transactions", "expense_id");
  return {
    headers: ["Time", "Category", "Reason", "Cost", "Payment method", "By"],
    rows: rows.map((e) => {
      const methods = [...new Set((paid.get(str(e.id)) ?? []).map((t) => l.name("shop_payment_methods", t.payment_method_id)))];
      return [shopTime(e.created_at), l.name("expense_categories", e.expense_category_id), str(e.reason), money(e.cost), methods.join(", "), l.person(e.created_by)];
    }),
  };
}

/** Each kind's columns over the rows its table gives; kinds without a table of their own list sales. */
const SHEETS: Record<string, (rows: Row[], l: Lookups) => Sheet> = {
  sales_log: saleSheet, business_summary: saleSheet, online_orders: saleSheet, staff_activity: saleSheet, staff_hours: saleSheet,
  transactions: transactionSheet, payments: transactionSheet, wallet_statement: transactionSheet, payout_statement: transactionSheet,
  customers: customerSheet, products: productSheet, product_performance: performanceSheet, restock_plan: restockSheet,
  stock_ledger: ledgerSheet, tax_report: taxSheet, purchases_log: purchaseSheet, transfers: transferSheet, expenses: expenseSheet,
};

/**
 * Each kind's columns that tell what goods cost the shop, or what they earn over their cost: left out
 * for a reader who may not see costs. (An expense's cost and a purchase's total are the records' own
 * amounts, shown on their lists to whoever reads them.)
 */
export const COST_COLUMNS: Readonly<Record<string, readonly string[]>> = {
  products: ["Cost"], product_performance: ["Profit"], restock_plan: ["Cost"],
};

export function sheetOf(resource: string, rows: Row[], x: SheetContext): Sheet {
  const make = ownEntry(SHEETS, resource);
  if (!make) throw new Error(`no columns for the export kind ${resource}`);
  const sheet = make(rows, new Lookups(x));
  const withheld = x.seesCosts ? [] : (ownEntry(COST_COLUMNS, resource) ?? []);
  const kept = sheet.headers.map((h, i) => (withheld.includes(h) ? -1 : i)).filter((i) => i >= 0);
  if (kept.length === sheet.headers.length) return sheet;
  return { headers: kept.map((i) => sheet.headers[i]!), rows: sheet.rows.map((r) => kept.map((i) => r[i] ?? null)) };
}

// ---- CSV ------------------------------------------------------------------------------------------

/** Text a spreadsheet would take for a formula or a command, after any leading spaces it skips. */
export const FORMULA_START = /^ *[=+\-@\t\r]/;

function csvField(v: SheetCell): string {
  if (v === null || (typeof v === "number" && !Number.isFinite(v))) return "";
  if (typeof v === "number") return String(v);
  // A guarded cell is quoted too, as the program's own CSVs write it.
  const guarded = FORMULA_START.test(v);
  const text = guarded ? `'${v}` : v;
  return guarded || /[",\r\n]|^\s|\s$/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The sheet as CSV: a header line, then one line per row, CRLF line ends, fields quoted where needed. */
export function sheetCsv(sheet: Sheet): string {
  return [sheet.headers, ...sheet.rows].map((r) => r.map(csvField).join(",")).join("\r\n") + "\r\n";
}

