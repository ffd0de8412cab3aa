// Batches hold exactly what stock says, whatever happens to it: random runs of sales (recorded on the
// till, sent later), refunds, edits and deletions of sales, transfers, purchases and their returns, shelf
// counts and batch corrections (made by the server), and syncs. After every step, per product and
// location, the batches' quantities add up to the stock, on the till (its effective batches against its
// balances, unsent rows included) and on the double; after a sync the till holds what the double holds.
// A run is seeded; a broken run names its seed and the steps up to the first one that broke it.
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { tillSync, type TillSync } from "../support/tillSync";
import { ApiClient } from "../../src/api/client";
import { ServerFirst } from "../../src/db/repo/serverFirst";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { SaleChangesRepo } from "../../src/saleChanges/saleChangesRepo";
import { PurchasesMutations as PurchaseRecording } from "../../src/purchases/purchaseRecord";
import { PurchasesMutations as PurchaseChanges } from "../../src/purchaseLog/purchaseWrites";

const SEEDS = [11, 2024, 777];
const STEPS = 90;
// A seed's limit is its steps': each step is a few requests to the double, a sync, and reading both
// sides' stock and batches back (40-60 ms on a quiet machine, about 250 ms on a loaded one), after the
// shop is opened (a reset, the till's schema and its download). A second a step, and half a minute to
// open.
const OPEN_LIMIT_MS = 30_000;
const STEP_LIMIT_MS = 1_000;
const DOWNLOADED = [
  "roles", "role_permissions", "user_shop_roles", "shop_locations", "customers", "inventory", "item_pricing", "stock_ledger", "stock_batches",
  "suppliers", "payment_method_types", "shop_payment_methods", "transactions", "removed_item_categories",
];
const BACK = "10c00000-0000-4000-8000-0000000000b7";
const EXPIRIES = [null, "2027-01-15", "2027-03-01", "2027-06-30"];

/** mulberry32: small, fast and the same on every machine. */
function seeded(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  return { next, int, pick: <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)]! };
}

let dev: DevServer;
let d: NativeDouble | null = null;
let token = "";
let ids: Record<string, string>;
let ITEMS: string[] = [];

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), main: await seedId("location:main"), ngozi: await seedId("customer:ngozi"),
    cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"), wholesale: await seedId("supplier:wholesale"), miscount: await seedId("removal:miscount"),
  };
  // Three products of the demo shop, with 7, 14 and 21 units at the main location to start.
  ITEMS = [await seedId("item:1"), await seedId("item:2"), await seedId("item:3")];
});
afterAll(() => dev.close());
afterEach(() => {
  OutboxTurn.set(null);
  ServerFirst.configure({ syncNow: () => Promise.resolve() });
  d?.close();
  d = null;
});

const api = shopApi(() => dev, () => ids.shop!, () => token);
const items = () => ITEMS;
const locations = () => [ids.main!, BACK];
const num = (v: unknown) => Number(v ?? 0) || 0;
const keyOf = (r: { item_id: unknown; option_id?: unknown; location_id: unknown }) => `${r.item_id}/${r.option_id ?? ""}@${r.location_id}`;

async function openShop(): Promise<TillSync> {
  token = await resetSignedIn(dev, "owner@shop.test");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token, fetch: (url, init) => fetch(url, init) });
  await control(dev, "POST", "/changes", { table: "shop_locations", row: { id: BACK, name: "Back store", shop_id: ids.shop, is_default: 0, is_archived: 0, is_public: 0 } });
  d = await bootedDouble();
  const from = (await api("sync/info")).current_lsn as string;
  await downloadTables(api, DOWNLOADED);
  OutboxTurn.set({ id: "turn-o", sellerId: ids.owner!, startedAt: "2026-12-14T08:00:00.000Z" });
  const s = tillSync(d, api, from);
  ServerFirst.configure({ syncNow: () => s.sync() });
  return s;
}

// ---- what each side holds -------------------------------------------------------------------------

interface Holdings {
  stock: Map<string, number>;
  batches: Map<string, number>;
  /** Each live batch's quantity left, by id. */
  each: Map<string, number>;
}

