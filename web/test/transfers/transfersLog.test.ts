import { afterEach, beforeEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { NO_TRANSFER_FILTERS, TransfersListDbRepo, type TransfersFilters } from "../../src/transfers/transfersRepo";

const SHOP = "shop-t";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();

let d: NativeDouble;

function insert(table: string, row: Record<string, unknown>): void {
  const cols = Object.keys(row);
  d.db.prepare(`INSERT INTO ${table} (${cols.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`).run(...Object.values(row));
}

beforeEach(async () => {
  d = await bootedDouble();
  insert("roles", { id: "r-m", shop_id: SHOP, name: "Manager", slug: "manager" });
  insert("roles", { id: "r-c", shop_id: SHOP, name: "Clerk", slug: "clerk" });
  insert("role_permissions", { id: "p-m", role_id: "r-m", resource: "transfers", actions_mask: 15, shop_id: SHOP });
  insert("role_permissions", { id: "p-c", role_id: "r-c", resource: "transfers", actions_mask: 3, view_own_records: 1, shop_id: SHOP });
  insert("role_permissions", { id: "p-w", role_id: "r-m", resource: "sales", actions_mask: 15, read_window_hours: 1, shop_id: SHOP });
  insert("user_shop_roles", { id: "u1", user_id: "manager", shop_id: SHOP, role_id: "r-m" });
  insert("user_shop_roles", { id: "u2", user_id: "clerk", shop_id: SHOP, role_id: "r-c" });
  insert("users", { id: "clerk", full_name: "Chidi Eze", email: "clerk@shop.test" });
  insert("shop_locations", { id: "front", name: "Front", shop_id: SHOP });
  insert("shop_locations", { id: "back", name: "Back", shop_id: SHOP });
  // id, days ago, from, to, by, live item quantities, deleted item quantities
  const transfers: Array<[string, number, string, string, string, number[], number[]]> = [
    ["a", 1, "front", "back", "manager", [2, 3], []],
    ["b", 3, "back", "front", "clerk", [1], [4]],
    ["c", 5, "front", "back", "manager", [1, 1, 1], []],
    ["emptied", 6, "front", "back", "manager", [], [5]],
    ["old", 100, "front", "back", "manager", [9], []],
  ];
  for (const [id, ago, from, to, by, live, gone] of transfers) {
    insert("inventory_transfers", { id, shop_id: SHOP, transfer_from: from, transfer_to: to, transferred_by: by, created_at: daysAgo(ago) });
    [...live.map((q) => [q, null]), ...gone.map((q) => [q, daysAgo(ago)])].forEach(([q, deleted], n) =>
      insert("transfer_items", { id: `${id}-${n}`, transfer_id: id, inventory_id: `p${n}`, quantity_moved: q, shop_id: SHOP, deleted_at: deleted }),
    );
  }
  insert("inventory_transfers", { id: "gone", shop_id: SHOP, transfer_from: "front", transfer_to: "back", transferred_by: "manager", created_at: daysAgo(2), deleted_at: daysAgo(1) });
  insert("transfer_items", { id: "gone-0", transfer_id: "gone", inventory_id: "p0", quantity_moved: 7, shop_id: SHOP });
});
afterEach(() => d.close());

const log = (more: Partial<TransfersFilters> = {}, userId = "manager") =>
  TransfersListDbRepo.getTransfersLog({ ...NO_TRANSFER_FILTERS, ...more }, { shopId: SHOP, userId, now: NOW });

it.each<[string, Partial<TransfersFilters>, string, string[], number, number]>([
  ["90 days, newest first, only transfers with live items", {}, "manager", ["a", "b", "c"], 3, 9],
  ["a start before 90 days ago stops at 90 days", { start: daysAgo(200) }, "manager", ["a", "b", "c"], 3, 9],
  ["from a location", { fromLocationId: "back" }, "manager", ["b"], 1, 1],
  ["to a location", { toLocationId: "back" }, "manager", ["a", "c"], 2, 8],
  ["at least two live items", { minItems: 2 }, "manager", ["a", "c"], 2, 8],
  ["at most two live items", { maxItems: 2 }, "manager", ["a", "b"], 2, 6],
  ["between start and end", { start: daysAgo(4), end: daysAgo(2) }, "manager", ["b"], 1, 1],
  ["own records only", {}, "clerk", ["b"], 1, 1],
])("%s", async (_what, filters, user, ids, count, moved) => {
  const a = await log(filters, user);
  expect([a.data.map((r) => r.id), a.totals]).toEqual([ids, { totalTransfers: count, itemsMoved: moved }]);
});

it("rows carry names and the live item count; the detail lists only live items", async () => {
  const [b] = (await log({ fromLocationId: "back" })).data;
  expect(b).toEqual({ id: "b", createdAt: daysAgo(3), fromId: "back", fromName: "Back", toId: "front", toName: "Front", userId: "clerk", userName: "Chidi Eze", itemCount: 1, quantity: 1 });
  const detail = await TransfersListDbRepo.getTransferDetail(SHOP, "b");
  expect(detail.items.map((i) => [i.id, i.quantityMoved])).toEqual([["b-0", 1]]);
  await expect(TransfersListDbRepo.getTransferDetail(SHOP, "gone")).rejects.toMatchObject({ message: "Transfer not found" });
});
