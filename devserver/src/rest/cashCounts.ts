// Drawer counts: a seller counts the cash in the drawer against what it should hold, and may give a
// reason for a difference. No screen makes one yet (the till's switch for them is off), but the
// handover and "My day" ask for the seller's own counts all the same. Kept in memory per server and
// emptied by /reset. The person is the seller of a live selling turn, else the signed-in account.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import { roundMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import { serverLists } from "../serverLists.js";
import { shortAlertOf } from "./cashAlert.js";

export const REASON_MAX = 280;
const MONEY_MAX = 1e12;

export interface CashCount {
  id: string;
  shopId: string;
  userId: string;
  at: string;
  counted: number;
  expected: number;
  /** Counted less expected: below 0 when the drawer is short. */
  difference: number;
  /** Short by more than the shop's alert allows. */
  alert: boolean;
  reason: string | null;
}

const counts = serverLists<CashCount>("cash-counts");

export function resetCashCounts(dev: DevServer): void {
  counts.reset(dev);
}

function amount(v: unknown, key: string): number {
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MONEY_MAX) throw new ApiFail(400, "bad_request", `${key} must be an amount of 0 or more`);
  return roundMoney(v);
}

function count(c: RestContext) {
  const shopId = shopOf(c);
  const b = obj(c.body);
  const counted = amount(b.counted, "counted");
  const expected = amount(b.expected, "expected");
  const difference = roundMoney(counted - expected);
  const rec: CashCount = {
    id: randomUUID(), shopId, userId: meOf(c, shopId), at: c.dev.store.nowIso(), counted, expected, difference,
    alert: -difference > shortAlertOf(c.dev, shopId), reason: null,
  };
  counts.of(c.dev).push(rec);
  return { status: 201, body: { count: rec } };
}

function reason(c: RestContext) {
  const shopId = shopOf(c);
  const rec = counts.of(c.dev).find((x) => x.id === c.params.count && x.shopId === shopId);
  if (!rec) throw new ApiFail(404, "not_found", "Count not found");
  if (rec.userId !== meOf(c, shopId)) throw new ApiFail(403, "forbidden", "Only the person who counted can give the reason.");
  const text = typeof obj(c.body).reason === "string" ? String(obj(c.body).reason).trim() : "";
  if (text === "" || text.length > REASON_MAX) throw new ApiFail(400, "bad_request", `reason must have 1 to ${REASON_MAX} characters`);
  rec.reason = text;
  return { count: rec };
}

function mine(c: RestContext) {
  const shopId = shopOf(c);
  const from = c.url.searchParams.get("from");
  if (from !== null && from !== "" && Number.isNaN(Date.parse(from))) throw new ApiFail(400, "bad_request", "from must be a time");
  const since = from ? Date.parse(from) : -Infinity;
  const me = meOf(c, shopId);
  return { counts: counts.of(c.dev).filter((x) => x.shopId === shopId && x.userId === me && Date.parse(x.at) >= since) };
}

export const CASH_COUNT_ROUTES: RestRoute[] = [
  { method: "POST", path: "/v1/shops/{shop}/cash-counts", handler: count },
  { method: "POST", path: "/v1/shops/{shop}/cash-counts/{count}/reason", handler: reason },
  { method: "GET", path: "/v1/shops/{shop}/cash-counts/mine?from={from}", handler: mine },
];
