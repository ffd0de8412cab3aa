// The accounts money is taken into, for pages that have no till database to read them from: the
// payment method types, and the calling member's own active methods (with their types when asked).
// Any member of the shop may read them: they are what that member may take money with.

import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import type { Row } from "../store.js";

type Json = Record<string, unknown>;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const on = (v: unknown) => Number(v ?? 1) === 1;
const textOrNull = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

function typeOf(r: Row): Json {
  return { id: r.id, code: r.code ?? null, label: r.label ?? null };
}

function types(c: RestContext): Json {
  shopOf(c);
  const rows = c.dev.store.allRows("payment_method_types").filter(live);
  rows.sort((a, b) => String(a.label ?? "").localeCompare(String(b.label ?? "")) || String(a.id).localeCompare(String(b.id)));
  return { data: rows.map(typeOf) };
}

/** The member's active assignments of live, active methods: the shop's default first, then by name. */
function memberMethods(c: RestContext): Json {
  const shopId = shopOf(c);
  const me = meOf(c, shopId);
  const withTypes = c.url.searchParams.get("include_types") === "true";
  const store = c.dev.store;
  const seen = new Set<string>();
  const out: Json[] = [];
  for (const a of store.allRows("member_payment_methods")) {
    if (a.shop_id !== shopId || a.user_id !== me || !live(a) || !on(a.is_active)) continue;
    const m = store.getRow("shop_payment_methods", String(a.method_id));
    if (!live(m) || m.shop_id !== shopId || !on(m.is_active) || seen.has(String(m.id))) continue;
    seen.add(String(m.id));
    const t = store.getRow("payment_method_types", String(m.type_id));
    out.push({
      id: m.id, name: m.name, type_id: m.type_id, is_active: true, is_default: Number(a.is_default ?? 0) === 1,
      shop_default: Number(m.is_default ?? 0) === 1, bank_code: textOrNull(m.bank_code), acct_no: textOrNull(m.acct_no),
      terminal_id: textOrNull(m.terminal_id), ...(withTypes ? { type: t ? typeOf(t) : null } : {}),
    });
  }
  out.sort((a, b) => Number(b.shop_default) - Number(a.shop_default) || String(a.name).localeCompare(String(b.name)) || String(a.id).localeCompare(String(b.id)));
  return { data: out };
}

export const PAYMENT_ACCOUNT_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/finance/payment-method-types", handler: types },
  { method: "GET", path: "/v1/shops/{shop}/finance/member-payment-methods[?…]", handler: memberMethods },
];
