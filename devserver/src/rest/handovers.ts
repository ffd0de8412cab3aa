// Shift handovers, kept in memory per server and emptied by /reset.
// The person is the seller of a live selling turn, else the signed-in account (as "me" calls read it).
// A handover waits for everyone in its shop except its author, until that person has seen it.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { meOf } from "../rest_pins.js";
import { serverLists } from "../serverLists.js";

const NOTE_MAX = 280;

export interface Handover {
  id: string;
  shopId: string;
  authorId: string;
  authorName: string;
  at: string;
  note: string;
  salesCount: number;
  salesTotal: number;
  collectedTotal: number;
  methods: { name: string; amount: number }[];
  openAsks: number;
  heldCarts: number;
  from: string | null;
  seenBy: string[];
}

const books = serverLists<Handover>("handovers");
export const handoversOf = books.of;
export const resetHandovers = books.reset;

function amount(v: unknown, what: string): number {
  if (typeof v !== "number" || !Number.isFinite(v)) throw new ApiFail(400, "bad_request", `${what} must be a number`);
  return v;
}

function count(v: unknown, what: string): number {
  const n = amount(v ?? 0, what);
  if (!Number.isInteger(n) || n < 0) throw new ApiFail(400, "bad_request", `${what} must be a whole number`);
  return n;
}

function methodsOf(v: unknown): Handover["methods"] {
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v)) throw new ApiFail(400, "bad_request", "methods must be a list");
  return v.map((m) => {
    const o = obj(m);
    if (typeof o.name !== "string") throw new ApiFail(400, "bad_request", "methods[].name is required");
    return { name: o.name, amount: amount(o.amount, "methods[].amount") };
  });
}

/** The handover as the till reads it. */
function shown(h: Handover): Record<string, unknown> {
  const { seenBy: _seen, shopId: _shop, ...rest } = h;
  return rest;
}

export const HANDOVER_ROUTES: RestRoute[] = [
  {
    method: "POST",
    path: "/v1/shops/{shop}/handovers",
    handler: (c) => {
      const shopId = shopOf(c);
      const body = obj(c.body);
      const note = body.note === undefined || body.note === null ? "" : body.note;
      if (typeof note !== "string") throw new ApiFail(400, "bad_request", "note must be text");
      if ([...note.trim()].length > NOTE_MAX) throw new ApiFail(400, "bad_request", `note is longer than ${NOTE_MAX} characters`);
      const from = body.from === undefined || body.from === null ? null : body.from;
      if (from !== null && (typeof from !== "string" || Number.isNaN(Date.parse(from)))) throw new ApiFail(400, "bad_request", "from must be a time");
      const authorId = meOf(c, shopId);
      const user = c.dev.store.getRow("users", authorId);
      const handover: Handover = {
        id: randomUUID(),
        shopId,
        authorId,
        authorName: typeof user?.full_name === "string" ? user.full_name : "",
        at: c.dev.store.nowIso(),
        note: note.trim(),
        salesCount: count(body.salesCount, "salesCount"),
        salesTotal: amount(body.salesTotal ?? 0, "salesTotal"),
        collectedTotal: amount(body.collectedTotal ?? 0, "collectedTotal"),
        methods: methodsOf(body.methods),
        openAsks: count(body.openAsks, "openAsks"),
        heldCarts: count(body.heldCarts, "heldCarts"),
        from,
        seenBy: [],
      };
      handoversOf(c.dev).push(handover);
      return { status: 201, body: { handover: shown(handover) } };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/handovers/waiting",
    handler: (c) => {
      const shopId = shopOf(c);
      const me = meOf(c, shopId);
      const waiting = handoversOf(c.dev)
        .filter((h) => h.shopId === shopId && h.authorId !== me && !h.seenBy.includes(me))
        .at(-1);
      return { handover: waiting ? shown(waiting) : null };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/handovers/{handover}/seen",
    handler: (c) => {
      const shopId = shopOf(c);
      const h = handoversOf(c.dev).find((x) => x.id === c.params.handover && x.shopId === shopId);
      if (!h) throw new ApiFail(404, "not_found", "Handover not found");
      const me = meOf(c, shopId);
      if (!h.seenBy.includes(me)) h.seenBy.push(me);
      return { seen: true };
    },
  },
];
