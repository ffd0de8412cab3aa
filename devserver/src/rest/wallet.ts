// The shop's wallet of marketplace takings and its payouts, kept in memory per shop (the till never
// holds them): a seeded run of entries, the next payout's status, payout transfers with their
// statements, requests to be paid early, and the bank accounts payouts go to, with a stand-in of the
// bank's name look-up. Test account numbers: any ten digits resolve to the owner's name, "55…" to
// another name (a mismatch), and "99…" to no account at all.

import { ApiFail } from "../http.js";
import type { Answer, RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { codesOf } from "./signInCodes.js";
import { keepPerServer } from "../keep.js";

type Json = Record<string, unknown>;

const READ = 1;
const UPDATE = 4;
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const PAGE_MAX = 100;
const LAGOS_OFFSET = HOUR;

export const WALLET_BANKS = [
  { code: "044", name: "Access Bank" },
  { code: "023", name: "Citibank Nigeria" },
  { code: "050", name: "Ecobank Nigeria" },
  { code: "070", name: "Fidelity Bank" },
  { code: "011", name: "First Bank of Nigeria" },
  { code: "214", name: "First City Monument Bank" },
  { code: "058", name: "Guaranty Trust Bank" },
  { code: "082", name: "Keystone Bank" },
  { code: "076", name: "Polaris Bank" },
  { code: "221", name: "Stanbic IBTC Bank" },
  { code: "232", name: "Sterling Bank" },
  { code: "033", name: "United Bank For Africa" },
  { code: "035", name: "Wema Bank" },
  { code: "057", name: "Zenith Bank" },
];

export const OWNER_LEGAL_NAME = "ADA OKAFOR";
const OTHER_NAME = "CHIOMA NWOSU";

interface Entry extends Json {
  id: string;
  type: string;
  amount: number;
  createdAt: string;
}

interface Method extends Json {
  id: string;
  bankName: string;
  bankCode: string;
  accountNumber: string;
  accountName: string;
  isPrimary: boolean;
  status: string;
  nameMatchStatus: string;
}

interface Payout extends Json {
  id: string;
  number: number;
  orders: Array<{ order_number: number; fee_kobo: number; net_kobo: number }>;
}

interface Wallet {
  entries: Entry[];
  methods: Method[];
  payouts: Payout[];
  early: { id: string; note: string; requested_at: string } | null;
  seq: number;
}

const wallets = new WeakMap<DevServer, Map<string, Wallet>>();
keepPerServer("wallets", wallets);

export function resetWallet(dev: DevServer): void {
  wallets.delete(dev);
}

const iso = (t: number) => new Date(t).toISOString();
const lagosDay = (t: number) => new Date(t + LAGOS_OFFSET).toISOString().slice(0, 10);

function settlement(id: string, created: number, gross: number, eligible: number, order: number): Entry {
  const commissionAmount = Math.round(gross * 0.07 * 100) / 100;
  const net = Math.round((gross - commissionAmount) * 100) / 100;
  return {
    id, type: "ORDER_SETTLEMENT", amount: net, note: null, referenceId: `order_${order}`, referenceType: "order",
    balanceAfter: null, createdAt: iso(created),
    paymentDetail: {
      grossAmount: gross, commissionRate: 0.07, commissionAmount, netAmount: net, orderShopId: `order_${order}`,
      eligibleAt: iso(eligible), orderStatus: eligible > Date.now() ? "delivered" : "completed",
    },
  };
}

/** A shop's wallet as first seen: newest entry first, with its running balance. */
function seeded(): Wallet {
  const now = Date.now();
  const entries: Entry[] = [
    settlement("wtx_0001", now - HOUR, 5000, now + 30 * HOUR, 128),
    { id: "wtx_0002", type: "REPLACEMENT_FEE", amount: 1200, note: "Replacement delivery for order #121", referenceId: "order_121", referenceType: "order", balanceAfter: null, createdAt: iso(now - 5 * HOUR) },
    { id: "wtx_0003", type: "FEE_RECOVERY", amount: 150, note: null, referenceId: null, referenceType: null, balanceAfter: null, createdAt: iso(now - DAY) },
    { id: "wtx_0004", type: "WITHDRAWAL", amount: 25000, note: null, referenceId: "payout_0012", referenceType: "payout", balanceAfter: null, createdAt: iso(now - 3 * DAY) },
  ];
  for (let i = 0; i < 22; i++) {
    const created = now - (4 + i) * DAY;
    entries.push(settlement(`wtx_${String(i + 5).padStart(4, "0")}`, created, 1500 + 250 * i, created + 2 * DAY, 120 - i));
  }
  // Balances after each entry, from the oldest.
  let balance = 0;
  for (const e of [...entries].reverse()) {
    const credit = e.type === "ORDER_SETTLEMENT" || e.type === "WITHDRAWAL_REVERSAL" || e.type === "MANUAL_ADJUSTMENT";
    balance = Math.round((balance + (credit ? e.amount : -e.amount)) * 100) / 100;
    e.balanceAfter = balance;
  }
  // A payout's orders add up to what it paid: the last order takes the remainder.
  const ordersOf = (count: number, netKobo: number, first: number) => {
    const each = Math.floor(netKobo / count / 100) * 100;
    return Array.from({ length: count }, (_, i) => ({
      order_number: first + i, fee_kobo: 5_000 + i * 100, net_kobo: i === count - 1 ? netKobo - each * (count - 1) : each,
    }));
  };
  const payouts: Payout[] = [
    {
      id: "payout_0012", number: 12, status: "paid", grossAmount: 25000, fee: 0, netAmount: 25000, bankName: "Guaranty Trust Bank",
      accountNumberLast4: "4821", paystackReference: "PSK_ref_0012", transferCode: "TRF_0012", failureReason: null,
      initiatedAt: iso(now - 3 * DAY), settledAt: iso(now - 3 * DAY + HOUR), walletTransactionId: "wtx_0004", orders: ordersOf(35, 2_500_000, 60),
    },
    {
      id: "payout_0011", number: 11, status: "reversed", grossAmount: 8000, fee: 0, netAmount: 8000, bankName: "Guaranty Trust Bank",
      accountNumberLast4: "4821", paystackReference: "PSK_ref_0011", transferCode: "TRF_0011", failureReason: "The bank returned the transfer.",
      initiatedAt: iso(now - 10 * DAY), settledAt: null, walletTransactionId: null, orders: ordersOf(3, 800_000, 41),
    },
  ];
  return { entries, methods: [], payouts, early: null, seq: 0 };
}

function walletOf(c: Pick<RestContext, "dev">, shopId: string): Wallet {
  let shops = wallets.get(c.dev);
  if (!shops) wallets.set(c.dev, (shops = new Map()));
  let w = shops.get(shopId);
  if (!w) shops.set(shopId, (w = seeded()));
  return w;
}

/** The number the wallet shows for one of the shop's payouts, or null when the shop has no such payout. */
export function payoutNumber(dev: DevServer, shopId: string, payoutId: string): number | null {
  return walletOf({ dev }, shopId).payouts.find((p) => p.id === payoutId)?.number ?? null;
}

const live = (w: Wallet) => w.methods.filter((m) => m.status !== "archived");
const CREDITS = new Set(["ORDER_SETTLEMENT", "WITHDRAWAL_REVERSAL", "MANUAL_ADJUSTMENT"]);

function summary(c: RestContext): Json {
  const shopId = shopWithRight(c, "finances", READ);
  const w = walletOf(c, shopId);
  const now = Date.now();
  const pendingOnes = w.entries.filter((e) => {
    const at = Date.parse(String((e.paymentDetail as Json | undefined)?.eligibleAt ?? ""));
    return e.type === "ORDER_SETTLEMENT" && at > now;
  });
  const pending = pendingOnes.reduce((s, e) => s + e.amount, 0);
  const balance = w.entries[0]?.balanceAfter as number ?? 0;
  const lifetime = w.entries.filter((e) => e.type === "ORDER_SETTLEMENT").reduce((s, e) => s + e.amount, 0);
  const nearest = pendingOnes.map((e) => String((e.paymentDetail as Json).eligibleAt)).sort()[0] ?? null;
  const primary = live(w).find((m) => m.isPrimary);
  return {
    shopId, availableBalance: Math.round((balance - pending) * 100) / 100, pendingBalance: Math.round(pending * 100) / 100,
    lifetimeEarned: Math.round(lifetime * 100) / 100, updatedAt: iso(now), nearestEligibleAt: nearest, payoutEnabled: !!primary,
    primaryPayoutMethod: primary
      ? { id: primary.id, bankName: primary.bankName, accountLast4: primary.accountNumber.slice(-4), accountName: primary.accountName, nameMatchStatus: primary.nameMatchStatus }
      : null,
  };
}

function limitOf(q: URLSearchParams): number {
  const n = Number(q.get("limit") ?? 20);
  if (!Number.isInteger(n) || n < 1) throw new ApiFail(400, "bad_request", "limit must be a whole number from 1");
  return Math.min(n, PAGE_MAX);
}

function dayParam(q: URLSearchParams, k: string): string | null {
  const v = q.get(k);
  if (!v) return null;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(v)) throw new ApiFail(400, "bad_request", `${k} must be a date (YYYY-MM-DD)`);
  return v;
}

