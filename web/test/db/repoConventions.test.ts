import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { pageOf, pageWindow } from "../../src/db/repo/conventions";
import { EnsureArgsRepo, EnsureLocalArgsRepo, setRepoContext } from "../../src/db/repo/guards";
import { SingleFlight } from "../../src/db/repo/singleFlight";
import { ServerFirst } from "../../src/db/repo/serverFirst";
import { LocalServerPatch } from "../../src/db/repo/localServerPatch";
import { localEventBus } from "../../src/db/buses";

const SHOP = "s1";
let d: NativeDouble;
beforeEach(async () => {
  d = await bootedDouble();
});
afterEach(() => d.close());

describe("local paging", () => {
  it.each([
    [20, 20, 20, false],
    [20, 21, 20, true],
    [20, 0, 0, false],
    [null, 50, 50, false],
  ])("limit %s with %i rows read gives %i rows, has_more %s", (limit, read, n, more) => {
    const page = pageOf(Array.from({ length: read }, (_, i) => i), limit);
    expect([page.data.length, page.has_more]).toEqual([n, more]);
  });

  it("reads one row more from the page's offset", () => {
    expect(pageWindow(3, 20)).toEqual({ limit: 21, offset: 40 });
    expect(pageWindow(undefined, 20)).toEqual({ limit: 21, offset: 0 });
    expect(pageWindow(2, null)).toBeNull();
  });
});

describe("permissions and read windows from the local role view", () => {
  beforeEach(() => {
    d.db.exec(`
      INSERT INTO roles (id, shop_id, name, slug) VALUES ('r1', '${SHOP}', 'Cashier', 'cashier');
      INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES ('usr1', 'u1', '${SHOP}', 'r1');
      INSERT INTO role_permissions (id, role_id, resource, actions_mask, read_window_hours, view_own_records)
        VALUES ('p1', 'r1', 'sales', 3, 24, 1), ('p2', 'r1', 'expenses', 15, NULL, 0);`);
  });

  it.each<[string, "READ" | "CREATE" | "UPDATE" | "DELETE", string | null]>([
    ["sales", "READ", null],
    ["sales", "CREATE", null],
    ["sales", "UPDATE", "You do not have permission to perform this action: 'sales' with action: 'EDIT'"],
    ["sales", "DELETE", "You do not have permission to perform this action: 'sales' with action: 'REMOVE'"],
    ["expenses", "DELETE", null],
    ["customers", "READ", "You do not have permission to perform this action: 'customers' with action: 'VIEW'"],
  ])("%s %s", async (resource, action, refusal) => {
    const p = EnsureLocalArgsRepo.ensurePermissions({ resource, action, shopId: SHOP, userId: "u1" });
    if (refusal === null) await expect(p).resolves.toBeUndefined();
    else await expect(p).rejects.toMatchObject({ name: "AppError", code: "NO_PERMISSIONS", message: refusal });
  });

  it("moves a start older than the read window up to it, and ends at now when no end was given", async () => {
    const now = Date.parse("2026-12-13T12:00:00.000Z");
    const ask = (from: string, resource = "sales") =>
      EnsureLocalArgsRepo.getReadWindow({ resource, shopId: SHOP, userId: "u1", p_date_from: from }, now);
    expect(await ask("2026-12-06T12:00:00.000Z")).toEqual({ p_date_from: "2026-12-12T12:00:00.000Z", p_date_to: "2026-12-13T12:00:00.000Z" });
    expect(await ask("2026-12-13T10:00:00.000Z")).toEqual({ p_date_from: "2026-12-13T10:00:00.000Z", p_date_to: "2026-12-13T12:00:00.000Z" });
    expect(await ask("2026-12-06T12:00:00.000Z", "expenses")).toEqual({ p_date_from: "2026-12-06T12:00:00.000Z", p_date_to: null });
    expect(await EnsureLocalArgsRepo.hasViewOwnRecords({ resource: "sales", shopId: SHOP, userId: "u1" })).toBe(true);
  });

  it("guards the context the action needs", async () => {
    setRepoContext({ shop: () => null, user: () => null, sellerId: () => null, locationId: () => null, isOnline: () => false });
    expect(() => EnsureArgsRepo.ensureShopId()).toThrow(expect.objectContaining({ code: "NO_SHOP_ID", message: "We couldn't find your shop, please reload the page" }));
    expect(() => EnsureArgsRepo.ensureShop()).toThrow(expect.objectContaining({ code: "NO_SHOP" }));
    expect(() => EnsureArgsRepo.ensureUserId()).toThrow(expect.objectContaining({ code: "NO_USER_ID", message: "Session expired, please refresh the page" }));
    expect(() => EnsureArgsRepo.ensureLocationId()).toThrow(expect.objectContaining({ code: "NO_LOCATION_ID", message: "Please select a location" }));
    expect(() => EnsureArgsRepo.ensureId("")).toThrow(expect.objectContaining({ code: "MISSING_DATA", message: "Missing an id" }));
    expect(() => EnsureArgsRepo.ensureOnline()).toThrow(expect.objectContaining({ code: "OFFLINE", message: "You are offline" }));
    // The seller signed in on the till acts, not the account behind the session.
    setRepoContext({ shop: () => ({ id: SHOP }), user: () => ({ id: "owner" }), sellerId: () => "u1", isOnline: () => true });
    expect(EnsureArgsRepo.ensureUserId()).toBe("u1");
    await expect(EnsureArgsRepo.ensurePermissions("sales", "UPDATE")).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
    await expect(EnsureArgsRepo.ensurePermissions("sales", "CREATE")).resolves.toBeUndefined();
  });
});

