// Faults that tests ask for through the control API, per-row push results they impose, and the
// log of the requests the server received.

import { ApiFail } from "./http.js";

export const ROUTES = ["info", "table", "delta", "push", "realtime", "healthz", "rest", "*"] as const;
export type Route = (typeof ROUTES)[number];

export const FAULT_KINDS = ["fail", "delay", "hang", "hold", "drop", "commit_then_drop", "slow_body", "silent"] as const;
export type FaultKind = (typeof FAULT_KINDS)[number];

export interface Fault {
  id: string;
  route: Route;
  method: string | null;
  /** Only requests to this path (without its query). */
  path: string | null;
  kind: FaultKind;
  /** fail: the answer's status; its body is `body` when given, else the error envelope. */
  status: number | null;
  code: string | null;
  message: string | null;
  body: string | null;
  /** delay: before the request is handled; slow_body: between the pieces of the body. (A hold has none: it lasts until removed.) */
  delayMs: number;
  /** How many matching requests it applies to; null: until cleared. */
  times: number | null;
  hits: number;
}

function int(v: unknown, what: string, min: number, max: number): number {
  if (typeof v !== "number" || !Number.isInteger(v) || v < min || v > max) {
    throw new ApiFail(400, "bad_request", `${what} must be an integer from ${min} to ${max}`);
  }
  return v;
}

function optText(v: unknown, what: string): string | null {
  if (v === undefined || v === null) return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", `${what} must be text`);
  return v;
}

export class Faults {
  private list: Fault[] = [];
  private count = 0;
  /** Requests a "hold" fault keeps waiting, by the fault's id: each one's way on. */
  private holding = new Map<string, Set<() => void>>();

  add(input: Record<string, unknown>): Fault {
    const route = input.route;
    if (typeof route !== "string" || !(ROUTES as readonly string[]).includes(route)) {
      throw new ApiFail(400, "bad_request", `route must be one of ${ROUTES.join(", ")}`);
    }
    const kind = input.kind ?? (input.status !== undefined ? "fail" : undefined);
    if (typeof kind !== "string" || !(FAULT_KINDS as readonly string[]).includes(kind)) {
      throw new ApiFail(400, "bad_request", `kind must be one of ${FAULT_KINDS.join(", ")}`);
    }
    if (kind === "silent" && route !== "realtime") {
      throw new ApiFail(400, "bad_request", "silent applies to the realtime route only");
    }
    if (kind === "hold" && route === "realtime") {
      throw new ApiFail(400, "bad_request", "hold applies to HTTP routes only");
    }
    const status = kind === "fail" ? int(input.status, "status", 200, 599) : null;
    const delayMs = kind === "delay" || kind === "slow_body" ? int(input.delay_ms, "delay_ms", 0, 600_000) : 0;
    const times = input.times === undefined || input.times === null ? null : int(input.times, "times", 1, 1_000_000);
    const method = optText(input.method, "method");
    this.count += 1;
    const f: Fault = {
      id: `f${this.count}`,
      route: route as Route,
      method: method === null ? null : method.toUpperCase(),
      path: optText(input.path, "path"),
      kind: kind as FaultKind,
      status,
      code: optText(input.code, "code"),
      message: optText(input.message, "message"),
      body: optText(input.body, "body"),
      delayMs,
      times,
      hits: 0,
    };
    // The first live match applies: `first` puts a fault ahead of those already there, so a short one
    // can interrupt a standing one.
    if (input.first === true) this.list.unshift(f);
    else this.list.push(f);
    return f;
  }

  /** The first live fault for this request, counted as used. */
  take(route: Route, method: string, path: string): Fault | null {
    for (const f of this.list) {
      if (f.route !== route && f.route !== "*") continue;
      if (f.method !== null && f.method !== method) continue;
      if (f.path !== null && f.path !== path) continue;
      if (f.times !== null && f.hits >= f.times) continue;
      f.hits += 1;
      return f;
    }
    return null;
  }

  /**
   * Waits while `f` (a "hold") stands: until it is removed or every fault is cleared, or the request
   * is given up (`gone`). A test holds a request for as long as it needs to see what the request's
   * absence shows, however long a busy machine takes to get there, and lets it go on afterwards.
   */
  held(f: Fault, gone: AbortSignal): Promise<void> {
    if (!this.list.includes(f) || gone.aborted) return Promise.resolve();
    return new Promise((resolve) => {
      let waiting = this.holding.get(f.id);
      if (!waiting) this.holding.set(f.id, (waiting = new Set()));
      const on = () => {
        waiting.delete(on);
        gone.removeEventListener("abort", on);
        resolve();
      };
      waiting.add(on);
      gone.addEventListener("abort", on);
    });
  }

