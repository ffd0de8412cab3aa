// Saving the receipt designer: the shop's settings row through the local write path on the till (and
// what the next printed receipt then uses), the server's call in a browser, the mirrored default
// receipt method, and the failures a person sees.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { useStartupStore } from "../../src/app/startupStore";
import type { DashboardData } from "../../src/app/startupData";
import { setBridgeForTests } from "../../src/native/bridge";
import type { PrintDoc } from "../../src/printing/documentPrintBlocks";
import { DEFAULT_RECEIPT_CONFIG } from "../../src/printing/receiptPrintDoc";
import { ReceiptPrintPorts } from "../../src/printing/receiptPrintPorts";
import { ReceiptPrint } from "../../src/printing/receiptPrintTill";
import { LoadedShopSettings } from "../../src/receiptDesigner/loadedShopSettings";
import { initialReceiptForm, type ReceiptForm } from "../../src/receiptDesigner/receiptForm";
import { ShopSettingsHandler } from "../../src/receiptDesigner/receiptSettingsSave";
import { RECEIPT_METHOD_KEY, ReceiptPrefsRepo } from "../../src/selling/checkoutReceipt";
import { useAuthStore } from "../../src/state/auth";
import type { KeyValue } from "../../src/staff/webStorage";
import { sampleReceipt } from "../printing/printFixtures";

const memoryKv = (): KeyValue & { items: Map<string, string> } => {
  const items = new Map<string, string>();
  return { items, getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v), removeItem: (k) => void items.delete(k) };
};
const signedIn = (id: string, token = "") =>
  useAuthStore.setState({ session: { access_token: token, refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id, email: "", user_metadata: {} } } as never });
const form = (patch: Partial<ReceiptForm> = {}, config: Partial<ReceiptForm["config"]> = {}): ReceiptForm => {
  const f = initialReceiptForm({});
  return { ...f, ...patch, config: { ...f.config, ...config } };
};

