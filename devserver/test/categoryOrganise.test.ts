import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));

// Every seeded product has a category; these have none. "Cola" products are kept in Drinks already.
const LOOSE = ["Cola cherry (33cl)", "Soap bar lemon", "Soap liquid lavender", "Candles tall", "Ox tail", "Ox bone", "Zebra toy"];
const idOf = (name: string) => "loose-" + name.split(" ").slice(0, 2).join("-").toLowerCase();

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  await control(dev, "POST", "/changes", {
    changes: [
      { table: "item_categories", row: { id: "cat-candles", shop_id: SHOP, name: "Candles" } },
      ...LOOSE.map((name) => ({ table: "inventory", row: { id: idOf(name), shop_id: SHOP, name, is_active: 1, has_options: 0 } })),
    ],
  });
});

const organise = (token: string, method: string, what = "", json?: unknown) =>
  call(dev, `/v1/shops/${SHOP}/inventory/categories/organise${what}`, { method, token, json });
const rows = async (table: string) => (await control(dev, "GET", `/rows?table=${table}`)).rows as Array<Record<string, any>>;
const liveOnly = (rs: Array<Record<string, any>>) => rs.filter((r) => r.deleted_at == null).map((r) => r.id).sort();

describe("organising categories", () => {
  test("suggestions group the uncategorised products by their first word, or two with detail", async () => {
    const shape = (g: any) => [g.key, g.kind, g.status, g.name, g.product_count];
    const fewer = (await organise(owner, "GET")).body.groups.map(shape);
    assert.deepEqual(fewer, [
      ["f:ox", "department", "review", "Ox", 2],
      ["f:soap", "department", "ready", "Soap", 2],
      ["f:candles", "shop", "ready", "Candles", 1],
      ["f:cola", "shop_department", "ready", "Drinks", 1],
      ["f:zebra", "department", "unclassified", "Zebra", 1],
    ]);
    const detail = (await organise(owner, "GET", "?detail=*")).body.groups.map(shape);
    assert.deepEqual(detail.filter((g: any[]) => String(g[0]).startsWith("d:soap")), [
      ["d:soap bar", "category", "unclassified", "Soap Bar", 1],
      ["d:soap liquid", "category", "unclassified", "Soap Liquid", 1],
    ]);
  });

  test("apply files the products under the names sent; undo puts the shop's categories back as they were", async () => {
    const before = { categories: liveOnly(await rows("item_categories")), links: liveOnly(await rows("item_category_lists")) };
    const applied = await organise(owner, "POST", "", {
      groups: [{ key: "f:soap", name: "  Cleaning  " }, { key: "f:candles", name: "ignored" }, { key: "f:cola", name: "Drinks" }, { key: "f:zebra", name: "Toys" }],
      detail: [],
    });
    assert.equal(applied.status, 200, JSON.stringify(applied.body));
    assert.equal(applied.body.filed, 4);
    assert.deepEqual(applied.body.categories.map((c: any) => [c.name, c.created]), [["Cleaning", true], ["Candles", false], ["Drinks", false]]);
    const cleaning = applied.body.categories[0].id;
    const links = (await rows("item_category_lists")).filter((l) => l.deleted_at == null);
    assert.deepEqual(links.filter((l) => l.category_id === cleaning).map((l) => l.item_id).sort(), [idOf("Soap bar lemon"), idOf("Soap liquid lavender")]);
    assert.ok(links.some((l) => l.item_id === idOf("Cola cherry (33cl)") && l.category_id === seedId("category:Drinks")));
    // Filed products are no longer suggested.
    assert.deepEqual((await organise(owner, "GET")).body.groups.map((g: any) => g.key), ["f:ox", "f:zebra"]);

    const undo = await organise(owner, "POST", `/${applied.body.run_id}/undo`);
    assert.equal(undo.status, 200);
    assert.deepEqual({ categories: liveOnly(await rows("item_categories")), links: liveOnly(await rows("item_category_lists")) }, before);
    // A second undo (a retry after a lost answer) changes nothing; an unknown run is not found.
    assert.equal((await organise(owner, "POST", `/${applied.body.run_id}/undo`)).status, 200);
    assert.equal((await organise(owner, "POST", "/nope/undo")).status, 404);
  });

  test("a blank or taken new name is refused before anything is written; a cashier may only look", async () => {
    const count = (await rows("item_categories")).length;
    for (const name of ["   ", "candles"]) {
      const r = await organise(owner, "POST", "", { groups: [{ key: "f:soap", name }], detail: [] });
      assert.ok([400, 409].includes(r.status), `${name}: ${r.status}`);
    }
    assert.equal((await rows("item_categories")).length, count);
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await organise(cashier, "GET")).status, 200);
    assert.equal((await organise(cashier, "POST", "", { groups: [{ key: "f:soap", name: "Soap" }], detail: [] })).status, 403);
  });
});
