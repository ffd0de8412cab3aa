// A shop's label designs against the double: saved by one till and listed by another, the local copy
// when the server cannot answer, entries that cannot be printed dropped, and failures that keep the copy.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { LABEL_PRESETS, copyDesign, type LabelDesign } from "../../src/labels/labelDesign";
import { LABEL_TEMPLATES_KEY, LabelTemplatePrefs } from "../../src/labels/labelTemplatePrefs";
import { setPrinterStorageForTests } from "../../src/printing/printerPrefs";
import { memoryStorage } from "../printing/fakes";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let owner: string;
let cashier: string;
let token: string;
let baseUrl: string;

const mine = (id: string, name: string, heightMm = 25): LabelDesign => ({ ...copyDesign(LABEL_PRESETS[0]!), id, name, heightMm });

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  ApiClient.configure({ baseUrl: "", getAccessToken: async () => token });
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: await seedId("user:cashier") })).access_token;
  token = owner;
  baseUrl = dev.url;
  ApiClient.configure({ baseUrl, getAccessToken: async () => token });
});

describe("LabelTemplatePrefs", () => {
  it("saves, replaces and removes on the server, so another till lists the same designs", async () => {
    const tillA = memoryStorage();
    setPrinterStorageForTests(tillA);
    await LabelTemplatePrefs.save(SHOP, mine("d1", "Jars"));
    expect((await LabelTemplatePrefs.save(SHOP, mine("d2", "Tins"))).map((d) => d.name)).toEqual(["Jars", "Tins"]);
    expect((await LabelTemplatePrefs.save(SHOP, mine("d1", "Jars big", 44))).map((d) => [d.name, d.heightMm])).toEqual([["Jars big", 44], ["Tins", 25]]);

    const tillB = memoryStorage();
    setPrinterStorageForTests(tillB);
    const listed = await LabelTemplatePrefs.list(SHOP);
    expect(listed).toEqual([mine("d1", "Jars big", 44), mine("d2", "Tins")]);
    expect(JSON.parse(tillB.getItem(LABEL_TEMPLATES_KEY + SHOP)!)).toEqual(listed);

    expect(await LabelTemplatePrefs.remove(SHOP, "d1")).toEqual([mine("d2", "Tins")]);
    setPrinterStorageForTests(tillA);
    expect((await LabelTemplatePrefs.list(SHOP)).map((d) => d.id)).toEqual(["d2"]);
  });

  it("lists the local copy, valid entries only, when the server does not answer", async () => {
    const till = memoryStorage({
      [LABEL_TEMPLATES_KEY + SHOP]: JSON.stringify([mine("d1", "Jars"), { id: "bad", name: "No roll", heightMm: 30, lines: [] }, { ...mine("d3", "Odd"), heightMm: "30" }]),
    });
    setPrinterStorageForTests(till);
    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => token });
    expect(await LabelTemplatePrefs.list(SHOP)).toEqual([mine("d1", "Jars")]);
    till.setItem(LABEL_TEMPLATES_KEY + SHOP, "{not json");
    expect(await LabelTemplatePrefs.list(SHOP)).toEqual([]);
  });

  it("throws on a refused save or removal and keeps the copy as it was", async () => {
    const till = memoryStorage();
    setPrinterStorageForTests(till);
    await LabelTemplatePrefs.save(SHOP, mine("d1", "Jars"));
    const before = till.getItem(LABEL_TEMPLATES_KEY + SHOP);
    token = cashier; // may read the designs, not change them
    await expect(LabelTemplatePrefs.save(SHOP, mine("d2", "Tins"))).rejects.toMatchObject({ status: 403 });
    await expect(LabelTemplatePrefs.remove(SHOP, "d1")).rejects.toMatchObject({ status: 403 });
    expect(till.getItem(LABEL_TEMPLATES_KEY + SHOP)).toBe(before);
    expect((await LabelTemplatePrefs.list(SHOP)).map((d) => d.id)).toEqual(["d1"]);
  });
});