describe("on the till", () => {
  let d: NativeDouble;
  const ins = (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  const role = (user: string, mask: number) => {
    ins("roles", { id: `r-${user}`, shop_id: "s1", name: user, slug: user });
    ins("role_permissions", { id: `rp-${user}`, role_id: `r-${user}`, resource: "store_settings", actions_mask: mask, shop_id: "s1" });
    ins("user_shop_roles", { id: `usr-${user}`, user_id: user, shop_id: "s1", role_id: `r-${user}` });
  };
  const settingsRows = () =>
    d.db.prepare("SELECT id, receipt_config, receipt_footer, sellers_note, returns_and_warranty, show_returns_and_warranty, default_receipt_method, currency FROM shop_settings WHERE shop_id = 's1'").all();
  const outbox = () => d.db.prepare("SELECT table_name, row_id FROM sync_outbox ORDER BY id").all();

  beforeEach(async () => {
    d = await bootedDouble();
    role("boss", 15);
    role("viewer", 1);
    signedIn("boss");
    useStartupStore.setState({ data: { shop: { id: "s1", name: "Mama Tee" }, settings: null } as unknown as DashboardData, selectedLocationId: null });
  });
  afterEach(() => {
    d.close();
    ReceiptPrintPorts.reset();
  });

  it("writes the designer's fields onto the shop's settings row and the next receipt prints them at the printer's own width", async () => {
    ins("shop_settings", { id: "set-1", shop_id: "s1", currency: "GHS", receipt_footer: "Old footer" });
    const kv = memoryKv();
    const saved = form(
      { receipt_footer: "Come back soon", sellers_note: "Open on Sundays", returns_and_warranty: "No returns", default_receipt_method: "thermal" },
      { paper_width: "58mm", show_qr_code: false, show_returns_and_warranty: false },
    );
    await ShopSettingsHandler.saveReceiptConfig("s1", saved, kv);

    expect(settingsRows()).toEqual([{
      id: "set-1", receipt_config: JSON.stringify(saved.config), receipt_footer: "Come back soon", sellers_note: "Open on Sundays",
      returns_and_warranty: "No returns", show_returns_and_warranty: 0, default_receipt_method: "thermal", currency: "GHS",
    }]);
    expect(outbox()).toEqual([{ table_name: "shop_settings", row_id: "set-1" }]);
    expect(kv.items.get(RECEIPT_METHOD_KEY)).toBe("thermal");
    // The loaded settings took the values at once, the config as the start-up data holds it.
    expect(useStartupStore.getState().data!.settings).toMatchObject({ receipt_config: saved.config, receipt_footer: "Come back soon" });
    expect(initialReceiptForm(LoadedShopSettings.get("s1"))).toEqual(saved);

    // 58 mm is the preview's paper; a printer saved as 80 mm keeps printing at 80 mm.
    const sent: PrintDoc[] = [];
    ReceiptPrintPorts.configure({
      host: () => ({ kinds: ["network"], print: async (_t, doc) => void sent.push(JSON.parse(doc) as PrintDoc) }),
      savedPrinter: async () => ({ target: { kind: "network", address: "127.0.0.2:9100" }, label: "Counter", paperMm: 80 }),
    });
    await ReceiptPrint.print(sampleReceipt({ receipt_footer: null }));
    const doc = sent[0]!;
    expect(doc.paperMm).toBe(80);
    expect(doc.blocks.map((b) => b.type)).not.toContain("qr");
    expect(doc.blocks).toContainEqual(expect.objectContaining({ type: "text", text: "Come back soon" }));
  });

  it("makes the row under the shop's id when the shop has none", async () => {
    await ShopSettingsHandler.saveReceiptConfig("s1", form(), memoryKv());
    expect(settingsRows()).toMatchObject([{ id: "s1", receipt_config: JSON.stringify(DEFAULT_RECEIPT_CONFIG), receipt_footer: "", default_receipt_method: "" }]);
  });

  it("'Always ask' stores an empty method and removes this till's mirror, so the dialog opens after the next sale", async () => {
    ins("shop_settings", { id: "set-1", shop_id: "s1", default_receipt_method: "pdf" });
    const kv = memoryKv();
    ReceiptPrefsRepo.setMethod("thermal", kv);
    await ShopSettingsHandler.saveReceiptConfig("s1", form({ default_receipt_method: null }), kv);
    expect(settingsRows()).toMatchObject([{ default_receipt_method: "" }]);
    expect(kv.items.has(RECEIPT_METHOD_KEY)).toBe(false);
    expect(ReceiptPrefsRepo.getMethod(useStartupStore.getState().data!.settings!.default_receipt_method, kv)).toBeNull();
  });

  it.each<[string, () => void, string | null, string]>([
    ["a role that may only look", () => signedIn("viewer"), "s1", "You do not have permission"],
    ["no shop", () => {}, null, "No shop selected"],
    ["a write that fails", () => d.db.exec("CREATE TRIGGER no_settings BEFORE UPDATE ON shop_settings BEGIN SELECT RAISE(ABORT, 'disk full'); END;"), "s1", "Failed to save settings"],
  ])("refuses %s: says why, keeps the row, the loaded settings and the mirror", async (_name, arrange, shopId, says) => {
    ins("shop_settings", { id: "set-1", shop_id: "s1", receipt_footer: "Old footer" });
    arrange();
    const kv = memoryKv();
    ReceiptPrefsRepo.setMethod("pdf", kv);
    const failure = await ShopSettingsHandler.saveReceiptConfig(shopId, form({ receipt_footer: "New" }), kv).then(() => null, (e: unknown) => e);
    expect(ShopSettingsHandler.failureText(failure)).toContain(says);
    expect(settingsRows()).toMatchObject([{ receipt_footer: "Old footer" }]);
    expect(outbox()).toEqual([]);
    expect(useStartupStore.getState().data!.settings).toBeNull();
    expect(kv.items.get(RECEIPT_METHOD_KEY)).toBe("pdf");
  });
});

describe("in a browser", () => {
  let dev: DevServer;
  let shop: string;
  beforeAll(async () => {
    dev = await startBackend();
    shop = await seedId("shop:main");
  });
  afterAll(() => dev.close());
  beforeEach(async () => {
    await control(dev, "POST", "/reset");
    setBridgeForTests(null);
    useStartupStore.setState({ data: null, selectedLocationId: null });
  });
  const as = async (email?: string) => {
    const token = (await control(dev, "POST", "/dev-sign-in", email ? { email } : {})).access_token as string;
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  };
  const serverRow = async () => ((await control(dev, "GET", "/rows?table=shop_settings")).rows as any[]).find((r) => r.shop_id === shop);

  it("sends the fields to the server and the fetched settings take them", async () => {
    await as();
    expect(await LoadedShopSettings.fetch(shop)).toMatchObject({ receipt_footer: "Thank you for shopping with us" });
    const kv = memoryKv();
    await ShopSettingsHandler.saveReceiptConfig(shop, form({ receipt_footer: "Web footer", default_receipt_method: "pdf" }, { show_logo: false }), kv);
    expect(await serverRow()).toMatchObject({ receipt_footer: "Web footer", default_receipt_method: "pdf", show_returns_and_warranty: 1 });
    expect(JSON.parse((await serverRow()).receipt_config)).toMatchObject({ show_logo: false });
    expect(LoadedShopSettings.get(shop)).toMatchObject({ receipt_footer: "Web footer" });
    expect(kv.items.get(RECEIPT_METHOD_KEY)).toBe("pdf");
  });

  it("a refused call says the server's failure text and stores nothing", async () => {
    await as("cashier@shop.test");
    const failure = await ShopSettingsHandler.saveReceiptConfig(shop, form({ receipt_footer: "Nope" }), memoryKv()).catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: "DB_ERROR", message: "Failed to save receipt settings" });
    expect(ShopSettingsHandler.failureText(failure)).toBe("Failed to save receipt settings");
    expect((await serverRow()).receipt_footer).toBe("Thank you for shopping with us");
  });
});
