// The realtime client in the web runtime against the backend double's websocket: a change made on the
// server reaches a list subscribed with `on` and reloads it, also after the connection drops; a
// revoked user stays disconnected.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { BrandsPullRepo } from "../../src/catalogue/BrandsPullRepo";
import { coalesceRefresh } from "../../src/sync/refreshCoalescer";
import { RealtimeClient, defaultSources, type RealtimeSocket } from "../../src/sync/wsClient";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

// Node 20 has no WebSocket; the `ws` package speaks the same browser interface. Loaded by name at run
// time because the web project carries no types for it.
const WS_MODULE = "ws";

let dev: DevServer;
let shop: string;
let token: string;
let Socket: new (address: string) => RealtimeSocket;
let client: RealtimeClient;

interface WsLogEntry {
  seq: number;
  method: string;
  route?: string;
  body?: { type?: string; last_lsn?: string; shop_id?: string };
}
const subscribes = () => (dev.log.list() as unknown as WsLogEntry[]).filter((e) => e.method === "WS" && e.body?.type === "subscribe");
const connections = async () => (await control(dev, "GET", "/realtime")).connections as Array<{ shop_id: string; ready: boolean }>;
const WAIT = { timeout: 10_000, interval: 20 };
/** A test's limit: WAIT for each thing it waits on (a connection, a reload, a reconnection, a pause). */
const waits = (n: number) => ({ timeout: n * WAIT.timeout });

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  Socket = ((await import(/* @vite-ignore */ WS_MODULE)) as { WebSocket: typeof Socket }).WebSocket;
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  client = new RealtimeClient({ ...defaultSources, createSocket: (a) => new Socket(a) }, () => null);
});
afterEach(async () => {
  client.disconnect();
  await control(dev, "POST", "/reset");
});

/** A brand list as a screen holds it: loaded through REST, reloaded on every brands change. */
function brandList() {
  const list = { names: [] as string[], loads: 0, failures: [] as unknown[] };
  const runner = coalesceRefresh(async () => {
    list.loads += 1;
    list.names = (await BrandsPullRepo.getBrands({ shopId: shop })).map((b) => b.name ?? "");
  }, (e) => list.failures.push(e));
  const off = client.on("item_brands", () => runner.signal());
  return { list, off };
}

async function connected(): Promise<string> {
  const ready = new Promise<string>((resolve) => {
    const off = client.onReady((lsn) => {
      off();
      resolve(lsn);
    });
  });
  client.connect(shop);
  return ready;
}

const addBrand = (id: string, name: string) =>
  control(dev, "POST", "/changes", { shop_id: shop, changes: [{ table: "item_brands", row: { id, shop_id: shop, name } }] });

describe("realtime against the double", () => {
  it("a change made on the server reloads the list, and a reconnect after a drop continues from the last position", waits(4), async () => {
    const { list } = brandList();
    await connected();
    expect(subscribes().at(-1)?.body).toMatchObject({ shop_id: shop, last_lsn: "" });

    const { lsn } = await addBrand("brand-rt-1", "Fresh Co");
    await vi.waitFor(() => expect(list.names).toContain("Fresh Co"), WAIT);
    expect(list.loads).toBe(1);

    // The server ends the connection; the client comes back by itself and says where it was.
    const resyncs: string[] = [];
    client.onResync((r) => resyncs.push(r));
    const back = new Promise<void>((resolve) => client.onReady(() => resolve()));
    await control(dev, "POST", "/realtime/drop", { mode: "terminate" });
    await back;
    expect(subscribes().at(-1)?.body?.last_lsn).toBe(lsn);
    expect(resyncs).toEqual([]);

    await addBrand("brand-rt-2", "Second Wave");
    await vi.waitFor(() => expect(list.names).toEqual(expect.arrayContaining(["Fresh Co", "Second Wave"])), WAIT);
    expect(list.failures).toEqual([]);
  });

  it("a change to another table does not reload the list, and a revoked user is not reconnected", waits(4), async () => {
    const { list } = brandList();
    const others: string[] = [];
    client.on("*", (e) => others.push(e.table));
    await connected();
    await control(dev, "POST", "/changes", { shop_id: shop, changes: [{ table: "customers", row: { id: "cust-rt", shop_id: shop, name: "Ada" } }] });
    await vi.waitFor(() => expect(others).toEqual(["customers"]), WAIT);
    expect(list.loads).toBe(0);

    await control(dev, "POST", "/realtime/send", { frames: [{ type: "revoked", scope: "user", reason: "signed_out" }] });
    await vi.waitFor(async () => expect(await connections()).toEqual([]), WAIT);
    // Well past the first back-off step: nothing came back.
    await new Promise((r) => setTimeout(r, 1_500));
    expect(await connections()).toEqual([]);
    expect(client.reconnectIfClosed()).toBe(false);
  });

  it("a refused token leaves no socket and the next attempt with a good one subscribes", async () => {
    const good = token;
    token = "not-a-token";
    client.connect(shop);
    await new Promise((r) => setTimeout(r, 300));
    expect(await connections()).toEqual([]);
    token = good;
    await vi.waitFor(async () => expect((await connections()).map((c) => c.ready)).toEqual([true]), WAIT);
  });
});
