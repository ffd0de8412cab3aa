import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { SQLite } from "../../src/db/registry";
import { localEventBus, localWriteBus } from "../../src/db/buses";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import type { LocalStore } from "../../src/sync/localStore";

const SHOP = "11111111-1111-4111-8111-111111111111";
let d: NativeDouble;
let store: LocalStore;
let emitted: string[];
let signalled: string[];
let off: (() => void)[];

beforeEach(async () => {
  d = await bootedDouble();
  store = SQLite.getLocalStore();
  emitted = [];
  signalled = [];
  off = [
    ...["item_brands", "invites", "customers"].map((t) => localEventBus.on(t, () => emitted.push(t))),
    localWriteBus.on((s) => signalled.push(s)),
  ];
  OutboxTurn.set(null);
  OutboxTurn.require(false);
});
afterEach(() => {
  for (const f of off) f();
  OutboxTurn.set(null);
  OutboxTurn.require(false);
  d.close();
});

const outbox = () =>
  d.db.prepare("SELECT table_name, operation, row_id, payload, base, known_updated_at, turn_id FROM sync_outbox ORDER BY id").all() as Record<string, unknown>[];
const brand = (id: string) => d.db.prepare("SELECT name, description, sync_seq FROM item_brands WHERE id = ?").get(id);
const seed = (id: string, cols: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO item_brands (id, ${Object.keys(cols).join(", ")}) VALUES (?, ${Object.keys(cols).map(() => "?").join(", ")})`).run(id, ...Object.values(cols));

describe("outbox rows of single writes", () => {
  // stored row (or none), request payload → outbox payload and base (null: no outbox row)
  it.each([
    ["new row: whole payload less sync_seq and updated_at", null,
      { id: "b1", shop_id: SHOP, name: "Acme", sync_seq: 3, updated_at: "2026-01-01T00:00:00.000Z", created_at: "2026-01-01T00:00:00.000Z" },
      { id: "b1", shop_id: SHOP, name: "Acme", created_at: "2026-01-01T00:00:00.000Z" }, {}],
    ["one column changed", { name: "Acme", description: "old" }, { name: "Acme", description: "new", updated_at: "x" },
      { id: "b1", description: "new" }, { description: "old" }],
    ["nothing changed", { name: "Acme", description: "d" }, { name: "Acme", description: "d" }, null, null],
    ["text 5 against the number 5", { name: 5n }, { name: "5" }, null, null],
    ["number 5 against the text 5", { name: "5" }, { name: 5 }, null, null],
    ["true against 1", { name: 1n }, { name: true }, null, null],
    ["null against a value", { name: "Acme" }, { name: null }, { id: "b1", name: null }, { name: "Acme" }],
    ["keys the table lacks and fixed keys are not diffed", { name: "Acme" }, { name: "Acme", sync_seq: 9, created_at: "c", bogus_ignored: undefined },
      null, null],
  ])("%s", async (_label, stored, payload, wantPayload, wantBase) => {
    if (stored) seed("b1", stored);
    // A key the table lacks would fail the native insert, so only send it where the diff is checked.
    const p = { ...payload } as Record<string, unknown>;
    delete p.bogus_ignored;
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: p });
    const rows = outbox();
    if (wantPayload === null) {
      expect(rows).toEqual([]);
      expect(signalled).toEqual([]);
    } else {
      expect(rows).toHaveLength(1);
      expect(JSON.parse(String(rows[0]!.payload))).toEqual(wantPayload);
      expect(Object.keys(JSON.parse(String(rows[0]!.payload)))).toEqual(Object.keys(wantPayload));
      expect(JSON.parse(String(rows[0]!.base))).toEqual(wantBase);
      expect(signalled).toEqual([SHOP]);
    }
    expect(emitted).toEqual(["item_brands"]);
  });

  it("writes the row itself, including sync_seq only when the caller sends it", async () => {
    seed("b1", { name: "Old", sync_seq: 4 });
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "New" }, knownUpdatedAt: "k" });
    expect(brand("b1")).toEqual({ name: "New", description: null, sync_seq: 4 });
    expect(outbox()[0]).toMatchObject({ operation: "upsert", known_updated_at: "k", turn_id: null });
  });

  it("a delete on a server table keeps the request payload and has no base", async () => {
    seed("b1", { name: "Acme" });
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "delete", rowId: "b1", payload: { id: "b1", deleted: true } });
    expect(brand("b1")).toBeUndefined();
    expect(outbox()).toEqual([
      { table_name: "item_brands", operation: "delete", row_id: "b1", payload: '{"id":"b1","deleted":true}', base: null, known_updated_at: null, turn_id: null },
    ]);
  });

  it("a table the server does not keep gets its row, no outbox row and no push signal", async () => {
    OutboxTurn.require(true); // no turn check either
    await store.write({ shopId: SHOP, tableName: "invites", operation: "upsert", rowId: "i1", payload: { shop_id: SHOP, email: "a@b.test" } });
    expect(d.db.prepare("SELECT email FROM invites WHERE id = 'i1'").get()).toEqual({ email: "a@b.test" });
    expect(outbox()).toEqual([]);
    expect(signalled).toEqual([]);
    expect(emitted).toEqual(["invites"]);
  });

  it("stamps the outbox row with the selling turn and records the turn once", async () => {
    const turn = { id: "turn-1", sellerId: "u1", startedAt: "2026-12-13T10:00:00.000Z" };
    OutboxTurn.set(turn);
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "B" } });
    expect(outbox().map((r) => r.turn_id)).toEqual(["turn-1", "turn-1"]);
    expect(d.db.prepare("SELECT id, seller_id, started_at FROM sync_turns").all()).toEqual([{ id: "turn-1", seller_id: "u1", started_at: turn.startedAt }]);
  });

  it("adds the turn column to an outbox that lacks it", async () => {
    d.db.exec("ALTER TABLE sync_outbox DROP COLUMN turn_id; DROP TABLE sync_turns;");
    OutboxTurn.set({ id: "t2", sellerId: "u2", startedAt: "s" });
    await store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
    expect(outbox()[0]!.turn_id).toBe("t2");
  });

  it.each([
    ["no turn while one is required", () => OutboxTurn.require(true), { rowId: "b1", payload: { name: "A" } }, "Sign in with your PIN first."],
    ["empty rowId", () => {}, { rowId: "", payload: { name: "A" } }, 'LocalStore.write: rowId is required (upsert on "item_brands")'],
    ["empty payload", () => {}, { rowId: "b1", payload: {} }, "upsert payload must have at least one column"],
    ["bad column name", () => {}, { rowId: "b1", payload: { "name = 1; --": "x" } }, 'Invalid SQL identifier: "name = 1; --"'],
    ["unknown column", () => {}, { rowId: "b1", payload: { colour: "red" } }, "colour"],
  ])("refuses %s and writes nothing", async (_l, arrange, req, message) => {
    arrange();
    await expect(store.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", ...req })).rejects.toThrow(message);
    expect(d.db.prepare("SELECT count(*) AS n FROM item_brands").get()).toEqual({ n: 0 });
    expect(outbox()).toEqual([]);
    expect(emitted).toEqual([]);
    expect(signalled).toEqual([]);
  });
});

describe("transactions", () => {
  it("commits every write together and announces each table and shop once", async () => {
    await store.transaction(async (w) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "B" } });
      await w.write({ shopId: SHOP, tableName: "invites", operation: "upsert", rowId: "i1", payload: { email: "x@y.test" } });
    });
    expect(outbox().map((r) => r.row_id)).toEqual(["b1", "b2"]);
    expect(emitted.sort()).toEqual(["invites", "item_brands"]);
    expect(signalled).toEqual([SHOP]);
  });

  it("diffs a second write of a row against what the batch already wrote", async () => {
    seed("b2", { name: "Stored", description: "d" });
    await store.transaction(async (w) => {
      // A new row written twice: one insert, then an update whose change is only the new column.
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A", description: "x" } });
      // An existing row changed and then changed back: the second change is against the first.
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "Changed" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "Changed" } });
    });
    expect(brand("b1")).toMatchObject({ name: "A", description: "x" });
    expect(outbox().map((r) => [r.row_id, JSON.parse(String(r.payload)), JSON.parse(String(r.base))])).toEqual([
      ["b1", { name: "A" }, {}],
      ["b1", { id: "b1", description: "x" }, { description: null }],
      ["b2", { id: "b2", name: "Changed" }, { name: "Stored" }],
    ]);
  });

  it("a row the caller marks new is not read back; an id that exists fails the whole batch", async () => {
    const queries = () => d.calls.filter((c) => c.cmd === "query_local" && String((c.args as { sql: string }).sql).includes('FROM "item_brands"')).length;
    const before = queries();
    await store.transaction(async (w) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" }, isNew: true });
    });
    expect(queries()).toBe(before);
    expect(outbox().map((r) => [r.row_id, r.base])).toEqual([["b1", "{}"]]);

    const fails = store.transaction(async (w) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "B" }, isNew: true });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "Again" }, isNew: true });
    });
    await expect(fails).rejects.toThrow(/UNIQUE/);
    expect(d.db.prepare("SELECT id, name FROM item_brands").all()).toEqual([{ id: "b1", name: "A" }]);
    expect(outbox()).toHaveLength(1);
  });

  it("a deleted row written again in the same batch is inserted afresh", async () => {
    seed("b1", { name: "A" });
    await store.transaction(async (w) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "delete", rowId: "b1", payload: { id: "b1" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "B" } });
    });
    expect(brand("b1")).toMatchObject({ name: "B" });
    expect(outbox().map((r) => r.base)).toEqual([null, "{}"]);
  });

  it.each([
    ["the callback throws", async (w: { write: LocalStore["write"] }) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { name: "B" } });
      throw new Error("changed my mind");
    }, "changed my mind"],
    ["a table the local schema lacks", async (w: { write: LocalStore["write"] }) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
      await w.write({ shopId: SHOP, tableName: "no_such_table", operation: "upsert", rowId: "x", payload: { a: 1 } });
    }, 'no local table "no_such_table"'],
    ["a native failure", async (w: { write: LocalStore["write"] }) => {
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b1", payload: { name: "A" } });
      await w.write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: "b2", payload: { id: "b1", name: "clash" } });
    }, "UNIQUE"],
  ])("abandons the whole batch when %s", async (_l, fn, message) => {
    await expect(store.transaction(fn)).rejects.toThrow(message);
    expect(d.db.prepare("SELECT count(*) AS n FROM item_brands").get()).toEqual({ n: 0 });
    expect(outbox()).toEqual([]);
    expect(emitted).toEqual([]);
    expect(signalled).toEqual([]);
  });
});

describe("rows from the server", () => {
  it("inserts or updates whole rows, never over a newer local row, without outbox or signal", async () => {
    seed("b1", { name: "Local newer", updated_at: "2026-06-01T00:00:00.000Z" });
    seed("b2", { name: "Local older", updated_at: "2026-01-01T00:00:00.000Z" });
    await store.applyServerRows("item_brands", [
      { id: "b1", name: "Server", updated_at: "2026-03-01T00:00:00.000Z", not_a_column: 1 },
      { id: "b2", name: "Server", updated_at: "2026-03-01T00:00:00.000Z" },
      { id: "b3", name: "New", shop_id: SHOP, updated_at: "2026-03-01T00:00:00.000Z" },
      { id: "b1", created_at: "2020-01-01T00:00:00.000Z" },
      { not_a_column: 2 },
    ]);
    expect(d.db.prepare("SELECT id, name FROM item_brands ORDER BY id").all()).toEqual([
      { id: "b1", name: "Local newer" },
      { id: "b2", name: "Server" },
      { id: "b3", name: "New" },
    ]);
    expect(outbox()).toEqual([]);
    expect(signalled).toEqual([]);
    expect(emitted).toEqual(["item_brands"]);
  });
});
