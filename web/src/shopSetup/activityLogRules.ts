// The shop's activity log, without React: the filters and the query they make, the sentence of each
// entry, entries grouped by day, and the labels of people and devices in the filters. Days are the
// shop's: the shop clock runs at UTC + 1 hour (LagosDays).
import { accountMoney } from "../buying/ensureBalance";
import { LagosDays } from "../periods/lagosDays";

export const ACTIVITY_LOG_PAGE = 50;
export const ACTIVITY_LOG_DAYS_BACK = 90;

export type ActivityPeriod = "today" | "yesterday" | "7d" | "30d" | "month" | "custom";

export const ACTIVITY_LOG_PERIODS: ReadonlyArray<[ActivityPeriod, string]> = [
  ["today", "Today"],
  ["yesterday", "Yesterday"],
  ["7d", "7 days"],
  ["30d", "30 days"],
  ["month", "This month"],
  ["custom", "Custom"],
];

export const ACTIVITY_LOG_GROUPS: ReadonlyArray<[string, string]> = [
  ["access", "Sign-ins"],
  ["sales", "Sale changes"],
  ["refunds", "Voids & refunds"],
  ["discounts", "Discounts"],
  ["stock", "Stock"],
  ["prices", "Prices"],
  ["money", "Money out"],
  ["team", "Team"],
];

export const groupLabel = (g: string): string => ACTIVITY_LOG_GROUPS.find(([id]) => id === g)?.[1] ?? "Other";

export const ACTIVITY_LOG_BURST_KINDS: ReadonlySet<string> = new Set(["stock_adjusted", "stock_removed", "product_deleted", "price_changed", "device_removed", "role_edited"]);
export const ACTIVITY_LOG_MONEY_KINDS: ReadonlySet<string> = new Set(["sale_deleted", "refund", "discount", "expense_added", "expense_deleted", "withdrawal"]);

export const ACTIVITY_LOG_COPY = {
  title: "Log",
  intro: "Sign-ins and changes that move money, stock or access. Normal sales aren't listed.",
  emptyTitle: "Nothing to review in this period.",
  emptyBody:
    "Sign-ins, deleted or edited sales, items taken off the cart, refunds, big discounts, stock and price changes, expenses, withdrawals and team changes show here.",
  noMatch: "Nothing matches these filters.",
  failed: "Couldn't load the log. Try again.",
  everyone: "Everyone",
  allDevices: "All devices",
  all: "All",
  allTypes: "All types",
  types: (n: number) => `${n} types`,
  period: "Period",
  show: "Show",
  person: "Person",
  device: "Device",
  custom: "Custom…",
  search: "Search receipt, item or name",
  showMore: "Show more",
  keeps: "The log keeps 90 days.",
  pick: "Pick an entry to see its details.",
} as const;

export interface ActivityFilters {
  period: ActivityPeriod;
  /** Shop days "YYYY-MM-DD", in either order. */
  custom: { from: string; to: string } | null;
  groups: string[];
  userId: string;
  deviceId: string;
  q: string;
}

export const ACTIVITY_LOG_FILTERS: ActivityFilters = { period: "7d", custom: null, groups: [], userId: "", deviceId: "", q: "" };

export interface ActivityEntry {
  id: string;
  kind: string;
  group: string;
  /** When it happened; a burst's first time. */
  at: string;
  /** A burst's last time. */
  last_at?: string | null;
  /** How many entries a burst stands for. */
  count?: number;
  user_id?: string | null;
  user_name?: string | null;
  device_id?: string | null;
  device_name?: string | null;
  amount?: number | null;
  receipt_no?: string | null;
  approved_by?: string | null;
  approval_reason?: string | null;
  details?: Record<string, unknown>;
}

const addDays = LagosDays.addDays;

/** The shop's day now: the UTC date of now plus one hour. */
export const shopToday = (now: number): string => LagosDays.today(now);

/** The period's shop days, `to` exclusive. */
export function periodRange(f: Pick<ActivityFilters, "period" | "custom">, now: number): { from: string; to: string } {
  const today = shopToday(now);
  const tomorrow = addDays(today, 1);
  switch (f.period) {
    case "today":
      return { from: today, to: tomorrow };
    case "yesterday":
      // Ends where today begins: yesterday's entries only.
      return { from: addDays(today, -1), to: today };
    case "30d":
      return { from: addDays(today, -29), to: tomorrow };
    case "month":
      return { from: `${today.slice(0, 8)}01`, to: tomorrow };
    case "custom":
      if (f.custom && f.custom.from && f.custom.to) {
        const [a, b] = f.custom.from <= f.custom.to ? [f.custom.from, f.custom.to] : [f.custom.to, f.custom.from];
        return { from: a, to: addDays(b, 1) };
      }
      return { from: addDays(today, -6), to: tomorrow };
    default:
      return { from: addDays(today, -6), to: tomorrow };
  }
}

