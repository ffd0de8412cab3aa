// The products screen's status actions against the backend double, through its REST path: a product
// and a variant switched off and on, the storefront listing, and a manager without the shop-settings
// right refused, with the list put back and the failure said plainly.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ItemStatusActions, type StatusChangeHooks } from "../../src/catalogue/itemStatusActions";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let token = "";
let SHOP = "";
let RICE = "";
const OPTION = "0b7f1c2e-4d1a-4c55-9a61-3e1f00000042";

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, RICE] = await Promise.all(["shop:main", "item:1"].map(seedId)) as [string, string];
});
afterAll(() => dev?.close());

async function signIn(email: string) {
  token = await resetSignedIn(dev, email);
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  // One variant of the rice, live and on sale.
  await control(dev, "POST", "/changes", {
    shop_id: SHOP, changes: [{ table: "item_options", row: { id: OPTION, shop_id: SHOP, item_id: RICE, name: "5kg", is_active: 1 } }],
  });
}
const row = async (table: string, id: string) => (await control(dev, "GET", `/rows?table=${table}&id=${id}`)).row;

/** What the screen saw, in order. */
function screen() {
  const seen: string[] = [];
  const hooks: StatusChangeHooks = {
    apply: () => seen.push("apply"),
    undo: () => seen.push("undo"),
    reload: () => seen.push("reload"),
    say: (text, tone) => seen.push(`${tone}: ${text}`),
  };
  return { seen, hooks };
}
// No user: the till's local path is not taken, the server is asked.
const target = () => ({ shopId: SHOP, itemId: RICE, userId: null });

describe("status actions at the double", () => {
  beforeEach(() => signIn("owner@shop.test"));

  it("the owner switches the product off and on, with its variant, then the variant alone", async () => {
    const s = screen();
    expect(await ItemStatusActions.product(target(), "deactivate", s.hooks)).toBe(true);
    expect([(await row("inventory", RICE)).is_active, (await row("item_options", OPTION)).is_active]).toEqual([0, 0]);
    expect(await ItemStatusActions.product(target(), "reactivate", s.hooks)).toBe(true);
    expect([(await row("inventory", RICE)).is_active, (await row("item_options", OPTION)).is_active]).toEqual([1, 1]);
    expect(await ItemStatusActions.variant(target(), OPTION, "deactivate", s.hooks)).toBe(true);
    expect([(await row("inventory", RICE)).is_active, (await row("item_options", OPTION)).is_active]).toEqual([1, 0]);
    expect(await ItemStatusActions.variant(target(), OPTION, "reactivate", s.hooks)).toBe(true);
    expect((await row("item_options", OPTION)).is_active).toBe(1);
    expect(s.seen).toEqual([
      "apply", "info: Item deactivated — hidden from POS and marketplace.", "reload",
      "apply", "info: Item reactivated — now visible in POS and marketplace.", "reload",
      "apply", "info: Variant deactivated.", "reload",
      "apply", "info: Variant reactivated.", "reload",
    ]);
  });

  it("the owner lists the product on the storefront and hides it again", async () => {
    const s = screen();
    await ItemStatusActions.listed(target(), true, s.hooks);
    expect((await row("inventory", RICE)).is_public).toBe(1);
    await ItemStatusActions.listed(target(), false, s.hooks);
    expect((await row("inventory", RICE)).is_public).toBe(0);
    expect(s.seen.filter((l) => l.startsWith("info"))).toEqual(["info: Item is now visible on marketplace.", "info: Item hidden from marketplace."]);
  });

  it("a manager may switch products but not list them: refused, the list put back, nothing changed", async () => {
    await signIn("manager@shop.test");
    const before = (await row("inventory", RICE)).is_public;
    const s = screen();
    expect(await ItemStatusActions.listed(target(), !before, s.hooks)).toBe(false);
    expect((await row("inventory", RICE)).is_public).toBe(before);
    expect(s.seen.slice(0, 2)).toEqual(["apply", "undo"]);
    expect(s.seen[2]).toMatch(/^error: Failed to update item visibility: .+/);
    expect(s.seen).not.toContain("reload");
    // Switching products off is theirs to do.
    expect(await ItemStatusActions.product(target(), "deactivate", screen().hooks)).toBe(true);
    expect((await row("inventory", RICE)).is_active).toBe(0);
  });

  it("a failure without a plain sentence of its own reads as the action's retry text", async () => {
    await control(dev, "POST", "/faults", { route: "rest", kind: "fail", status: 500 });
    try {
      const s = screen();
      expect(await ItemStatusActions.variant(target(), OPTION, "deactivate", s.hooks)).toBe(false);
      expect(s.seen[1]).toBe("undo");
      expect(s.seen[2]).toBe("error: Failed to deactivate variant. Please try again.");
    } finally {
      await control(dev, "DELETE", "/faults");
    }
  });
});
