import { describe, expect, it, vi } from "vitest";
import { RestClient, ApiClient, type ApiClientConfig } from "../../src/api/client";
import { ApiError, PlainError, RequestTimeoutError } from "../../src/api/errors";
import { CATALOGUE, findOperation } from "../../src/api/catalogue";
import * as Endpoints from "../../src/api/endpoints";

const SHOP = "0A1b2c3d-0000-4000-8000-00000000abcd";

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

/** A fetch that records each call and answers from a list (the last answer repeats). */
function stubFetch(answers: Array<[number, string]>) {
  const sent: Sent[] = [];
  let i = 0;
  const fn = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    sent.push({ url: String(url), method: init?.method ?? "GET", headers: { ...(init?.headers as Record<string, string>) }, body: init?.body as string | undefined });
    const [status, body] = answers[Math.min(i++, answers.length - 1)]!;
    return new Response(status === 204 ? null : body, { status });
  });
  return { fn: fn as unknown as typeof fetch, sent };
}

function client(answers: Array<[number, string]>, extra: Partial<ApiClientConfig> = {}) {
  const f = stubFetch(answers);
  const c = new RestClient();
  c.configure({
    baseUrl: "https://api.test",
    getAccessToken: async () => "tok",
    getHeaders: async () => ({ "X-Selling-As": "sell" }),
    getDeviceToken: async (id) => `dev-${id}`,
    fetch: f.fn,
    ...extra,
  });
  return { c, sent: f.sent };
}

describe("before configure", () => {
  it("requests and the base address fail with the start-up error", async () => {
    const c = new RestClient();
    await expect(c.request("/v1/me")).rejects.toThrow("[ApiClient] Call ApiClient.configure({ baseUrl, ... }) at app startup before making requests.");
    expect(() => c.baseUrl).toThrow("[ApiClient] Call ApiClient.configure");
    expect(c.deviceMeta).toBeNull();
  });
});