/** The log request's query: the range, each filter only when set, the page size and the cursor. */
export function logQuery(f: ActivityFilters, now: number, before: string | null = null): URLSearchParams {
  const { from, to } = periodRange(f, now);
  const q = new URLSearchParams({ from, to });
  if (f.userId) q.set("user_id", f.userId);
  if (f.deviceId) q.set("device_id", f.deviceId);
  if (f.groups.length > 0) q.set("groups", f.groups.join(","));
  if (f.q.trim()) q.set("q", f.q.trim());
  q.set("limit", String(ACTIVITY_LOG_PAGE));
  if (before) q.set("before", before);
  return q;
}

/** "A", "A and B", "A, B and C"; beyond those listed, " and n more". */
export function joinNames(names: readonly string[], total = names.length): string {
  const list = names.filter((n) => n.trim() !== "");
  const more = Math.max(0, total - list.length);
  if (list.length === 0) return "";
  if (more > 0) return `${list.join(", ")} and ${more} more`;
  if (list.length === 1) return list[0]!;
  return `${list.slice(0, -1).join(", ")} and ${list[list.length - 1]}`;
}

type D = Record<string, unknown>;
const str = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v.trim() : v === 0 || typeof v === "number" ? String(v) : null);
const numOr = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)) ? Number(v) : null);
const shown = (v: unknown): string => {
  const n = numOr(v);
  return n !== null && typeof v === "number" ? accountMoney(n) : (str(v) ?? "");
};

const saleOf = (e: ActivityEntry): string => (str(e.receipt_no) ? `sale #${str(e.receipt_no)}` : "a sale");
const itemOf = (d: D): string => str(d.item_name) ?? "an item";

/** A bank account as "GTB ••6789", or "a bank account". */
export function accountOf(d: D): string {
  const acct = str(d.acct_no) ?? str(d.account_number);
  const bank = str(d.bank) ?? str(d.bank_name);
  if (!acct) return bank ?? "a bank account";
  return [bank, `••${acct.slice(-4)}`].filter(Boolean).join(" ");
}

function signed(q: number): string {
  return q < 0 ? `−${Math.abs(q)}` : `+${q}`;
}

/** The action of an entry, after the person's name. */
export function actionOf(e: ActivityEntry): string {
  const d: D = e.details ?? {};
  const n = e.count ?? 1;
  const burst = n > 1 && ACTIVITY_LOG_BURST_KINDS.has(e.kind);
  const names = Array.isArray(d.names) ? (d.names as unknown[]).map((x) => String(x)) : [];
  switch (e.kind) {
    case "signed_in":
      return "signed in";
    case "day_started":
      return "started for the day";
    case "signed_out":
      return "signed out";
    case "device_approved": {
      const device = str(d.device_name) ?? str(e.device_name);
      const owner = str(d.owner_name);
      if (owner && device) return `approved ${owner}'s ${device}`;
      return `approved ${device ?? "a device"}`;
    }
    case "device_removed":
      return burst ? `removed ${n} devices` : `removed ${str(d.device_name) ?? "a device"}`;
    case "sale_deleted":
      return `deleted ${saleOf(e)}`;
    case "sale_edited": {
      const field = str(d.field);
      if (field === "discount") return `changed the discount on ${saleOf(e)}`;
      if (field === "customer") return `changed the customer on ${saleOf(e)}`;
      if (field === "seller") return `changed who made ${saleOf(e)}`;
      if (d.before !== undefined && d.after !== undefined && d.before !== null && d.after !== null) {
        return `changed ${saleOf(e)} from ${shown(d.before)} to ${shown(d.after)}`;
      }
      return `edited ${saleOf(e)}`;
    }
    case "refund":
      return `refunded ${saleOf(e)}`;
    case "discount": {
      const p = numOr(d.percent);
      return p !== null ? `gave ${Math.round(p * 100) / 100}% off on ${saleOf(e)}` : `gave a discount on ${saleOf(e)}`;
    }
    case "stock_adjusted": {
      if (burst) return `adjusted stock ${n} times`;
      const q = numOr(d.quantity);
      return q === null ? `adjusted ${itemOf(d)}` : `adjusted ${itemOf(d)} by ${signed(q)}`;
    }
    case "stock_removed":
      return burst ? `removed stock ${n} times` : `removed ${numOr(d.quantity) ?? 1} × ${itemOf(d)}`;
    case "product_deleted":
      return burst ? `deleted ${n} products` : `deleted ${itemOf(d)}`;
    case "price_changed":
      if (burst) return `changed ${n} prices`;
      if (d.before !== undefined && d.after !== undefined && d.before !== null && d.after !== null) return `changed ${itemOf(d)} from ${shown(d.before)} to ${shown(d.after)}`;
      return `changed the price of ${itemOf(d)}`;
    case "expense_added":
      return `recorded an expense: ${str(d.name) ?? str(d.reason) ?? ""}`.trimEnd();
    case "expense_deleted":
      return `deleted an expense: ${str(d.name) ?? str(d.reason) ?? ""}`.trimEnd();
    case "withdrawal":
      return `withdrew to ${accountOf(d)}`;
    case "payout_account_set":
      return `set the payout account to ${accountOf(d)}`;
    case "member_invited":
      return `invited ${str(d.email) ?? "someone"}${str(d.role) ? ` as ${str(d.role)}` : ""}`;
    case "member_joined":
      return str(d.role) ? `joined as ${str(d.role)}` : "joined the shop";
    case "role_changed":
      return `changed ${str(d.member_name) ?? "someone"}'s role to ${str(d.role) ?? "another role"}`;
    case "member_removed":
      return `removed ${str(d.member_name) ?? "someone"} from the shop`;
    case "role_edited": {
      const roles = names.length > 0 ? joinNames(names.slice(0, 3), Math.max(names.length, n)) : (str(d.role) ?? "a role");
      return `changed what ${roles} can do`;
    }
    default:
      return e.kind.replace(/_/g, " ");
  }
}

