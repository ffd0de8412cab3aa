// The backend's export files: a preview of what an export would hold, the job that makes it, and its
// status with the finished file's address. Each route checks the caller's shop and the "reports" read
// right; what a file holds follows the caller's other rights (`exportRights.ts`): costs only with
// the finances right, and only the records their role lets them read. A job moves one step each time
// its status is read (queued, running, done), so tests see the polling without waiting on timers.
// Finished files are served over https by the media CDN's server
// (with its test certificate authority); without one a job fails, telling the shop to try again later
// and the double's output why. Counts come from the shop's own rows, and the files hold them with the
// columns a shop reads (`exportSheets.ts`): the CSV every row, the PDF a table of the first 1,000.

import { randomBytes } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, ownEntry, text } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import { serverLists } from "../serverLists.js";
import { applyListFilters, filterLines, periodOf } from "./exportFilters.js";
import { readableRows, requireKindRights, seesCosts } from "./exportRights.js";
import { csvFile, sheetPdf } from "./exportFiles.js";
import { sheetOf, type SheetContext } from "./exportSheets.js";
import { payoutNumber } from "./wallet.js";
import type { DevServer } from "../server.js";

type Json = Record<string, unknown>;
type Format = "pdf" | "csv";

/** The shop table each kind counts; kinds without a table of their own count sales. */
export const KIND_TABLES: Record<string, string> = {
  sales_log: "sales", transactions: "transactions", payments: "transactions", customers: "customers", products: "inventory",
  stock_ledger: "stock_ledger", product_performance: "inventory", business_summary: "sales", tax_report: "sold_items",
  purchases_log: "purchases", transfers: "inventory_transfers", expenses: "expenses", online_orders: "sales",
  staff_activity: "sales", staff_hours: "sales", restock_plan: "inventory", wallet_statement: "transactions",
  payout_statement: "transactions",
};

const TITLES: Record<string, string> = {
  sales_log: "Sales", transactions: "Transactions", payments: "Payment methods", customers: "Customers", products: "Products",
  stock_ledger: "Stock ledger", product_performance: "Product performance", business_summary: "Business summary",
  tax_report: "Tax report", purchases_log: "Purchases", transfers: "Transfers", expenses: "Expenses",
  online_orders: "Online orders", staff_activity: "Staff activity", staff_hours: "Time active in the app",
  restock_plan: "Restock plan", wallet_statement: "Wallet statement", payout_statement: "Payout statement",
};

interface Option {
  key: string;
  label: string;
  hint: string;
  /** A switch that adds costs: offered, and heeded, only for who may see them. */
  costs?: true;
}

/** The switches a kind offers beside its filters; each shows as a switch, not as a filter. */
const OPTIONS: Record<string, Option[]> = {
  products: [{ key: "with_costs", label: "Include costs", hint: "Adds what each product costs you", costs: true }],
};

/** A PDF holds the first 1,000 rows; the CSV every row. */
export const PDF_MAX_ROWS = 1000;
export const QUOTA = { day_limit: 5, week_limit: 20 };
const DAY_MS = 86_400_000;

interface Job {
  id: string;
  shopId: string;
  userId: string;
  resource: string;
  format: Format;
  rows: number;
  total: number;
  reads: number;
  at: number;
  file: { body: Buffer; type: string; name: string } | null;
}

const jobs = serverLists<Job>("export-jobs");

export function resetExports(dev: DevServer): void {
  jobs.reset(dev);
}

const live = (r: Row) => r.deleted_at == null;

interface Call {
  shopId: string;
  resource: string;
  filters: Record<string, string>;
  /** The kind's switches the caller may use. */
  options: Option[];
  seesCosts: boolean;
}

