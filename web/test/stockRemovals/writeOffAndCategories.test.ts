import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import type { ExpiryItem } from "../../src/stockRemovals/expiryRepo";
import { removalNameIssue, RemovedItemCategoriesDbRepo, type RemovalCategory } from "../../src/stock/removedItemCategoriesRepo";
import { planWriteOff } from "../../src/stockRemovals/writeOff";

const item: ExpiryItem = {
  batchId: "b1", itemId: "milk", optionId: null, locationId: "l1", itemName: "Milk", variantName: null, locationName: "Front", barcode: null,
  variantBarcode: null, expiryDate: "2026-12-12", daysToExpiry: -1, urgency: "expired", qtyRemaining: 4, qtyInitial: 10, cost: 3,
};
const cat = (id: string, name: string): RemovalCategory => ({ id, name, color: "#ef4444", affectsPnl: true, isSystem: false });

describe("write off", () => {
  const gone = { ok: false, message: "Couldn't find that batch. It may have just sold out." };

  it("opens the removal of every unit now left, under the expiry category", async () => {
    const plan = await planWriteOff("s1", item, [cat("d", "Damaged"), cat("e", "EXPIRED goods")], async () => 3);
    expect(plan).toEqual({ ok: true, request: expect.objectContaining({ batchId: "b1", tab: "remove", qty: 3, seenRemaining: 3, categoryId: "e" }) });
    expect(await planWriteOff("s1", item, [cat("d", "Damaged")], async () => 3)).toMatchObject({ ok: true, request: { categoryId: null } });
  });

  it.each<[string, () => Promise<number | null>]>([
    ["gone", async () => null],
    ["sold out", async () => 0],
    ["unreadable", async () => Promise.reject(new Error("offline"))],
    ["not read in time", () => new Promise<number | null>(() => {})],
  ])("a batch %s is not found", async (_name, lookup) => {
    expect(await planWriteOff("s1", item, [], lookup, 30)).toEqual(gone);
  });
});

describe("removal categories on the till", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    ins("removed_item_categories", { id: "sys", shop_id: null, name: "Count correction", affects_pnl: 0, is_system: 1 });
    ins("removed_item_categories", { id: "other", shop_id: "s2", name: "Elsewhere" });
    ins("roles", { id: "r-m", shop_id: "s1", name: "Manager", slug: "manager" });
    ins("role_permissions", { id: "rp-m", role_id: "r-m", resource: "inventory", actions_mask: 7, shop_id: "s1" });
    ins("user_shop_roles", { id: "usr-m", user_id: "m", shop_id: "s1", role_id: "r-m" });
    ins("roles", { id: "r-v", shop_id: "s1", name: "Viewer", slug: "viewer" });
    ins("role_permissions", { id: "rp-v", role_id: "r-v", resource: "inventory", actions_mask: 1, shop_id: "s1" });
    ins("user_shop_roles", { id: "usr-v", user_id: "v", shop_id: "s1", role_id: "r-v" });
  });
  afterAll(() => d.close());

  it("adds a category through the write path and edits whether it counts against profit", async () => {
    const manager = { shopId: "s1", userId: "m" };
    const { id } = await RemovedItemCategoriesDbRepo.create(manager, { name: "  Expired ", color: "#123456", affectsPnl: true });
    await RemovedItemCategoriesDbRepo.edit(manager, id, { name: "Expired", color: "#3b82f6", affectsPnl: false });
    expect(await RemovedItemCategoriesDbRepo.list("s1")).toEqual([
      { id: "sys", name: "Count correction", color: "#ef4444", affectsPnl: false, isSystem: true },
      { id, name: "Expired", color: "#3b82f6", affectsPnl: false, isSystem: false },
    ]);
  });

  it("refuses a name out of bounds and a role that may only look", async () => {
    expect(removalNameIssue("  ")).toBe("Name is required");
    expect(removalNameIssue("x".repeat(51))).toBe("Max 50 characters");
    await expect(RemovedItemCategoriesDbRepo.create({ shopId: "s1", userId: "v" }, { name: "Stolen", color: "#ef4444", affectsPnl: true })).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
  });
});
