// What the stock dialogs say after a change, or when it could not be made. Pure.
import { Helpers } from "../selling/money";
import type { BatchMismatch } from "./stockRules";
import { qtyText } from "./stockRules";
import type { StockFailureKind } from "./stockServer";

export const STOCK_FAILURE_TITLES: Record<StockFailureKind, string> = {
  offline: "You're offline",
  rejected: "Not allowed",
  changed: "This batch just changed",
  gone: "Batch not found",
  failed: "Not saved",
  unconfirmed: "Couldn't confirm",
};

export const SIGNED_OUT_TEXT = "You're signed out of this shop. Reload the page and try again.";
export const NO_STOCK_RIGHT_TEXT = "Your role can't change stock or prices. Ask the owner.";

/** "Saved, but please check", naming each figure the server holds differently; null when none differs. */
export function savedButCheck(mismatches: readonly BatchMismatch[]): { title: string; message: string } | null {
  if (mismatches.length === 0) return null;
  const parts = mismatches.map((m) => {
    if (m.field === "qty") return `${qtyText(m.actual)} left in this batch`;
    if (m.field === "expiry") return `the expiry as ${m.actual ?? "none"}`;
    return `the cost as ${Helpers.currencyFormat(m.actual ?? 0)}`;
  });
  return { title: "Saved, but please check", message: `Brenvik shows ${parts.join(" and ")}. A sale may have happened at the same moment. Refresh to see the latest.` };
}
