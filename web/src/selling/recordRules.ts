// The rules of recording a sale that need no database: receipt numbers, due and reminder days, the
// cost of paid units drawn from batches earliest expiry first, and the texts a refused sale or a held
// unit shows. Pure; the clock and the random source are passed in where they matter, and the texts'
// money is in the selected shop's currency.
import { Helpers, roundMoney } from "./money";

export const DEFAULT_REMINDER_DAYS = 14;
export const HELD_STOCK_HOLD_MINUTES = 60;

const RECEIPT_PREFIX = "BV-";
const RECEIPT_TEXT = /^BV-SAL[A-Za-z0-9-]{6,40}$/i;

/** A uniform number in [0, 1) from the platform's cryptographic source. */
export function secureRandom(): number {
  const w = new Uint32Array(2);
  crypto.getRandomValues(w);
  return (w[0]! * 2 ** 21 + (w[1]! >>> 11)) / 2 ** 53;
}

/**
 * "BV-" + kind + the year's last two digits + the time in base 36 (upper case) + three fractional
 * base-36 digits of a random number. Two tills recording in the same millisecond still differ.
 */
export function makeReceiptNo(kind: "SAL" | "PUR", now: Date = new Date(), random: () => number = secureRandom): string {
  const year = String(now.getFullYear()).slice(-2);
  const time = now.getTime().toString(36).toUpperCase();
  const tail = random().toString(36).split(".")[1] ?? "";
  return `${RECEIPT_PREFIX}${kind}${year}${time}${tail.slice(0, 3)}`;
}

export const ReceiptText = {
  /** The typed or scanned text as a receipt number: trimmed, a leading "receipt:" dropped. */
  number(text: string): string {
    return String(text ?? "").trim().replace(/^receipt:/i, "").trim();
  },
  looksLikeReceipt(text: string): boolean {
    return RECEIPT_TEXT.test(ReceiptText.number(text));
  },
};

const pad2 = (n: number) => String(n).padStart(2, "0");

/** A local calendar day as YYYY-MM-DD. */
export function localDay(d: Date): string {
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export const Reminders = {
  /** The chosen day stays; otherwise a sale that leaves money owing is due DEFAULT_REMINDER_DAYS from today. */
  dueOn(chosen: string | null | undefined, owed: number, now: Date = new Date()): string | null {
    if (chosen) return chosen;
    if (roundMoney(owed) <= 0) return null;
    const due = new Date(now.getFullYear(), now.getMonth(), now.getDate() + DEFAULT_REMINDER_DAYS);
    return localDay(due);
  },
  /** The calendar day before the due day, counted on the calendar so that clock changes do not matter. */
  remindOn(dueOn: string): string {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(dueOn);
    if (!m) throw new Error(`not a day: ${dueOn}`);
    const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]) - 1));
    return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
  },
};

export interface CostBatch {
  cost: number | null;
  qty_remaining: number;
}

/**
 * What `units` paid units cost when drawn from `batches` in the order given (earliest expiry first):
 * a batch with a cost adds what is taken times that cost; units no batch covered, and units taken from
 * a batch without a cost, are costed at `baseCost`.
 */
export function costOfPaidUnits(units: number, batches: readonly CostBatch[], baseCost: number): number {
  let remaining = Math.max(0, units);
  let cost = 0;
  let uncosted = 0;
  for (const b of batches) {
    if (remaining <= 0) break;
    const take = Math.min(remaining, Math.max(0, Number(b.qty_remaining) || 0));
    if (take <= 0) continue;
    if (b.cost === null || b.cost === undefined) uncosted += take;
    else cost += take * Number(b.cost);
    remaining -= take;
  }
  return cost + (remaining + uncosted) * (Number(baseCost) || 0);
}

export function insufficientStockText(name: string | null | undefined, balance: number): string {
  return `Insufficient stock: ${name || "An item"} has just ${balance} left.\nPlease, refresh quantities.`;
}

/** The shop's money to the cent, as the screens write it. */
const shopMoney = (n: number): string => Helpers.currencyFormat(roundMoney(n));

/** The one sentence of a sale past a customer's owing cap, whether the till or the recording finds it. */
export function owingCapText(name: string, cap: unknown, outstanding: number, adds: number, money: (n: number) => string = shopMoney): string {
  return (
    `This sale would exceed ${name}'s owing cap of ${money(Number(cap) || 0)}. ` +
    `Current balance: ${money(outstanding)}, this sale adds: ${money(adds)}.`
  );
}

/** A sale request whose payments come to more than its total: the deposit is what the shop keeps. */
export function overpaidSaleText(paid: number, total: number): string {
  return `Payments of ${shopMoney(paid)} are more than this sale's total of ${shopMoney(total)}. Give the difference back as change or remove a payment.`;
}

/**
 * Units of a line that come out of stock an online buyer is holding, given the positive stock over the
 * shop's public locations; 0 or less when the stock nobody holds covers the line.
 */
export function heldUnitsTaken(quantity: number, held: number, publicStock: number): number {
  const free = Math.max(0, publicStock - held);
  return Math.ceil(Math.min(quantity, held, quantity - free));
}

export function heldNoticeText(count: number, name: string | null | undefined, freesAt: string | null | undefined): string {
  let until = "soon";
  const t = freesAt ? new Date(freesAt) : null;
  if (t && Number.isFinite(t.getTime())) until = `${pad2(t.getHours())}:${pad2(t.getMinutes())}`;
  return (
    `${count} of ${name || "this item"} ${count === 1 ? "was" : "were"} held for an online order until ${until}. ` +
    "The online buyer will be told before paying."
  );
}
