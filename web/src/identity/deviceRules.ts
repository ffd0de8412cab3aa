// What a shop's device rows mean: their status, how long ago they were seen, the gate's state for
// this computer, and the list changes after trust, revoke and delete. Pure; no React, no bridge.

export interface ShopDevice {
  id: string;
  device_token: string;
  device_name: string;
  platform: string;
  os: string | null;
  browser: string | null;
  last_ip?: string | null;
  user_name: string | null;
  last_seen_at: string | null;
  trusted_at: string | null;
  revoked_at: string | null;
  deleted_at: string | null;
  updated_at: string | null;
}

export type DeviceStatus = "trusted" | "pending" | "revoked";

export const DEVICE_STATUS_LABEL: Record<DeviceStatus, string> = { trusted: "Trusted", pending: "Pending", revoked: "Revoked" };

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

type DeviceFlags = Pick<ShopDevice, "trusted_at" | "revoked_at">;

export const ShopDeviceStatus = {
  of(d: DeviceFlags): DeviceStatus {
    if (d.revoked_at) return "revoked";
    return d.trusted_at ? "trusted" : "pending";
  },
  isTrusted: (d: DeviceFlags): boolean => ShopDeviceStatus.of(d) === "trusted",
  /** The devices screen's "seen" text: whole units, fractions dropped. */
  lastSeen(time: string | null | undefined, now = Date.now()): string {
    const t = time ? Date.parse(time) : NaN;
    if (!Number.isFinite(t)) return "Never";
    const ago = Math.max(0, now - t);
    if (ago < MINUTE) return "Just now";
    if (ago < HOUR) return `${Math.floor(ago / MINUTE)}m ago`;
    if (ago < DAY) return `${Math.floor(ago / HOUR)}h ago`;
    if (ago < 7 * DAY) return `${Math.floor(ago / DAY)}d ago`;
    return `${Math.floor(ago / (7 * DAY))}w ago`;
  },
  details: (d: Pick<ShopDevice, "browser" | "os" | "user_name">): string => [d.browser, d.os, d.user_name].filter((v) => !!v).join(" · "),
};

export type GateStatus = "checking" | "unregistered" | "pending" | "revoked" | "trusted" | "approved";

/** The gate's status for what the server knows of this computer (null: nothing). */
export function gateStatusOf(device: DeviceFlags & { deleted_at?: string | null } | null, requestedHere: boolean): Exclude<GateStatus, "checking" | "approved"> {
  if (!device || device.deleted_at) return requestedHere ? "pending" : "unregistered";
  return ShopDeviceStatus.of(device);
}

/** The gate's check button. */
export function checkButtonText(checking: boolean, cooldownRemaining: number): string {
  if (checking) return "Checking…";
  if (cooldownRemaining > 0) return `Check again in ${cooldownRemaining}s`;
  return "Check approval status";
}

export type DeviceChange = "trust" | "revoke" | "remove";

/** The list after a change the server accepted. */
export function applyDeviceChange(list: ShopDevice[], change: DeviceChange, id: string, nowIso: string): ShopDevice[] {
  if (change === "remove") return list.filter((d) => d.id !== id);
  return list.map((d) => {
    if (d.id !== id) return d;
    return change === "trust"
      ? { ...d, trusted_at: nowIso, revoked_at: null, updated_at: nowIso }
      : { ...d, revoked_at: nowIso, trusted_at: null, updated_at: nowIso };
  });
}

/** Whether local rows hold this computer trusted for the shop. */
export function trustedLocally(rows: Array<Partial<ShopDevice> & { shop_id?: unknown }>, shopId: string, token: string): boolean {
  return rows.some((r) => r.shop_id === shopId && r.device_token === token && !r.deleted_at && !r.revoked_at && !!r.trusted_at);
}

const BROWSERS: Array<[RegExp, string]> = [
  [/\bEdg(?:e|A|iOS)?\//, "Edge"],
  [/\bOPR\/|\bOpera\b/, "Opera"],
  [/\bFirefox\/|\bFxiOS\//, "Firefox"],
  [/\bChrome\/|\bCriOS\//, "Chrome"],
  [/\bVersion\/[\d.]+.*\bSafari\//, "Safari"],
  [/\bAppleWebKit\//, "WebKit"],
];

/** A browser name read from a user-agent text; "Unknown Browser" when none matches. */
export function browserNameOf(userAgent: string | null | undefined): string {
  const ua = userAgent ?? "";
  for (const [re, name] of BROWSERS) if (re.test(ua)) return name;
  return "Unknown Browser";
}
