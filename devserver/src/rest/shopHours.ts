// The shop's weekly opening hours and its special days (holidays, short days), kept as the shop's
// rows so that tills receive them through the change feed. Reading needs access to the shop; saving
// needs the right to change its settings. The server repeats the checks a screen makes, since a
// caller other than the screen may send anything.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";

const UPDATE = 4;
const MAX_EXCEPTIONS = 20;
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
const bad = (message: string) => new ApiFail(400, "bad_request", message);
const live = (r: Row) => r.deleted_at == null;

function ofShop(c: RestContext, table: string, shopId: string): Row[] {
  return c.dev.store.allRows(table).filter((r) => r.shop_id === shopId && live(r));
}

function list(v: unknown, what: string): Row[] {
  if (!Array.isArray(v) || v.some((x) => typeof x !== "object" || x === null || Array.isArray(x))) throw bad(`${what} must be a list of objects`);
  return v as Row[];
}

function time(v: unknown, what: string): string {
  if (typeof v !== "string" || !TIME.test(v)) throw bad(`${what} must be a time HH:MM`);
  return v;
}

const flag = (v: unknown) => v === true || v === 1 || v === "true";

function saveHours(c: RestContext): Row[] {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const hours = list(obj(c.body).hours, "hours");
  const rows = hours.map((h) => {
    const day = h.day_of_week;
    if (typeof day !== "number" || !Number.isInteger(day) || day < 0 || day > 6) throw bad("day_of_week must be 0 to 6");
    const opens = time(h.opens_at, "opens_at");
    const closes = time(h.closes_at, "closes_at");
    const closed = flag(h.is_closed);
    if (!closed && closes <= opens) throw bad("Closing time must be later than opening time.");
    return { day_of_week: day, opens_at: opens, closes_at: closes, is_closed: closed ? 1 : 0 };
  });
  if (new Set(rows.map((r) => r.day_of_week)).size !== rows.length) throw bad("each day may be sent once");
  const current = ofShop(c, "shop_operating_hours", shopId);
  c.dev.store.write(shopId, (w) => {
    for (const r of rows) {
      // One live row per day: a day that has one keeps its id.
      const id = current.find((x) => x.day_of_week === r.day_of_week)?.id ?? randomUUID();
      w.upsert("shop_operating_hours", { ...r, id, shop_id: shopId });
    }
  });
  return ofShop(c, "shop_operating_hours", shopId).sort((a, b) => Number(a.day_of_week) - Number(b.day_of_week));
}

const dateOf = (iso: string) => iso.slice(0, 10);

function exceptionRow(e: Row): Row {
  const id = typeof e.id === "string" && e.id !== "" ? e.id : randomUUID();
  const reason = typeof e.reason === "string" ? e.reason.trim() : "";
  if (reason === "" || reason.length > 100) throw bad("reason is required, at most 100 characters");
  const starts = typeof e.starts_at === "string" ? Date.parse(e.starts_at) : NaN;
  const ends = typeof e.ends_at === "string" ? Date.parse(e.ends_at) : NaN;
  if (!Number.isFinite(starts) || !Number.isFinite(ends)) throw bad("starts_at and ends_at must be dates");
  if (ends < starts) throw bad("End date must be on or after the start date.");
  if (e.type !== "closed" && e.type !== "custom_hours") throw bad("type must be closed or custom_hours");
  let opens: string | null = null;
  let closes: string | null = null;
  if (e.type === "custom_hours") {
    opens = time(e.opens_at, "opens_at");
    closes = time(e.closes_at, "closes_at");
    if (closes <= opens) throw bad("Closing time must be later than opening time.");
  }
  return { id, type: e.type, reason, starts_at: new Date(starts).toISOString(), ends_at: new Date(ends).toISOString(), opens_at: opens, closes_at: closes };
}

function saveExceptions(c: RestContext): Row[] {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const incoming = list(obj(c.body).exceptions, "exceptions").map(exceptionRow);
  const current = ofShop(c, "shop_operating_exceptions", shopId);
  for (const e of incoming) {
    const other = c.dev.store.getRow("shop_operating_exceptions", String(e.id));
    if (other && other.shop_id !== shopId) throw new ApiFail(404, "not_found", "Exception not found");
  }
  const after = [...current.filter((x) => !incoming.some((e) => e.id === x.id)), ...incoming];
  if (after.length > MAX_EXCEPTIONS) throw bad(`A shop may have at most ${MAX_EXCEPTIONS} exceptions`);
  for (const e of after) {
    const clash = after.find((x) => x !== e && dateOf(String(x.starts_at)) === dateOf(String(e.starts_at)) && dateOf(String(x.ends_at)) === dateOf(String(e.ends_at)));
    if (clash) throw bad("An exception with the same date range already exists.");
  }
  c.dev.store.write(shopId, (w) => {
    for (const e of incoming) w.upsert("shop_operating_exceptions", { ...e, shop_id: shopId });
  });
  return incoming.map((e) => c.dev.store.getRow("shop_operating_exceptions", String(e.id))!);
}

function deleteException(c: RestContext): { status: number } {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const row = c.dev.store.getRow("shop_operating_exceptions", c.params.exception);
  if (!row || row.shop_id !== shopId || !live(row)) throw new ApiFail(404, "not_found", "Exception not found");
  c.dev.store.write(shopId, (w) => w.delete("shop_operating_exceptions", String(row.id)));
  return { status: 204 };
}

export const SHOP_HOURS_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/operating-hours",
    handler: (c) => ofShop(c, "shop_operating_hours", shopOf(c)).sort((a, b) => Number(a.day_of_week) - Number(b.day_of_week)),
  },
  { method: "POST", path: "/v1/shops/{shop}/settings/operating-hours/bulk", handler: saveHours },
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/operating-exceptions",
    handler: (c) => ofShop(c, "shop_operating_exceptions", shopOf(c)).sort((a, b) => String(b.updated_at).localeCompare(String(a.updated_at))),
  },
  { method: "POST", path: "/v1/shops/{shop}/settings/operating-exceptions/bulk", handler: saveExceptions },
  { method: "DELETE", path: "/v1/shops/{shop}/settings/operating-exceptions/{exception}", handler: deleteException },
];
