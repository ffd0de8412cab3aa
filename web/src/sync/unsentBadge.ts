// What the header's sync button shows about unsent changes. Pure, so the rule is tested directly.
import { hasLateUnsent, type UnsentResult, type UnsentSummary } from "./unsent";

export interface BadgeInput {
  summary: UnsentSummary;
  selectedShopId: string | null;
  /** The selected shop's engine reports it is offline. */
  offline: boolean;
  sending: boolean;
  now: number;
}

export interface Badge {
  /** 0: no badge. */
  count: number;
  text: string;
  tone: "amber" | "red" | null;
  /** The button's accessible name. */
  label: string;
}

// Fresh changes of the selected shop normally leave within seconds: counting them at once would
// make the badge flicker after every sale, so they show only when something keeps them here.
export function unsentBadge({ summary, selectedShopId, offline, sending, now }: BadgeInput): Badge {
  const waiting = offline || sending || hasLateUnsent(summary, selectedShopId, now) ? summary.waiting : 0;
  const count = waiting > 0 ? waiting : summary.stuck;
  if (count <= 0) return { count: 0, text: "", tone: null, label: "Sync" };
  const text = count > 99 ? "99+" : String(count);
  return waiting > 0
    ? { count, text, tone: "amber", label: `${count} not sent yet` }
    : { count, text, tone: "red", label: `${count} refused` };
}

const OFFLINE_LINE = "No internet. They'll send as soon as you're back online.";

const AFTER_FAILED_SEND: Record<UnsentResult, string> = {
  error: "Brenvik didn't take them just now. Try again in a moment.",
  timeout: "Still sending. Keep Brenvik open.",
  no_access: "You no longer have access to one of these shops.",
  offline: OFFLINE_LINE,
};

/** The line under "N changes not sent yet" in the popover. */
export function waitingLine(sending: boolean, offline: boolean, lastResult: UnsentResult | null): string {
  if (sending) return "Sending…";
  if (offline) return OFFLINE_LINE;
  if (lastResult) return AFTER_FAILED_SEND[lastResult];
  return "Your team sees them once they're sent.";
}

/** "3 changes refused by Brenvik", naming the shops unless it is only the selected one. */
export function refusedLine(summary: UnsentSummary, selectedShopId: string | null, changes: (n: number) => string): string {
  const stuck = summary.shops.filter((s) => s.stuck > 0);
  const named = stuck.length > 1 || (stuck.length === 1 && stuck[0]!.shopId !== selectedShopId);
  return `${changes(summary.stuck)} refused by Brenvik${named ? ` (${stuck.map((s) => s.shopName).join(", ")})` : ""}`;
}
