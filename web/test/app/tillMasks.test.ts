// A paired till has no account signed in: the member selling there is known only by their selling
// turn, whose rights must still open the side menu and the sections (the sales log, "My day" from it).
import { beforeEach, describe, expect, it } from "vitest";
import { NavRuntime, SectionAccess } from "../../src/app/navigation";
import { loadMasks, masksReader } from "../../src/app/useSectionAccess";
import { ShopRightsActions } from "../../src/staff/shopRights";
import { resetAllStores } from "../../src/state/resets";

const TILL = { desktop: true, till: true };

describe("whose masks a screen reads", () => {
  it.each([
    ["an account signed in", "s1", "u1", false, { shopId: "s1", userId: "u1" }],
    ["an account signed in during a turn", "s1", "u1", true, { shopId: "s1", userId: "u1" }],
    ["a paired till during a member's turn", "s1", null, true, { shopId: "s1", userId: "" }],
    ["a paired till with nobody selling", "s1", null, false, null],
    ["no shop", null, "u1", true, null],
  ] as const)("%s", (_, shop, user, turn, want) => {
    expect(masksReader(shop, user, turn)).toEqual(want);
  });
});

describe("a cashier's turn on a paired till", () => {
  beforeEach(() => resetAllStores());

  it("opens the sections of the cashier's role and nothing more", async () => {
    ShopRightsActions.set("s1", { permissions: { sales: 3, orders: 1, inventory: 1, customers: 3 }, setup: [], role: "cashier" });
    const reader = masksReader("s1", null, ShopRightsActions.get("s1") !== null)!;
    const masks = await loadMasks(reader.shopId, reader.userId, false);
    const menu = NavRuntime.groups(TILL).flatMap((g) => g.items).filter((i) => SectionAccess.allows(i.id, masks, TILL)).map((i) => i.id);
    expect(menu).toEqual(expect.arrayContaining(["sales", "salesLogs", "products", "customers"]));
    expect(menu).not.toContain("createProduct");
    expect(SectionAccess.state("salesLogs", masks, TILL)).toBe("open");
  });
});
