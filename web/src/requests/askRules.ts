// Requests between staff ("asks"): their shape as the server sends it, the boxes, merging, holds and
// the words the screens show. Pure functions, no state, apart from the currency of their money, which is
// the selected shop's.
import { Helpers, roundMoney } from "../selling/money";
import { NO_FIGURE, readAmount, shownFigure, typedValue } from "../ui/typedNumbers";

export type AskStatus = "open" | "done" | "declined" | "closed";
export type AskBox = "for_you" | "asked" | "done";

export interface AskPerson {
  id: string;
  name: string;
}

export interface AskMessage {
  id: string;
  author: AskPerson;
  body: string;
  at: string;
}

export interface Ask {
  id: string;
  shopId: string;
  kind: string;
  status: AskStatus;
  from: AskPerson;
  to: AskPerson;
  doneBy: AskPerson | null;
  itemId: string | null;
  optionId: string | null;
  itemName: string | null;
  saleId: string | null;
  note: string | null;
  payload: Record<string, unknown>;
  messages: AskMessage[];
  lastMessage: { author: string; body: string } | null;
  openedAt: string | null;
  stillNeedAt: string | null;
  closedReason: string | null;
  declineReason: string | null;
  createdAt: string;
  updatedAt: string;
  doneAt: string | null;
}

export interface AskHold {
  askId: string;
  itemId: string;
  optionId: string | null;
  itemName: string;
  reason: string;
  by: AskPerson;
  at: string;
}

export const ASK_KINDS = ["price_check", "pack_price", "restock", "item_hold", "other"] as const;
export const ASK_HISTORY_KINDS: Record<string, string> = {
  price_check: "Price check",
  pack_price: "Pack price",
  restock: "Low stock",
  item_hold: "On hold",
  other: "Something else",
  purchase_received: "Stock received",
  purchase_request: "Please buy",
  sale_delete: "Delete a sale",
  sale_change: "Change a sale",
};
export const ASK_KIND_LABELS: Record<(typeof ASK_KINDS)[number], { label: string; sub: string }> = {
  price_check: { label: "Check price", sub: "Ask someone to confirm or update the price" },
  pack_price: { label: "Add a pack price", sub: "e.g. 12 for ₦4,000" },
  restock: { label: "Low stock", sub: "Let whoever handles purchasing know" },
  item_hold: { label: "Put on hold", sub: "Stops every till selling it until it's resolved" },
  other: { label: "Something else", sub: "Write your own request" },
};
export const ASK_BOXES: Record<AskBox, string> = { for_you: "For you", asked: "Sent", done: "Done" };
export const SALE_ASK_KINDS: ReadonlySet<string> = new Set(["sale_delete", "sale_change"]);
const PURCHASE_KINDS: ReadonlySet<string> = new Set(["purchase_received", "purchase_request", "restock"]);

export const ASKS_COPY = {
  title: "Requests",
  requestMenu: "Request…",
  request: "Request",
  requestSub: "Low stock, price check or something else",
  sheetTitle: "New request",
  sendTo: "Send to",
  nobody: "No one has permission to handle this yet. Update a role in Staff first.",
  packQty: "Pack quantity",
  buyQty: "How many to buy (optional)",
  packPrice: "Pack price",
  note: "Add a note (optional)",
  otherNote: "What do you need?",
  holdReason: "Reason (shown on every till)",
  holdPlaceholder: "e.g. Waiting for the new price",
  send: "Send",
  sending: "Sending…",
  sentTo: (first: string) => "Sent to " + first,
  sentSub: "You'll get a notification when they reply.",
  empty: { for_you: "Nothing needs your attention.", asked: "You haven't sent any requests.", done: "No completed requests." } as Record<AskBox, string>,
  offline: "Requests need an internet connection.",
  open: "Open",
  reply: "Reply…",
  done: "Done",
  priceCorrect: "Price is correct",
  updatePrice: "Update price",
  addPack: "Add pack price",
  decline: "Decline",
  declineReason: "Reason (they'll see this)",
  stillNeeded: "Still needed?",
  keep: "Keep open",
  close: "Close request",
  addToPurchase: "Add to purchase",
  resume: "Resume selling",
  onHold: (first: string, reason: string) => "On hold · " + first + (reason ? ": " + reason : ""),
  heldItem: "This item is on hold and can't be sold.",
  received: "Stock received",
  receivedSub: "List the items that arrived. Someone with purchase access will record it.",
  search: "Search or scan a product",
  receivedHint: "Add each item that arrived and its quantity.",
  quantity: "Quantity",
  supplier: "Supplier",
  notSure: "Not sure",
  anythingElse: "Anything else? (optional)",
  recordPurchase: "Record purchase",
  remove: "Remove",
  which: (name: string) => "Which " + name + "?",
  backToSearch: "Back to search",
  variantsFailed: "Couldn't load its variants. Try again.",
  expiry: "Expiry date",
  addExpiry: "Add expiry date",
  expires: (date: string) => "Expires " + date,
  noExpiry: "No expiry",
  pleaseBuy: "Please buy",
  pleaseBuySub: "List what we need. Someone with purchase access will buy it.",
  buyHint: "Add each item we need and how many.",
  howMany: "How many",
  buyThese: "Buy these",
  theWayTheyPaid: "The way they paid",
  change: "Change",
  refundMethod: "Refund method",
  asked: "asked",
  count: (n: number) => n + (n === 1 ? " request" : " requests"),
  loadFailed: "Couldn't load asks.",
  teamFailed: "Couldn't load your team.",
  sendFailed: "Couldn't send the ask.",
};