function add(m: Map<string, number>, k: string, q: number) {
  m.set(k, (m.get(k) ?? 0) + q);
}

function tillHoldings(): Holdings {
  const h: Holdings = { stock: new Map(), batches: new Map(), each: new Map() };
  for (const r of d!.db.prepare("SELECT item_id, option_id, location_id, quantity FROM stock_balance_lc").all() as any[]) add(h.stock, keyOf(r), num(r.quantity));
  for (const r of d!.db.prepare("SELECT id, item_id, option_id, location_id, qty_remaining FROM stock_batches_effective WHERE deleted_at IS NULL").all() as any[]) {
    add(h.batches, keyOf(r), num(r.qty_remaining));
    h.each.set(String(r.id), num(r.qty_remaining));
  }
  return h;
}

async function doubleHoldings(): Promise<Holdings> {
  const h: Holdings = { stock: new Map(), batches: new Map(), each: new Map() };
  const live = (rows: any[]) => rows.filter((r) => r.shop_id === ids.shop && r.deleted_at == null);
  for (const r of live((await control(dev, "GET", "/rows?table=stock_ledger")).rows)) add(h.stock, keyOf(r), num(r.delta));
  for (const r of live((await control(dev, "GET", "/rows?table=stock_batches")).rows)) {
    add(h.batches, keyOf(r), num(r.qty_remaining));
    h.each.set(String(r.id), num(r.qty_remaining));
  }
  return h;
}

/** Keys whose batches do not add up to their stock, as "key: stock vs batches". */
function drift(h: Holdings): string[] {
  const keys = new Set([...h.stock.keys(), ...h.batches.keys()]);
  return [...keys].filter((k) => Math.abs((h.stock.get(k) ?? 0) - (h.batches.get(k) ?? 0)) > 1e-9).map((k) => `${k}: stock ${h.stock.get(k) ?? 0} vs batches ${h.batches.get(k) ?? 0}`);
}

function differences(till: Holdings, double: Holdings): string[] {
  const out: string[] = [];
  const compare = (what: string, a: Map<string, number>, b: Map<string, number>) => {
    for (const k of new Set([...a.keys(), ...b.keys()])) {
      if (Math.abs((a.get(k) ?? 0) - (b.get(k) ?? 0)) > 1e-9) out.push(`${what} ${k}: till ${a.get(k) ?? 0} vs double ${b.get(k) ?? 0}`);
    }
  };
  compare("stock", till.stock, double.stock);
  compare("batch", till.each, double.each);
  return out;
}

// ---- the steps ------------------------------------------------------------------------------------

type Rand = ReturnType<typeof seeded>;
/** A step says what it did, or null when the shop gave it nothing to do. */
type Step = (r: Rand, s: TillSync) => Promise<string | null>;

const tillStock = (itemId: string, location: string) =>
  num((d!.db.prepare("SELECT quantity FROM stock_balance_lc WHERE item_id = ? AND option_id IS NULL AND location_id = ?").get(itemId, location) as any)?.quantity);
const rows = (sql: string, ...values: unknown[]) => d!.db.prepare(sql).all(...values) as any[];
const seams = { newId: () => crypto.randomUUID(), now: () => new Date(), userId: () => ids.owner! };

const sell: Step = async (r) => {
  const location = r.pick(locations());
  const lines = items()
    .filter((i) => tillStock(i, location) >= 1 && r.next() < 0.6)
    .map((i, n) => {
      const qty = r.int(1, Math.min(4, tillStock(i, location)));
      const free = r.next() < 0.2 ? r.int(0, qty - 1) : 0;
      return { p_item_id: i, p_quantity: qty, p_free_qty: free, p_total_price: (qty - free) * 100 * (n + 1), p_tax_rate: 0, p_tax_mode_used: "none" };
    });
  if (lines.length === 0) return null;
  const total = lines.reduce((n, l) => n + l.p_total_price, 0);
  const paid = r.pick([0, total, Math.floor(total / 2)]);
  await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.owner, p_customer_id: ids.ngozi, p_location_id: location, p_subtotal: total, p_discount: 0, p_tax_amount: 0,
    p_deposit_amount: paid, p_payments: paid > 0 ? [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: paid }] : [], p_due_on: null, p_sold_items: lines,
  });
  return `sale at ${location === BACK ? "back" : "main"}: ${lines.map((l) => `${l.p_item_id.slice(0, 6)}×${l.p_quantity} (${l.p_free_qty} free)`).join(", ")}, paid ${paid}`;
};

