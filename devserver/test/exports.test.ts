import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { KIND_TABLES, QUOTA, resetExports } from "../src/rest/exports.js";
import { FORMULA_START, sheetCsv, sheetOf } from "../src/rest/exportSheets.js";
import { startMediaServer, type MediaServer } from "../src/media.js";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, OWNER, SHOP, call, control, signIn, start, tempDir } from "./helpers.js";

let dev: DevServer;
let media: MediaServer;
let dir: string;
let owner: string;

before(async () => {
  dev = await start();
  dir = tempDir("exports-");
  media = await startMediaServer({ dir });
  dev.fileHost = media;
});
after(async () => {
  await Promise.all([dev.close(), media.close()]);
  rmSync(dir, { recursive: true, force: true });
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  // Three sales: one to a customer named like a formula, paid part in cash and owing the rest; one
  // paid by card and cash; one in April.
  dev.store.write(SHOP, (w) => {
    w.upsert("customers", { id: "c-formula", shop_id: SHOP, name: "=SUM(A1:A9)", phone: "+2348000000999", is_active: 1, created_by: OWNER });
    const sales: Array<[string, string, string | null, number, number, number]> = [
      ["s1", "2025-03-02T10:00:00.000Z", "c-formula", 3, 1500.5, 500.25],
      ["s2", "2025-03-20T10:00:00.000Z", null, 1, 100, 0],
      ["s3", "2025-04-01T10:00:00.000Z", null, 2, 250, 0],
    ];
    for (const [id, at, customer, quantity, total, due] of sales) {
      w.upsert("sales", {
        id, shop_id: SHOP, receipt_no: `R-${id}`, quantity, total_price: total, grand_total: total, amount_due: due, customer_id: customer,
        sold_by: CASHIER, created_at: at, created_by: CASHIER,
      });
    }
    // The sales' lines: three units of two lines, one unit, two units (written in an earlier month, out
    // of the way of the tax report's periods below).
    const item = dev.store.allRows("inventory").find((i) => i.shop_id === SHOP)!;
    for (const [id, sale, quantity] of [["line1", "s1", 2], ["line2", "s1", 1], ["line3", "s2", 1], ["line4", "s3", 2]] as const)
      w.upsert("sold_items", { id, shop_id: SHOP, sales_id: sale, item_id: item.id, quantity, total_price: 10, created_at: "2024-12-01T10:00:00.000Z" });
    const pay = (id: string, sale: string, method: string, amount: number) =>
      w.upsert("transactions", { id, shop_id: SHOP, type: "sale", sales_id: sale, payment_method_id: seedId(`pm:${method}`), amount, created_by: CASHIER, created_at: "2025-03-02T10:00:00.000Z" });
    pay("pay1", "s1", "cash", 1000.25);
    pay("pay2", "s2", "cash", 60);
    pay("pay3", "s2", "card", 40);
  });
});

const base = `/v1/shops/${SHOP}/exports`;
const send = (method: string, path: string, json?: unknown, token = owner) => call(dev, base + path, { method, token, json });

/** The file at `url`; its body as UTF-8 text (a byte-order mark read as such, not as text), or as Latin-1
 * (one character a byte) for a PDF. */
function fetchHttps(url: string): Promise<{ status: number; type: string; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca: readFileSync(media.caFile) }, (res) => {
      const parts: Buffer[] = [];
      res.on("data", (d: Buffer) => parts.push(d));
      res.on("end", () => {
        const type = String(res.headers["content-type"]);
        const bytes = Buffer.concat(parts);
        resolve({ status: res.statusCode ?? 0, type, body: type === "application/pdf" ? bytes.toString("latin1") : new TextDecoder().decode(bytes) });
      });
    });
    req.on("error", reject);
    req.end();
  });
}

