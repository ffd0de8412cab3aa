// The logo a document carries: the cached copy on the desktop, the remote address otherwise, and
// what a refused or failed read gives.
import { describe, expect, it } from "vitest";
import { buildLogoDataUri, type LogoDeps } from "../../src/exports/pdfRoute";

const REMOTE = "https://cdn.test/shops/s/logo/small.webp";
const LOCAL = "brenvik-media://localhost/images/ab/logo.webp";

function deps(o: { desktop: boolean; cached?: string | null | Error; answer?: number | Error }) {
  const fetched: string[] = [];
  const d: LogoDeps = {
    desktop: () => o.desktop,
    cachedSmall: async () => {
      if (o.cached instanceof Error) throw o.cached;
      return o.cached ?? null;
    },
    fetch: (async (url: string) => {
      fetched.push(url);
      if (o.answer instanceof Error) throw o.answer;
      return new Response(new Uint8Array([1, 2, 3]), { status: o.answer ?? 200, headers: { "content-type": "image/webp" } });
    }) as typeof fetch,
  };
  return { d, fetched };
}

describe("buildLogoDataUri", () => {
  it.each([
    ["desktop, cached", { desktop: true, cached: LOCAL }, LOCAL, "data:image/webp;base64,AQID"],
    ["desktop, cache fails", { desktop: true, cached: new Error("no cache") }, REMOTE, "data:image/webp;base64,AQID"],
    ["browser", { desktop: false, cached: LOCAL }, REMOTE, "data:image/webp;base64,AQID"],
    ["refused", { desktop: true, answer: 404 }, REMOTE, null],
    ["unreachable", { desktop: false, answer: new TypeError("Failed to fetch") }, REMOTE, REMOTE],
  ] as const)("%s", async (_what, o, fetchedUrl, result) => {
    const { d, fetched } = deps(o);
    expect(await buildLogoDataUri(REMOTE, d)).toBe(result);
    expect(fetched).toEqual([fetchedUrl]);
  });

  it("no address, no fetch", async () => {
    const { d, fetched } = deps({ desktop: true });
    expect(await buildLogoDataUri(null, d)).toBeNull();
    expect(fetched).toEqual([]);
  });
});
