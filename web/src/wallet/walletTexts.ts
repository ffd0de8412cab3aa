// What the wallet screen says about money, entries and the next payout. Pure: every clock reading is
// passed in. Wallet money is always naira: the wallet only ever holds marketplace takings paid out to
// a Nigerian bank, whatever currency the shop sells in.

import { moneyText } from "../selling/moneySign";

export const WALLET_ZONE = "Africa/Lagos";
const DAY_MS = 86_400_000;

const whole = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 0 });
const cents = new Intl.NumberFormat("en-NG", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
// Web views and Node carry different ICU data, which punctuate the same date options differently
// ("Friday 18 December" or "Friday, 18 December"); the texts are put together from the parts instead.
const dayParts = new Intl.DateTimeFormat("en-GB", { weekday: "long", day: "numeric", month: "long", timeZone: WALLET_ZONE });
const timeParts = new Intl.DateTimeFormat("en-GB", {
  weekday: "short", day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hourCycle: "h12", timeZone: WALLET_ZONE,
});

function partsOf(f: Intl.DateTimeFormat, d: Date): Record<string, string> {
  const out: Record<string, string> = {};
  for (const p of f.formatToParts(d)) out[p.type] = p.value;
  return out;
}

function nairaNumber(size: number): string {
  const value = Math.round(size * 100) / 100;
  return Number.isInteger(value) ? whole.format(value) : cents.format(value);
}

/** "₦2,500" or "₦12.50": naira, with two decimals only when there are any; never signed (callers add the sign). */
export function nairaText(amount: number): string {
  return "₦" + nairaNumber(Number.isFinite(amount) ? Math.abs(amount) : 0);
}

/** The server counts payouts in kobo, 1/100 of a naira. */
export const koboText = (kobo: number) => nairaText((Number(kobo) || 0) / 100);

/** A signed amount: "+₦500", "−₦120"; an amount written as zero carries no sign. */
export function signedText(amount: number, credit: boolean): string {
  const size = Number.isFinite(amount) ? Math.abs(amount) : 0;
  if (!credit) return moneyText("₦", -size, nairaNumber);
  const text = moneyText("₦", size, nairaNumber);
  return text === nairaText(0) ? text : "+" + text;
}

/** A balance as it stands: below zero with "−". */
export const balanceText = (amount: number) => moneyText("₦", amount, nairaNumber);

export const BELOW_ZERO_NOTE = "Your balance is below zero after a charge. Your next sales fill it, and payouts wait until it's back above zero.";

// A bare date ("2026-12-18") is a Lagos calendar day: read at its noon so that no zone moves it.
function instantOf(value: string | number | Date): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value : null;
  if (typeof value === "number") return Number.isFinite(value) ? new Date(value) : null;
  const text = /^\d{4}-\d{2}-\d{2}$/.test(value) ? `${value}T12:00:00+01:00` : value;
  const t = Date.parse(text);
  return Number.isFinite(t) ? new Date(t) : null;
}

/** "Friday 18 December"; an unreadable date is shown as it came. */
export function payoutDayText(value: string | number | Date): string {
  const d = instantOf(value);
  if (!d) return String(value);
  const p = partsOf(dayParts, d);
  return `${p.weekday} ${p.day} ${p.month}`;
}

/** "Fri 18 Dec, 2:30 pm" in Lagos time. */
export function walletTimeText(value: string | number | Date): string {
  const d = instantOf(value);
  if (!d) return String(value);
  const p = partsOf(timeParts, d);
  const hour = p.hour === "0" ? "12" : p.hour;
  return `${p.weekday} ${p.day} ${p.month}, ${hour}:${p.minute} ${String(p.dayPeriod).toLowerCase()}`;
}

// Entries ----------------------------------------------------------------------------------------