export const CARD_FAILURES = {
  open: "Couldn't open this ask.",
  reply: "Couldn't send the reply.",
  done: "Couldn't mark it done.",
  approve: "Couldn't approve it.",
  decline: "Couldn't send that.",
  close: "Couldn't close it.",
  keep: "Couldn't keep it.",
};

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const optStr = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const person = (v: unknown): AskPerson => (isObj(v) ? { id: str(v.id), name: str(v.name) } : { id: "", name: "" });
const STATUSES: readonly string[] = ["open", "done", "declined", "closed"];

/** The server's ask as the page keeps it; null without a text id and a known status. */
export function readAsk(v: unknown): Ask | null {
  if (!isObj(v) || typeof v.id !== "string" || v.id === "" || typeof v.status !== "string" || !STATUSES.includes(v.status)) return null;
  const messages = Array.isArray(v.messages)
    ? v.messages.filter(isObj).map((m) => ({ id: str(m.id), author: person(m.author), body: str(m.body), at: str(m.at) }))
    : [];
  const last = isObj(v.lastMessage) ? { author: str(v.lastMessage.author), body: str(v.lastMessage.body) } : null;
  return {
    id: v.id,
    shopId: str(v.shopId),
    kind: str(v.kind),
    status: v.status as AskStatus,
    from: person(v.from),
    to: person(v.to),
    doneBy: isObj(v.doneBy) ? person(v.doneBy) : null,
    itemId: optStr(v.itemId),
    optionId: optStr(v.optionId),
    itemName: optStr(v.itemName),
    saleId: optStr(v.saleId),
    note: optStr(v.note),
    payload: isObj(v.payload) ? v.payload : {},
    messages,
    lastMessage: last,
    openedAt: optStr(v.openedAt),
    stillNeedAt: optStr(v.stillNeedAt),
    closedReason: optStr(v.closedReason),
    declineReason: optStr(v.declineReason),
    createdAt: str(v.createdAt),
    updatedAt: str(v.updatedAt),
    doneAt: optStr(v.doneAt),
  };
}

export function readHold(v: unknown): AskHold | null {
  if (!isObj(v) || typeof v.itemId !== "string" || v.itemId === "") return null;
  return { askId: str(v.askId), itemId: v.itemId, optionId: optStr(v.optionId), itemName: str(v.itemName), reason: str(v.reason), by: person(v.by), at: str(v.at) };
}

/** The box an ask belongs in for me, or null when it is neither mine nor finished. */
export function boxOf(ask: Ask, me: string): AskBox | null {
  if (ask.status !== "open") return "done";
  if (ask.to.id === me) return "for_you";
  if (ask.from.id === me) return "asked";
  return null;
}

export function waitsOnMe(ask: Ask | undefined, me: string): boolean {
  return !!ask && ask.status === "open" && ask.to.id === me;
}

/** The ask's id out of every box and first in its own (when it has one). */
export function placeAsk(boxIds: Record<AskBox, string[]>, ask: Ask, me: string): Record<AskBox, string[]> {
  const out = {} as Record<AskBox, string[]>;
  for (const b of Object.keys(ASK_BOXES) as AskBox[]) out[b] = (boxIds[b] ?? []).filter((id) => id !== ask.id);
  const box = boxOf(ask, me);
  if (box) out[box] = [ask.id, ...out[box]];
  return out;
}