function liveSale(r: Rand) {
  const sales = rows("SELECT id, deposit, sales_location_id FROM sales WHERE deleted_at IS NULL ORDER BY created_at, id");
  if (sales.length === 0) return null;
  const sale = r.pick(sales);
  const lines = rows("SELECT id, item_id, quantity, free_qty, total_price FROM sold_items WHERE sales_id = ? AND deleted_at IS NULL ORDER BY id", sale.id);
  return lines.length > 0 ? { sale, lines } : null;
}

/** Takes units off one line of a sale (or the whole line), giving back what was paid above the new total. */
const refund: Step = async (r, s) => {
  await s.sync();
  const found = liveSale(r);
  if (!found) return null;
  const { sale, lines } = found;
  const line = r.pick(lines);
  const q = num(line.quantity);
  const f = num(line.free_qty);
  const unit = q - f > 0 ? num(line.total_price) / (q - f) : 0;
  const drop = lines.length > 1 && (q === 1 || r.next() < 0.3);
  const newQty = drop ? 0 : r.int(1, Math.max(1, q - 1));
  if (!drop && newQty === q) return null;
  const newFree = Math.max(0, f - (q - newQty));
  const newTotal = lines.reduce((n, l) => n + (l.id === line.id ? unit * (newQty - newFree) : num(l.total_price)), 0);
  await SaleChangesRepo.edit({
    p_shop_id: ids.shop!, p_sale_id: sale.id, p_new_deposit: Math.min(num(sale.deposit), newTotal), p_reason: "Customer returned some",
    p_payment_method_id: null, p_payment_method_type_id: null,
    p_items: lines.map((l) => l.id === line.id
      ? { sold_item_id: l.id, new_qty: drop ? q : newQty, new_free_qty: drop ? f : newFree, should_delete: drop }
      : { sold_item_id: l.id, new_qty: num(l.quantity), new_free_qty: num(l.free_qty), should_delete: false }),
  });
  return `refund on ${String(sale.id).slice(0, 6)}: line ${String(line.id).slice(0, 6)} ${drop ? "removed" : `${q} -> ${newQty}`}`;
};

/** Adds units to a line, within what is left at the sale's location. */
const editUp: Step = async (r, s) => {
  await s.sync();
  const found = liveSale(r);
  if (!found) return null;
  const { sale, lines } = found;
  const line = r.pick(lines);
  const left = tillStock(line.item_id, sale.sales_location_id);
  if (left < 1) return null;
  const more = r.int(1, Math.min(2, left));
  await SaleChangesRepo.edit({
    p_shop_id: ids.shop!, p_sale_id: sale.id, p_new_deposit: num(sale.deposit), p_reason: "Customer took more",
    p_payment_method_id: null, p_payment_method_type_id: null,
    p_items: lines.map((l) => ({ sold_item_id: l.id, new_qty: num(l.quantity) + (l.id === line.id ? more : 0), new_free_qty: num(l.free_qty), should_delete: false })),
  });
  return `edit on ${String(sale.id).slice(0, 6)}: line ${String(line.id).slice(0, 6)} +${more}`;
};

const removeSale: Step = async (r, s) => {
  await s.sync();
  const found = liveSale(r);
  if (!found) return null;
  await SaleChangesRepo.delete(ids.shop!, found.sale.id, { reason: "Customer cancelled", payment_method_id: null, payment_method_type_id: null });
  return `sale ${String(found.sale.id).slice(0, 6)} deleted`;
};