const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? name;

/** The whole sentence: who, what, and who approved it. */
export function sentenceOf(e: ActivityEntry): string {
  const who = str(e.user_name) ?? "Someone";
  let s = `${who} ${actionOf(e)}`;
  if (str(e.approved_by)) {
    s += ` · approved by ${firstName(str(e.approved_by)!)}`;
    if (str(e.approval_reason)) s += ` · “${str(e.approval_reason)}”`;
  }
  return s;
}

export const amountText = (e: ActivityEntry): string | null =>
  ACTIVITY_LOG_MONEY_KINDS.has(e.kind) && typeof e.amount === "number" && Number.isFinite(e.amount) ? accountMoney(e.amount) : null;

const hm = (iso: string) => LagosDays.clock(Date.parse(iso));

/** The entry's time on the shop clock; a burst's first – last. */
export function timeText(e: ActivityEntry): string {
  if (e.last_at && (e.count ?? 1) > 1 && hm(e.last_at) !== hm(e.at)) {
    const [a, b] = Date.parse(e.last_at) < Date.parse(e.at) ? [e.last_at, e.at] : [e.at, e.last_at];
    return `${hm(a)} – ${hm(b)}`;
  }
  return hm(e.at);
}

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

/** "Today", "Yesterday", else "Monday 14 December". */
export function dayLabel(day: string, now: number): string {
  const today = shopToday(now);
  if (day === today) return "Today";
  if (day === addDays(today, -1)) return "Yesterday";
  const d = new Date(`${day}T00:00:00Z`);
  return `${WEEKDAYS[d.getUTCDay()]} ${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}

/** Entries in order, grouped under their shop day. */
export function byDay(entries: readonly ActivityEntry[], now: number): Array<{ label: string; entries: ActivityEntry[] }> {
  const out: Array<{ day: string; label: string; entries: ActivityEntry[] }> = [];
  for (const e of entries) {
    const day = LagosDays.dayOf(e.at);
    const last = out[out.length - 1];
    if (last && last.day === day) last.entries.push(e);
    else out.push({ day, label: dayLabel(day, now), entries: [e] });
  }
  return out.map(({ label, entries }) => ({ label, entries }));
}

export interface Choice {
  id: string;
  label: string;
  /** What tells twins apart: an active time, a device's last user. */
  extra?: string | null;
}

/** Labels for the filter choices; twins get their extra text when all have distinct ones, else numbers. */
export function choiceLabels(choices: ReadonlyArray<Choice>): Array<{ id: string; label: string }> {
  const named = choices.map((c) => ({ ...c, label: c.label.trim() || "Unnamed" }));
  const byLabel = new Map<string, typeof named>();
  for (const c of named) byLabel.set(c.label, [...(byLabel.get(c.label) ?? []), c]);
  return named.map((c) => {
    const twins = byLabel.get(c.label)!;
    if (twins.length === 1) return { id: c.id, label: c.label };
    const extras = twins.map((t) => (t.extra ?? "").trim());
    if (extras.every((x) => x !== "") && new Set(extras).size === extras.length) return { id: c.id, label: `${c.label} · ${(c.extra ?? "").trim()}` };
    return { id: c.id, label: `${c.label} ${twins.indexOf(c) + 1}` };
  });
}

/** The "Show" filter's summary: all types, one group's label, or how many. */
export function groupsSummary(groups: readonly string[]): string {
  if (groups.length === 0) return ACTIVITY_LOG_COPY.allTypes;
  if (groups.length === 1) return groupLabel(groups[0]!);
  return ACTIVITY_LOG_COPY.types(groups.length);
}

/** The detail's fields, those present. */
export function detailFields(e: ActivityEntry, now: number): Array<[string, string]> {
  const day = LagosDays.dayOf(e.at);
  const fields: Array<[string, string | null]> = [
    ["Who", str(e.user_name) ?? "Someone"],
    ["Device", str(e.device_name)],
    ["When", `${dayLabel(day, now)} · ${timeText(e)}`],
    ["Type", groupLabel(e.group)],
    ["Amount", amountText(e)],
    ["Receipt", str(e.receipt_no) ? `#${str(e.receipt_no)}` : null],
  ];
  return fields.filter((f): f is [string, string] => f[1] !== null);
}
