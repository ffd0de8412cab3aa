// Picked plan lines saved as a restock list: named after the plan and the day they are first needed.
// Page thread only; stateless.
import { AppError } from "../api/errors";
import { PurchasesMutations } from "../buying/wishlistMutations";
import { lineQty } from "./restockGroups";
import type { RestockLine } from "./restockTypes";
import { dayMonth } from "./restockWords";

export interface SavedRestockList {
  id: string;
  title: string;
}

export interface SaveRestockArgs {
  shopId: string | null;
  userId: string | null;
  lines: readonly RestockLine[];
  qty: Record<string, number>;
  /** The plan's own day, for lines without a buy date. */
  planFor: string | null;
  name?: string;
}

/** The earliest day any of the lines should be bought, else the plan's day. */
export function expectedDay(lines: readonly RestockLine[], planFor: string | null): string | null {
  const days = lines.flatMap((l) => (l.buys ?? []).map((b) => b.date)).filter((d): d is string => typeof d === "string" && d !== "");
  days.sort();
  return days[0] ?? planFor;
}

export function restockTitle(name: string | undefined, day: string | null): string {
  return `${name || "Restock"} · ${day ? dayMonth(day) : ""}`.trim();
}

export const RestockLists = {
  async save(a: SaveRestockArgs): Promise<SavedRestockList> {
    if (!a.shopId || !a.userId) throw new AppError("Session expired, please refresh the page", "NO_USER_ID");
    if (a.lines.length === 0) throw new AppError("Pick a product first", "NOTHING_PICKED");
    const day = expectedDay(a.lines, a.planFor);
    const title = restockTitle(a.name, day);
    const id = await PurchasesMutations.savePurchaseWishlist({
      shopId: a.shopId,
      userId: a.userId,
      wishlistId: null,
      title,
      expectedDate: day,
      items: a.lines.map((l) => ({ itemId: l.item_id, optionId: l.option_id ?? null, quantity: lineQty(l, a.qty), expiryDate: null })),
    });
    return { id, title };
  },
};