function readCall(c: RestContext): Call {
  const shopId = shopWithRight(c, "reports", 1);
  const body = obj(c.body);
  const resource = text(body.resource, "resource");
  if (ownEntry(KIND_TABLES, resource) === undefined) throw new ApiFail(400, "bad_request", `bad request: unknown export kind ${resource}`);
  requireKindRights(c, shopId, resource);
  // Keys as given, "__proto__" and "constructor" among them, each only for what it names.
  const filters: Record<string, string> = Object.create(null);
  const given = body.filters === undefined ? {} : obj(body.filters);
  for (const [k, v] of Object.entries(given)) filters[k] = String(v);
  const costs = seesCosts(c, shopId);
  const all = ownEntry(OPTIONS, resource) ?? [];
  // A switch the caller may not use is neither offered nor heeded, whatever the request sends.
  for (const o of all) if (o.costs && !costs) delete filters[o.key];
  return { shopId, resource, filters, options: all.filter((o) => costs || !o.costs), seesCosts: costs };
}

/** The kind's live rows of the shop within its period (days on the shop's clock), narrowed by the list
 * filters the kind knows. */
function rowsOf(c: RestContext, { shopId, resource, filters }: Call): Row[] {
  const { from, to } = periodOf(resource, filters);
  const readable = readableRows(c, shopId, resource);
  const inPeriod = c.dev.store
    .allRows(KIND_TABLES[resource]!)
    .filter((r) => r.shop_id === shopId && live(r) && readable(r))
    .filter((r) => {
      const t = Date.parse(String(r.created_at ?? ""));
      return Number.isNaN(t) || (t >= from && t < to);
    });
  return ordered(resource, applyListFilters(c.dev, resource, inPeriod, filters));
}

/** Records newest first, as their lists show them; products and customers by name. */
function ordered(resource: string, rows: Row[]): Row[] {
  const byName = KIND_TABLES[resource] === "inventory" || resource === "customers";
  const name = (r: Row) => String(r.name ?? "").toLowerCase();
  const at = (r: Row) => String(r.created_at ?? "");
  return [...rows].sort((a, b) =>
    (byName ? name(a).localeCompare(name(b)) : at(b).localeCompare(at(a))) || String(a.id).localeCompare(String(b.id)),
  );
}

function quotaOf(dev: DevServer, shopId: string, format: Format, now: number) {
  const mine = jobs.of(dev).filter((j) => j.shopId === shopId && j.format === format);
  return {
    day_used: mine.filter((j) => now - j.at < DAY_MS).length,
    day_limit: QUOTA.day_limit,
    week_used: mine.filter((j) => now - j.at < 7 * DAY_MS).length,
    week_limit: QUOTA.week_limit,
  };
}

/** A payout's statement is titled with the payout's number, as the wallet names it. */
function titleOf(c: RestContext, shopId: string, resource: string, filters: Record<string, string>): string {
  const n = resource === "payout_statement" && filters.payout_id ? payoutNumber(c.dev, shopId, filters.payout_id) : null;
  return n === null ? TITLES[resource]! : `Payout ${n}`;
}

function preview(c: RestContext): Json {
  const call = readCall(c);
  const { shopId, resource, filters, options } = call;
  const total = rowsOf(c, call).length;
  const now = Date.now();
  const csvBytes = 40 + total * 48;
  // The embedded font's subset is most of a small PDF (about 14 KB).
  const pdfBytes = 18000 + Math.min(total, PDF_MAX_ROWS) * 66;
  return {
    title: titleOf(c, shopId, resource, filters),
    filters: filterLines(c.dev, shopId, resource, filters, new Set(options.map((o) => o.key))),
    options: options.map(({ key, label, hint }) => ({ key, label, hint, on: filters[key] === "true" })),
    rows: total,
    pdf: { available: total > 0, reason: total > 0 ? null : "Nothing to put in a PDF yet", rows: Math.min(total, PDF_MAX_ROWS), limited: total > PDF_MAX_ROWS, bytes: pdfBytes },
    csv: { available: true, reason: null, rows: total, limited: false, bytes: csvBytes },
    quota: { pdf: quotaOf(c.dev, shopId, "pdf", now), csv: quotaOf(c.dev, shopId, "csv", now) },
  };
}