export type WalletTxType =
  | "ORDER_SETTLEMENT" | "WITHDRAWAL" | "WITHDRAWAL_REVERSAL" | "MANUAL_ADJUSTMENT" | "REFUND_CLAWBACK" | "FEE_RECOVERY"
  | "REPLACEMENT_FEE";

/** The type filter's labels, in the order the filter lists them. */
export const WALLET_TX_LABELS: Record<WalletTxType, string> = {
  ORDER_SETTLEMENT: "Order Settlement",
  WITHDRAWAL: "Withdrawal",
  WITHDRAWAL_REVERSAL: "Withdrawal Reversal",
  MANUAL_ADJUSTMENT: "Manual Adjustment",
  REFUND_CLAWBACK: "Refund",
  FEE_RECOVERY: "Fee",
  REPLACEMENT_FEE: "Replacement delivery",
};

const LIST_LABELS: Record<WalletTxType, [string, "credit" | "debit"]> = {
  ORDER_SETTLEMENT: ["Order settled", "credit"],
  WITHDRAWAL: ["Payout sent", "debit"],
  WITHDRAWAL_REVERSAL: ["Payout reversed", "credit"],
  MANUAL_ADJUSTMENT: ["Manual adjustment", "credit"],
  REFUND_CLAWBACK: ["Refund to customer", "debit"],
  FEE_RECOVERY: ["Payment fee", "debit"],
  REPLACEMENT_FEE: ["Replacement delivery", "debit"],
};

export interface PaymentDetail {
  grossAmount: number;
  commissionRate: number;
  commissionAmount: number;
  netAmount: number;
  orderShopId?: string | null;
  eligibleAt?: string | null;
  orderStatus?: string | null;
}

export interface WalletTx {
  id: string;
  type: string;
  amount: number;
  note?: string | null;
  referenceId?: string | null;
  referenceType?: string | null;
  balanceAfter?: number | null;
  createdAt: string;
  paymentDetail?: PaymentDetail | null;
}

const known = (type: string): type is WalletTxType => Object.prototype.hasOwnProperty.call(LIST_LABELS, type);

export const WalletTxText = {
  /** The entry's title in the list: its type's label, a replacement's note, or "Wallet entry". */
  title(tx: Pick<WalletTx, "type" | "note">): string {
    if (tx.type === "REPLACEMENT_FEE" && tx.note?.trim()) return tx.note.trim();
    return known(tx.type) ? LIST_LABELS[tx.type][0] : "Wallet entry";
  },

  /** Money in: a credit type, or an entry of another type whose amount is not below zero. */
  isCredit(tx: Pick<WalletTx, "type" | "amount">): boolean {
    if (tx.amount < 0) return false;
    return known(tx.type) ? LIST_LABELS[tx.type][1] === "credit" : true;
  },

  amount(tx: Pick<WalletTx, "type" | "amount">): string {
    return signedText(tx.amount, WalletTxText.isCredit(tx));
  },

  /** "7.5" for a rate of 0.075: a percentage with at most two decimals. */
  ratePercent(rate: number): string {
    return String(Math.round((Number(rate) || 0) * 100 * 100) / 100);
  },
};

/** Days until money clears, rounded up: "Clearing today", "Clears tomorrow", "Clears in 3 days". */
export function clearingText(eligibleAt: string | number | Date, now: number): string {
  const d = instantOf(eligibleAt);
  const days = d ? Math.ceil((d.getTime() - now) / DAY_MS) : 0;
  if (days <= 0) return "Clearing today";
  if (days === 1) return "Clears tomorrow";
  return `Clears in ${days} days`;
}

// The next payout ----------------------------------------------------------------------------------

export interface PayoutBlock {
  code: string;
  text: string;
  next_release_at?: string | null;
}

export interface PayoutRules {
  cycle_days: number;
  hold_hours: number;
  min_kobo: number;
}

