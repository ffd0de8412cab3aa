// The overview's "Top salesperson today" against the backend double: today's people with their sales
// and totals, best first; a failure or another shop empties the card rather than keep old names.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { TopSellerCard } from "../../src/home/TopSellerCard";
import { TopSellerRules, type TopSeller } from "../../src/home/topSellerRules";
import { TopSellerActions, useTopSellerStore } from "../../src/home/topSellerStore";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

const money = (n: number) => `N${n.toFixed(2)}`;

describe("today's top sellers from the double", () => {
  let dev: DevServer;
  let shop: string;
  beforeAll(async () => {
    dev = await startBackend();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    // Just now, yet never before today's midnight; and one sale yesterday, which does not count.
    const at = new Date(Math.max(Date.now() - 20_000, midnight.getTime() + 100)).toISOString();
    const yesterday = new Date(midnight.getTime() - 3_600_000).toISOString();
    const [owner, manager, cashier, walkIn] = await Promise.all(["user:owner", "user:manager", "user:cashier", "customer:walk-in"].map(seedId));
    const sale = (id: string, by: string, total: number, created_at = at) => ({
      table: "sales",
      row: { shop_id: shop, id, quantity: 1, total_price: total, profit: 0, grand_total: total, amount_due: 0, sold_by: by, customer_id: walkIn, receipt_no: id, created_at },
    });
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        sale("ts-1", owner!, 300), sale("ts-2", owner!, 450.25),
        sale("ts-3", cashier!, 900),
        sale("ts-4", manager!, 100), sale("ts-5", manager!, 100.1), sale("ts-6", manager!, 0.2),
        sale("ts-7", manager!, 5000, yesterday),
      ],
    });
  });
  afterAll(async () => {
    await dev?.close();
  });
  beforeEach(async () => {
    await control(dev, "DELETE", "/faults");
    useTopSellerStore.setState({ shopId: null, people: [] });
  });

  it("reads each person's name, number of sales and total, best first", async () => {
    await TopSellerActions.load(shop);
    expect(useTopSellerStore.getState()).toEqual({
      shopId: shop,
      people: [
        { name: "Chidi Eze", salesCount: 1, salesTotal: 900 },
        { name: "Amara Okafor", salesCount: 2, salesTotal: 750.25 },
        { name: "Bola Adeyemi", salesCount: 3, salesTotal: 200.3 },
      ],
    });
  });

  it.each([
    ["the server fails", { route: "rest", method: "GET", status: 503 }],
    ["the connection drops", { route: "rest", method: "GET", kind: "drop" }],
  ])("empties the list when %s", async (_l, fault) => {
    await TopSellerActions.load(shop);
    expect(useTopSellerStore.getState().people).toHaveLength(3);
    await control(dev, "POST", "/faults", fault);
    await TopSellerActions.load(shop);
    expect(useTopSellerStore.getState()).toEqual({ shopId: shop, people: [] });
  });

  it("empties the list for another shop at once, and drops a late answer for the shop left behind", async () => {
    await TopSellerActions.load(shop);
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", kind: "delay", delay_ms: 600, times: 1 });
    const late = TopSellerActions.load(shop);
    const other = await seedId("shop:nowhere");
    const next = TopSellerActions.load(other);
    expect(useTopSellerStore.getState()).toEqual({ shopId: other, people: [] });
    await Promise.all([late, next]);
    expect(useTopSellerStore.getState()).toEqual({ shopId: other, people: [] });
  });
});

describe("the card", () => {
  const p = (name: string, salesCount: number, salesTotal: number): TopSeller => ({ name, salesCount, salesTotal });
  const lines = (people: TopSeller[]) =>
    renderToStaticMarkup(createElement(TopSellerCard, { people, money }))
      .split(/<[^>]+>/)
      .map((s) => s.trim())
      .filter(Boolean);

  it.each([
    ["nobody", [], []],
    ["one person (nobody to compare with)", [p("Ada Obi", 3, 900)], []],
    ["two people", [p("Ada Obi", 3, 900), p("Bola Ade", 1, 200)], ["Top salesperson today", "Ada", "3 sales · N900.00", "Bola Ade", "1 sale · N200.00"]],
    [
      "four people: the best and the next two",
      [p("  Ada  Obi ", 3, 900), p("Bola Ade", 1, 200), p("Chidi Eze", 2, 150.5), p("Dayo", 1, 50)],
      ["Top salesperson today", "Ada", "3 sales · N900.00", "Bola Ade", "1 sale · N200.00", "Chidi Eze", "2 sales · N150.50"],
    ],
  ])("with %s", (_l, people, want) => {
    expect(lines(people)).toEqual(want);
  });

  it("reads odd answers as empty names and zero sales", () => {
    expect(TopSellerRules.parse([{ name: 7, salesCount: "x" }, null])).toEqual([
      { name: "", salesCount: 0, salesTotal: 0 },
      { name: "", salesCount: 0, salesTotal: 0 },
    ]);
  });
});
