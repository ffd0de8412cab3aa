import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests, type EventMessage, type NativeBridge } from "../../src/native/bridge";
import { MediaDescriptors, mediaKey } from "../../src/media/descriptors";
import { ensureMediaEvents, forgetMediaEventsForTests, resolveMediaSrc, useMediaStore } from "../../src/media/mediaStore";
import { resetAllStores } from "../../src/state/resets";

const BASE = "https://cdn.test";
const PATH = "shops/s1/products/i1/images/m1";

// A native side that answers resolve_media from a table and can emit the cache's events.
function fakeCache(answer: (req: Record<string, unknown>) => unknown) {
  const calls: Array<Record<string, unknown>> = [];
  const handlers = new Map<string, Array<(m: EventMessage<unknown>) => void>>();
  let failListen = 0;
  const b: NativeBridge = {
    label: "main",
    config: {},
    invoke: async (cmd, args) => {
      if (cmd !== "resolve_media") throw new Error(`unexpected ${cmd}`);
      const req = (args as { req: Record<string, unknown> }).req;
      calls.push(req);
      return answer(req);
    },
    listen: async (event, cb) => {
      if (failListen > 0) {
        failListen -= 1;
        throw new Error("no bridge yet");
      }
      handlers.set(event, [...(handlers.get(event) ?? []), cb]);
      return () => {};
    },
    emit: async () => null,
    emitTo: async () => null,
  };
  return {
    bridge: b,
    calls,
    failNextListen: () => (failListen = 1),
    listeners: (event: string) => handlers.get(event)?.length ?? 0,
    fire: (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ event, id: 1, payload })),
  };
}

const thumb = MediaDescriptors.fromImgPath({ path: PATH, variant: "thumb" }, BASE)!;
const medium = MediaDescriptors.fromImgPath({ path: PATH, variant: "medium" }, BASE)!;
const entry = (d: typeof thumb) => useMediaStore.getState().resolvedSrcs[mediaKey(d)];

beforeEach(() => {
  resetAllStores();
  forgetMediaEventsForTests();
});
afterEach(() => setBridgeForTests(null));

describe("resolving a descriptor", () => {
  it("in a browser shows the remote address and asks nothing", async () => {
    expect(await resolveMediaSrc(thumb, BASE)).toBe(false);
    expect(entry(thumb)).toEqual({ src: `${BASE}/${PATH}/thumb.webp`, isLocal: false });
  });

  it.each([
    ["hit", { localPath: "brenvik-media://localhost/a.webp?v=1", remoteUrl: "r", status: "hit" }, { src: "brenvik-media://localhost/a.webp?v=1", isLocal: true }],
    ["miss", { localPath: null, remoteUrl: `${BASE}/${PATH}/thumb.webp`, status: "miss" }, { src: `${BASE}/${PATH}/thumb.webp`, isLocal: false }],
    ["failed without an address", { localPath: null, remoteUrl: null, status: "failed" }, { src: null, isLocal: false }],
  ])("stores the answer of a %s", async (_s, answer, expected) => {
    const cache = fakeCache(() => answer);
    setBridgeForTests(cache.bridge);
    await resolveMediaSrc(thumb, BASE);
    expect(cache.calls).toEqual([{ normalizedPath: PATH, variant: "thumb", mediaType: "image", remoteUrl: `${BASE}/${PATH}/thumb.webp` }]);
    expect(entry(thumb)).toEqual(expected);
  });

  it("falls back to the remote address when the command fails", async () => {
    setBridgeForTests(fakeCache(() => Promise.reject(new Error("media cache not available"))).bridge);
    await resolveMediaSrc(thumb, BASE);
    expect(entry(thumb)).toEqual({ src: `${BASE}/${PATH}/thumb.webp`, isLocal: false });
  });

  it("asks once per key: two variants are two keys, a second view of a key asks nothing", async () => {
    const cache = fakeCache((req) => ({ localPath: null, remoteUrl: `${BASE}/${req.normalizedPath}/${req.variant}.webp`, status: "miss" }));
    setBridgeForTests(cache.bridge);
    await resolveMediaSrc(thumb, BASE);
    await resolveMediaSrc(medium, BASE);
    await resolveMediaSrc({ ...thumb }, BASE);
    expect(cache.calls.map((c) => c.variant)).toEqual(["thumb", "medium"]);
  });

  it("sends an address on another host as the remote address unchanged", async () => {
    const cache = fakeCache(() => ({ localPath: null, remoteUrl: "https://other.example/p.webp", status: "miss" }));
    setBridgeForTests(cache.bridge);
    await resolveMediaSrc(MediaDescriptors.fromImgPath({ path: "https://other.example/p.webp", variant: "small" }, BASE)!, BASE);
    expect(cache.calls[0]).toMatchObject({ normalizedPath: "https://other.example/p.webp", remoteUrl: "https://other.example/p.webp" });
  });

  it("does not ask the cache for a plain http address", async () => {
    const cache = fakeCache(() => ({ localPath: null, remoteUrl: null, status: "miss" }));
    setBridgeForTests(cache.bridge);
    const plain = MediaDescriptors.fromPlainPath("http://x.example/a.png")!;
    await resolveMediaSrc(plain, BASE);
    expect(cache.calls).toEqual([]);
    expect(entry(plain)).toEqual({ src: "http://x.example/a.png", isLocal: false });
  });
});

