import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { installAutomationHooks } from "../../src/app/automationHooks";
import { localWriteBus } from "../../src/db/buses";
import { useShopStore } from "../../src/identity/shopStore";

const SHOP = "11111111-1111-4111-8111-111111111111";
let d: NativeDouble;
const page = globalThis as unknown as { window?: Window };

beforeEach(async () => {
  d = await bootedDouble();
  page.window = { addEventListener: () => {} } as unknown as Window;
  useShopStore.getState().setShop({ id: SHOP, name: "Corner Shop" });
});
afterEach(() => {
  delete page.window;
  useShopStore.getState().setShop(null);
  d.close();
});

describe("automation hook", () => {
  it.each([
    ["a normal start", {}],
    ["automation not exactly true", { automation: "true" }],
  ])("is absent in %s", (_label, config) => {
    d.bridge.config = { apiBase: "http://127.0.0.1:8787", ...(config as Record<string, unknown>) };
    installAutomationHooks();
    expect(page.window!.__brenvikAutomation).toBeUndefined();
  });

  it("writes a row of the selected shop through the write path, outbox row and signal included", async () => {
    d.bridge.config = { apiBase: "http://127.0.0.1:8787", automation: true };
    installAutomationHooks();
    const signalled: string[] = [];
    const off = localWriteBus.on((s) => signalled.push(s));
    try {
      await page.window!.__brenvikAutomation!.write("customers", { id: "c1", shop_id: SHOP, name: "Ada", created_by: "u1" });
    } finally {
      off();
    }
    expect(d.db.prepare("SELECT name FROM customers WHERE id = 'c1'").get()).toEqual({ name: "Ada" });
    expect(d.db.prepare("SELECT shop_id, table_name, operation, row_id FROM sync_outbox").all()).toEqual([
      { shop_id: SHOP, table_name: "customers", operation: "upsert", row_id: "c1" },
    ]);
    expect(signalled).toEqual([SHOP]);
  });

  it("refuses a write without a selected shop or a text id", async () => {
    d.bridge.config = { automation: true };
    installAutomationHooks();
    const hooks = page.window!.__brenvikAutomation!;
    await expect(hooks.write("customers", { name: "no id" })).rejects.toThrow("the row needs a text id");
    useShopStore.getState().setShop(null);
    await expect(hooks.write("customers", { id: "c2", name: "Ada" })).rejects.toThrow("no shop is selected");
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
  });
});
