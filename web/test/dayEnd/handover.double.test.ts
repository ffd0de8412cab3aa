// Ending a shift against the backend double: the shift's range, the note, the handover left and seen
// once by the next person, never by its author; and what the seller reads when it cannot be sent.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { HandoverActions, HandoverFlow, useHandoverStore } from "../../src/dayEnd/handoverStore";
import { HandoverRules } from "../../src/dayEnd/handoverRules";
import type { ReceivedHandover } from "../../src/dayEnd/handoversApi";
import { ShiftClock } from "../../src/staff/shiftClock";
import type { KeyValue } from "../../src/staff/webStorage";
import { shopDayRange } from "../../src/selling/shopDay";
import { resetAllStores } from "../../src/state/resets";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import type { NativeDouble } from "../support/nativeDouble";

const HOUR = 3_600_000;
let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let OWNER: string;
let CASHIER: string;
const tokens: Record<string, string> = {};
let as: string;
let offline: boolean;

function mapStorage(): KeyValue {
  const m = new Map<string, string>();
  return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}

const state = () => useHandoverStore.getState();

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  OWNER = await seedId("user:owner");
  CASHIER = await seedId("user:cashier");
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  tokens[OWNER] = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  tokens[CASHIER] = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
  as = CASHIER;
  offline = false;
  resetAllStores();
  ShiftClock.configure(mapStorage());
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => tokens[as]!,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  d = await bootedDouble();
  const ins = (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  ins("shop_payment_methods", { id: "pm-cash", shop_id: SHOP, type_id: "t-cash", name: "Cash" });
  const ago = (h: number) => new Date(Date.now() - h * HOUR).toISOString();
  // One sale in the shift, one three hours before it started.
  for (const [id, h, total] of [["in", 1, 800], ["before", 5, 300]] as const) {
    ins("sales", { id, shop_id: SHOP, customer_id: "walk-in", sold_by: CASHIER, receipt_no: id, quantity: 1, total_price: total, grand_total: total, deposit: total, profit: 0, created_at: ago(h) });
    ins("transactions", { id: "t-" + id, shop_id: SHOP, type: "sale", payment_method_id: "pm-cash", payment_method_type_id: "t-cash", sales_id: id, amount: total, created_by: CASHIER, created_at: ago(h) });
  }
});

describe("ending a shift", () => {
  it("sends the shift's figures and a note cut to 280; the next person sees it once, its author never", async () => {
    ShiftClock.start(SHOP, CASHIER, Date.now() - 2 * HOUR);
    await HandoverFlow.open(SHOP, CASHIER, 2);
    expect(state()).toMatchObject({ isOpen: true, isLoading: false, loadError: null, heldCarts: 2, openAsks: 0 });
    expect(state().summary).toMatchObject({ sales_count: 1, sales_total: 800, collected_total: 800 });
    HandoverActions.setNote("  " + "n".repeat(300));
    expect(Array.from(state().note)).toHaveLength(280);

    expect(await HandoverActions.send(SHOP, CASHIER)).toBe(true);
    expect(state()).toMatchObject({ isOpen: false, summary: null, note: "" });
    expect(ShiftClock.since(SHOP, CASHIER)).toBeNull();
    const [left] = (await control(dev, "GET", "/handovers")).handovers as Array<ReceivedHandover & { seenBy: string[] }>;
    expect(left).toMatchObject({ authorId: CASHIER, salesCount: 1, salesTotal: 800, collectedTotal: 800, heldCarts: 2, methods: [{ name: "Cash", amount: 800 }] });
    expect(left!.note).toBe("n".repeat(278));

    await HandoverActions.check(SHOP, CASHIER);
    expect(state().waiting).toBeNull();
    as = OWNER;
    await HandoverActions.check(SHOP, OWNER);
    expect(state().waiting).toMatchObject({ id: left!.id, authorName: "Chidi Eze" });
    expect(HandoverRules.title(state().waiting!)).toBe("Shift notes from Chidi");
    await HandoverActions.gotIt(SHOP);
    expect(state().waiting).toBeNull();
    await HandoverActions.check(SHOP, OWNER);
    expect(state().waiting).toBeNull();
  });

  it("a shift start older than 20 hours counts as none: the figures are today's", async () => {
    const now = Date.now();
    ShiftClock.start(SHOP, CASHIER, now - 21 * HOUR);
    await HandoverFlow.open(SHOP, CASHIER, 0, now);
    expect(state().from).toBe(shopDayRange(now).from);
  });

  it("a failed send keeps the panel and says why; a failed read says so", async () => {
    await HandoverFlow.open(SHOP, CASHIER, 0);
    offline = true;
    expect(await HandoverActions.send(SHOP, CASHIER)).toBe(false);
    expect(state()).toMatchObject({ isOpen: true, isSending: false, sendError: "Ending a shift needs an internet connection." });
    offline = false;
    await control(dev, "POST", "/faults", { route: "rest", times: 1, status: 403, code: "forbidden", message: "You can't leave notes in this shop" });
    expect(await HandoverActions.send(SHOP, CASHIER)).toBe(false);
    expect(state().sendError).toBe("You can't leave notes in this shop");

    d.db.exec("DROP TABLE transactions");
    await HandoverFlow.open(SHOP, CASHIER, 0);
    expect(state()).toMatchObject({ isLoading: false, summary: null, loadError: "Couldn't load your shift." });
  });
});