describe("the cache's events", () => {
  it("switch every view of a key to the local copy without a new resolution", async () => {
    const cache = fakeCache(() => ({ localPath: null, remoteUrl: `${BASE}/${PATH}/thumb.webp`, status: "miss" }));
    setBridgeForTests(cache.bridge);
    await ensureMediaEvents();
    await resolveMediaSrc(thumb, BASE);
    cache.fire("media-cached", { key: mediaKey(thumb), localUrl: "brenvik-media://localhost/t.webp?v=1" });
    await resolveMediaSrc(thumb, BASE);
    expect(entry(thumb)).toEqual({ src: "brenvik-media://localhost/t.webp?v=1", isLocal: true });
    expect(cache.calls).toHaveLength(1);
    expect(entry(medium)).toBeUndefined();
  });

  it("keep a local copy that arrived before the answer of a miss", async () => {
    let release!: () => void;
    const cache = fakeCache(() => new Promise((r) => (release = () => r({ localPath: null, remoteUrl: "https://cdn.test/x", status: "miss" }))));
    setBridgeForTests(cache.bridge);
    await ensureMediaEvents();
    const pending = resolveMediaSrc(thumb, BASE);
    await vi.waitFor(() => expect(cache.calls).toHaveLength(1));
    cache.fire("media-cached", { key: mediaKey(thumb), localUrl: "brenvik-media://localhost/t.webp" });
    release();
    await pending;
    expect(entry(thumb)).toEqual({ src: "brenvik-media://localhost/t.webp", isLocal: true });
  });

  it("leave the remote address on a download error and go to the console", async () => {
    const cache = fakeCache(() => ({ localPath: null, remoteUrl: `${BASE}/${PATH}/thumb.webp`, status: "miss" }));
    setBridgeForTests(cache.bridge);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await ensureMediaEvents();
    await resolveMediaSrc(thumb, BASE);
    cache.fire("media-cache-error", { key: mediaKey(thumb), error: "HTTP 404 Not Found" });
    expect(entry(thumb)).toEqual({ src: `${BASE}/${PATH}/thumb.webp`, isLocal: false });
    expect(warn.mock.calls).toEqual([
      ["[media-cache-error] key:", mediaKey(thumb)],
      ["[media-cache-error] msg:", "HTTP 404 Not Found"],
    ]);
    warn.mockRestore();
  });

  it("are subscribed once per window, and again after a failed try", async () => {
    const cache = fakeCache(() => null);
    setBridgeForTests(cache.bridge);
    cache.failNextListen();
    await ensureMediaEvents();
    expect(cache.listeners("media-cached")).toBe(0);
    await ensureMediaEvents();
    await ensureMediaEvents();
    expect(cache.listeners("media-cached")).toBe(1);
    expect(cache.listeners("media-cache-error")).toBe(1);
  });

  it("are forgotten with the rest of the state at sign-out", async () => {
    setBridgeForTests(fakeCache(() => ({ localPath: "brenvik-media://localhost/a", remoteUrl: null, status: "hit" })).bridge);
    await resolveMediaSrc(thumb, BASE);
    resetAllStores();
    expect(useMediaStore.getState().resolvedSrcs).toEqual({});
  });
});
