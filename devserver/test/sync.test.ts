import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { parseLsn } from "../src/lsn.js";
import { checkSeed, seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { OWNER, SHOP, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

const ITEM = seedId("item:1");
const PRICE = seedId("price:1");

let dev: DevServer;
let token: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = await signIn(dev);
});

const get = (path: string) => call(dev, path, { token });
const lsnOf = (t: string) => {
  const v = parseLsn(t);
  assert.notEqual(v, null, `not an LSN: ${t}`);
  return v!;
};

describe("info", () => {
  test("gives the current LSN and every offered table with its row count", async () => {
    const a = await get(sync("info"));
    assert.equal(a.status, 200);
    assert.equal(typeof a.body.current_lsn, "string");
    lsnOf(a.body.current_lsn);
    const counts = Object.fromEntries(a.body.tables.map((t: any) => [t.name, t.row_count]));
    assert.equal(counts.inventory, 300);
    assert.equal(counts.item_pricing, 300);
    assert.equal(counts.shops, 1);
    assert.equal(counts.users, 3);
    assert.ok(counts.customers >= 1);
    assert.equal(counts.sales, 0);
  });
});

describe("table pages", () => {
  test("walks a table in pages by cursor, each row once, ending with an empty cursor", async () => {
    const ids: string[] = [];
    const sizes: number[] = [];
    let cursor = "";
    for (let guard = 0; guard < 10; guard++) {
      const q = `?name=inventory&limit=120${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`;
      const a = await get(sync("table", q));
      assert.equal(a.status, 200);
      sizes.push(a.body.rows.length);
      ids.push(...a.body.rows.map((r: any) => r.id));
      if (!a.body.has_more) {
        assert.equal(a.body.next_cursor, "");
        break;
      }
      assert.notEqual(a.body.next_cursor, "");
      cursor = a.body.next_cursor;
    }
    assert.deepEqual(sizes, [120, 120, 60]);
    assert.equal(new Set(ids).size, 300);
    assert.deepEqual(ids, [...ids].sort());
  });

  test("rows carry the server's sync_seq and timestamps; an over-large limit is capped, not refused", async () => {
    const a = await get(sync("table", "?name=inventory&limit=5000"));
    assert.equal(a.status, 200);
    assert.equal(a.body.rows.length, 300);
    assert.equal(a.body.has_more, false);
    const row = a.body.rows[0];
    assert.ok(Number.isInteger(row.sync_seq) && row.sync_seq > 0);
    assert.match(row.updated_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  test("refusals use the error envelope", async () => {
    const cases: Array<[string, number, string]> = [
      ["", 400, "bad_request"],
      ["?name=no_such_table", 404, "not_found"],
      ["?name=inventory&cursor=garbage", 400, "invalid_cursor"],
      ["?name=inventory&limit=ten", 400, "bad_request"],
      ["?name=inventory&limit=0", 400, "bad_request"],
    ];
    for (const [q, status, code] of cases) {
      const a = await get(sync("table", q));
      assert.equal(a.status, status, q);
      assert.equal(a.body.error.code, code, q);
      assert.equal(typeof a.body.error.message, "string");
    }
  });
});

describe("bearer token and shop access", () => {
  const endpoints: Array<[string, RequestInit]> = [
    [sync("info"), {}],
    [sync("table", "?name=inventory"), {}],
    [sync("delta", "?limit=500&from_lsn=0/1000"), {}],
    [sync("push"), { method: "POST", body: JSON.stringify({ mutations: [] }) }],
  ];

  test("every endpoint answers 401 without a usable token", async () => {
    const expired = (await control(dev, "POST", "/dev-sign-in", { ttl_seconds: -1 })).access_token;
    const revoked = await signIn(dev);
    await control(dev, "POST", "/revoke-token", { token: revoked });
    const tokens: Array<[string | null, string]> = [
      [null, "unauthorized"],
      ["not-a-token", "invalid_token"],
      [expired, "token_expired"],
      [revoked, "invalid_token"],
    ];
    for (const [path, init] of endpoints) {
      for (const [t, code] of tokens) {
        const a = await call(dev, path, { ...init, token: t });
        assert.equal(a.status, 401, `${path} with ${code}`);
        assert.equal(a.body.error.code, code);
        assert.equal(a.headers.get("www-authenticate"), "Bearer");
      }
    }
    // A wrong scheme is no bearer token at all.
    const basic = await call(dev, sync("info"), { headers: { Authorization: `Basic ${token}` } });
    assert.equal(basic.status, 401);
  });

  test("a user outside the shop gets 403, and each shop sees only its own rows", async () => {
    const other = seedId("shop:other");
    const stranger = seedId("user:stranger");
    const seed = checkSeed({
      tables: {
        users: [
          { id: OWNER, full_name: "Owner", email: "owner@shop.test" },
          { id: stranger, full_name: "Stranger", email: "stranger@shop.test" },
        ],
        shops: [
          { id: SHOP, name: "A", owner_id: OWNER, public_id: "a" },
          { id: other, name: "B", owner_id: stranger, public_id: "b" },
        ],
        customers: [
          { id: "c-a", name: "Of A", shop_id: SHOP, created_by: OWNER },
          { id: "c-b", name: "Of B", shop_id: other, created_by: stranger },
        ],
      },
    });
    const two = await start({ seed });
    try {
      const t = (await call(two, "/__control/dev-sign-in", { method: "POST", json: { email: "stranger@shop.test" } })).body.access_token;
      for (const [path, init] of endpoints) {
        const a = await call(two, path, { ...init, token: t });
        assert.equal(a.status, 403, path);
        assert.equal(a.body.error.code, "forbidden");
      }
      const mine = await call(two, sync("table", "?name=customers", other), { token: t });
      assert.deepEqual(mine.body.rows.map((r: any) => r.id), ["c-b"]);
      const info = await call(two, sync("info", "", other), { token: t });
      assert.equal(info.body.tables.find((x: any) => x.name === "customers").row_count, 1);
      // Through its own shop's push, B cannot reach A's rows by id.
      const reach = await call(two, sync("push", "", other), {
        method: "POST",
        token: t,
        json: { mutations: [upsert("customers", { id: "c-a", name: "Taken" }), { table: "customers", operation: "delete", id: "c-a" }] },
      });
      assert.deepEqual(reach.body.results.map((r: any) => r.error?.code), ["forbidden", "forbidden"]);
      assert.equal((await call(two, "/__control/rows?table=customers&id=c-a")).body.row.name, "Of A");
    } finally {
      await two.close();
    }
  });

  test("unknown paths and wrong methods answer with the envelope", async () => {
    const a = await get("/v1/shops/x/sync/nothing");
    assert.equal(a.status, 404);
    assert.equal(a.body.error.code, "not_found");
    const b = await call(dev, sync("push"), { token });
    assert.equal(b.status, 405);
    assert.equal(b.body.error.code, "method_not_allowed");
  });
});

describe("push and the change feed", () => {
  test("each accepted write gets the next LSN, and delta returns them in order", async () => {
    const start = (await get(sync("info"))).body.current_lsn;
    const a = await push(dev, token, [
      upsert("customers", { id: "cust-1", name: "Ada", created_by: OWNER }),
      upsert("customers", { id: "cust-2", name: "Bayo", created_by: OWNER }),
      upsert("customers", { id: "cust-1", name: "Ada B." }),
      { table: "customers", operation: "delete", id: "cust-2" },
    ]);
    assert.equal(a.status, 200);
    assert.deepEqual(a.body.results, [0, 1, 2, 3].map((index) => ({ index, ok: true })));

    const d = await get(sync("delta", `?limit=500&from_lsn=${start}`));
    assert.equal(d.status, 200);
    const ev = d.body.events;
    assert.deepEqual(ev.map((e: any) => [e.event, e.table, (e.row ?? e.old_row).id]), [
      ["INSERT", "customers", "cust-1"],
      ["INSERT", "customers", "cust-2"],
      ["UPDATE", "customers", "cust-1"],
      ["DELETE", "customers", "cust-2"],
    ]);
    const lsns = ev.map((e: any) => lsnOf(e.lsn));
    for (let i = 1; i < lsns.length; i++) assert.ok(lsns[i] > lsns[i - 1], "LSNs increase");
    assert.ok(lsns[0] > lsnOf(start));
    assert.equal((await get(sync("info"))).body.current_lsn, ev[3].lsn);
    assert.ok(ev.every((e: any) => e.shop_id === SHOP));
    // The update carries the row before and after, stamped by the server.
    assert.equal(ev[2].old_row.name, "Ada");
    assert.equal(ev[2].row.name, "Ada B.");
    assert.equal(ev[2].row.shop_id, SHOP);
    assert.ok(ev[2].row.sync_seq > ev[0].row.sync_seq);
    assert.equal(ev[3].row, null);
    assert.equal(d.body.has_more, false);
  });

  test("delta pages by after_id once the first page was taken by LSN", async () => {
    const from = (await get(sync("info"))).body.current_lsn;
    await push(dev, token, Array.from({ length: 7 }, (_, i) => upsert("customers", { id: `p${i}`, name: `P${i}`, created_by: OWNER })));
    const whole = (await get(sync("delta", `?limit=500&from_lsn=${from}`))).body.events;
    const seen: any[] = [];
    let q = `?limit=3&from_lsn=${from}`;
    const flags: boolean[] = [];
    for (let guard = 0; guard < 5; guard++) {
      const p = (await get(sync("delta", q))).body;
      seen.push(...p.events);
      flags.push(p.has_more);
      if (!p.has_more) break;
      assert.ok(p.next_after_id > 0);
      q = `?limit=3&after_id=${p.next_after_id}`;
    }
    assert.deepEqual(flags, [true, true, false]);
    assert.deepEqual(seen, whole);
    assert.equal(whole.length, 7);
  });

  test("LSNs cross the 32-bit boundary as numbers, not texts", async () => {
    const wide = await start({ lsnStart: parseLsn("0/FFFFFFE0")! });
    try {
      const t = (await call(wide, "/__control/dev-sign-in", { method: "POST" })).body.access_token;
      await call(wide, sync("push"), {
        method: "POST",
        token: t,
        json: { mutations: [0, 1].map((i) => upsert("customers", { id: `w${i}`, name: "W", created_by: OWNER })) },
      });
      const all = (await call(wide, sync("delta", "?limit=500&from_lsn=0/FFFFFFE0"), { token: t })).body.events;
      assert.deepEqual(all.map((e: any) => e.lsn), ["1/8", "1/30"]);
      const rest = (await call(wide, sync("delta", "?limit=500&from_lsn=1/8"), { token: t })).body.events;
      assert.deepEqual(rest.map((e: any) => e.lsn), ["1/30"]);
    } finally {
      await wide.close();
    }
  });

  test("a position the log cannot continue from is answered with REFRESH", async () => {
    const head = (await get(sync("info"))).body.current_lsn;
    const cases = ["", "garbage", "0/FFF", "7/0"];
    for (const from of cases) {
      const p = (await get(sync("delta", `?limit=500&from_lsn=${encodeURIComponent(from)}`))).body;
      assert.equal(p.events.length, 1, from);
      assert.equal(p.events[0].event, "REFRESH");
      assert.equal(p.events[0].lsn, head);
      assert.equal(p.has_more, false);
    }
    const beyond = (await get(sync("delta", "?limit=500&after_id=999999"))).body;
    assert.equal(beyond.events[0].event, "REFRESH");
    // At the head there is simply nothing new.
    const atHead = (await get(sync("delta", `?limit=500&from_lsn=${head}`))).body;
    assert.deepEqual(atHead, { events: [], next_after_id: 0, has_more: false });
    const neither = await get(sync("delta", "?limit=500"));
    assert.equal(neither.status, 400);
  });
});

describe("push results", () => {
  const priceRow = async () => (await control(dev, "GET", `/rows?table=item_pricing&id=${PRICE}`)).row;

  test("a change the server already holds is applied again without a new LSN", async () => {
    const m = upsert("customers", { id: "again", name: "Again", created_by: OWNER, is_active: 1 });
    assert.equal((await push(dev, token, [m])).body.results[0].ok, true);
    const lsn = (await get(sync("info"))).body.current_lsn;
    const row = (await control(dev, "GET", "/rows?table=customers&id=again")).row;
    // The retry names the old updated_at and carries booleans where the server stored 1/0.
    const retry = upsert("customers", { id: "again", name: "Again", created_by: OWNER, is_active: true }, { known_updated_at: "2000-01-01T00:00:00.000Z", base: {} });
    assert.deepEqual((await push(dev, token, [retry])).body.results, [{ index: 0, ok: true }]);
    assert.equal((await get(sync("info"))).body.current_lsn, lsn);
    assert.deepEqual((await control(dev, "GET", "/rows?table=customers&id=again")).row, row);
  });

  test("a later push identical to an earlier one is still applied", async () => {
    const cust = seedId("customer:ngozi");
    const off = upsert("customers", { id: cust, is_active: 0 }, { base: { is_active: 1 } });
    const on = upsert("customers", { id: cust, is_active: 1 }, { base: { is_active: 0 } });
    for (const m of [off, on, off]) assert.equal((await push(dev, token, [m])).body.results[0].ok, true);
    assert.equal((await control(dev, "GET", `/rows?table=customers&id=${cust}`)).row.is_active, 0);
  });

  test("a stale edit of a field the server also changed is a conflict with the server row", async () => {
    const before = await priceRow();
    await control(dev, "POST", "/changes", { table: "item_pricing", row: { id: PRICE, selling_price: 999 } });
    const server = await priceRow();
    const a = await push(dev, token, [
      upsert("item_pricing", { id: PRICE, selling_price: 777 }, { base: { selling_price: before.selling_price }, known_updated_at: before.updated_at }),
    ]);
    assert.deepEqual(a.body.results, [{ index: 0, ok: false, error: { code: "conflict", conflict_fields: ["selling_price"], server_row: server } }]);
    assert.equal((await priceRow()).selling_price, 999);
  });

  test("a stale edit of other fields merges; without a base, any stale change conflicts", async () => {
    const before = await priceRow();
    await control(dev, "POST", "/changes", { table: "item_pricing", row: { id: PRICE, cost_price: 1 } });
    const merged = await push(dev, token, [
      upsert("item_pricing", { id: PRICE, selling_price: 555 }, { base: { selling_price: before.selling_price }, known_updated_at: before.updated_at }),
    ]);
    assert.equal(merged.body.results[0].ok, true);
    const row = await priceRow();
    assert.equal(row.selling_price, 555);
    assert.equal(row.cost_price, 1);

    const blind = await push(dev, token, [upsert("item_pricing", { id: PRICE, cost_price: 2, selling_price: 555 }, { known_updated_at: before.updated_at })]);
    assert.equal(blind.body.results[0].error.code, "conflict");
    assert.deepEqual(blind.body.results[0].error.conflict_fields, ["cost_price"]);
  });

  test("writes within one millisecond still leave the earlier updated_at stale", async () => {
    const frozen = new Date("2026-03-01T12:00:00.000Z");
    const still = await start({ now: () => frozen });
    try {
      const t = (await call(still, "/__control/dev-sign-in", { method: "POST" })).body.access_token;
      const rowOf = async () => (await call(still, `/__control/rows?table=item_pricing&id=${PRICE}`)).body.row;
      const seeded = await rowOf();
      await call(still, "/__control/changes", { method: "POST", json: { table: "item_pricing", row: { id: PRICE, cost_price: 3 } } });
      assert.ok((await rowOf()).updated_at > seeded.updated_at);
      const a = await call(still, sync("push"), {
        method: "POST",
        token: t,
        json: { mutations: [upsert("item_pricing", { id: PRICE, cost_price: 4 }, { known_updated_at: seeded.updated_at })] },
      });
      assert.equal(a.body.results[0].error.code, "conflict");
    } finally {
      await still.close();
    }
  });

  test("deletes: applied, harmless when repeated, a conflict when stale", async () => {
    const cust = seedId("customer:ngozi");
    const row = (await control(dev, "GET", `/rows?table=customers&id=${cust}`)).row;
    await control(dev, "POST", "/changes", { table: "customers", row: { id: cust, phone: "+1" } });
    const stale = await push(dev, token, [{ table: "customers", operation: "delete", id: cust, known_updated_at: row.updated_at }]);
    assert.equal(stale.body.results[0].error.code, "conflict");
    assert.equal(stale.body.results[0].error.server_row.phone, "+1");
    const del = { table: "customers", operation: "delete", id: cust };
    assert.deepEqual((await push(dev, token, [del, del])).body.results, [{ index: 0, ok: true }, { index: 1, ok: true }]);
    assert.equal((await call(dev, `/__control/rows?table=customers&id=${cust}`)).status, 404);
  });

  test("refusals are per row, and nothing refused is written", async () => {
    const lsn = (await get(sync("info"))).body.current_lsn;
    const a = await push(dev, token, [
      upsert("roles", { id: "r", name: "x", slug: "x" }),
      upsert("no_such_table", { id: "x" }),
      upsert("customers", { name: "no id" }),
      { table: "customers", operation: "merge", row: { id: "x" } },
      "not an object",
      upsert("customers", { id: "x", name: "X", created_by: OWNER, shop_id: seedId("shop:other") }),
    ]);
    assert.deepEqual(
      a.body.results.map((r: any) => [r.index, r.ok, r.error.code]),
      [
        [0, false, "table_not_writable"],
        [1, false, "table_not_writable"],
        [2, false, "invalid_row"],
        [3, false, "invalid_mutation"],
        [4, false, "invalid_mutation"],
        [5, false, "forbidden"],
      ],
    );
    assert.equal((await get(sync("info"))).body.current_lsn, lsn);
  });

  test("members the table does not have are dropped; turns are kept", async () => {
    const a = await push(
      dev,
      token,
      [upsert("customers", { id: "odd", name: "Odd", created_by: OWNER, favourite_colour: "blue" }, { turn_id: "turn-1", made_at: "2026-01-01T10:00:00.000Z" })],
      [{ id: "turn-1", seller_id: OWNER, started_at: "2026-01-01T09:00:00.000Z" }],
    );
    assert.equal(a.body.results[0].ok, true);
    const row = (await control(dev, "GET", "/rows?table=customers&id=odd")).row;
    assert.equal("favourite_colour" in row, false);
    assert.deepEqual((await control(dev, "GET", "/turns")).turns, [{ id: "turn-1", seller_id: OWNER, started_at: "2026-01-01T09:00:00.000Z" }]);
  });

  test("a body that is not a push is refused whole", async () => {
    const bad = await call(dev, sync("push"), { method: "POST", token, body: "{nope", headers: { "Content-Type": "application/json" } });
    assert.equal(bad.status, 400);
    assert.equal(bad.body.error.code, "bad_request");
    const empty = await call(dev, sync("push"), { method: "POST", token, json: { rows: [] } });
    assert.equal(empty.status, 400);
  });
});

test("the seeded shop is enough to sell: staff with rights, a location, payment methods, a default customer, priced stock", async () => {
  const rows = async (name: string) => (await get(sync("table", `?name=${name}`))).body.rows as any[];
  const perms = await rows("role_permissions");
  const cashierRole = seedId("role:cashier");
  assert.equal(perms.find((p) => p.role_id === cashierRole && p.resource === "sales").actions_mask & 3, 3);
  assert.equal((await rows("user_shop_roles")).length, 3);
  assert.equal((await rows("shop_locations")).filter((l) => l.is_default === 1).length, 1);
  assert.ok((await rows("shop_payment_methods")).some((m) => m.is_default === 1));
  assert.equal((await rows("customers")).filter((c) => c.is_default === 1).length, 1);
  const item = (await rows("inventory")).find((r) => r.id === ITEM);
  assert.ok(item);
  const price = (await rows("item_pricing")).find((p) => p.item_id === ITEM);
  assert.ok(price.selling_price > price.cost_price);
  assert.ok((await rows("stock_batches")).length > 250);
});
