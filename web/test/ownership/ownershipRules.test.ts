// Golden tables of the ownership rules: typed names, days before a purge, fates and blockers, and
// which refusals mean the open shop is gone.
import { describe, expect, it } from "vitest";
import { ApiError } from "../../src/api/errors";
import { OwnershipRules, type AccountCheck } from "../../src/ownership/ownershipRules";
import { lostNoticeText } from "../../src/ownership/LostShopNotice";
import { LOST_SHOP_NAME_UNKNOWN } from "../../src/ownership/ownershipCopy";

const SHOP = "0b6f3c1e-1111-4a2b-9c3d-000000000001";
const OTHER = "0b6f3c1e-2222-4a2b-9c3d-000000000002";

describe("nameMatches", () => {
  it.each([
    ["Mama Put", "Mama Put", true],
    ["  Mama   Put ", "Mama Put", true],
    ["Mama\tPut", "Mama  Put", true],
    ["mama put", "Mama Put", false],
    ["Mama Pu", "Mama Put", false],
    ["   ", "   ", false],
    ["", "", false],
  ])("%j against %j is %s", (typed, name, want) => {
    expect(OwnershipRules.nameMatches(typed, name)).toBe(want);
  });
});

describe("daysLeft", () => {
  const now = Date.parse("2026-12-14T10:00:00Z");
  it.each([
    ["2027-01-13T10:00:00Z", 30],
    ["2027-01-13T09:59:59Z", 30],
    ["2026-12-14T10:00:01Z", 1],
    ["2026-12-14T10:00:00Z", 0],
    ["2026-12-01T00:00:00Z", 0],
    ["not a date", 0],
    [null, 0],
  ])("%j leaves %i days", (time, want) => {
    expect(OwnershipRules.daysLeft(time, now)).toBe(want);
  });
});

describe("errorMessage", () => {
  it.each([
    [new ApiError("x", "reauth_invalid", 403, null), "That code is wrong or has expired. Send a new one."],
    [new ApiError("x", "restore_with_account", 409, null), "This shop comes back when you restore your account."],
    [new ApiError("server text", "transfer_exists", 409, null), "This shop already has a handover in progress."],
    [new ApiError("Server said no", "teapot", 418, null), "Server said no"],
    [new ApiError("", "something_new", 409, null), "Something went wrong. Try again."],
    [new Error(""), "Something went wrong. Try again."],
    // Unknown failures read as plain sentences, never as the client's technical text.
    [new TypeError("Load failed"), "No internet. Check the connection and try again."],
    [undefined, "Something went wrong. Try again."],
  ])("%#", (error, want) => {
    expect(OwnershipRules.errorMessage(error)).toBe(want);
  });
});

describe("the e-mailed code's field and resend wait", () => {
  it.each([["123456", "123456"], [" 12-34 56 ", "123456"], ["1234567", "123456"], ["abc", ""], ["12a45", "1245"]])("keeps %j as %j", (typed, kept) => {
    expect(OwnershipRules.cleanCode(typed)).toBe(kept);
  });

  it.each([[null, 0, true], [1, 0, false], [0, 0, true]])("resend wait until %j at %j: may send %j", (after, now, ok) => {
    expect(OwnershipRules.mayResend(after, now)).toBe(ok);
  });
});

describe("fates and account blockers", () => {
  const check: AccountCheck = {
    blockers: [{ code: "unpaid", message: "An invoice is unpaid" }],
    owned_shops: [
      { shop_id: "a", name: "Corner Store", blockers: [{ code: "transfer_live", message: "A handover is running" }] },
      { shop_id: "b", name: "Kiosk", blockers: [{ code: "payout_pending", message: "A payout is on its way" }] },
      { shop_id: "c", name: "Annex", blockers: [] },
    ],
  };

  it("hands over a shop with a live handover and deletes the rest by default", () => {
    expect(OwnershipRules.defaultFates(check)).toEqual({ a: "transfer", b: "delete", c: "delete" });
    expect(OwnershipRules.canHandOver(check.owned_shops[0]!)).toBe(true);
    expect(OwnershipRules.canHandOver(check.owned_shops[1]!)).toBe(false);
  });

  it("counts the account's blockers and those of shops not handed over, named by shop", () => {
    expect(OwnershipRules.accountBlockers(check, OwnershipRules.defaultFates(check)).map((b) => b.message)).toEqual([
      "An invoice is unpaid",
      "Kiosk: A payout is on its way",
    ]);
    expect(OwnershipRules.accountBlockers(check, { a: "delete" }).map((b) => b.message)).toEqual([
      "An invoice is unpaid",
      "Corner Store: A handover is running",
      "Kiosk: A payout is on its way",
    ]);
    expect(OwnershipRules.accountBlockers({ blockers: [], owned_shops: [check.owned_shops[2]!] }, {})).toEqual([]);
  });
});

describe("shopRefusal", () => {
  it.each([
    ["shop_unavailable", `/v1/shops/${SHOP}/products`, SHOP, "shop_unavailable"],
    ["shop_pending_deletion", `/v1/shops/${SHOP}`, SHOP, "shop_pending_deletion"],
    ["device_removed", `/v1/exports?shop_id=${SHOP}&kind=sales`, SHOP, "device_removed"],
    ["shop_unavailable", `/v1/shops/${OTHER}/products`, SHOP, null],
    ["shop_unavailable", `/v1/shops/${SHOP}extra/products`, SHOP, null],
    ["shop_unavailable", `/v1/exports?shop_id=${OTHER}`, SHOP, null],
    ["shop_unavailable", `/v1/shops/${SHOP}/products`, null, null],
    ["forbidden", `/v1/shops/${SHOP}/products`, SHOP, null],
    [null, `/v1/shops/${SHOP}/products`, SHOP, null],
  ])("%s on %s", (code, path, current, want) => {
    expect(OwnershipRules.shopRefusal(code, path, current)).toBe(want);
  });
});

describe("syncRefusal", () => {
  it.each([
    ["http_403:shop_pending_deletion", "shop_pending_deletion"],
    ["http_403:shop_unavailable:No access", "shop_unavailable"],
    ["http_401:device_removed", "device_removed"],
    ["http_403:forbidden", null],
    ["network:timeout", null],
    ["shop_unavailable", null],
    [null, null],
  ])("%j", (error, want) => {
    expect(OwnershipRules.syncRefusal(error)).toBe(want);
  });

  it("believes a removed device without asking the shop list", () => {
    expect(OwnershipRules.confirmWithShopList("device_removed")).toBe(false);
    expect(OwnershipRules.confirmWithShopList("shop_unavailable")).toBe(true);
  });
});

describe("the lost-shop notice", () => {
  it.each([
    ["shop_pending_deletion", "This shop was deleted", "You can restore Kiosk from your shop list, or choose another shop."],
    ["shop_deleted", "This shop was deleted", "Kiosk isn't available any more. Choose a shop to keep working."],
    ["member_removed", "You no longer have access", "Kiosk isn't available any more. Choose a shop to keep working."],
    // The start-up's remembered shop, whose name is no longer known.
    ["shop_unavailable", "You no longer have access", "The shop you last opened isn't available any more. Choose a shop to keep working.", LOST_SHOP_NAME_UNKNOWN],
  ])("%s", (reason, title, body, name = "Kiosk") => {
    expect(lostNoticeText(name, reason)).toEqual({ title, body });
  });
});
