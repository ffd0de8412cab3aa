// The dashboard's start-up data from the local tables (rights with implied reading, access hours
// against the local clock, locations, device trust), the selected location and the partner flag.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HostDbAdapter } from "../../src/db/host";
import { restoreLocation } from "../../src/app/lastLocation";
import { PARTNER_RECHECK_MS, isPartner, type PartnerDeps } from "../../src/app/partnerFlag";
import { DashboardDataRepo } from "../../src/app/startupData";
import { StartupActions, useStartupStore } from "../../src/app/startupStore";
import { LastShop } from "../../src/identity/lastShop";
import { useAuthStore } from "../../src/state/auth";
import { useSyncStatusStore } from "../../src/sync/syncStatusStore";
import type { SyncStatus } from "../../src/sync/syncStatus";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

let d: NativeDouble;
const run = (sql: string, ...v: unknown[]) => d.db.prepare(sql).run(...v);

// 2026-12-14 is a Monday (day 1); times are the local clock's.
const at = (hhmm: string, day = "2026-12-14") => new Date(`${day}T${hhmm}:00`);
const load = (signedInId: string, now: Date, deviceToken: string | null = null) =>
  DashboardDataRepo.getDashboardData(new HostDbAdapter(), { signedInId, shopId: "s1", deviceToken, now });