/** A page after the row named by `cursor`: `data`, `has_more`. */
function pageOf<T extends { id: string }>(rows: T[], q: URLSearchParams, shape: (r: T) => Json = (r) => r): Json {
  const limit = limitOf(q);
  const cursor = q.get("cursor");
  let from = 0;
  if (cursor) {
    const at = rows.findIndex((r) => r.id === cursor);
    if (at < 0) throw new ApiFail(400, "bad_request", "Unknown cursor");
    from = at + 1;
  }
  const page = rows.slice(from, from + limit);
  return { data: page.map(shape), has_more: from + limit < rows.length };
}

function transactions(c: RestContext): Json {
  const w = walletOf(c, shopWithRight(c, "finances", READ));
  const q = c.url.searchParams;
  const type = q.get("type");
  const start = dayParam(q, "start_date");
  const end = dayParam(q, "end_date");
  const rows = w.entries.filter((e) => {
    const day = lagosDay(Date.parse(e.createdAt));
    return (!type || e.type === type) && (!start || day >= start) && (!end || day <= end);
  });
  return pageOf(rows, q);
}

function payoutStatus(c: RestContext): Json {
  const w = walletOf(c, shopWithRight(c, "finances", READ));
  const s = summary(c);
  const methods = live(w);
  const primary = methods.find((m) => m.isPrimary);
  const blocks: Json[] = [];
  if (!primary) blocks.push({ code: "no_account", text: "Add a bank account so we can pay you.", next_release_at: null });
  else if (primary.nameMatchStatus !== "matched") {
    blocks.push({ code: "account_review", text: "We're checking the name on your bank account.", next_release_at: null });
  }
  const available = Number(s.availableBalance);
  const rules = { cycle_days: 7, hold_hours: 48, min_kobo: 100_000 };
  if (available > 0 && available * 100 < rules.min_kobo) blocks.push({ code: "below_minimum", text: "Below the minimum.", next_release_at: null });
  const now = Date.now();
  // Payouts go out on the shop's next Friday, Lagos time.
  const lagos = new Date(now + LAGOS_OFFSET);
  const toFriday = (5 - lagos.getUTCDay() + 7) % 7 || 7;
  return {
    in_flight: null,
    due: false,
    expected_next_kobo: Math.max(0, Math.round(available * 100)),
    next_payout_date: lagosDay(now + toFriday * DAY),
    blocks,
    rules,
    early_request: w.early ? { id: w.early.id, requested_at: w.early.requested_at } : null,
  };
}