/** The newer of two copies: the stored one stays when it was updated later; messages are kept when the incoming has none. */
export function mergeAsks(stored: Ask | undefined, incoming: Ask): Ask {
  if (!stored) return incoming;
  if (Date.parse(stored.updatedAt) > Date.parse(incoming.updatedAt)) return stored;
  return incoming.messages.length === 0 && stored.messages.length > 0 ? { ...incoming, messages: stored.messages } : incoming;
}

export const AskHolds = {
  /** The hold of an item: one on the whole product, or on this variant. */
  of(holds: AskHold[], itemId: string, optionId: string | null): AskHold | null {
    return holds.find((h) => h.itemId === itemId && (h.optionId === null || h.optionId === optionId)) ?? null;
  },
};

// ---- words

const QTY = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 3 });

export const AskFormat = {
  /** The shop's money, to the cent: a request's amount carries no fraction of a cent to show. */
  money: (n: number): string => Helpers.currencyFormat(roundMoney(n)),
  qty: (n: number) => QTY.format(n),
  first: (name: string) => name.trim().split(/\s+/)[0] ?? "",
  /** "d MMM yyyy" of the day, read at noon UTC so that no zone moves it. */
  date(ymd: string): string {
    const d = new Date(ymd.slice(0, 10) + "T12:00:00Z");
    if (Number.isNaN(d.getTime())) return ymd;
    return `${d.getUTCDate()} ${d.toLocaleString("en-GB", { month: "short", timeZone: "UTC" })} ${d.getUTCFullYear()}`;
  },
  time: (iso: string) => new Date(iso).toLocaleTimeString("en-NG", { hour: "numeric", minute: "2-digit" }),
};

/**
 * A typed number as the sheet reads it: digits with a point, thousands commas where they group; 0
 * when nothing is typed, and 0 for text that is no number, which `sheetNumberRefusal` says beside its
 * box and which holds the request back (never read as some other number).
 */
export function typedNumber(s: string): number {
  return typedValue(readAmount(s)) ?? 0;
}

export const SHEET_NUMBER_TEXTS = { qty: "Type a number, like 6", price: "Type an amount, like 1500" } as const;
export type SheetNumberField = "packQty" | "packPrice" | "buyQty";

/** Why a typed quantity or price is no number, or null (nothing typed included). */
export function askNumberRefusal(text: string, what: "qty" | "price" = "qty"): string | null {
  const k = readAmount(text).kind;
  if (k === "number" || k === "blank") return null;
  return SHEET_NUMBER_TEXTS[what];
}

/** Why the sheet's number box `field` holds no number, or null. */
export const sheetNumberRefusal = (d: Pick<SheetDraft, SheetNumberField>, field: SheetNumberField): string | null =>
  askNumberRefusal(d[field], field === "packPrice" ? "price" : "qty");

const SHEET_NUMBER_FIELDS: Record<string, SheetNumberField[]> = { pack_price: ["packQty", "packPrice"], restock: ["buyQty"] };

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export interface SheetDraft {
  kind: string | null;
  name: string;
  price: number | null;
  stock: number | null;
  packQty: string;
  packPrice: string;
  buyQty: string;
  note: string;
}