describe("start-up data from the local tables", () => {
  beforeEach(async () => {
    d = await bootedDouble();
    for (const [id, name, sub] of [["owner", "Amara", null], ["clerk", "Chidi", "sub-clerk"]] as const) {
      run("INSERT INTO users (id, full_name, email, cognito_sub) VALUES (?, ?, ?, ?)", id, name, `${id}@shop.test`, sub);
    }
    run("INSERT INTO shops (id, name, owner_id, public_id) VALUES ('s1', 'Corner Shop', 'owner', 'corner')");
    run("INSERT INTO shop_settings (id, shop_id, currency, receipt_config) VALUES ('set1', 's1', 'NGN', '{not json')");
    run("INSERT INTO roles (id, shop_id, name, slug) VALUES ('r1', 's1', 'Cashier', 'cashier')");
    run("INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES ('usr1', 'clerk', 's1', 'r1')");
    for (const [resource, mask, own, windowHours] of [
      ["sales", 2, 1, null],
      ["orders", 0, 0, 24],
      ["inventory", 4, 0, null],
    ] as const) {
      run(
        "INSERT INTO role_permissions (id, role_id, resource, actions_mask, view_own_records, read_window_hours, shop_id) VALUES (?, 'r1', ?, ?, ?, ?, 's1')",
        `p-${resource}`, resource, mask, own, windowHours,
      );
    }
    for (const [id, name, archived] of [["l-b", "Back store", 0], ["l-a", "Annex", 0], ["l-x", "Old shop", 1]] as const) {
      run("INSERT INTO shop_locations (id, name, shop_id, is_archived) VALUES (?, ?, 's1', ?)", id, name, archived);
      run("INSERT INTO member_locations (id, shop_id, user_id, location_id, is_default) VALUES (?, 's1', 'clerk', ?, ?)", `m-${id}`, id, id === "l-b" ? 1 : 0);
    }
    run("INSERT INTO shop_operating_hours (id, shop_id, day_of_week, opens_at, closes_at) VALUES ('h1', 's1', 1, '08:00', '17:00')");
    run("INSERT INTO staff_access_hours (id, shop_id, user_id, type) VALUES ('a1', 's1', 'clerk', 'shop_scoped')");
  });
  afterEach(() => d.close());

  it("reads the person by subject, their role, rights with reading implied, settings and live locations", async () => {
    const data = (await load("sub-clerk", at("09:00")))!;
    expect(data.user).toEqual({ id: "clerk", email: "clerk@shop.test", full_name: "Chidi", pfp_key: null });
    expect(data.role).toEqual({ id: "r1", name: "Cashier" });
    // Own records only and a read window each imply reading; other masks stay as stored.
    expect(data.permissions).toEqual({ sales: 3, orders: 1, inventory: 4 });
    expect(data.permissionSetup.sales).toEqual({ actions_mask: 2, view_own_records: true, read_window_hours: null });
    expect(data.settings).toMatchObject({ currency: "NGN", receipt_config: null });
    expect(data.locations.map((l) => l.name)).toEqual(["Back store", "Annex"]);
    expect(data.is_device_trusted).toBe(false);
  });

  it.each([
    ["07:59", false],
    ["08:00", true],
    ["17:00", true],
    ["17:01", false],
  ])("a shop-scoped member at %s may use the shop: %s", async (time, may) => {
    const data = (await load("clerk", at(time)))!;
    expect(data.staff_access).toEqual({ type: "shop_scoped", starts_at: "08:00", ends_at: "17:00", is_24_hours: false });
    expect(data.may_use_shop).toBe(may);
  });

  it("follows the latest exception covering today: closed shuts the day, custom hours replace it", async () => {
    run("INSERT INTO shop_operating_exceptions (id, shop_id, type, starts_at, ends_at, created_at) VALUES ('e1', 's1', 'custom_hours', '2026-12-14', '2026-12-14', '2026-12-01T00:00:00Z')");
    run("UPDATE shop_operating_exceptions SET opens_at = '10:00', closes_at = '12:00' WHERE id = 'e1'");
    expect((await load("clerk", at("11:00")))!.may_use_shop).toBe(true);
    expect((await load("clerk", at("13:00")))!.may_use_shop).toBe(false);
    run("INSERT INTO shop_operating_exceptions (id, shop_id, type, starts_at, ends_at, created_at) VALUES ('e2', 's1', 'closed', '2026-12-13', '2026-12-15', '2026-12-02T00:00:00Z')");
    const closed = (await load("clerk", at("11:00")))!;
    expect(closed.staff_access.starts_at).toBeNull();
    expect(closed.may_use_shop).toBe(false);
    // The next week is its own again.
    expect((await load("clerk", at("11:00", "2026-12-21")))!.may_use_shop).toBe(true);
  });

  it.each([
    ["specific hours", "UPDATE staff_access_hours SET type = 'specific', starts_at = '20:00', ends_at = '22:00'", "21:00", true],
    ["specific hours, outside", "UPDATE staff_access_hours SET type = 'specific', starts_at = '20:00', ends_at = '22:00'", "12:00", false],
    ["24 hours stored as text", "UPDATE staff_access_hours SET type = 'specific', is_24_hours = 'true'", "03:00", true],
    ["no live row: shop-scoped without hours, so not now", "UPDATE staff_access_hours SET deleted_at = 'x'", "12:00", false],
  ])("%s", async (_case, sql, time, may) => {
    run(sql);
    expect((await load("clerk", at(time)))!.may_use_shop).toBe(may);
  });

  it("gives the owner 24-hour access and a trusted device; another person's device must be trusted and live", async () => {
    const owner = (await load("owner", at("03:00")))!;
    expect(owner.staff_access).toMatchObject({ type: "owner", is_24_hours: true });
    expect(owner).toMatchObject({ may_use_shop: true, is_device_trusted: true });
    run(
      `INSERT INTO shop_devices (id, shop_id, user_id, last_user_id, device_token, device_name, platform, trusted_at)
       VALUES ('dv', 's1', 'clerk', 'clerk', 'tok', 'Till', 'linux', '2026-01-01T00:00:00Z')`,
    );
    expect((await load("clerk", at("09:00"), "tok"))!.is_device_trusted).toBe(true);
    expect((await load("clerk", at("09:00"), "other"))!.is_device_trusted).toBe(false);
    run("UPDATE shop_devices SET revoked_at = '2026-02-01T00:00:00Z'");
    expect((await load("clerk", at("09:00"), "tok"))!.is_device_trusted).toBe(false);
  });

  it("answers nothing for an unknown person and an empty shop part for an unknown shop", async () => {
    expect(await load("nobody", at("09:00"))).toBeNull();
    const data = await DashboardDataRepo.getDashboardData(new HostDbAdapter(), { signedInId: "clerk", shopId: "gone", deviceToken: null, now: at("09:00") });
    expect(data).toMatchObject({ shop: null, role: null, permissions: {}, locations: [], is_device_trusted: false, may_use_shop: false });
  });
  it("loads only the synchronised last shop, selects and remembers the first location, and refreshes the hours", async () => {
    useAuthStore.setState({ session: { user: { id: "sub-clerk" } } } as unknown as Parameters<typeof useAuthStore.setState>[0]);
    await LastShop.set("sub-clerk", "s1");
    const status = (shopId: string, readiness: string) =>
      useSyncStatusStore.setState({ status: { shopId, readiness } as unknown as SyncStatus });
    status("s1", "none");
    expect(await StartupActions.load(at("09:00"))).toBeNull();
    status("s2", "full");
    expect(await StartupActions.load(at("09:00"))).toBeNull();
    status("s1", "core");
    expect((await StartupActions.load(at("09:00")))?.may_use_shop).toBe(true);
    expect(useStartupStore.getState().selectedLocationId).toBe("l-b");
    expect(localStorage.getItem("last_location:clerk:s1")).toBe("l-b");
    run("UPDATE staff_access_hours SET type = 'specific', starts_at = '10:00', ends_at = '11:00'");
    expect(await StartupActions.refreshAccess(at("09:00"))).toEqual({ ok: true });
    expect(useStartupStore.getState().data).toMatchObject({ may_use_shop: false, staff_access: { starts_at: "10:00" } });
  });
});

