// The shop's activity log as the server builds it from what it holds: sign-ins from the device
// sessions, deleted sales, and expenses recorded or deleted. Filtered by shop days (the shop clock
// runs at UTC + 1 hour), person, device, groups and text; newest first, paged by a cursor. Anyone
// with "staff" READ may read it.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopWithRight } from "../restRights.js";
import { sessionsOf } from "../deviceActivity.js";
import type { Row } from "../store.js";
import { LagosDays } from "../lagosDays.js";

type Json = Record<string, unknown>;

const READ = 1;
const MAX_LIMIT = 200;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

interface Entry {
  id: string;
  kind: string;
  group: string;
  at: string;
  user_id: string | null;
  user_name: string | null;
  device_id: string | null;
  device_name: string | null;
  amount: number | null;
  receipt_no: string | null;
  details: Json;
}

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const shopDay = (iso: string) => LagosDays.dayOf(iso);

function entries(c: RestContext, shopId: string): Entry[] {
  const { store } = c.dev;
  const nameOf = (id: unknown) => (typeof id === "string" ? (store.getRow("users", id)?.full_name as string | undefined) ?? null : null);
  const deviceOf = (id: unknown) => (typeof id === "string" ? (store.getRow("shop_devices", id)?.device_name as string | undefined) ?? null : null);
  const base = (id: string, kind: string, group: string, at: string, userId: unknown): Entry => ({
    id, kind, group, at, user_id: typeof userId === "string" ? userId : null, user_name: nameOf(userId), device_id: null, device_name: null,
    amount: null, receipt_no: null, details: {},
  });
  const out: Entry[] = [];
  for (const s of sessionsOf(c.dev)) {
    if (s.shop_id !== shopId) continue;
    out.push({ ...base(`session:${s.id}`, "signed_in", "access", s.started_at, s.user_id), device_id: s.device_id, device_name: deviceOf(s.device_id) });
  }
  for (const e of store.allRows("expenses")) {
    if (e.shop_id !== shopId) continue;
    const details = { name: e.reason ?? null };
    out.push({ ...base(`expense:${e.id}`, "expense_added", "money", String(e.created_at), e.created_by), amount: Number(e.cost) || 0, details });
    if (e.deleted_at) out.push({ ...base(`expense-deleted:${e.id}`, "expense_deleted", "money", String(e.deleted_at), e.updated_by), amount: Number(e.cost) || 0, details });
  }
  for (const s of store.allRows("sales")) {
    if (s.shop_id !== shopId || s.deleted_at == null) continue;
    out.push({
      ...base(`sale-deleted:${s.id}`, "sale_deleted", "sales", String(s.deleted_at), s.updated_by ?? s.sold_by),
      amount: Number(s.grand_total) || 0, receipt_no: typeof s.receipt_no === "string" ? s.receipt_no : null,
    });
  }
  return out;
}

const cursorOf = (e: Entry) => `${e.at}|${e.id}`;
const newestFirst = (a: Entry, b: Entry) => b.at.localeCompare(a.at) || b.id.localeCompare(a.id);

function log(c: RestContext): Json {
  const shopId = shopWithRight(c, "staff", READ);
  const q = c.url.searchParams;
  const from = q.get("from") ?? "";
  const to = q.get("to") ?? "";
  if (!DAY.test(from) || !DAY.test(to)) throw new ApiFail(400, "bad_request", "from and to must be days (YYYY-MM-DD)");
  const limit = Math.min(MAX_LIMIT, Math.max(1, Number(q.get("limit") ?? 50) || 50));
  const userId = q.get("user_id");
  const deviceId = q.get("device_id");
  const groups = (q.get("groups") ?? "").split(",").filter(Boolean);
  const text = (q.get("q") ?? "").trim().toLowerCase();
  const before = q.get("before");
  const inRange = entries(c, shopId).filter((e) => {
    const day = shopDay(e.at);
    if (day < from || day >= to) return false;
    if (userId && e.user_id !== userId) return false;
    if (deviceId && e.device_id !== deviceId) return false;
    if (!text) return true;
    return [e.receipt_no, e.user_name, e.details.name, e.details.item_name].some((v) => typeof v === "string" && v.toLowerCase().includes(text));
  });
  const counts: Record<string, number> = {};
  for (const e of inRange) counts[e.group] = (counts[e.group] ?? 0) + 1;
  const shown = inRange.filter((e) => groups.length === 0 || groups.includes(e.group)).sort(newestFirst);
  const start = before ? shown.findIndex((e) => cursorOf(e) < before) : 0;
  const page = start < 0 ? [] : shown.slice(start, start + limit);
  const more = start >= 0 && start + limit < shown.length;
  return { events: page, counts, next_before: more && page.length > 0 ? cursorOf(page[page.length - 1]!) : null };
}

export const ACTIVITY_LOG_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/activity/log[?…]", handler: log }];