function askEarly(c: RestContext): Answer {
  const w = walletOf(c, shopWithRight(c, "finances", UPDATE));
  const b = c.body === undefined || c.body === null ? {} : obj(c.body);
  const note = typeof b.note === "string" ? b.note.trim().slice(0, 500) : "";
  if (w.early) throw new ApiFail(409, "conflict", "You already asked to be paid early.");
  w.early = { id: `early_${++w.seq}`, note, requested_at: iso(Date.now()) };
  return { status: 201, body: { id: w.early.id, requested_at: w.early.requested_at } };
}

function withdrawEarly(c: RestContext): Answer {
  const w = walletOf(c, shopWithRight(c, "finances", UPDATE));
  if (!w.early || w.early.id !== c.params.request) throw new ApiFail(404, "not_found", "No such request");
  w.early = null;
  return { status: 204 };
}

function resolveName(accountNumber: string, bankCode: string): { account_name: string; name_match_status: string } {
  if (!/^\d{10}$/.test(accountNumber)) throw new ApiFail(400, "bad_request", "Enter a 10-digit account number.");
  if (!WALLET_BANKS.some((b) => b.code === bankCode)) throw new ApiFail(400, "bad_request", "Unknown bank.");
  if (accountNumber.startsWith("99")) throw new ApiFail(422, "account_not_found", "We couldn't find this account. Check the number and the bank.");
  if (accountNumber.startsWith("55")) return { account_name: OTHER_NAME, name_match_status: "mismatch" };
  return { account_name: OWNER_LEGAL_NAME, name_match_status: "matched" };
}

function resolveBank(c: RestContext): Json {
  shopWithRight(c, "finances", READ);
  const q = c.url.searchParams;
  return resolveName(q.get("account_number") ?? "", q.get("bank_code") ?? "");
}