  private letGo(id: string): void {
    const waiting = this.holding.get(id);
    this.holding.delete(id);
    for (const on of waiting ?? []) on();
  }

  remove(id: string): boolean {
    const before = this.list.length;
    this.list = this.list.filter((f) => f.id !== id);
    this.letGo(id);
    return this.list.length !== before;
  }

  clear(): void {
    this.list = [];
    for (const id of [...this.holding.keys()]) this.letGo(id);
  }

  all(): Fault[] {
    return this.list;
  }
}

export interface PushRule {
  id: string;
  table: string | null;
  rowId: string | null;
  operation: string | null;
  /** The error code to answer with; null answers "ok": false without an error. */
  code: string | null;
  conflictFields: string[] | null;
  serverRow: unknown;
  times: number | null;
  hits: number;
}

export class PushRules {
  private list: PushRule[] = [];
  private count = 0;

  add(input: Record<string, unknown>): PushRule {
    const cf = input.conflict_fields;
    if (cf !== undefined && !(Array.isArray(cf) && cf.every((x) => typeof x === "string"))) {
      throw new ApiFail(400, "bad_request", "conflict_fields must be an array of text");
    }
    this.count += 1;
    const r: PushRule = {
      id: `r${this.count}`,
      table: optText(input.table, "table"),
      rowId: optText(input.row_id, "row_id"),
      operation: optText(input.operation, "operation"),
      code: optText(input.code, "code"),
      conflictFields: (cf as string[] | undefined) ?? null,
      serverRow: input.server_row,
      times: input.times === undefined || input.times === null ? null : int(input.times, "times", 1, 1_000_000),
      hits: 0,
    };
    this.list.push(r);
    return r;
  }

  take(table: unknown, rowId: unknown, operation: unknown): PushRule | null {
    for (const r of this.list) {
      if (r.table !== null && r.table !== table) continue;
      if (r.rowId !== null && r.rowId !== rowId) continue;
      if (r.operation !== null && r.operation !== operation) continue;
      if (r.times !== null && r.hits >= r.times) continue;
      r.hits += 1;
      return r;
    }
    return null;
  }

  clear(): void {
    this.list = [];
  }

  all(): PushRule[] {
    return this.list;
  }
}

export interface LogEntry {
  seq: number;
  at: string;
  method: string;
  path: string;
  query: Record<string, string>;
  route: string;
  shop_id?: string;
  headers: Record<string, string>;
  auth?: "ok" | "missing" | "invalid" | "expired";
  token_id?: string;
  user_id?: string;
  body?: unknown;
  fault?: string;
  /** The answer's status, or what became of a request that got none ("dropped", "hung"). */
  status?: number | string;
}

// Headers worth seeing in the log; credentials (Authorization, device and selling tokens) are left out.
const LOGGED_HEADERS = ["content-type", "content-length", "accept", "user-agent"];
const SECRET_QUERY = new Set(["token"]);
// Body fields that are credentials: the log keeps that they were sent, not their values.
const SECRET_BODY = new Set(["access_token", "refresh_token", "id_token", "password", "pin", "current_pin", "new_pin"]);

/** A request body for the log, with the credentials of its top level left out. */
export function loggedBody(body: unknown): unknown {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return body;
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(body)) out[k] = SECRET_BODY.has(k) && v !== null && v !== undefined ? "<redacted>" : v;
  return out;
}
const LOG_CAP = 5000;

export class RequestLog {
  private entries: LogEntry[] = [];
  private seq = 0;

  start(method: string, url: URL, route: string, headers: Record<string, string | string[] | undefined>): LogEntry {
    const query: Record<string, string> = {};
    for (const [k, v] of url.searchParams) query[k] = SECRET_QUERY.has(k) ? "<redacted>" : v;
    const h: Record<string, string> = {};
    for (const name of LOGGED_HEADERS) {
      const v = headers[name];
      if (typeof v === "string") h[name] = v;
    }
    this.seq += 1;
    const e: LogEntry = { seq: this.seq, at: new Date().toISOString(), method, path: url.pathname, query, route, headers: h };
    this.entries.push(e);
    if (this.entries.length > LOG_CAP) this.entries.splice(0, this.entries.length - LOG_CAP);
    return e;
  }

  list(since = 0): LogEntry[] {
    return this.entries.filter((e) => e.seq > since);
  }

  clear(): void {
    this.entries = [];
  }
}