export const AskWords = {
  preview(d: SheetDraft): string {
    const note = d.note.trim();
    switch (d.kind) {
      case "price_check":
        return d.price === null ? "" : `Is ${AskFormat.money(d.price)} right for ${d.name}?`;
      case "pack_price": {
        const q = typedNumber(d.packQty);
        const p = typedNumber(d.packPrice);
        return q > 0 && p > 0 ? `Add a pack price for ${d.name}: ${AskFormat.qty(q)} for ${AskFormat.money(p)}` : "";
      }
      case "restock": {
        let s = "Low stock: " + d.name;
        if (d.stock !== null && d.stock >= 0) s += ` · ${AskFormat.qty(d.stock)} left`;
        const buy = typedNumber(d.buyQty);
        // A box holding what is no number shows none, rather than read as nothing to buy.
        if (askNumberRefusal(d.buyQty) !== null) s += ` · buy ${NO_FIGURE}`;
        else if (buy > 0) s += ` · buy ${AskFormat.qty(buy)}`;
        return s;
      }
      case "item_hold":
        return note ? "On hold: " + d.name : "";
      case "other":
        return note;
      default:
        return "";
    }
  },

  status(a: Ask): string {
    const first = AskFormat.first;
    const by = first(a.doneBy?.name ?? "");
    switch (a.status) {
      case "open":
        if (a.stillNeedAt) return "Still needed?";
        if (a.kind === "item_hold") return "On hold · waiting on " + first(a.to.name);
        return a.openedAt ? "Seen by " + first(a.to.name) : "Sent";
      case "done":
        return (a.kind === "item_hold" ? "Resumed by " : SALE_ASK_KINDS.has(a.kind) ? "Approved by " : "Completed by ") + by;
      case "declined":
        return "Declined: " + (a.declineReason ?? "");
      case "closed":
        switch (a.closedReason) {
          case "price_saved":
            return "Price saved by " + by;
          case "pack_saved":
            return "Pack price added by " + by;
          case "item_removed":
            return "No longer needed: the product was removed";
          case "member_left":
            return first(a.to.name) + " no longer has access. Send it to someone else.";
          case "sale_deleted":
            return "No longer needed: the sale was deleted";
          case "sale_changed":
            return "Out of date: the sale changed. Send a new request.";
          case "purchase_saved":
            return (a.kind === "purchase_received" ? "Purchase entered by " : "Bought by ") + by;
          case "no_reply":
            return "Closed with no reply";
          default:
            return "Closed";
        }
    }
  },

  finished(a: Ask): boolean {
    return a.status === "done" || (a.status === "closed" && ["price_saved", "pack_saved", "purchase_saved"].includes(a.closedReason ?? ""));
  },

  /** The lines of a sale change or a purchase ask. */
  lines(a: Ask): string[] {
    const lines = Array.isArray(a.payload.lines) ? a.payload.lines : Array.isArray(a.payload.items) ? a.payload.items : [];
    return lines
      .filter((l): l is Record<string, unknown> => typeof l === "object" && l !== null)
      .map((l) => {
        const name = str(l.name);
        if (SALE_ASK_KINDS.has(a.kind)) return l.after === 0 || l.removed === true ? `${name} · removed` : `${name} · ${str(String(l.before ?? ""))} → ${str(String(l.after ?? ""))}`;
        let s = `${name} × ${AskFormat.qty(num(l.qty))}`;
        if (typeof l.expiry === "string" && l.expiry) s += " · expires " + AskFormat.date(l.expiry);
        return s;
      });
  },
};

// ---- the product request sheet

export interface SheetProduct {
  id: string;
  name: string;
  price: number | null;
  stock: number | null;
  hasVariants: boolean;
  mayHold: boolean;
}

export const AskSheetRules = {
  kinds(p: SheetProduct): string[] {
    return ASK_KINDS.filter((k) => {
      if (k === "item_hold") return p.mayHold;
      if (k === "price_check") return !p.hasVariants && p.price !== null;
      if (k === "pack_price") return !p.hasVariants;
      return true;
    });
  },

  /** The body of the create call, or null while the draft is not ready to send. */
  request(d: SheetDraft & { clientId: string; to: string | null; itemId: string; optionId: string | null }): Record<string, unknown> | null {
    if (!d.kind || !d.to || AskWords.preview(d) === "") return null;
    // A number box holding what is no number: the request waits, rather than go without it.
    if ((SHEET_NUMBER_FIELDS[d.kind] ?? []).some((f) => sheetNumberRefusal(d, f) !== null)) return null;
    const note = d.note.trim();
    let payload: Record<string, unknown> = {};
    if (d.kind === "price_check") payload = { price: d.price };
    else if (d.kind === "pack_price") payload = { qty: typedNumber(d.packQty), price: typedNumber(d.packPrice) };
    else if (d.kind === "restock") {
      if (d.stock !== null && d.stock >= 0) payload.left = d.stock;
      const buy = typedNumber(d.buyQty);
      if (buy > 0) payload.buy = buy;
    }
    return { id: d.clientId, kind: d.kind, to: d.to, note: note || null, itemId: d.itemId, optionId: d.optionId, payload };
  },
};

// ---- stock received and please buy

export interface ReceivedLine {
  itemId: string;
  optionId: string | null;
  name: string;
  qty: string;
  expiry: string | null;
}

const YMD = /^\d{4}-\d{2}-\d{2}$/;

