import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { QUOTA } from "../src/rest/exports.js";
import { startMediaServer, type MediaServer } from "../src/media.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, start } from "./helpers.js";

let dev: DevServer;
let media: MediaServer;
let dir: string;
let owner: string;

before(async () => {
  dev = await start();
  dir = mkdtempSync(join(tmpdir(), "exports-"));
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
  dev.store.write(SHOP, (w) => {
    for (const [id, at] of [["s1", "2025-03-02T10:00:00.000Z"], ["s2", "2025-03-20T10:00:00.000Z"], ["s3", "2025-04-01T10:00:00.000Z"]])
      w.upsert("sales", { id, shop_id: SHOP, receipt_no: id, grand_total: 100, created_at: at, created_by: "x" });
  });
});

const base = `/v1/shops/${SHOP}/exports`;
const send = (method: string, path: string, json?: unknown, token = owner) => call(dev, base + path, { method, token, json });

function fetchHttps(url: string): Promise<{ status: number; type: string; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca: readFileSync(media.caFile) }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, type: String(res.headers["content-type"]), body }));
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
  assert.deepEqual(file.body.trimEnd().split("\r\n"), ["id,created_at", '"s1","2025-03-02T10:00:00.000Z"', '"s2","2025-03-20T10:00:00.000Z"']);
  assert.equal((await send("POST", "/preview", { resource: "sales_log" })).body.quota.csv.day_used, 1);
});

test("a PDF is a one-page document; the daily quota refuses the sixth and CSVs count apart", async () => {
  const made = (await send("POST", "", { resource: "sales_log", format: "pdf" })).body;
  await send("GET", `/${made.id}`);
  const done = (await send("GET", `/${made.id}`)).body;
  assert.deepEqual([done.status, done.filename.endsWith(".pdf")], ["done", true]);
  const pdf = await fetchHttps(done.url);
  assert.equal(pdf.type, "application/pdf");
  assert.match(pdf.body, /^%PDF-1\.4\n[\s\S]*\(Sales\) Tj[\s\S]*\(3 of 3 rows\) Tj[\s\S]*%%EOF\n$/);

  for (let i = 1; i < QUOTA.day_limit; i++) assert.equal((await send("POST", "", { resource: "customers", format: "pdf" })).status, 200);
  const refused = await send("POST", "", { resource: "customers", format: "pdf" });
  assert.equal(refused.status, 429);
  assert.equal(refused.body.error.code, "export_limit_reached");
  assert.equal(refused.body.error.message, "Daily limit of 5 PDFs reached. More tomorrow.");
  assert.equal((await send("POST", "", { resource: "customers", format: "csv" })).status, 200);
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

test("a preview applies the list filters its kind knows, and lists the ones it cannot", async () => {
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
  const unknown = await rows("expenses", { colour: "blue", sort_dir: "asc" });
  assert.deepEqual([unknown.rows, unknown.filters], [2, [{ label: "colour", value: "blue" }]]);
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
