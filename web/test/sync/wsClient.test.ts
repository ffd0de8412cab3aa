// The realtime client over a fake socket: frame dispatch, the subscribe message, back-off, stale
// sockets, revocation and the window's events.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RealtimeClient, type RealtimeSocket, type RealtimeSources } from "../../src/sync/wsClient";
import { realtimeAddress } from "../../src/sync/realtimeFrames";

class FakeSocket implements RealtimeSocket {
  readyState = 0;
  sent: any[] = [];
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  constructor(readonly address: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  // As in a browser, the close event comes later, not inside close().
  close() {
    if (this.readyState === 3) return;
    this.readyState = 2;
    queueMicrotask(() => this.serverClose());
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  frame(f: unknown) {
    this.onmessage?.({ data: typeof f === "string" ? f : JSON.stringify(f) });
  }
  serverClose() {
    this.readyState = 3;
    this.onclose?.({});
  }
}

const SHOP = "11111111-1111-4111-8111-111111111111";
const OTHER = "22222222-2222-4222-8222-222222222222";

let sockets: FakeSocket[];
let token: string | null;
let sources: RealtimeSources;
let client: RealtimeClient;
const last = () => sockets.at(-1)!;
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  sockets = [];
  token = "tok.en-1";
  sources = {
    createSocket: (a) => {
      const s = new FakeSocket(a);
      sockets.push(s);
      return s;
    },
    baseUrl: () => "http://127.0.0.1:8787",
    getAccessToken: async () => token,
    getDeviceToken: async () => null,
    getHeaders: async () => ({}),
    deviceMeta: () => ({ platform: "web", appVersion: "0.1.41" }),
  };
  client = new RealtimeClient(sources, () => null);
});
afterEach(() => {
  client.disconnect();
  vi.useRealTimers();
});

describe("frame dispatch", () => {
  it("sends each frame kind to its handlers only", () => {
    const seen: string[] = [];
    client.on("customers", (e) => seen.push(`customers:${e.event}`));
    client.on("*", (e) => seen.push(`*:${e.table}`));
    client.onFrame("asks_changed", (d) => seen.push(`asks_changed:${JSON.stringify(d)}`));
    client.onReady((lsn) => seen.push(`ready:${lsn}`));
    client.onResync((r) => seen.push(`resync:${r}`));
    client.onRevoked((i) => seen.push(`revoked:${i.scope}:${i.shop_id}:${i.reason}`));
    client.onAccessChanged((c) => seen.push(`access:${c.shop_id}:${c.reason}`));

    const frames: Array<[string, string[]]> = [
      ["not json {", []],
      ["[1,2]", []],
      [JSON.stringify({ type: "ready", lsn: "0/28" }), ["ready:0/28"]],
      [JSON.stringify({ type: "ready" }), []],
      [JSON.stringify({ type: "resync_required" }), ["resync:"]],
      [JSON.stringify({ type: "resync_required", reason: "floor" }), ["resync:floor"]],
      [JSON.stringify({ type: "event", event: { event: "UPDATE", table: "customers", lsn: "0/50" } }), ["customers:UPDATE", "*:customers"]],
      [JSON.stringify({ type: "event", event: { event: "INSERT", table: "sales" } }), ["*:sales"]],
      [JSON.stringify({ type: "event", event: { event: "REFRESH", table: "customers" } }), ["resync:bulk_refresh"]],
      [JSON.stringify({ type: "event" }), []],
      [JSON.stringify({ type: "revoked", scope: "shop_member", shop_id: OTHER, reason: "removed" }), [`revoked:shop:${OTHER}:removed`]],
      [JSON.stringify({ type: "access_changed", shop_id: OTHER }), [`access:${OTHER}:`]],
      [JSON.stringify({ type: "access_changed" }), []],
      [JSON.stringify({ type: "asks_changed", data: { n: 2 } }), ['asks_changed:{"n":2}']],
      [JSON.stringify({ type: "asks_changed", data: null }), ["asks_changed:null"]],
      [JSON.stringify({ type: "asks_changed" }), []],
      [JSON.stringify({ type: "till_people", data: [] }), []],
    ];
    for (const [text, want] of frames) {
      seen.length = 0;
      client.dispatch(text);
      expect(seen, text).toEqual(want);
    }
  });

  it("unsubscribes one registration at a time, and a throwing handler does not stop the others", () => {
    const calls: string[] = [];
    const h = () => calls.push("h");
    const off1 = client.on("*", h);
    client.on("*", h);
    client.on("*", () => {
      throw new Error("broken screen");
    });
    client.on("*", () => calls.push("after"));
    off1();
    client.dispatch(JSON.stringify({ type: "event", event: { event: "DELETE", table: "x" } }));
    expect(calls).toEqual(["h", "after"]);
  });
});

