import { afterEach, describe, expect, it } from "vitest";
import { createNativeDouble, rewriteNamedParams, type NativeDouble } from "./support/nativeDouble";
import { freshPage } from "./support/boot";
import { toNamedParams, quoteIdent } from "../src/db/params";
import { LocalDb } from "../src/db/localDb";
import { HostDbAdapter, configureHostSqlite } from "../src/db/host";
import { SQLite } from "../src/db/registry";
import { localEventBus, localWriteBus } from "../src/db/buses";
import { LocalDbBoot } from "../src/db/boot";
import { INVENTORY_FTS_FLAG } from "../src/db/schema/initTables";
import { registerStoreReset, resetAllStores } from "../src/state/resets";
import { useAuthStore } from "../src/state/auth";
import { setBridgeForTests } from "../src/native/bridge";

let d: NativeDouble | null = null;
function page(): NativeDouble {
  d = createNativeDouble();
  freshPage(d);
  return d;
}
afterEach(() => {
  d?.close();
  d = null;
});

describe("parameter conventions", () => {
  it.each([
    ["SELECT ?, ?", ["a"], "SELECT :p0, :p1", { p0: "a", p1: null }],
    ["SELECT '?' , ?", [1, 2, 3], "SELECT ':p0' , :p1", { p0: 1, p1: 2 }],
    ["SELECT ?", [undefined], "SELECT :p0", { p0: null }],
    ["SELECT ?", [[1, 2]], "SELECT :p0", { p0: "[1,2]" }],
  ])("%s with %j", (sql, values, wantSql, wantParams) => {
    expect(toNamedParams(sql, values)).toEqual({ sql: wantSql, params: wantParams });
  });

  it("sends object parameters unchanged apart from undefined and arrays", () => {
    expect(toNamedParams("SELECT :a", { a: undefined, b: [1], c: { x: 1 } })).toEqual({
      sql: "SELECT :a",
      params: { a: null, b: "[1]", c: { x: 1 } },
    });
  });

  it.each(["users", "_t1", "A_b"])("accepts the identifier %s", (name) => {
    expect(quoteIdent(name)).toBe(`"${name}"`);
  });
  it.each(["1abc", "a-b", 'x"; DROP TABLE y; --', ""])("refuses the identifier %j", (name) => {
    expect(() => quoteIdent(name)).toThrow(`Invalid SQL identifier: "${name}"`);
  });

  it("binds values through the double as the core does", async () => {
    page();
    await LocalDb.execute("CREATE TABLE t (a, b, c)");
    await LocalDb.execute("INSERT INTO t VALUES (:a, :b, :c)", { a: undefined, b: [1, 2], c: true });
    expect(await LocalDb.query("SELECT c, b, a, typeof(a) AS ta FROM t")).toEqual([{ a: null, b: "[1,2]", c: 1, ta: "null" }]);
    // The core's rewrite leaves literals and comments alone.
    expect(rewriteNamedParams("SELECT ':x', :y -- :z\n, /* :w */ :_v1, :1", { x: 1, y: 2, _v1: 3 })).toEqual({
      sql: "SELECT ':x', ? -- :z\n, /* :w */ ?, :1",
      values: [2, 3],
    });
  });
});

describe("queued transactions", () => {
  it("sends nothing when nothing was queued", async () => {
    const double = page();
    await LocalDb.withTransaction(async () => {});
    await configureHostSqlite().withTransaction(async () => {});
    await new HostDbAdapter().transaction(async () => {});
    expect(double.calls.filter((c) => c.cmd === "execute_local_transaction")).toEqual([]);
  });

  it("reads inside the callback do not see its queued writes, and a failing op undoes all", async () => {
    const double = page();
    await LocalDb.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)");
    const db = await SQLite.getDb();
    let seen: unknown = "unset";
    await db.withTransaction(async (tx) => {
      await tx.execute("INSERT INTO t (id, v) VALUES (?, ?)", [1, "a"]);
      seen = await tx.query("SELECT COUNT(*) AS n FROM t");
    });
    expect(seen).toEqual([{ n: 0 }]);
    expect(await db.query("SELECT COUNT(*) AS n FROM t")).toEqual([{ n: 1 }]);

    const failing = new HostDbAdapter().transaction(async (tx) => {
      await tx.execute("INSERT INTO t (id, v) VALUES (?, ?)", [2, "b"]);
      await tx.execute("INSERT INTO t (id, v) VALUES (?, ?)", [3, null]);
      await tx.execute("INSERT INTO t (id, v) VALUES (?, ?)", [4, "d"]);
    });
    await expect(failing).rejects.toThrow(/NOT NULL/);
    await expect(failing).rejects.toBeInstanceOf(Error);
    expect(double.db.prepare("SELECT id FROM t").all()).toEqual([{ id: 1 }]);
    // LocalDb passes the plain text on unchanged.
    await expect(LocalDb.execute("INSERT INTO nope VALUES (1)")).rejects.toMatch(/no such table/);
  });
});