describe("SingleFlight", () => {
  it("shares one running save, refuses another operation on the record, and frees the key however it ends", async () => {
    let calls = 0;
    let release!: (v: string) => void;
    const work = () => {
      calls += 1;
      return new Promise<string>((r) => (release = r));
    };
    const a = SingleFlight.run("sale:1", "edit", work);
    const b = SingleFlight.run("sale:1", "edit", work);
    await expect(SingleFlight.run("sale:1", "delete", work)).rejects.toMatchObject({ code: "IN_PROGRESS", message: "This record is still being saved. Try again in a moment." });
    await expect(SingleFlight.run("sale:2", "delete", async () => "other")).resolves.toBe("other");
    await Promise.resolve();
    release("saved");
    expect(await Promise.all([a, b])).toEqual(["saved", "saved"]);
    expect(calls).toBe(1);
    await expect(SingleFlight.run("sale:1", "delete", async () => { throw new Error("no"); })).rejects.toThrow("no");
    await expect(SingleFlight.run("sale:1", "edit", async () => "again")).resolves.toBe("again");
  });
});

describe("ServerFirst", () => {
  afterEach(() => ServerFirst.configure({ syncNow: () => Promise.resolve() }));
  const unsent = () =>
    d.db.prepare("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES (?, 'sales', 'upsert', 'x', '{}')").run(SHOP);

  it("with unsent rows waits for the sync at most its limit, then refuses with NOT_SYNCED", async () => {
    unsent();
    let synced = 0;
    ServerFirst.configure({ syncNow: () => ((synced += 1), new Promise<void>(() => {})) });
    const t0 = Date.now();
    await ServerFirst.before(SHOP, 50);
    expect(synced).toBe(1);
    expect(Date.now() - t0).toBeLessThan(10_000);
    await expect(ServerFirst.ensureSynced(SHOP)).rejects.toMatchObject({
      code: "NOT_SYNCED",
      message: "This device still has changes to send. Connect to the internet, let it sync, then try again.",
    });
  });

  it("with nothing unsent neither waits nor refuses, and runs the callback after the sync", async () => {
    let synced = 0;
    ServerFirst.configure({ syncNow: async () => void (synced += 1) });
    await ServerFirst.before(SHOP);
    await ServerFirst.ensureSynced(SHOP);
    expect(synced).toBe(0);
    const order: string[] = [];
    ServerFirst.configure({ syncNow: async () => void order.push("sync") });
    await ServerFirst.after(() => order.push("reload"));
    expect(order).toEqual(["sync", "reload"]);
  });
});

describe("LocalServerPatch", () => {
  it("sets confirmed values without an outbox row, never over a newer row, and announces the table", async () => {
    d.db.exec(`INSERT INTO item_brands (id, name, description, updated_at) VALUES
      ('b1', 'Old', 'd', '2026-01-01T00:00:00.000Z'), ('b2', 'Newer', 'd', '2026-09-01T00:00:00.000Z')`);
    let emitted = 0;
    const off = localEventBus.on("item_brands", () => (emitted += 1));
    await LocalServerPatch.apply("item_brands", [
      { id: "b1", name: "Server", description: { a: 1 }, updated_at: "2026-06-01T00:00:00.000Z", "Bad-Key": 1 },
      { id: "b2", name: "Server", updated_at: "2026-06-01T00:00:00.000Z" },
    ]);
    await LocalServerPatch.apply("Item_Brands", [{ id: "b1", name: "refused" }]);
    await LocalServerPatch.apply("item_brands", []);
    off();
    expect(d.db.prepare("SELECT id, name, description FROM item_brands ORDER BY id").all()).toEqual([
      { id: "b1", name: "Server", description: '{"a":1}' },
      { id: "b2", name: "Newer", description: "d" },
    ]);
    expect(d.db.prepare("SELECT count(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
    expect(emitted).toBe(1);
  });
});
