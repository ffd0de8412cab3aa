// The staff activity state against the double: each tab's answer, device history pages, removals
// and their texts, and the failure sentence.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { resetAllStores } from "../../src/state/resets";
import { ActivityActions, LOAD_FAILED, useActivityStore } from "../../src/staff/activityStore";
import { useToastStore } from "../../src/ui/toast";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

// Loaded by path, like the double itself, so the web type check does not compile the double.
const ACTIVITY_MODULE = "../../../devserver/src/deviceActivity.ts";
type AddSession = (dev: DevServer, s: Record<string, unknown>) => unknown;

let dev: DevServer;
let SHOP: string;
let CASHIER: string;
let owner: string;
let token: string;
let addSession: AddSession;
let sessionsOf: (dev: DevServer) => unknown[];

const HOUR = 3_600_000;
const iso = (ms: number) => new Date(ms).toISOString();

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  CASHIER = await seedId("user:cashier");
  ({ addSession, sessionsOf } = (await import(/* @vite-ignore */ ACTIVITY_MODULE)) as { addSession: AddSession; sessionsOf: typeof sessionsOf });
});
afterAll(async () => {
  await dev?.close();
});

async function device(name: string): Promise<string> {
  const r = await fetch(`${dev.url}/v1/shops/${SHOP}/settings/devices/request-access`, {
    method: "POST",
    headers: { Authorization: `Bearer ${owner}`, "Content-Type": "application/json" },
    body: JSON.stringify({ device_token: `device-${name.replace(/\W/g, "-")}`, device_name: name, platform: "Desktop", os: "Linux", approve: true }),
  });
  return ((await r.json()) as { device: { id: string } }).device.id;
}

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults");
  sessionsOf(dev).length = 0;
  resetAllStores();
  useToastStore.setState({ toasts: [] });
  raised.length = 0;
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  token = owner;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

const s = () => useActivityStore.getState();
// Toasts as they were raised: the same words raised again take the earlier toast's place on screen.
const raised: string[] = [];
useToastStore.subscribe((now, before) => {
  for (const t of now.toasts) if (!before.toasts.some((b) => b.id === t.id)) raised.push(t.text);
});
const toasts = () => [...raised];

describe("staff activity", () => {
  it("opens on the log without asking; each other tab loads its answer", async () => {
    const now = Date.now();
    const till = await device("Front till");
    addSession(dev, { shop_id: SHOP, device_id: till, user_id: CASHIER, started_at: iso(now - HOUR), last_active_at: iso(now - 60_000), active_seconds: 3000 });
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    expect(s().tab).toBe("log");
    await ActivityActions.load(SHOP);
    expect(dev.log.list(mark).filter((e) => e.path.includes("/activity/"))).toEqual([]);

    await ActivityActions.open(SHOP, "online");
    expect(s().online.map((p) => p.user_name)).toEqual(["Chidi Eze"]);
    await ActivityActions.open(SHOP, "devices");
    expect(s().devices.map((d) => d.device_name)).toEqual(["Front till"]);
    expect(s().unusedCount).toBe(0);
    await ActivityActions.open(SHOP, "hours");
    expect(s().month).toBe(new Date(now + HOUR).toISOString().slice(0, 7));
    expect(s().hours.map((h) => [h.user_name, h.active_seconds, h.sessions])).toEqual([["Chidi Eze", 3000, 1]]);
    await ActivityActions.chooseMonth(SHOP, "2020-01");
    expect(s().hours).toEqual([]);
    expect(s().error).toBeNull();
  });

  it("device history pages back with Show more until the last page", async () => {
    const now = Date.now();
    const till = await device("Front till");
    for (let i = 1; i <= 45; i++) {
      addSession(dev, { shop_id: SHOP, device_id: till, user_id: CASHIER, started_at: iso(now - i * HOUR), ended_at: iso(now - i * HOUR + 600_000), end_reason: "idle", active_seconds: 600 });
    }
    await ActivityActions.openHistory(SHOP, till);
    expect(s().history?.sessions).toHaveLength(20);
    await ActivityActions.showMore(SHOP);
    await ActivityActions.showMore(SHOP);
    const h = s().history!;
    expect(h.sessions).toHaveLength(45);
    expect(new Set(h.sessions.map((x) => x.id)).size).toBe(45);
    expect(h.nextBefore).toBeNull();
    // Nothing more to ask for.
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    await ActivityActions.showMore(SHOP);
    expect(dev.log.list(mark)).toEqual([]);
  });

  it("removing unused and single devices toasts the count and reloads; refusals say so", async () => {
    const old = await device("Old laptop");
    const till = await device("Front till");
    // Make the laptop unused: its last sighting 40 days ago, no sessions.
    (dev as unknown as { store: { write: (s: string, f: (w: { upsert: (t: string, r: object) => void }) => void) => void } }).store.write(SHOP, (w) =>
      w.upsert("shop_devices", { id: old, last_seen_at: iso(Date.now() - 40 * 24 * HOUR) }),
    );
    await ActivityActions.open(SHOP, "devices");
    expect(s().unusedCount).toBe(1);
    expect(await ActivityActions.removeUnused(SHOP)).toBe(true);
    expect(s().devices.map((d) => d.device_name)).toEqual(["Front till"]);
    expect(s().unusedCount).toBe(0);

    token = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
    expect(await ActivityActions.removeDevice(SHOP, till)).toBe(false);
    token = owner;
    expect(await ActivityActions.removeDevice(SHOP, till)).toBe(true);
    expect(s().devices).toEqual([]);
    expect(toasts()).toEqual(["1 device removed", "Couldn't remove the device. Try again.", "1 device removed"]);
  });

  it("a failed load shows the sentence and keeps what was shown", async () => {
    await device("Front till");
    await ActivityActions.open(SHOP, "devices");
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", status: 503, times: 1 });
    await ActivityActions.load(SHOP);
    expect(s().error).toBe(LOAD_FAILED);
    expect(s().devices).toHaveLength(1);
    await ActivityActions.load(SHOP);
    expect(s().error).toBeNull();
  });
});