function fileOf(resource: string, title: string, format: Format, rows: Row[], total: number, x: SheetContext): Job["file"] {
  const day = new Date().toISOString().slice(0, 10);
  const name = `brenvik-${resource.replace(/_/g, "-")}-${day}.${format}`;
  const sheet = sheetOf(resource, rows, x);
  if (format === "csv") return { body: csvFile(sheet), type: "text/csv", name };
  const line = rows.length < total ? `First ${rows.length} of ${total} rows` : `${total} ${total === 1 ? "row" : "rows"}`;
  return { body: sheetPdf(title, line, sheet), type: "application/pdf", name };
}

function answer(c: RestContext, job: Job): Json {
  const done = job.reads >= 2;
  let url: string | null = null;
  if (done && job.file && c.dev.fileHost) {
    // A fresh address on every read, as a signed link would be.
    url = c.dev.fileHost.publish(`/files/${job.id}/${randomBytes(8).toString("hex")}/${job.file.name}`, job.file.body, job.file.type);
  }
  const failed = done && !c.dev.fileHost;
  // The job's error is what the export sheet shows; why the double could not make the file is for
  // whoever started it, on its own output.
  if (failed && job.reads === 2) console.log(`export ${job.id} failed: export files need the media server (start the double with --media-dir)`);
  return {
    id: job.id,
    status: failed ? "failed" : job.reads === 0 ? "queued" : job.reads === 1 ? "running" : "done",
    error: failed ? "Couldn't make the export file. Try again later." : null,
    rows: done ? job.rows : null,
    total_rows: job.total,
    filename: done && !failed ? job.file?.name ?? null : null,
    url,
  };
}

function create(c: RestContext): Json {
  const call = readCall(c);
  const { shopId, resource, filters } = call;
  const format = (obj(c.body).format === "csv" ? "csv" : obj(c.body).format === "pdf" ? "pdf" : null) as Format | null;
  if (!format) throw new ApiFail(400, "bad_request", "bad request: format must be pdf or csv");
  const now = Date.now();
  const q = quotaOf(c.dev, shopId, format, now);
  const kind = `${format.toUpperCase()}s`;
  if (q.week_used >= q.week_limit) throw new ApiFail(429, "export_limit_reached", `Weekly limit of ${q.week_limit} ${kind} reached. More on Monday.`);
  if (q.day_used >= q.day_limit) throw new ApiFail(429, "export_limit_reached", `Daily limit of ${q.day_limit} ${kind} reached. More tomorrow.`);
  const all = rowsOf(c, call);
  const kept = format === "pdf" ? all.slice(0, PDF_MAX_ROWS) : all;
  const job: Job = {
    id: `exp_${randomBytes(6).toString("hex")}`,
    shopId, userId: c.userId, resource, format, rows: kept.length, total: all.length, reads: 0, at: now,
    file: fileOf(resource, titleOf(c, shopId, resource, filters), format, kept, all.length, { dev: c.dev, shopId, filters, seesCosts: call.seesCosts, readsSale: readableRows(c, shopId, "sales_log"), ...periodOf(resource, filters) }),
  };
  jobs.of(c.dev).push(job);
  return answer(c, job);
}

function status(c: RestContext): Json {
  const shopId = shopWithRight(c, "reports", 1);
  const job = jobs.of(c.dev).find((j) => j.id === c.params.export && j.shopId === shopId);
  if (!job) throw new ApiFail(404, "not_found", "No such export");
  requireKindRights(c, shopId, job.resource);
  job.reads += 1;
  return answer(c, job);
}

export const EXPORT_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/exports/preview", handler: preview },
  { method: "POST", path: "/v1/shops/{shop}/exports", handler: create },
  { method: "GET", path: "/v1/shops/{shop}/exports/{export}", handler: status },
];
