// The price checker's look-ups and settings, and the stock reserve, against the backend double.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { resetAllStores } from "../../src/state/resets";
import { Helpers } from "../../src/selling/money";
import { PriceCheckScreen, usePriceCheckStore } from "../../src/selling/priceCheckerMode";
import { PriceCheckerSettingsRemoteRepo, PriceCheckRemoteRepo, PriceCheckScreenRemoteRepo } from "../../src/selling/priceCheckerRepo";
import { StockReserveRemoteRepo } from "../../src/selling/stockReserve";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let BARCODE: string;
let offline: boolean;
const money = (n: number) => Helpers.currencyFormat(n, "NGN");

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  const item = await seedId("item:1");
  // The product's code is on its barcode row, where the product form puts it.
  const store = (dev as unknown as { store: { allRows(t: string): { item_id: string; barcode: string }[] } }).store;
  BARCODE = store.allRows("item_barcodes").find((b) => b.item_id === item)!.barcode;
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  const token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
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
afterEach(() => {
  vi.useRealTimers();
  resetAllStores();
});

describe("price checks", () => {
  it("a known code shows its price for 8 seconds; an unknown one and a failure say so", async () => {
    expect(await PriceCheckRemoteRepo.lookup(SHOP, BARCODE)).toMatchObject({ name: "Rice (small)", prices: [{ price: 3100, sale_price: null }] });
    expect(await PriceCheckRemoteRepo.lookup(SHOP, "0000000")).toBeNull();

    const tones: string[] = [];
    const found = await PriceCheckScreen.check(SHOP, BARCODE, money, (t) => tones.push(t));
    expect(found).toMatchObject({ title: "Rice (small)", price: "₦3,100", holdMs: 8000 });
    expect((await PriceCheckScreen.check(SHOP, "0000000", money, (t) => tones.push(t)))?.title).toBe("We couldn't find that item");
    offline = true;
    expect((await PriceCheckScreen.check(SHOP, BARCODE, money, (t) => tones.push(t)))?.title).toBe("Can't check prices right now");
    expect(tones).toEqual(["found", "miss", "miss"]);
  });

  it("a later scan replaces an earlier one still on its way, and an answer clears after its time", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const first = PriceCheckScreen.check(SHOP, "0000000", money);
    const second = PriceCheckScreen.check(SHOP, BARCODE, money);
    expect(await first).toBeNull();
    expect((await second)?.title).toBe("Rice (small)");
    vi.advanceTimersByTime(7999);
    expect(usePriceCheckStore.getState().result?.title).toBe("Rice (small)");
    vi.advanceTimersByTime(1);
    expect(usePriceCheckStore.getState().result).toBeNull();
  });

  it("the screen's promotions and the kiosk's settings are read and saved", async () => {
    expect(await PriceCheckScreenRemoteRepo.get(SHOP)).toEqual({ theme: null, promos: [] });
    await PriceCheckerSettingsRemoteRepo.update(SHOP, { showPromos: false });
    expect(await PriceCheckerSettingsRemoteRepo.get(SHOP)).toEqual({ showPromos: false });
  });
});

describe("the stock reserve", () => {
  it("is read and saved; a value out of range or a lost connection fails with the one sentence", async () => {
    expect(await StockReserveRemoteRepo.get(SHOP)).toBe(0);
    expect(await StockReserveRemoteRepo.set(SHOP, 3)).toBe(3);
    expect(await StockReserveRemoteRepo.get(SHOP)).toBe(3);
    await expect(StockReserveRemoteRepo.set(SHOP, 6)).rejects.toThrow("Couldn't save that. Try again.");
    offline = true;
    await expect(StockReserveRemoteRepo.set(SHOP, 2)).rejects.toThrow("Couldn't save that. Try again.");
  });
});