/**
 * A change of where payouts go is taken only from a person who confirmed an e-mailed code in the last
 * ten minutes: a stolen session alone must not redirect the shop's money.
 */
function changeableWallet(c: RestContext): Wallet {
  const w = walletOf(c, shopWithRight(c, "finances", UPDATE));
  if (!codesOf(c.dev).isFreshlyReauthed(c.userId)) throw new ApiFail(403, "reauth_required", "Confirm with the code we e-mailed you.");
  return w;
}

function addMethod(c: RestContext): Answer {
  const w = changeableWallet(c);
  const b = obj(c.body);
  const number = text(b.account_number, "account_number");
  const code = text(b.bank_code, "bank_code");
  const found = resolveName(number, code);
  if (live(w).some((m) => m.accountNumber === number && m.bankCode === code)) {
    throw new ApiFail(409, "conflict", "This bank account is already added.");
  }
  const now = iso(Date.now());
  const bank = WALLET_BANKS.find((x) => x.code === code)!;
  const method: Method = {
    id: `pm_${++w.seq}`, bankName: bank.name, bankCode: code, accountNumber: number, accountName: found.account_name,
    isPrimary: live(w).length === 0, status: "active", nameMatchStatus: found.name_match_status, recipientCode: `RCP_${w.seq}`,
    verifiedAt: now, archivedAt: null, createdAt: now,
  };
  w.methods.unshift(method);
  return { status: 201, body: method };
}

function liveMethod(w: Wallet, id: string): Method {
  const m = live(w).find((x) => x.id === id);
  if (!m) throw new ApiFail(404, "not_found", "Payout account not found");
  return m;
}

function makePrimary(c: RestContext): Json {
  const w = changeableWallet(c);
  const chosen = liveMethod(w, c.params.method!);
  for (const m of w.methods) m.isPrimary = m === chosen;
  return chosen;
}

function removeMethod(c: RestContext): Json {
  const w = changeableWallet(c);
  const m = liveMethod(w, c.params.method!);
  m.status = "archived";
  m.isPrimary = false;
  m.archivedAt = iso(Date.now());
  return m;
}

function payouts(c: RestContext): Json {
  const w = walletOf(c, shopWithRight(c, "finances", READ));
  return pageOf(w.payouts, c.url.searchParams, ({ orders: _orders, number: _number, ...p }) => p);
}

function statement(c: RestContext): Json {
  const w = walletOf(c, shopWithRight(c, "finances", READ));
  const p = w.payouts.find((x) => x.id === c.params.payout);
  if (!p) throw new ApiFail(404, "not_found", "Payout not found");
  const gross = p.orders.reduce((s, o) => s + o.net_kobo + o.fee_kobo, 0);
  const fees = p.orders.reduce((s, o) => s + o.fee_kobo, 0);
  return {
    id: p.id, number: p.number,
    lines: [{ label: "Orders", amount_kobo: gross }, { label: "Brenvik fees", amount_kobo: -fees }],
    net_kobo: gross - fees, orders: p.orders,
  };
}

export const WALLET_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/wallet/banks", handler: () => ({ data: WALLET_BANKS }) },
  { method: "GET", path: "/v1/shops/{shop}/wallet", handler: summary },
  { method: "GET", path: "/v1/shops/{shop}/wallet/transactions?…", handler: transactions },
  { method: "GET", path: "/v1/shops/{shop}/wallet/payout-status", handler: payoutStatus },
  { method: "POST", path: "/v1/shops/{shop}/wallet/early-payout", handler: askEarly },
  { method: "DELETE", path: "/v1/shops/{shop}/wallet/early-payout/{request}", handler: withdrawEarly },
  { method: "GET", path: "/v1/shops/{shop}/wallet/resolve-bank?…", handler: resolveBank },
  { method: "GET", path: "/v1/shops/{shop}/wallet/payout-methods", handler: (c) => ({ data: live(walletOf(c, shopWithRight(c, "finances", READ))) }) },
  { method: "POST", path: "/v1/shops/{shop}/wallet/payout-methods", handler: addMethod },
  { method: "PATCH", path: "/v1/shops/{shop}/wallet/payout-methods/{method}/primary", handler: makePrimary },
  { method: "DELETE", path: "/v1/shops/{shop}/wallet/payout-methods/{method}", handler: removeMethod },
  { method: "GET", path: "/v1/shops/{shop}/wallet/payouts?…", handler: payouts },
  { method: "GET", path: "/v1/shops/{shop}/wallet/payouts/{payout}", handler: statement },
];