describe("the selected location", () => {
  it("is the first the first time, then remembered; a location no longer held falls back to the first", () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    const two = [{ id: "l-b" }, { id: "l-a" }];
    expect(restoreLocation(storage, "clerk", "s1", two)).toBe("l-b");
    expect(store.get("last_location:clerk:s1")).toBe("l-b");
    store.set("last_location:clerk:s1", "l-a");
    expect(restoreLocation(storage, "clerk", "s1", two)).toBe("l-a");
    expect(restoreLocation(storage, "clerk", "s1", [{ id: "l-c" }])).toBe("l-c");
    expect(restoreLocation(storage, "clerk", "s1", [])).toBeNull();
  });
});

describe("the partner flag", () => {
  const NOW = 1_800_000_000_000;
  function deps(cached: { value: boolean; cachedAt: number } | null, o: { online?: boolean; answer?: boolean | Error } = {}) {
    const store = new Map<string, string>(cached ? [["brenvik_is_partner:s1", JSON.stringify(cached)]] : []);
    const ask = vi.fn(async () => {
      if (o.answer instanceof Error) throw o.answer;
      return o.answer ?? false;
    });
    const d: PartnerDeps = {
      storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) },
      online: () => o.online ?? true,
      now: () => NOW,
      ask,
    };
    return { d, ask, cached: () => JSON.parse(store.get("brenvik_is_partner:s1") ?? "null") };
  }

  it.each([
    ["a fresh cached true, unasked", { value: true, cachedAt: NOW - 1000 }, {}, true, 0],
    ["an old cached true, rechecked behind", { value: true, cachedAt: NOW - PARTNER_RECHECK_MS }, { answer: false }, true, 1],
    ["an old cached true offline, unasked", { value: true, cachedAt: 0 }, { online: false }, true, 0],
    ["a cached false offline", { value: false, cachedAt: 0 }, { online: false, answer: true }, false, 0],
    ["a cached false online, asked again", { value: false, cachedAt: NOW }, { answer: true }, true, 1],
    ["nothing cached", null, { answer: true }, true, 1],
    ["the server failing, the cache kept", { value: false, cachedAt: 0 }, { answer: new Error("down") }, false, 1],
    ["the server failing, nothing cached", null, { answer: new Error("down") }, false, 1],
  ] as const)("%s", async (_case, cached, o, value, asks) => {
    const t = deps(cached, o);
    expect(await isPartner("s1", t.d)).toBe(value);
    await Promise.resolve();
    expect(t.ask).toHaveBeenCalledTimes(asks);
    if (asks && !(o as { answer?: unknown }).answer?.constructor?.name?.includes("Error")) {
      expect(t.cached()).toEqual({ value: (o as { answer: boolean }).answer, cachedAt: NOW });
    }
  });
});
