// Switching shop: the same steps on the desktop and in a browser, except the browser's cookie request;
// and the emptied holders never include the signed-in session.
import { describe, expect, it } from "vitest";
import { switchToShop, type SwitchPorts } from "../../src/shops/selectShop";
import { resetShopStores } from "../../src/state/resets";
import { useAuthStore } from "../../src/state/auth";
import { useShopStore } from "../../src/identity/shopStore";
import { GEOCODE_COPY, addressHere, GeocodeFailure } from "../../src/shops/shopGeocode";

function recordingPorts(desktop: boolean, userId: string | null, fail?: "cookie"): { ports: SwitchPorts; steps: string[] } {
  const steps: string[] = [];
  const ports: SwitchPorts = {
    desktop: () => desktop,
    userId: () => userId,
    resetShopState: () => steps.push("reset"),
    remember: async (u, s) => void steps.push(`remember ${u} ${s}`),
    open: (shop, currency) => void steps.push(`open ${String(shop.id)} ${currency}`),
    postCookie: async (u, s) => {
      steps.push(`cookie ${u} ${s}`);
      if (fail === "cookie") throw new Error("refused");
    },
    currencyOf: async () => "GHS",
    refresh: async () => void steps.push("refresh"),
  };
  return { ports, steps };
}

describe("switching shop", () => {
  it.each<[string, boolean, string[]]>([
    ["on the desktop", true, ["reset", "remember u1 s2", "open s2 GHS", "refresh"]],
    ["in a browser", false, ["reset", "remember u1 s2", "open s2 GHS", "cookie u1 s2", "refresh"]],
  ])("%s", async (_, desktop, expected) => {
    const { ports, steps } = recordingPorts(desktop, "u1");
    await switchToShop({ id: "s2", name: "Two" }, ports);
    expect(steps).toEqual(expected);
  });

  it("a refused cookie fails the switch before the page's data is turned", async () => {
    const { ports, steps } = recordingPorts(false, "u1", "cookie");
    await expect(switchToShop({ id: "s2" }, ports)).rejects.toThrow("refused");
    expect(steps.at(-1)).toBe("cookie u1 s2");
  });

  it("emptying the shop's holders keeps the signed-in session and forgets the shop", () => {
    const session = { user: { id: "u1" } } as never;
    useAuthStore.setState({ hasSession: true, session });
    useShopStore.setState({ shopId: "s1", shop: { id: "s1" } });
    resetShopStores();
    expect(useAuthStore.getState()).toMatchObject({ hasSession: true, session });
    expect(useShopStore.getState().shopId).toBeNull();
  });
});

describe("the shop form's location button", () => {
  const at = async () => ({ lat: 6.45, lng: 3.39 });
  type Ports = Partial<{ position: () => Promise<{ lat: number; lng: number }>; reverse: () => Promise<string> }>;
  it.each<[string, Ports, { address: string } | { failure: string }]>([
    ["an address", { reverse: async () => " 12 Market Road, Lagos " }, { address: "12 Market Road, Lagos" }],
    ["blocked location", { position: () => Promise.reject(new GeocodeFailure(GEOCODE_COPY.blocked)) }, { failure: GEOCODE_COPY.blocked }],
    ["no position", { position: () => Promise.reject(new Error("timeout")) }, { failure: GEOCODE_COPY.noPosition }],
    ["no address at the point", { reverse: async () => "" }, { failure: GEOCODE_COPY.noAddress }],
    ["a failed look-up", { reverse: () => Promise.reject(new Error("environment variable not found")) }, { failure: GEOCODE_COPY.lookupFailed }],
  ])("%s", async (_, ports, expected) => {
    const run = addressHere({ position: ports.position ?? at, reverse: ports.reverse ?? (async () => "x") });
    if ("address" in expected) await expect(run).resolves.toBe(expected.address);
    else await expect(run).rejects.toThrow(expected.failure);
  });
});
