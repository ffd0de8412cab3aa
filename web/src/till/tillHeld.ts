// How the till lists a held sale: its age and its total as held. Pure.
import type { HeldItem } from "../selling/heldSalesRules";
import { roundMoney } from "../selling/money";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "Just now" under a minute, then minutes, hours and days + "m ago" / "h ago" / "d ago". */
export function heldAge(suspendedAt: number, now: number): string {
  const ms = Math.max(0, now - suspendedAt);
  if (ms < MINUTE) return "Just now";
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)}m ago`;
  if (ms < DAY) return `${Math.floor(ms / HOUR)}h ago`;
  return `${Math.floor(ms / DAY)}d ago`;
}

/** Per line: whole packs at the pack price and loose units at the base price, else price × quantity. */
export function heldTotal(items: readonly HeldItem[]): number {
  let sum = 0;
  for (const i of items) {
    const m = i.selectedPriceMultiplier ?? 0;
    if (m > 1 && i.selectedBulkPrice != null) {
      const packs = Math.floor(i.suspendedQty / m);
      sum += packs * i.selectedBulkPrice + (i.suspendedQty - packs * m) * i.basePrice;
    } else {
      sum += i.price * i.suspendedQty;
    }
  }
  return roundMoney(sum);
}