export const ReceivedAskRules = {
  key: (itemId: string, optionId: string | null) => itemId + "/" + (optionId ?? ""),

  add(lines: ReceivedLine[], p: { itemId: string; optionId: string | null; name: string }): ReceivedLine[] {
    const k = ReceivedAskRules.key(p.itemId, p.optionId);
    const at = lines.findIndex((l) => ReceivedAskRules.key(l.itemId, l.optionId) === k);
    if (at < 0) return [...lines, { ...p, qty: "1", expiry: null }];
    // One more of what the box holds; a box holding what is no number keeps it, with its sentence.
    if (askNumberRefusal(lines[at]!.qty) !== null) return lines;
    return lines.map((l, i) => (i === at ? { ...l, qty: String(typedNumber(l.qty) + 1) } : l));
  },

  variantName: (product: string, variant: string) => product + " · " + variant,

  ready: (lines: ReceivedLine[]) => lines.length > 0 && lines.every((l) => typedNumber(l.qty) > 0),

  preview(mode: "received" | "buy", lines: ReceivedLine[], supplierName: string | null): string {
    const first = lines[0];
    if (!first) return "";
    // The quantity as its box stands: none while it holds no number, never a 0 read from it.
    const qty = typedValue(readAmount(first.qty));
    let s = `${mode === "buy" ? ASKS_COPY.pleaseBuy : ASKS_COPY.received}: ${first.name} × ${shownFigure(qty, AskFormat.qty)}`;
    if (lines.length > 1) s += ` and ${lines.length - 1} more`;
    if (supplierName) s += " from " + supplierName;
    return s;
  },

  kind: (mode: "received" | "buy") => (mode === "received" ? "purchase_received" : "purchase_request"),

  request(d: { mode: "received" | "buy"; clientId: string; to: string | null; lines: ReceivedLine[]; supplierId: string | null; note: string }): Record<string, unknown> | null {
    if (!d.to || !ReceivedAskRules.ready(d.lines)) return null;
    const items = d.lines.map((l) => {
      const item: Record<string, unknown> = { itemId: l.itemId, optionId: l.optionId, qty: typedNumber(l.qty) };
      if (d.mode === "received" && l.expiry && YMD.test(l.expiry)) item.expiry = l.expiry;
      return item;
    });
    const note = d.note.trim();
    return { id: d.clientId, kind: ReceivedAskRules.kind(d.mode), to: d.to, note: note || null, payload: { supplierId: d.supplierId, items } };
  },
};

// ---- refunds of sale asks

export interface RefundOption {
  /** "" for the way they paid. */
  methodId: string;
  typeId: string;
  label: string;
}

export const AskRefund = {
  shown: (a: Ask) => SALE_ASK_KINDS.has(a.kind) && a.status !== "done" && a.status !== "closed" && num(a.payload.back) > 0,

  options(a: Ask, methods: Array<{ id: string; typeId: string; name: string; isActive: boolean }>): RefundOption[] {
    const asked = str(a.payload.refundMethodId);
    const all = [{ methodId: "", typeId: "", label: ASKS_COPY.theWayTheyPaid }, ...methods.filter((m) => m.isActive).map((m) => ({ methodId: m.id, typeId: m.typeId, label: m.name }))];
    return all.map((o) => (o.methodId === asked ? { ...o, label: o.label + " · " + ASKS_COPY.asked } : o));
  },

  /** The approval's body: a refund only when the chosen option differs from the one asked for. */
  approveBody(a: Ask, chosen: RefundOption | null): Record<string, unknown> {
    if (!chosen || chosen.methodId === str(a.payload.refundMethodId)) return {};
    return chosen.methodId === "" ? {} : { refund: { methodId: chosen.methodId, typeId: chosen.typeId } };
  },

  approveLabel(a: Ask): string {
    const back = num(a.payload.back);
    return back > 0 ? `Approve · ${AskFormat.money(back)} back` : "Approve";
  },

  sendLabel(to: AskPerson | null, back: number): string {
    const base = to ? `Send to ${AskFormat.first(to.name)} for approval` : "Send for approval";
    return back > 0.001 ? `${base} · ${AskFormat.money(back)} back` : base;
  },

  /** amount back, then by the method or "the way they paid". */
  line(a: Ask): string {
    const name = str(a.payload.refundMethodName);
    return `${AskFormat.money(num(a.payload.back))} back ${name ? "by " + name : "the way they paid"}`;
  },
};

/** Where an ask is handled: purchases, the sales log or the product; null when it has no place. */
export function jobSection(a: Pick<Ask, "kind" | "saleId" | "itemId">, mayOpen: (section: string) => boolean): string | null {
  if (PURCHASE_KINDS.has(a.kind)) return mayOpen("purchases") ? "purchases" : null;
  if (a.saleId) return "salesLogs";
  if (a.itemId) return "products";
  return null;
}