export interface PayoutStatus {
  in_flight?: { amount_kobo: number } | null;
  due?: boolean;
  expected_next_kobo?: number | null;
  next_payout_date?: string | null;
  blocks?: PayoutBlock[];
  rules?: PayoutRules | null;
  early_request?: { id: string; requested_at?: string | null; created_at?: string | null } | null;
}

export const WalletPayoutText = {
  /** The next-payout card: its title and the line under it. */
  headline(s: PayoutStatus): { title: string; line: string } {
    if (s.in_flight) return { title: "On its way", line: `${koboText(s.in_flight.amount_kobo)} to your bank` };
    const day = s.next_payout_date ? payoutDayText(s.next_payout_date) : "";
    const expected = Number(s.expected_next_kobo) || 0;
    if (expected > 0) {
      const due = s.due === true;
      return { title: due ? "Payout today" : "Next payout", line: koboText(expected) + (!due && day ? ` on ${day}` : "") };
    }
    return { title: "Next payout", line: day };
  },
};

const QUIET_BLOCKS = new Set(["nothing", "below_minimum", "in_flight"]);
const BLOCK_TITLES: Record<string, string> = {
  no_account: "No bank account",
  account_review: "Bank account in review",
  account_cooldown: "New bank account",
  first_payout: "First payout check",
  owes: "Balance below zero",
};
const BLOCK_ACTIONS: Record<string, string> = { no_account: "Add account", account_review: "Check account" };

export interface BlockNotice {
  code: string;
  title: string;
  text: string;
  /** A link to the payout accounts page, when the block is about the account. */
  action: string | null;
}

export const PayoutBlocks = {
  notices(blocks: PayoutBlock[] | undefined): BlockNotice[] {
    return (blocks ?? [])
      .filter((b) => !QUIET_BLOCKS.has(b.code))
      .map((b) => ({
        code: b.code,
        title: BLOCK_TITLES[b.code] ?? "Payout on hold",
        text: b.next_release_at ? `${b.text} (next ${walletTimeText(b.next_release_at)})` : b.text,
        action: BLOCK_ACTIONS[b.code] ?? null,
      }));
  },

  /** The roll-over line a "below_minimum" block adds; null without one. */
  minimumLine(s: PayoutStatus): string | null {
    if (!(s.blocks ?? []).some((b) => b.code === "below_minimum")) return null;
    return `Balances under ${koboText(s.rules?.min_kobo ?? 0)} roll over to the next payout.`;
  },
};

export const PayoutRulesText = {
  line: (r: PayoutRules) =>
    `Paid every ${r.cycle_days} days, for orders delivered at least ${r.hold_hours} hours earlier. Brenvik pays the transfer fee.`,
  howItWorks: (r: PayoutRules) => [
    `An order's money is released ${r.hold_hours} hours after delivery.`,
    `We pay your released balance every ${r.cycle_days} days.`,
    "Brenvik's fee comes off each order; every order shows it.",
    "Brenvik pays the bank transfer fee.",
    `Under ${koboText(r.min_kobo)}, it waits for the next payout.`,
    "You get an email with a statement each time we pay you.",
  ],
};

/** "You asked to be paid early (Fri 18 Dec, 2:30 pm). We'll email you when it's decided." */
export function earlyRequestText(at: string | null | undefined): string {
  return `You asked to be paid early (${at ? walletTimeText(at) : "just now"}). We'll email you when it's decided.`;
}

// A payout's statement -----------------------------------------------------------------------------

export const STATEMENT_PAGE = 30;

/** "#007": an order number padded to three digits. */
export const orderNumberText = (n: number | string) => `#${String(n).padStart(3, "0")}`;

export const ordersCountText = (n: number) => `${n} ${n === 1 ? "order" : "orders"}`;

/** "Show 30 more", or fewer when fewer are left; null when all are shown. */
export function showMoreText(shown: number, total: number): string | null {
  const left = total - shown;
  return left > 0 ? `Show ${Math.min(STATEMENT_PAGE, left)} more` : null;
}
