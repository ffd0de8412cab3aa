// Favourites against the backend double: saved on the server and mirrored locally; a refusal or a
// lost connection puts the old list back.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { resetAllStores } from "../../src/state/resets";
import { Favourites, useFavouritesStore } from "../../src/selling/cartFavourites";
import type { KeyValue } from "../../src/staff/webStorage";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let token: string;
let offline: boolean;
const items: string[] = [];

function mapStorage(): KeyValue & { m: Map<string, string> } {
  const m = new Map<string, string>();
  return { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  for (const n of [1, 2]) items.push(await seedId(`item:${n}`));
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  offline = false;
  resetAllStores();
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
});

describe("favourites", () => {
  it("a star is saved on the server and read back by a fresh page", async () => {
    const kv = mapStorage();
    await Favourites.load(SHOP, "u1", kv);
    expect(await Favourites.toggle(SHOP, "u1", items[0]!, kv)).toBeNull();
    expect(await Favourites.toggle(SHOP, "u1", items[1]!, kv)).toBeNull();
    expect(await Favourites.toggle(SHOP, "u1", items[0]!, kv)).toBeNull();
    resetAllStores();
    await Favourites.load(SHOP, "u1", mapStorage());
    expect(useFavouritesStore.getState().ids).toEqual([items[1]]);
    expect(JSON.parse(kv.m.get(`pos-favourites:${SHOP}:u1`)!)).toEqual([items[1]]);
  });

  it("a refused or unsent change goes back, with the message; offline the local copy is shown", async () => {
    const kv = mapStorage();
    await Favourites.load(SHOP, "u1", kv);
    await Favourites.toggle(SHOP, "u1", items[0]!, kv);
    await control(dev, "POST", "/faults", { route: "rest", method: "PUT", status: 503, times: 1 });
    expect(await Favourites.toggle(SHOP, "u1", items[1]!, kv)).toBe("Couldn't save your favourites. Try again.");
    expect(useFavouritesStore.getState().ids).toEqual([items[0]]);
    offline = true;
    expect(await Favourites.toggle(SHOP, "u1", items[1]!, kv)).toBe("Couldn't save your favourites. Try again.");
    resetAllStores();
    await Favourites.load(SHOP, "u1", kv);
    expect(useFavouritesStore.getState().ids).toEqual([items[0]]);
  });
});