describe("connection", () => {
  it("builds the address from the REST base, with the token as the backend reads it", () => {
    expect(realtimeAddress("https://api.example.test/base", "a.b-c")).toBe("wss://api.example.test/base/v1/realtime/ws?token=a.b-c");
    expect(realtimeAddress("http://127.0.0.1:8787", "t")).toBe("ws://127.0.0.1:8787/v1/realtime/ws?token=t");
  });

  it("subscribes with the last position, the seller and the device, and forgets the position on REFRESH", async () => {
    sources.getDeviceToken = async (id) => (id === SHOP ? "dev-1" : null);
    sources.getHeaders = async () => ({ "X-Selling-As": "sell-9" });
    client.connect(SHOP);
    await settle();
    expect(last().address).toBe("ws://127.0.0.1:8787/v1/realtime/ws?token=tok.en-1");
    last().open();
    expect(last().sent).toEqual([
      { type: "subscribe", shop_id: SHOP, tables: [], last_lsn: "", selling: "sell-9", device_token: "dev-1", platform: "web", app_version: "0.1.41" },
    ]);
    last().frame({ type: "ready", lsn: "0/100" });
    last().frame({ type: "event", lsn: "0/128", event: { event: "INSERT", table: "sales", lsn: "0/128" } });

    sources.getDeviceToken = async () => null;
    sources.getHeaders = async () => ({});
    last().serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    last().open();
    expect(last().sent).toEqual([{ type: "subscribe", shop_id: SHOP, tables: [], last_lsn: "0/128" }]);

    last().frame({ type: "event", event: { event: "REFRESH", table: "*", lsn: "0/150" } });
    last().serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    last().open();
    expect(last().sent[0].last_lsn).toBe("");
  });

  it("backs off 1, 2, 4, 8, 16, then 30 s while opens fail, and starts over after an open", async () => {
    client.connect(SHOP);
    await settle();
    const delays: number[] = [];
    for (let i = 0; i < 7; i++) {
      const before = sockets.length;
      last().serverClose();
      let waited = 0;
      while (sockets.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
        if (waited > 60_000) throw new Error("no reconnect");
      }
      delays.push(waited);
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);

    last().open();
    last().serverClose();
    await vi.advanceTimersByTimeAsync(999);
    const n = sockets.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets.length).toBe(n + 1);
  });

  it("opens no socket without a token and tries again with back-off until one comes", async () => {
    token = null;
    let asked = 0;
    sources.getAccessToken = async () => {
      asked += 1;
      if (asked === 2) throw new Error("refresh failed");
      return token;
    };
    client.connect(SHOP);
    await settle();
    expect(sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1000); // a failing getter counts as no token
    await vi.advanceTimersByTimeAsync(2000);
    expect(asked).toBe(3);
    expect(sockets).toHaveLength(0);
    token = "late";
    await vi.advanceTimersByTimeAsync(3999);
    expect(sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(1);
    expect(last().address).toMatch(/token=late$/);
  });

  it("ignores a replaced socket's late frames and close", async () => {
    const events: string[] = [];
    client.on("*", (e) => events.push(e.table));
    client.connect(SHOP);
    await settle();
    const old = last();
    old.open();
    // The socket is closing but has not said so yet; the window's focus opens a new one.
    old.readyState = 2;
    expect(client.reconnectIfClosed()).toBe(true);
    await settle();
    expect(sockets).toHaveLength(2);
    old.frame({ type: "event", event: { event: "INSERT", table: "old" } });
    old.serverClose();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(2);
    expect(events).toEqual([]);

    client.connect(OTHER);
    await settle();
    expect(sockets[1]!.readyState).toBe(3);
    last().open();
    expect(last().sent[0].shop_id).toBe(OTHER);
  });

  it("a connect that is overtaken while it waits for the token opens nothing", async () => {
    let release!: (t: string) => void;
    sources.getAccessToken = () => new Promise((r) => (release = r));
    client.connect(SHOP);
    client.disconnect();
    release("t");
    await settle();
    expect(sockets).toHaveLength(0);
  });

  it.each([
    ["the user", { scope: "user", reason: "signed_out" }, true],
    ["this shop", { scope: "shop", shop_id: SHOP }, true],
    ["another shop", { scope: "shop", shop_id: OTHER }, false],
  ])("a revoke of %s disconnects for good only when it concerns this client", async (_l, frame, ends) => {
    const revoked: unknown[] = [];
    client.onRevoked((i) => revoked.push(i));
    client.connect(SHOP);
    await settle();
    last().open();
    last().frame({ type: "revoked", ...frame });
    expect(revoked).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(sockets).toHaveLength(1);
    expect(last().readyState).toBe(ends ? 3 : 1);
    expect(client.reconnectIfClosed()).toBe(false);
  });

  it("reconnectIfClosed opens at once only for a closed connection", async () => {
    expect(client.reconnectIfClosed()).toBe(false); // no shop
    client.connect(SHOP);
    await settle();
    last().open();
    expect(client.reconnectIfClosed()).toBe(false);
    last().serverClose();
    expect(client.reconnectIfClosed()).toBe(true);
    await settle();
    expect(sockets).toHaveLength(2);
    // The reconnect the close scheduled was replaced, not added.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(2);
  });

  it("follows the window: visible and focus reopen a closed socket, online replaces an open one", async () => {
    const win = new EventTarget();
    const doc = Object.assign(new EventTarget(), { visibilityState: "hidden" });
    client = new RealtimeClient(sources, () => ({ window: win, document: doc }));
    client.connect(SHOP);
    await settle();
    last().open();

    win.dispatchEvent(new Event("focus"));
    await settle();
    expect(sockets).toHaveLength(1);
    last().serverClose();
    doc.dispatchEvent(new Event("visibilitychange")); // still hidden
    await settle();
    expect(sockets).toHaveLength(1);
    doc.visibilityState = "visible";
    doc.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(sockets).toHaveLength(2);
    last().serverClose();
    win.dispatchEvent(new Event("focus"));
    await settle();
    expect(sockets).toHaveLength(3);

    last().open();
    const open = last();
    win.dispatchEvent(new Event("online"));
    await settle();
    expect(sockets).toHaveLength(4);
    expect(open.readyState).toBe(3);

    client.disconnect();
    win.dispatchEvent(new Event("online"));
    win.dispatchEvent(new Event("focus"));
    await settle();
    expect(sockets).toHaveLength(4);
  });
});