describe("headers", () => {
  // path, options → headers beyond Content-Type
  it.each<[string, object, Record<string, string>]>([
    ["/v1/me", {}, { Authorization: "Bearer tok", "X-Selling-As": "sell" }],
    ["/v1/auth/refresh", {}, {}],
    ["/v1/shops/initial-data", {}, { Authorization: "Bearer tok", "X-Selling-As": "sell" }],
    [`/v1/shops/${SHOP}?x=1`, {}, { Authorization: "Bearer tok", "X-Selling-As": "sell", "X-Device-Token": `dev-${SHOP}` }],
    [`/v1/shops/${SHOP}/sales`, { skipAuth: true }, {}],
    [`/v1/shops/${SHOP}x/sales`, {}, { Authorization: "Bearer tok", "X-Selling-As": "sell" }],
    [`/v1/shops/${SHOP}/sales`, { headers: { Authorization: "Bearer other" } }, { Authorization: "Bearer other", "X-Selling-As": "sell", "X-Device-Token": `dev-${SHOP}` }],
  ])("%s %j", async (path, options, want) => {
    const { c, sent } = client([[200, "{}"]]);
    await c.request(path, options);
    expect(sent[0]!.headers).toEqual({ "Content-Type": "application/json", ...want });
    expect(sent[0]!.url).toBe("https://api.test" + path);
  });

  it("swallows failing header and device-token getters but not a failing token getter", async () => {
    const broken = async () => {
      throw new Error("broken");
    };
    const { c, sent } = client([[200, "{}"]], { getHeaders: broken, getDeviceToken: broken });
    await c.request(`/v1/shops/${SHOP}`);
    expect(sent[0]!.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer tok" });
    const { c: c2 } = client([[200, "{}"]], { getAccessToken: broken });
    await expect(c2.request("/v1/me")).rejects.toThrow("broken");
  });

  it("sends a body only when one is given", async () => {
    const { c, sent } = client([[200, "{}"]]);
    await c.request("/v1/me", { method: "PATCH", body: { full_name: "A" } });
    await c.request("/v1/me");
    expect(sent.map((s) => [s.method, s.body])).toEqual([["PATCH", '{"full_name":"A"}'], ["GET", undefined]]);
  });
});

describe("answers", () => {
  it.each<[number, string, unknown]>([
    [204, "", undefined],
    [200, "", null],
    [200, "not json", null],
    [201, '{"id":"x"}', { id: "x" }],
  ])("status %i with body %j gives %j", async (status, body, want) => {
    const { c } = client([[status, body]]);
    expect(await c.request("/v1/me")).toEqual(want);
  });

  it("turns an error answer into ApiError and shows it to onError before the caller", async () => {
    const order: string[] = [];
    const { c } = client([[423, '{"error":{"code":"pin_locked","message":"Too many tries"}}']], {
      onError: (e, path) => order.push(`hook ${e.code} ${e.status} ${path}`),
    });
    await c.request("/v1/x").catch((e: ApiError) => order.push(`caller ${e.message}`));
    expect(order).toEqual(["hook pin_locked 423 /v1/x", "caller Too many tries"]);
  });

  it("retries once after a 401, and never on an unauthenticated path", async () => {
    const onUnauthorized = vi.fn(async () => {});
    const onError = vi.fn();
    const { c, sent } = client([[401, ""]], { onUnauthorized, onError });
    await expect(c.request("/v1/me")).rejects.toMatchObject({ status: 401 });
    expect(sent).toHaveLength(2);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(onError).toHaveBeenCalledTimes(1);

    await expect(c.request("/v1/auth/refresh", { method: "POST" })).rejects.toMatchObject({ status: 401 });
    await expect(c.request("/v1/me", { allowUnauthorizedRetry: false })).rejects.toMatchObject({ status: 401 });
    expect(sent).toHaveLength(4);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it("a retried call that succeeds returns its answer", async () => {
    const { c } = client([[401, ""], [200, '{"ok":true}']], { onUnauthorized: async () => {} });
    expect(await c.request("/v1/me")).toEqual({ ok: true });
  });
});

describe("time limits", () => {
  /** A fetch that never answers but gives up when its signal aborts, as the platform's does. */
  const stalled = (async (_u: unknown, init?: RequestInit) =>
    new Promise((_resolve, reject) => {
      if (init?.signal?.aborted) return reject(init.signal.reason);
      init?.signal?.addEventListener("abort", () => reject(init.signal!.reason ?? new DOMException("Aborted", "AbortError")));
    })) as unknown as typeof fetch;

  it("a stalled request stops at the request limit and counts as offline", async () => {
    const { c } = client([], { fetch: stalled, limits: { requestMs: 30 } });
    const e = await c.request("/v1/me").catch((x: unknown) => x);
    expect(e).toBeInstanceOf(RequestTimeoutError);
    expect(PlainError.isOffline(e)).toBe(true);
    // The server-time sample keeps its own shorter limit.
    const { c: c2 } = client([], { fetch: stalled, limits: { requestMs: 60_000 } });
    const t0 = Date.now();
    const e2 = await c2.request("/healthz", { timeoutMs: 30 }).catch((x: unknown) => x);
    expect(e2).toMatchObject({ limit: "request", ms: 30 });
    expect(Date.now() - t0).toBeLessThan(30_000);
  });

  it("the caller's own abort stays an abort", async () => {
    const { c } = client([], { fetch: stalled, limits: { requestMs: 60_000 } });
    const ctl = new AbortController();
    const p = c.request("/v1/me", { signal: ctl.signal });
    ctl.abort();
    const e = await p.catch((x: unknown) => x);
    expect(e).not.toBeInstanceOf(RequestTimeoutError);
    expect((e as Error).name).toBe("AbortError");
  });

  it("a long transfer may run past the request limit while pieces arrive, and stops when they pause", async () => {
    const trickle = (pauses: number[]) =>
      (async (_u: unknown, init?: RequestInit) => {
        const enc = new TextEncoder();
        const stream = new ReadableStream<Uint8Array>({
          async start(ctrl) {
            const stop = new Promise<void>((r) => init?.signal?.addEventListener("abort", () => r()));
            for (const ms of pauses) {
              const aborted = await Promise.race([new Promise((r) => setTimeout(() => r(false), ms)), stop.then(() => true)]);
              if (aborted) return ctrl.error(init!.signal!.reason);
              ctrl.enqueue(enc.encode(" "));
            }
            ctrl.enqueue(enc.encode("[1]"));
            ctrl.close();
          },
        });
        return new Response(stream, { status: 200 });
      }) as unknown as typeof fetch;
    const limits = { requestMs: 40, idleMs: 400, connectMs: 400 };
    const { c } = client([], { fetch: trickle([30, 30, 30, 30]), limits });
    expect(await c.request("/v1/shops/x/exports/1", { transfer: "long" })).toEqual([1]);
    const { c: c2 } = client([], { fetch: trickle([10, 2000]), limits });
    await expect(c2.request("/v1/shops/x/exports/1", { transfer: "long" })).rejects.toMatchObject({ limit: "idle" });
  });
});

describe("catalogue", () => {
  it("has every operation once", () => {
    expect(CATALOGUE).toHaveLength(377);
    const keys = CATALOGUE.map((e) => `${e.method} ${e.path}`);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each<[string, string, string | null]>([
    ["GET", "/v1/shops/initial-data?shop_id=1", "/v1/shops/initial-data[?shop_id=…&device_token=…]"],
    ["DELETE", `/v1/shops/${SHOP}`, "/v1/shops/{shop}"],
    ["GET", `/v1/shops/${SHOP}/inventory/brands/simple`, "/v1/shops/{shop}/inventory/brands/simple"],
    ["GET", `/v1/shops/${SHOP}/analytics/customer-purchase-history?a=1`, "/v1/shops/{shop}/analytics/customer-purchase-history[?…]"],
    ["GET", `/v1/shops/${SHOP}/analytics/sales`, "/v1/shops/{shop}/analytics/{report}[?…]"],
    ["GET", "/v1/nowhere", null],
    ["PUT", "/v1/me", null],
  ])("%s %s belongs to %s", (method, path, want) => {
    expect(findOperation(method, path)?.path ?? null).toBe(want);
  });

  it("every endpoint object calls an operation of the catalogue", async () => {
    const f = stubFetch([[200, "{}"]]);
    ApiClient.configure({ baseUrl: "", getAccessToken: async () => null, fetch: f.fn });
    const called: string[] = [];
    for (const [name, api] of Object.entries(Endpoints)) {
      if (typeof api !== "object" || api === null) continue;
      for (const [op, fn] of Object.entries(api as Record<string, unknown>)) {
        if (typeof fn !== "function" || op === "otpRetrySession" || op === "blockedDetails") continue;
        // Every argument a text or a number is enough to build each path.
        await (fn as (...a: unknown[]) => Promise<unknown>)(SHOP, "id-2", "id-3", "id-4").catch(() => {});
        called.push(`${name}.${op}`);
      }
    }
    const misses = f.sent.map((s) => `${s.method} ${s.url}`).filter((k) => !findOperation(k.split(" ")[0]!, k.split(" ")[1]!));
    expect(misses).toEqual([]);
    expect(f.sent).toHaveLength(called.length);
  });

  it("selling and re-authentication headers override the client's own", async () => {
    const f = stubFetch([[200, "{}"]]);
    ApiClient.configure({ baseUrl: "", getAccessToken: async () => "tok", getHeaders: async () => ({ "X-Selling-As": "held" }), fetch: f.fn });
    await Endpoints.PinsApi.startSelling(SHOP, "u1", "1234");
    await Endpoints.PinsApi.endSelling(SHOP, "ending");
    await Endpoints.PinsApi.resetMine(SHOP, "9999", "123456");
    expect(f.sent.map((x) => [x.headers["X-Selling-As"], x.headers["X-Reauth-Code"] ?? null])).toEqual([
      ["", null],
      ["ending", null],
      ["held", "123456"],
    ]);
    expect(JSON.parse(f.sent[0]!.body!)).toEqual({ userId: "u1", pin: "1234" });
  });

  it("reads the blockers of a refused deletion", () => {
    const refused = (body: unknown) => new ApiError("m", "c", 409, body);
    expect(Endpoints.DeletionApi.blockedDetails(refused({ error: { code: "deletion_blocked", details: { blockers: [{ kind: "payout" }] } } }))).toEqual([{ kind: "payout" }]);
    expect(Endpoints.DeletionApi.blockedDetails(refused({ error: { code: "deletion_blocked" } }))).toEqual([]);
    expect(Endpoints.DeletionApi.blockedDetails(refused({ error: { code: "other" } }))).toBeNull();
  });
});