const transfer: Step = async (r, s) => {
  await s.sync();
  const [from, to] = r.next() < 0.5 ? [ids.main!, BACK] : [BACK, ids.main!];
  const moving = items().filter((i) => tillStock(i, from) >= 1 && r.next() < 0.6).map((i) => ({ product_id: i, option_id: null, quantity: r.int(1, Math.min(3, tillStock(i, from))), cost_price: null }));
  if (moving.length === 0) return null;
  await api("transfers", { id: crypto.randomUUID(), old_location_id: from, new_location_id: to, items: moving });
  await s.pull();
  return `transfer ${from === BACK ? "back -> main" : "main -> back"}: ${moving.map((m) => `${m.product_id.slice(0, 6)}×${m.quantity}`).join(", ")}`;
};

const buy: Step = async (r) => {
  const location = r.pick(locations());
  const lines = items().filter(() => r.next() < 0.5).map((i) => {
    const quantity = r.int(1, 6);
    return { productId: i, optionId: null, quantity, freeQty: r.next() < 0.3 ? 1 : 0, cost: r.int(50, 150), expiryDate: r.pick(EXPIRIES) };
  });
  if (lines.length === 0) return null;
  await PurchaseRecording.createPurchase({
    p_shop_id: ids.shop!, p_supplier_id: ids.wholesale!, p_location_id: location, p_user_id: ids.owner!, p_due_on: null, p_payments: [],
    p_total_cost: lines.reduce((n, l) => n + (l.quantity - l.freeQty) * l.cost, 0), p_items: lines,
  });
  return `purchase at ${location === BACK ? "back" : "main"}: ${lines.map((l) => `${l.productId.slice(0, 6)}×${l.quantity} exp ${l.expiryDate}`).join(", ")}`;
};

/** Sends some of a purchase back (a line reduced or removed, or the whole purchase), or adds to a line. */
const returnGoods: Step = async (r) => {
  const purchases = rows("SELECT id, location_id FROM purchases WHERE deleted_at IS NULL ORDER BY created_at, id");
  if (purchases.length === 0) return null;
  const p = r.pick(purchases);
  const lines = rows("SELECT id, inventory_id, quantity, free_qty FROM purchased_items WHERE purchase_id = ? AND deleted_at IS NULL ORDER BY id", p.id);
  if (lines.length === 0) return null;
  const left = (l: any) => tillStock(l.inventory_id, p.location_id);
  const whole = r.next() < 0.25;
  if (whole) {
    if (lines.some((l) => left(l) < num(l.quantity))) return null;
    await PurchaseChanges.deletePurchase({ p_shop_id: ids.shop!, p_purchase_id: p.id, p_reason: "Wrong delivery", p_payment_method_id: null, p_payment_method_type_id: null }, seams);
    return `purchase ${String(p.id).slice(0, 6)} deleted`;
  }
  const line = r.pick(lines);
  const q = num(line.quantity);
  const up = r.next() < 0.2;
  // Never less than what has already left the shelf, as the edit screen offers.
  if (!up && left(line) < 1) return null;
  const newQty = up ? q + r.int(1, 3) : r.int(Math.max(0, q - left(line)), q - 1);
  const remove = newQty === 0;
  await PurchaseChanges.editPurchase({
    p_shop_id: ids.shop!, p_purchase_id: p.id, p_reason: up ? "More came in" : "Damaged on arrival", p_payment_method_id: null, p_payment_method_type_id: null,
    p_items: lines.map((l) => l.id === line.id
      ? { purchased_item_id: l.id, new_qty: remove ? q : newQty, new_free_qty: Math.min(num(l.free_qty), remove ? q : newQty), should_delete: remove }
      : { purchased_item_id: l.id, new_qty: num(l.quantity), new_free_qty: num(l.free_qty), should_delete: false }),
  }, seams);
  return `purchase ${String(p.id).slice(0, 6)}: line ${String(line.id).slice(0, 6)} ${remove ? "removed" : `${q} -> ${newQty}`}`;
};