test("a preview counts the kind's rows within the period; a job is queued, running, then done with a fresh https file each read", async () => {
  const march = { start_date: "2025-03-01T00:00:00.000Z", end_date: "2025-04-01T00:00:00.000Z" };
  const p = await send("POST", "/preview", { resource: "sales_log", filters: march });
  assert.equal(p.status, 200, p.text);
  assert.equal(p.body.rows, 2);
  assert.deepEqual(p.body.csv, { available: true, reason: null, rows: 2, limited: false, bytes: 136 });
  assert.deepEqual(p.body.quota.csv, { day_used: 0, day_limit: 5, week_used: 0, week_limit: 20 });

  const made = await send("POST", "", { resource: "sales_log", format: "csv", filters: march });
  assert.equal(made.status, 200, made.text);
  assert.equal(made.body.status, "queued");
  const read = async () => (await send("GET", `/${made.body.id}`)).body;
  assert.equal((await read()).status, "running");
  const done = await read();
  assert.equal(done.status, "done");
  assert.equal(done.rows, 2);
  assert.match(done.url, /^https:\/\/127\.0\.0\.1:\d+\/files\//);
  const again = await read();
  assert.notEqual(again.url, done.url, "every read gives a fresh address");
  const file = await fetchHttps(again.url);
  assert.equal(file.status, 200);
  assert.equal(file.type, "text/csv");
  // Newest first, names for ids, money as bare numbers, times on the shop's clock, and the formula-like
  // name made inert as the program's own CSVs do.
  assert.deepEqual(file.body.split("\r\n"), [
    "Receipt number,Time,Customer,Sold by,Items,Total,Paid,Owing,Payment type",
    "R-s2,2025-03-20 11:00,,Chidi Eze,1,100,100,0,Multiple",
    `R-s1,2025-03-02 11:00,"'=SUM(A1:A9)",Chidi Eze,3,1500.5,1000.25,500.25,Cash drawer`,
    "",
  ]);
  assert.equal((await send("POST", "/preview", { resource: "sales_log" })).body.quota.csv.day_used, 1);
});

/** The job's file, once done. */
async function madeFile(json: unknown, token = owner): Promise<{ name: string; type: string; body: string }> {
  const made = (await send("POST", "", json, token)).body;
  await send("GET", `/${made.id}`, undefined, token);
  const done = (await send("GET", `/${made.id}`, undefined, token)).body;
  assert.equal(done.status, "done", JSON.stringify(done));
  const file = await fetchHttps(done.url);
  return { name: done.filename, type: file.type, body: file.body };
}

/** The PDF's text as pdftotext lays it out, each run of blanks one space. */
function pdfText(body: string): string {
  const file = join(dir, "read.pdf");
  writeFileSync(file, Buffer.from(body, "latin1"));
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
}

test("a PDF is a table of the rows under the kind's title; the daily quota refuses the sixth and CSVs count apart", async () => {
  const pdf = await madeFile({ resource: "sales_log", format: "pdf" });
  assert.deepEqual([pdf.type, pdf.name.endsWith(".pdf")], ["application/pdf", true]);
  assert.match(pdf.body, /^%PDF-1\.4\n[\s\S]*%%EOF\n$/);
  const lines = pdfText(pdf.body).split("\n").map((l) => l.trim().replace(/\s+/g, " ")).filter(Boolean);
  assert.deepEqual(lines, [
    "Sales",
    "3 rows",
    "Receipt number Time Customer Sold by Items Total Paid Owing Payment type",
    "R-s3 2025-04-01 11:00 Chidi Eze 2 250 250 0",
    "R-s2 2025-03-20 11:00 Chidi Eze 1 100 100 0 Multiple",
    "R-s1 2025-03-02 11:00 =SUM(A1:A9) Chidi Eze 3 1500.5 1000.25 500.25 Cash drawer",
  ]);

  for (let i = 1; i < QUOTA.day_limit; i++) assert.equal((await send("POST", "", { resource: "customers", format: "pdf" })).status, 200);
  const refused = await send("POST", "", { resource: "customers", format: "pdf" });
  assert.equal(refused.status, 429);
  assert.equal(refused.body.error.code, "export_limit_reached");
  assert.equal(refused.body.error.message, "Daily limit of 5 PDFs reached. More tomorrow.");
  assert.equal((await send("POST", "", { resource: "customers", format: "csv" })).status, 200);
});

test("a PDF holds the first 1,000 rows on pages of its table and says so; the CSV holds them all", async () => {
  dev.store.write(SHOP, (w) => {
    for (let i = 0; i < 1001; i++) {
      const at = new Date(Date.UTC(2025, 4, 1) + i * 60_000).toISOString();
      w.upsert("sales", { id: `m${i}`, shop_id: SHOP, receipt_no: `M-${String(i).padStart(4, "0")}`, quantity: 1, grand_total: i, amount_due: 0, created_at: at });
    }
  });
  const may = { date_from: "2025-05-01", date_to: "2025-05-31" };
  const pdf = await madeFile({ resource: "sales_log", format: "pdf", filters: may });
  const lines = pdfText(pdf.body).split("\n").map((l) => l.trim().replace(/\s+/g, " "));
  assert.equal(lines.find((l) => l.startsWith("First ")), "First 1000 of 1001 rows");
  const receipts = lines.filter((l) => /^M-\d{4} /.test(l)).map((l) => l.slice(0, 6));
  // Newest first: M-1000 down to M-0001; the oldest is left to the CSV.
  assert.deepEqual([receipts.length, receipts[0], receipts.at(-1)], [1000, "M-1000", "M-0001"]);
  assert.ok(lines.filter((l) => l.startsWith("Receipt number ")).length > 1, "the header is on every page");
  const csv = await madeFile({ resource: "sales_log", format: "csv", filters: may });
  assert.equal(csv.body.trimEnd().split("\r\n").length, 1002);
});

test("every kind's file names the records its rows point to, with money as numbers", () => {
  const at = "2025-03-05T10:00:00.000Z";
  const item = dev.store.allRows("inventory").find((i) => i.shop_id === SHOP && Number(i.has_options) !== 1)!;
  const main = dev.store.getRow("shop_locations", seedId("location:main"))!;
  dev.store.write(SHOP, (w) => {
    w.upsert("shop_locations", { id: "loc-b", shop_id: SHOP, name: "Back store" });
    w.upsert("suppliers", { id: "sup-x", shop_id: SHOP, name: "Ife Foods" });
    w.upsert("expense_categories", { id: "ec-x", shop_id: SHOP, name: "Power" });
    w.upsert("purchases", { id: "p-x", shop_id: SHOP, invoice_no: "INV-9", supplier_id: "sup-x", purchased_by: OWNER, location_id: main.id, total_cost: 1000, amount_paid: 400, amount_due: 600, created_at: at });
    for (const [id, quantity] of [["pi-1", 3], ["pi-2", 2]] as const) w.upsert("purchased_items", { id, shop_id: SHOP, purchase_id: "p-x", inventory_id: item.id, quantity, cost_price: 200 });
    w.upsert("inventory_transfers", { id: "tr-x", shop_id: SHOP, transfer_from: main.id, transfer_to: "loc-b", transferred_by: OWNER, created_at: at });
    w.upsert("transfer_items", { id: "ti-1", shop_id: SHOP, transfer_id: "tr-x", inventory_id: item.id, quantity_moved: 4 });
    w.upsert("expenses", { id: "e-x", shop_id: SHOP, expense_category_id: "ec-x", reason: "Generator fuel", cost: 250.75, created_by: OWNER, created_at: at });
    w.upsert("transactions", { id: "pay-e", shop_id: SHOP, type: "expense", expense_id: "e-x", payment_method_id: seedId("pm:cash"), amount: 250.75, created_by: OWNER, created_at: at });
    w.upsert("sales", { id: "s9", shop_id: SHOP, receipt_no: "R-s9", quantity: 1, total_price: 1075, grand_total: 1075, amount_due: 0, sold_by: OWNER, created_at: at });
    w.upsert("sold_items", { id: "si-1", shop_id: SHOP, sales_id: "s9", item_id: item.id, quantity: 2, total_price: 1000, tax_rate: 7.5, tax_mode_used: "exclusive", created_at: at });
  });
  const ids = new Set(["users", "customers", "inventory", "shop_locations", "suppliers", "expense_categories", "shop_payment_methods", "sales", "item_categories", "item_brands"]
    .flatMap((t) => dev.store.allRows(t).map((r) => String(r.id))));
  const sheets = Object.fromEntries(Object.entries(KIND_TABLES).map(([kind, table]) => {
    const rows = dev.store.allRows(table).filter((r) => r.shop_id === SHOP && r.deleted_at == null);
    const sheet = sheetOf(kind, rows, { dev, shopId: SHOP, filters: {}, seesCosts: true, readsSale: () => true, from: -Infinity, to: Infinity });
    assert.ok(sheet.rows.length === rows.length && rows.length > 0, kind);
    for (const r of sheet.rows) {
      assert.equal(r.length, sheet.headers.length, kind);
      const id = r.find((cell) => typeof cell === "string" && ids.has(cell));
      assert.equal(id, undefined, `${kind} names its records: ${JSON.stringify(r)}`);
    }
    return [kind, sheet];
  }));
  const rowOf = (kind: string, first: string) => {
    const sheet = sheets[kind]!;
    return Object.fromEntries(sheet.headers.map((h, i) => [h, sheet.rows.find((r) => r.includes(first))?.[i]]));
  };
  assert.deepEqual(rowOf("purchases_log", "INV-9"), {
    "Invoice number": "INV-9", Time: "2025-03-05 11:00", Supplier: "Ife Foods", "Purchased by": "Amara Okafor", Location: main.name, Items: 5, Total: 1000, Paid: 400, Owing: 600,
  });
  assert.deepEqual(rowOf("transfers", "Back store"), { Time: "2025-03-05 11:00", From: main.name, To: "Back store", Products: 1, Items: 4, By: "Amara Okafor" });
  assert.deepEqual(rowOf("expenses", "Generator fuel"), { Time: "2025-03-05 11:00", Category: "Power", Reason: "Generator fuel", Cost: 250.75, "Payment method": "Cash drawer", By: "Amara Okafor" });
  assert.deepEqual(rowOf("tax_report", "R-s9"), { Time: "2025-03-05 11:00", "Receipt number": "R-s9", Product: item.name, Quantity: 2, "Tax rate": 7.5, Tax: 75, Total: 1075 });
  assert.deepEqual(rowOf("transactions", "Expense"), {
    Time: "2025-03-05 11:00", Type: "Expense", "Payment method": "Cash drawer", "Money in": null, "Money out": 250.75, "Receipt number": "", Note: "", By: "Amara Okafor",
  });
  const { Added: _added, ...customer } = rowOf("customers", "=SUM(A1:A9)");
  assert.deepEqual(customer, { Name: "=SUM(A1:A9)", Phone: "+2348000000999", Email: "", Sales: 1, Spent: 1500.5, Owing: 500.25, Status: "Active" });
  const product = rowOf("products", item.name as string);
  assert.ok(typeof product.Price === "number" && typeof product.Stock === "number" && !("Cost" in product), JSON.stringify(product));
  assert.ok("Cost" in Object.fromEntries(sheetOf("products", [item], { dev, shopId: SHOP, filters: { with_costs: "true" }, seesCosts: true, readsSale: () => true, from: -Infinity, to: Infinity }).headers.map((h) => [h, 1])));
});

test("the double guards CSV cells with the program's own rule", () => {
  // The program's rule, read from its source, so the two cannot drift apart.
  const web = readFileSync(join(import.meta.dirname, "../../../web/src/exports/spreadsheet.ts"), "utf8");
  assert.equal(/const FORMULA_START = (\/.*\/);/.exec(web)?.[1], String(FORMULA_START));
  const csv = sheetCsv({ headers: ["Text", "Amount"], rows: [["=1+1", -5], [" @x", 0], ["-2", null], ["Tea, \"green\"", 1.5], ["two\nlines", 2], ["\tTab", 3]] });
  assert.deepEqual(csv.split("\r\n"), ["Text,Amount", `"'=1+1",-5`, `"' @x",0`, `"'-2",`, `"Tea, ""green""",1.5`, `"two\nlines",2`, `"'\tTab",3`, ""]);
});

test("unknown kinds, other shops' jobs and callers without the reports right are refused", async () => {
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const cases: Array<[string, string, unknown, string, number, string]> = [
    ["POST", "/preview", { resource: "everything" }, owner, 400, "bad_request"],
    ["POST", "", { resource: "sales_log", format: "xlsx" }, owner, 400, "bad_request"],
    ["GET", "/exp_missing", undefined, owner, 404, "not_found"],
    ["POST", "/preview", { resource: "sales_log" }, cashier, 403, "forbidden"],
  ];
  for (const [method, path, json, token, status, code] of cases) {
    const a = await send(method, path, json, token);
    assert.equal(a.status, status, `${method} ${path}: ${a.text}`);
    assert.equal(a.body.error.code, code);
  }
});

test("a kind or a filter named like what every object has is refused, or shown, as any other name", async () => {
  for (const resource of ["constructor", "__proto__", "toString", "hasOwnProperty", "valueOf"]) {
    for (const [path, json] of [["/preview", { resource }], ["", { resource, format: "csv" }]] as const) {
      const a = await send("POST", path, json);
      assert.equal(a.status, 400, `${resource} ${path}: ${a.text}`);
      assert.deepEqual(a.body.error, { code: "bad_request", message: `bad request: unknown export kind ${resource}` });
    }
  }
  // Filter keys of those names narrow nothing and, known to no kind, are not shown; values of those
  // names read as any other value would (a code as given, an id as "Unknown").
  const filters = JSON.parse('{"channel":"constructor","constructor":"a","__proto__":"b","toString":"c","sold_by":"hasOwnProperty"}');
  const p = await send("POST", "/preview", { resource: "sales_log", filters });
  assert.equal(p.status, 200, p.text);
  assert.deepEqual(p.body.filters.map((f: { label: string; value: string }) => [f.label, f.value]), [
    ["Channel", "constructor"], ["Sold by", "Unknown"],
  ]);
  assert.equal((await send("POST", "/preview", { resource: "sales_log", filters: { channel: "toString" } })).body.rows, 3);
});

/** The cashier's role with `rights`: per resource its mask, whether it keeps to its own records, and its read window in hours. */
function cashierMay(rights: Record<string, [number, boolean, number | null]>): void {
  dev.store.write(SHOP, (w) => {
    for (const [resource, [mask, own, hours]] of Object.entries(rights)) {
      w.upsert("role_permissions", { id: seedId(`perm:cashier:${resource}`), actions_mask: mask, view_own_records: own ? 1 : 0, read_window_hours: hours });
    }
  });
}

/** A CSV's lines as cells (none of these files quotes a comma). */
const csvCells = (body: string) => body.trimEnd().split("\r\n").map((l) => l.split(","));

test("costs and the profit over them are in a file, and offered, only for who may read the shop's finances", async () => {
  // The cashier may read reports but not finances; the manager reads both.
  cashierMay({ reports: [1, false, null] });
  const item = dev.store.allRows("inventory").find((i) => i.shop_id === SHOP && Number(i.has_options) !== 1)!;
  dev.store.write(SHOP, (w) => {
    const base = dev.store.allRows("item_pricing").find((p) => p.item_id === item.id && p.option_id == null && Number(p.is_base) === 1)!;
    w.upsert("item_pricing", { id: base.id, cost_price: 640 });
    w.upsert("sales", { id: "s-x", shop_id: SHOP, receipt_no: "R-x", quantity: 1, grand_total: 900, sold_by: OWNER, created_at: "2025-03-03T10:00:00.000Z" });
    w.upsert("sold_items", { id: "line-x", shop_id: SHOP, sales_id: "s-x", item_id: item.id, quantity: 1, total_price: 900, total_profit: 260 });
  });
  const readers = { owner, manager: await signIn(dev, { email: "manager@shop.test" }), cashier: await signIn(dev, { email: "cashier@shop.test" }) };
  // Each kind, the column that tells costs, and what it holds for the product; the products' switch
  // is asked for by hand whether offered or not.
  const kinds: Array<[string, Record<string, string>, string, number]> = [
    ["products", { with_costs: "true" }, "Cost", 640],
    ["product_performance", {}, "Profit", 260],
    ["restock_plan", {}, "Cost", 640],
  ];
  for (const [who, token] of Object.entries(readers)) {
    const sees = who !== "cashier";
    resetExports(dev); // the day's quota is the shop's, and this test makes more files than one day allows
    const products = await send("POST", "/preview", { resource: "products", filters: { with_costs: "true" } }, token);
    assert.deepEqual(products.body.options.map((o: { label: string; on: boolean }) => [o.label, o.on]), sees ? [["Include costs", true]] : [], who);
    assert.deepEqual(products.body.filters, [], `${who}: the switch is no filter`);
    for (const [resource, filters, column, value] of kinds) {
      const [headers, ...rows] = csvCells((await madeFile({ resource, format: "csv", filters }, token)).body);
      const at = headers!.indexOf(column);
      assert.equal(at >= 0, sees, `${who} ${resource}: ${headers}`);
      if (sees) assert.equal(rows.find((r) => r[0] === item.name)?.[at], String(value), `${who} ${resource}`);
    }
    // The PDF's table has the CSV's columns.
    const pdf = pdfText((await madeFile({ resource: "products", format: "pdf", filters: { with_costs: "true" } }, token)).body);
    const header = pdf.split("\n").find((l) => l.trim().startsWith("Name "))!.trim().split(/\s+/);
    assert.equal(header.includes("Cost"), sees, `${who}: ${header}`);
  }
});

test("a role kept to its own records, or to a read window, gets in a file only the records its lists show it", async () => {
  // The seed's cashier reads only their own sales of the last 24 hours. Given reports, finances and
  // purchases kept to their own, expenses of the last 24 hours from anyone, and transfers in full.
  cashierMay({ reports: [1, false, null], finances: [1, true, null], purchases: [1, true, null], expenses: [1, false, 24], transfers: [1, false, null], staff: [1, false, null] });
  const hourAgo = new Date(Date.now() - 3_600_000).toISOString();
  const main = seedId("location:main");
  dev.store.write(SHOP, (w) => {
    for (const [key, by] of [["mine", CASHIER], ["theirs", OWNER]] as const) {
      w.upsert("sales", { id: `s-${key}`, shop_id: SHOP, receipt_no: `R-${key}`, quantity: 1, grand_total: 100, sold_by: by, created_at: hourAgo });
      w.upsert("sold_items", { id: `line-${key}`, shop_id: SHOP, sales_id: `s-${key}`, item_id: "i", quantity: 1, total_price: 100, created_at: hourAgo });
      w.upsert("transactions", { id: `t-${key}`, shop_id: SHOP, type: "sale", sales_id: `s-${key}`, amount: 100, created_by: by, created_at: hourAgo });
      w.upsert("purchases", { id: `p-${key}`, shop_id: SHOP, purchased_by: by, total_cost: 50, created_at: hourAgo });
      w.upsert("expenses", { id: `e-${key}`, shop_id: SHOP, reason: key, cost: 5, created_by: by, created_at: hourAgo });
      w.upsert("inventory_transfers", { id: `tr-${key}`, shop_id: SHOP, transfer_from: main, transfer_to: main, transferred_by: by, created_at: hourAgo });
    }
    w.upsert("expenses", { id: "e-old", shop_id: SHOP, reason: "old", cost: 5, created_by: OWNER, created_at: "2025-03-05T10:00:00.000Z" });
  });
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  // Each kind's rows for the owner and for the cashier. The earlier sales (s1 to s3, the cashier's,
  // from 2025) are outside the cashier's window; their payments (pay1 to pay3) are the cashier's.
  const cases: Array<[string, number, number]> = [
    ["sales_log", 5, 1], ["business_summary", 5, 1], ["online_orders", 5, 1], ["staff_activity", 5, 1], ["staff_hours", 5, 1],
    ["tax_report", 6, 1],
    ["transactions", 5, 4], ["payments", 5, 4], ["wallet_statement", 5, 4], ["payout_statement", 5, 4],
    ["purchases_log", 2, 1], ["expenses", 3, 2], ["transfers", 2, 2],
    // Lists no role narrows: every reader gets the same.
    ["customers", dev.store.allRows("customers").filter((r) => r.shop_id === SHOP).length, dev.store.allRows("customers").filter((r) => r.shop_id === SHOP).length],
  ];
  for (const [resource, all, own] of cases) {
    const rows = async (token: string) => (await send("POST", "/preview", { resource }, token)).body.rows;
    assert.deepEqual([await rows(owner), await rows(cashier)], [all, own], resource);
  }
  // The file holds what the preview counted: the cashier's own sale alone.
  const file = await madeFile({ resource: "sales_log", format: "csv" }, cashier);
  assert.deepEqual(csvCells(file.body).slice(1).map((r) => r[0]), ["R-mine"]);
  // What a product sold counts the reader's sales alone too: the seed's lines (eight units of the
  // cashier's old sales) and one unit of each new sale for the owner, the cashier's own new unit for them.
  const item = dev.store.allRows("inventory").find((i) => i.shop_id === SHOP)!;
  dev.store.write(SHOP, (w) => {
    for (const key of ["mine", "theirs"]) w.upsert("sold_items", { id: `pline-${key}`, shop_id: SHOP, sales_id: `s-${key}`, item_id: item.id, quantity: 1, total_price: 100, created_at: hourAgo });
  });
  const sold = async (token: string) => {
    const [headers, ...rows] = csvCells((await madeFile({ resource: "product_performance", format: "csv" }, token)).body);
    return rows.find((r) => r[0] === item.name)?.[headers!.indexOf("Sold")];
  };
  assert.deepEqual([await sold(owner), await sold(cashier)], ["8", "1"]);
});

test("a kind is made only for a role that may read every kind of record it holds, besides the reports", async () => {
  const rights = JSON.parse(readFileSync(new URL("../../../web/src/exports/exportRights.json", import.meta.url), "utf8")) as Record<string, string[]>;
  assert.deepEqual(Object.keys(rights).sort(), Object.keys(KIND_TABLES).sort(), "every kind has its rights");
  const everything = ["sales", "orders", "purchases", "transfers", "expenses", "inventory", "customers", "staff", "finances"];
  /** The cashier with reports and read on exactly `held`, each in full unless a limit is given. */
  const holding = (held: string[], limits: Record<string, [boolean, number | null]> = {}) =>
    cashierMay(Object.fromEntries([["reports", [1, false, null]], ...everything.map((r) => [r, [held.includes(r) ? 1 : 0, ...(limits[r] ?? [false, null])]])]));
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const refused = async (resource: string) => {
    const answers = [await send("POST", "/preview", { resource }, cashier), await send("POST", "", { resource, format: "csv" }, cashier)];
    for (const a of answers) if (a.status !== 403) assert.equal(a.status, 200, `${resource}: ${a.text}`);
    for (const a of answers) if (a.status === 403) assert.deepEqual(a.body.error, { code: "forbidden", message: "Your role may not do this" });
    assert.equal(answers[0]!.status, answers[1]!.status, resource);
    return answers[0]!.status === 403;
  };
  for (const [resource, needs] of Object.entries(rights)) {
    resetExports(dev);
    holding([]);
    assert.equal(await refused(resource), true, `${resource} with reports alone`);
    holding(needs);
    assert.equal(await refused(resource), false, `${resource} with ${needs}`);
    // Each right the kind needs, taken away alone (everything else held), refuses it again.
    for (const missing of needs) {
      holding(everything.filter((r) => r !== missing));
      assert.equal(await refused(resource), true, `${resource} without ${missing}`);
    }
  }
  // A kind's rights cover what it holds: money movements are the finances', whatever the sales right says.
  const cases: Array<[string, string[], Record<string, [boolean, number | null]>, boolean]> = [
    ["transactions", ["sales"], { sales: [true, 24] }, true],
    ["payments", ["sales", "customers", "inventory"], {}, true],
    ["purchases_log", ["inventory", "finances"], {}, true],
    ["expenses", ["finances"], {}, true],
    ["transfers", ["inventory"], {}, true],
    ["sales_log", ["finances", "customers"], {}, true],
    ["staff_activity", ["sales"], {}, true],
    ["customers", ["customers"], {}, false],
  ];
  for (const [resource, held, limits, refuse] of cases) {
    resetExports(dev);
    holding(held, limits);
    assert.equal(await refused(resource), refuse, `${resource} holding ${held}`);
  }
  // A job's status is its kind's too: a role that lost the right no longer reads a job it had started.
  resetExports(dev);
  holding(["sales"]);
  const job = await send("POST", "", { resource: "sales_log", format: "csv" }, cashier);
  holding([]);
  assert.equal((await send("GET", `/${job.body.id}`, undefined, cashier)).status, 403);
});

test("a preview applies the list filters its kind knows, and lists no key it does not know", async () => {
  dev.store.write(SHOP, (w) => {
    const at = "2025-03-05T10:00:00.000Z";
    w.upsert("transactions", { id: "t1", shop_id: SHOP, type: "expense", amount: 300, payment_method_id: "pm-cash", created_at: at });
    w.upsert("transactions", { id: "t2", shop_id: SHOP, type: "expense", amount: 50, payment_method_id: "pm-cash", created_at: at });
    w.upsert("transactions", { id: "t3", shop_id: SHOP, type: "sale", amount: 900, payment_method_id: "pm-cash", sales_id: "s2", created_at: at });
    w.upsert("expenses", { id: "e1", shop_id: SHOP, reason: "Generator fuel", expense_category_id: "ec-power", cost: 300, created_at: at });
    w.upsert("expenses", { id: "e2", shop_id: SHOP, reason: "Fuel for the van", expense_category_id: "ec-transport", cost: 50, created_at: at });
    w.upsert("purchases", { id: "p1", shop_id: SHOP, supplier_id: "sup-a", total_cost: 1000, amount_paid: 400, amount_due: 600, created_at: at });
    w.upsert("purchases", { id: "p2", shop_id: SHOP, supplier_id: "sup-a", total_cost: 1000, amount_paid: 1000, amount_due: 0, created_at: at });
    w.upsert("purchases", { id: "p3", shop_id: SHOP, supplier_id: "sup-b", total_cost: 1000, amount_paid: 0, amount_due: 1000, created_at: at });
  });
  const rows = async (resource: string, filters: Record<string, string>) => {
    const p = await send("POST", "/preview", { resource, filters });
    assert.equal(p.status, 200, p.text);
    return p.body;
  };
  const cases: Array<[string, Record<string, string>, number]> = [
    ["transactions", { types: "expense", amount_min: "100" }, 1],
    ["transactions", { types: "expense,sale", payment_method_id: "pm-cash" }, 3],
    ["expenses", { search: "FUEL", category_id: "ec-transport" }, 1],
    ["purchases_log", { supplier_id: "sup-a", has_outstanding: "true" }, 1],
    ["purchases_log", { amount_max: "999" }, 0],
    ["sales_log", { payment_method_id: "pm-cash" }, 1],
  ];
  for (const [resource, filters, count] of cases) assert.equal((await rows(resource, filters)).rows, count, `${resource} ${JSON.stringify(filters)}`);
  // A key no kind knows narrows nothing, and "Filters applied" does not claim it; nor another kind's switch.
  const unknown = await rows("expenses", { colour: "blue", sort_dir: "asc", with_costs: "true", include_costs: "true" });
  assert.deepEqual([unknown.rows, unknown.filters], [2, []]);
});

test("a period is counted in shop days: a last day given as a day counts whole, months bound the tax report, a channel narrows sales", async () => {
  dev.store.write(SHOP, (w) => {
    w.upsert("sales", { id: "s3", order_id: "order-9" });
    for (const [id, at] of [["l1", "2025-03-02T10:00:00.000Z"], ["l2", "2025-03-31T22:30:00.000Z"], ["l3", "2025-04-01T10:00:00.000Z"]])
      w.upsert("sold_items", { id, shop_id: SHOP, sales_id: "s1", item_id: "i", quantity: 1, total_price: 10, created_at: at });
  });
  const cases: Array<[string, Record<string, string>, number]> = [
    // 20 March, a shop day, holds s2 (10:00 UTC): the last day given counts whole.
    ["sales_log", { date_from: "2025-03-01", date_to: "2025-03-20" }, 2],
    ["sales_log", { date_from: "2025-03-21", date_to: "2025-04-01" }, 1],
    ["sales_log", { channel: "online" }, 1],
    ["sales_log", { channel: "in_store" }, 2],
    ["sales_log", { channel: "all" }, 3],
    // 22:30 UTC on 31 March is 23:30 of the shop's 31 March; 1 April is the next month.
    ["tax_report", { from_month: "2025-03", to_month: "2025-03" }, 2],
    ["tax_report", { from_month: "2025-04", to_month: "2025-05" }, 1],
  ];
  for (const [resource, filters, count] of cases) {
    const p = await send("POST", "/preview", { resource, filters });
    assert.equal(p.body.rows, count, `${resource} ${JSON.stringify(filters)}`);
  }
});

test("the preview names each filter as a person reads it: days, words for codes, names for ids, money, yes and no", async () => {
  const id = (key: string) => seedId(key);
  dev.store.write(SHOP, (w) => {
    w.upsert("item_brands", { id: "brand-zest", shop_id: SHOP, name: "Zest" });
    w.upsert("expense_categories", { id: "ec-power", shop_id: SHOP, name: "Power" });
    w.upsert("customers", { id: "their-customer", shop_id: "another-shop", name: "Not ours" });
  });
  const cases: Array<[string, Record<string, string>, Array<[string, string]>]> = [
    // The sales log on a computer set to UTC: "Last 30 days" from its midnight.
    ["sales_log", { date_from: "2026-11-14T00:00:00.000Z", channel: "all" }, [["From", "14 Nov 2026"], ["Channel", "All sales"]]],
    // ... and its "Yesterday", ending on the last millisecond of that day.
    ["sales_log", { date_from: "2026-12-13T00:00:00.000Z", date_to: "2026-12-13T23:59:59.999Z" }, [["From", "13 Dec 2026"], ["To", "13 Dec 2026"]]],
    // The same days picked on a computer on the shop's clock, an hour ahead of UTC.
    [
      "sales_log",
      { date_from: "2026-11-13T23:00:00.000Z", date_to: "2026-11-30T22:59:59.999Z", channel: "in_store", payment_method_id: id("pm:cash"), customer_id: "their-customer" },
      [["From", "14 Nov 2026"], ["To", "30 Nov 2026"], ["Channel", "In store"], ["Payment method", "Cash drawer"], ["Customer", "Unknown"]],
    ],
    ["business_summary", { start_date: "2026-12-01", end_date: "2026-12-14", channel: "online" }, [["From", "1 Dec 2026"], ["To", "14 Dec 2026"], ["Channel", "Online"]]],
    [
      "transactions",
      { types: "sale_refund,expense", payment_method_type_id: id("pmtype:card"), created_by: id("user:cashier"), amount_min: "1500", sort_dir: "asc" },
      [["Type", "Sale Refund, Expense"], ["Payment method type", "Card"], ["Created by", "Chidi Eze"], ["Amount from", "₦1,500"]],
    ],
    [
      "products",
      {
        search: "2000000000015", barcode: "2000000000015", brand_id: "brand-zest", categories: `${id("category:Groceries")},${id("category:Dairy")}`,
        status: "archived", variants: "no", price_min: "250.5", with_costs: "true", has_30d_selected: "false", sort_key: "name",
      },
      [["Search", "2000000000015"], ["Brand", "Zest"], ["Categories", "Groceries, Dairy"], ["Status", "Archived"], ["Has variants", "Without variants"], ["Minimum price", "₦250.50"]],
    ],
    // The stock ledger's range ends on the day after its last day.
    [
      "stock_ledger",
      { item_id: id("item:1"), location_id: id("location:main"), date_from: "2026-11-16", date_to: "2026-12-01" },
      [["From", "16 Nov 2026"], ["To", "30 Nov 2026"], ["Product", "Rice (small)"], ["Location", "Main shop"]],
    ],
    ["tax_report", { from_month: "2026-01", to_month: "2026-03" }, [["From", "January 2026"], ["To", "March 2026"]]],
    // Whole months: from the shop's first moment of October to the first of December.
    ["wallet_statement", { start_date: "2026-09-30T23:00:00.000Z", end_date: "2026-11-30T23:00:00.000Z" }, [["From", "1 Oct 2026"], ["To", "30 Nov 2026"]]],
    [
      "purchases_log",
      { supplier_id: id("supplier:wholesale"), purchased_by: id("user:owner"), has_outstanding_all: "true", has_returns: "false", sort_col: "created_at" },
      [["Supplier", "Adebayo Wholesale"], ["Purchased by", "Amara Okafor"], ["Has returns", "No"], ["Owing (All time)", "Yes"]],
    ],
    [
      "restock_plan",
      { plan: "due", group: "supplier", history_days: "90", cover_days: "14", service_level: "95", lead_days: "0", budget: "50000", include_slow: "true" },
      [["Plan for", "Due now"], ["Group by", "By supplier"], ["Learn from the last", "90 days"], ["Cover", "14 days"], ["A delivery takes", "Same day"], ["Have enough on", "95% of days"], ["Budget", "₦50,000"], ["Products", "All that sold"]],
    ],
    [
      "expenses",
      { search: "fuel", category_id: "ec-power", cost_max: "2000", prev_from: "2026-10-01T00:00:00.000Z", min_items: "3" },
      [["Search", "fuel"], ["Category", "Power"], ["Cost to", "₦2,000"]],
    ],
    [
      "customers",
      { search: "ngozi", status: "active", performance: "no-sales", spend_min: "0", is_owing: "true", sort_key: "name" },
      [["Search", "ngozi"], ["Status", "Active"], ["Performance", "No sales"], ["30d spend from", "₦0"], ["Has outstanding balance", "Yes"]],
    ],
    ["transfers", { from_location: id("location:main"), to_location: "gone", min_items: "2" }, [["From location", "Main shop"], ["To location", "Unknown"], ["Fewest items", "2"]]],
    ["payout_statement", { payout_id: "payout_0012" }, [["Payout", "12"]]],
  ];
  for (const [resource, filters, lines] of cases) {
    const p = await send("POST", "/preview", { resource, filters });
    assert.equal(p.status, 200, p.text);
    assert.deepEqual(p.body.filters.map((f: { label: string; value: string }) => [f.label, f.value]), lines, `${resource} ${JSON.stringify(filters)}`);
  }
  const payout = await send("POST", "/preview", { resource: "payout_statement", filters: { payout_id: "payout_0012" } });
  assert.equal(payout.body.title, "Payout 12");
  const products = await send("POST", "/preview", { resource: "products", filters: { with_costs: "true" } });
  assert.deepEqual(products.body.options, [{ key: "with_costs", label: "Include costs", hint: "Adds what each product costs you", on: true }]);
});

test("a job that cannot be made fails with a sentence for the shop's people, not for a developer", async () => {
  dev.fileHost = null;
  try {
    const made = await send("POST", "", { resource: "sales_log", format: "csv", filters: {} });
    await send("GET", `/${made.body.id}`);
    const done = (await send("GET", `/${made.body.id}`)).body;
    assert.deepEqual([done.status, done.error, done.url, done.filename], ["failed", "Couldn't make the export file. Try again later.", null, null]);
  } finally {
    dev.fileHost = media;
  }
});