describe("registry and buses", () => {
  it("refuses to hand out a database or a store before start-up", async () => {
    setBridgeForTests(null);
    SQLite.resetForTests();
    await expect(SQLite.getDb()).rejects.toThrow("[SQLite] Call SQLite.configure() at app startup before making queries.");
    expect(() => SQLite.getLocalStore()).toThrow("[SQLite] Call SQLite.setLocalStore(store) at app startup before making writes.");
  });

  it("calls listeners in order and not after removal", () => {
    const seen: string[] = [];
    const offA = localEventBus.on("sales", () => seen.push("a"));
    localEventBus.on("sales", () => seen.push("b"));
    localEventBus.on("stock", () => seen.push("stock"));
    localEventBus.emit("sales");
    offA();
    localEventBus.emit("sales");
    const shops: string[] = [];
    const off = localWriteBus.on((s) => shops.push(s));
    localWriteBus.signal("s1");
    off();
    localWriteBus.signal("s2");
    expect([seen, shops]).toEqual([["a", "b", "b"], ["s1"]]);
  });

  it("resets registered state holders in registration order", () => {
    const order: number[] = [];
    registerStoreReset(() => order.push(1));
    registerStoreReset(() => order.push(2));
    resetAllStores();
    expect(order).toEqual([1, 2]);
  });
});

describe("boot", () => {
  it("runs once per page, and again after a failure", async () => {
    const double = page();
    double.handlers.set("sync_configure", () => {
      throw new Error("backend unreachable");
    });
    await expect(LocalDbBoot.ensure()).rejects.toThrow("backend unreachable");
    expect(useAuthStore.getState().syncLoaded).toBe(false);
    expect(() => SQLite.getLocalStore()).toThrow();
    double.handlers.delete("sync_configure");
    double.handlers.set("sync_configure", () => {
      double.db.exec("CREATE TABLE IF NOT EXISTS sync_outbox (id INTEGER PRIMARY KEY, table_name TEXT, status TEXT)");
      return null;
    });
    const p = LocalDbBoot.ensure();
    expect(LocalDbBoot.ensure()).toBe(p);
    await p;
    await LocalDbBoot.ensure();
    expect(double.calls.filter((c) => c.cmd === "hydrate_catalog")).toHaveLength(2);
    expect(useAuthStore.getState().syncLoaded).toBe(true);
    expect(SQLite.getLocalStore().isServerTable("sales")).toBe(true);
    expect(SQLite.getLocalStore().isServerTable("users")).toBe(false);
  });

  it("deletes unsent outbox rows of tables the server does not take", async () => {
    const double = page();
    double.db.exec(`CREATE TABLE sync_outbox (id INTEGER PRIMARY KEY, shop_id TEXT, table_name TEXT, operation TEXT,
      row_id TEXT, payload TEXT, status TEXT DEFAULT 'pending');
      INSERT INTO sync_outbox (table_name, status) VALUES ('sales', 'pending'), ('users', 'pending'),
        ('users', 'synced'), ('roles', 'failed'), ('stock_ledger', 'conflict');`);
    await LocalDbBoot.ensure();
    expect(double.db.prepare("SELECT table_name, status FROM sync_outbox ORDER BY id").all()).toEqual([
      { table_name: "sales", status: "pending" },
      { table_name: "users", status: "synced" },
      { table_name: "stock_ledger", status: "conflict" },
    ]);
  });

  it("rebuilds the product full-text table once per profile from undeleted products", async () => {
    const double = page();
    await LocalDbBoot.ensure();
    expect(localStorage.getItem(INVENTORY_FTS_FLAG)).toBe("true");
    double.db.exec(`DROP TRIGGER inventory_ai; DROP TRIGGER item_barcodes_ai;
      INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i1', 's', 'Rice', 'u', 0), ('i2', 's', 'Beans', 'u', 0);
      UPDATE inventory SET deleted_at = 'x' WHERE id = 'i2';
      INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('b1', 's', 'i1', '111', 1), ('b2', 's', 'i1', '222', 0);`);
    const fts = () => double.db.prepare("SELECT inventory_id, barcodes FROM inventory_fts ORDER BY inventory_id").all();
    freshPage(double, true);
    await LocalDbBoot.ensure();
    expect(fts()).toEqual([]); // flag present: no rebuild
    localStorage.removeItem(INVENTORY_FTS_FLAG);
    freshPage(double, true);
    await LocalDbBoot.ensure();
    expect(fts()).toEqual([{ inventory_id: "i1", barcodes: "111 222" }]);
  });
});