/** A shelf count of one product at a location, or one batch counted and corrected as the stock screen does. */
const count: Step = async (r, s) => {
  await s.sync();
  const location = r.pick(locations());
  const itemId = r.pick(items());
  if (r.next() < 0.5) {
    const seen = tillStock(itemId, location);
    const counted = Math.max(0, seen + r.int(-3, 3));
    await api("inventory/stock-takes", {
      id: crypto.randomUUID(), location_id: location, category_id: ids.miscount, reason: "Count stock",
      lines: [{ item_id: itemId, option_id: null, seen_qty: seen, counted_qty: counted }],
    });
    await s.pull();
    return `shelf count of ${itemId.slice(0, 6)} at ${location === BACK ? "back" : "main"}: ${seen} -> ${counted}`;
  }
  const batches = rows("SELECT id, qty_remaining, cost, expiry_date FROM stock_batches_effective WHERE item_id = ? AND location_id = ? AND deleted_at IS NULL AND qty_remaining > 0 ORDER BY id", itemId, location);
  if (batches.length === 0) return null;
  const b = r.pick(batches);
  const counted = Math.max(0, num(b.qty_remaining) + r.int(-2, 2));
  if (counted === num(b.qty_remaining)) return null;
  if (counted < num(b.qty_remaining)) {
    await api(`inventory/stock-batches/${b.id}/decrease`, { new_qty: counted, reason: "Counted", category_id: ids.miscount, cost: b.cost, expiry_date: b.expiry_date });
  } else {
    // Found more than the batch holds: they come in as a new batch at its cost and expiry.
    const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/inventory/products/${itemId}/stock-batches`, {
      method: "POST", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ location_id: location, qty: counted - num(b.qty_remaining), option_id: null, reason: "Found when counting", cost: b.cost, expiry_date: b.expiry_date }),
    });
    if (res.status !== 201) throw new Error(`adding the batch found: ${res.status} ${await res.text()}`);
  }
  await s.pull();
  return `batch ${String(b.id).slice(0, 6)} counted: ${num(b.qty_remaining)} -> ${counted}`;
};

const syncNow: Step = async (_r, s) => {
  await s.sync();
  return "sync";
};

const STEP_MIX: Array<[Step, number]> = [[sell, 26], [refund, 12], [editUp, 6], [removeSale, 6], [transfer, 8], [buy, 12], [returnGoods, 10], [count, 12], [syncNow, 8]];

function chooseStep(r: Rand): Step {
  let roll = r.next() * STEP_MIX.reduce((n, [, w]) => n + w, 0);
  for (const [step, w] of STEP_MIX) if ((roll -= w) < 0) return step;
  return syncNow;
}

/** Runs one seed; answers the first broken step with the steps that led to it, or null. */
async function runSeed(seed: number): Promise<string | null> {
  const r = seeded(seed);
  const s = await openShop();
  // Steps that found nothing to do changed nothing and are left out of the prefix.
  const done: string[] = [];
  const broken = (why: string) => `seed ${seed}: ${why}\nshortest failing prefix (${done.length} steps):\n${done.map((t, i) => `  ${i + 1}. ${t}`).join("\n")}`;
  for (let i = 0; i < STEPS; i++) {
    const step = chooseStep(r);
    let what: string | null;
    try {
      what = await step(r, s);
      await s.settled();
    } catch (e) {
      done.push(`${step.name} (failed)`);
      return broken(e instanceof Error ? e.message : String(e));
    }
    if (what === null) continue;
    done.push(what);
    const onTill = drift(tillHoldings());
    if (onTill.length > 0) return broken(`on the till ${onTill.join("; ")}`);
    const onDouble = await doubleHoldings();
    const there = drift(onDouble);
    if (there.length > 0) return broken(`on the double ${there.join("; ")}`);
    const unsent = (d!.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get() as { n: number }).n;
    if (unsent === 0) {
      const apart = differences(tillHoldings(), onDouble);
      if (apart.length > 0) return broken(`after sync ${apart.join("; ")}`);
    }
  }
  await s.sync();
  const apart = differences(tillHoldings(), await doubleHoldings());
  return apart.length > 0 ? broken(`after the last sync ${apart.join("; ")}`) : null;
}

it.each(SEEDS)("seed %i: batches add up to stock at every step, and the till holds what the double holds after each sync", { timeout: OPEN_LIMIT_MS + STEPS * STEP_LIMIT_MS }, async (seed) => {
  const failure = await runSeed(seed);
  if (failure) console.error(failure);
  expect(failure).toBeNull();
});
