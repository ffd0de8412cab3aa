// The realtime websocket's wire, as the page reads and writes it: frame parsing, the address, the
// subscribe message and the reconnect back-off. Pure functions, no state.

/** One row change as the backend's change feed describes it. */
export interface SyncEvent {
  event: "INSERT" | "UPDATE" | "DELETE" | "REFRESH" | string;
  table: string;
  row?: Record<string, unknown> | null;
  old_row?: Record<string, unknown> | null;
  lsn?: string;
  shop_id?: string;
}

export interface RevokedInfo {
  scope: "user" | "shop";
  shop_id: string;
  reason: string;
}

export interface AccessChange {
  shop_id: string;
  reason: string;
}

export type Frame =
  | { kind: "ready"; lsn: string }
  | { kind: "resync"; reason: string }
  | { kind: "revoked"; info: RevokedInfo }
  | { kind: "access_changed"; change: AccessChange }
  | { kind: "event"; event: SyncEvent; lsn: string | null }
  | { kind: "named"; type: string; data: unknown };

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** What a frame text means to the page; null for text that is not a frame the page acts on. */
export function parseFrame(raw: string): Frame | null {
  let f: unknown;
  try {
    f = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isObject(f) || typeof f.type !== "string") return null;
  switch (f.type) {
    case "ready":
      return text(f.lsn) !== "" ? { kind: "ready", lsn: text(f.lsn) } : null;
    case "resync_required":
      return { kind: "resync", reason: text(f.reason) };
    case "revoked":
      return {
        kind: "revoked",
        info: { scope: f.scope === "user" ? "user" : "shop", shop_id: text(f.shop_id), reason: text(f.reason) },
      };
    case "access_changed":
      return text(f.shop_id) !== "" ? { kind: "access_changed", change: { shop_id: text(f.shop_id), reason: text(f.reason) } } : null;
    case "event": {
      if (!isObject(f.event)) return null;
      const event = f.event as unknown as SyncEvent;
      return { kind: "event", event, lsn: text(event.lsn) || null };
    }
    default:
      return Object.prototype.hasOwnProperty.call(f, "data") ? { kind: "named", type: f.type, data: f.data } : null;
  }
}

/**
 * The websocket address for a REST base. The backend reads the access token from the query, as it
 * stands: this address is a secret and is never logged.
 */
export function realtimeAddress(baseUrl: string, accessToken: string): string {
  const scheme = baseUrl.startsWith("https") ? "wss" : "ws";
  const host = baseUrl.replace(/^https?:\/\//, "");
  return `${scheme}://${host}/v1/realtime/ws?token=${accessToken}`;
}

export interface SubscribeInput {
  shopId: string;
  lastLsn: string | null;
  selling: string;
  deviceToken: string | null;
  platform?: string;
  appVersion?: string;
}

export function subscribeMessage(s: SubscribeInput): Record<string, unknown> {
  const msg: Record<string, unknown> = { type: "subscribe", shop_id: s.shopId, tables: [], last_lsn: s.lastLsn ?? "" };
  if (s.selling !== "") msg.selling = s.selling;
  if (s.deviceToken) {
    msg.device_token = s.deviceToken;
    msg.platform = s.platform ?? "";
    msg.app_version = s.appVersion ?? "";
  }
  return msg;
}

export const RECONNECT_BASE_MS = 1_000;
export const RECONNECT_MAX_MS = 30_000;

/** Delay before the next reconnect after `attempts` failed ones in a row: 1, 2, 4, 8, 16, then 30 s. */
export function reconnectDelayMs(attempts: number): number {
  return Math.min(RECONNECT_BASE_MS * 2 ** Math.min(attempts, 10), RECONNECT_MAX_MS);
}
