// What the device gate, the trusted-devices screen and the staff activity screen put on the page,
// rendered to text: the wiring of state to the screens' words.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { DeviceGateView } from "../../src/identity/DeviceGate";
import type { DeviceGateState } from "../../src/identity/deviceGateStore";
import type { ShopDevice } from "../../src/identity/deviceRules";
import type { ShopDevicesUiState } from "../../src/identity/shopDevicesStore";
import { TrustedDevicesView } from "../../src/identity/TrustedDevicesScreen";
import { StaffActivityView, type StaffActivityViewProps } from "../../src/staff/StaffActivityScreen";
import type { ActivityState } from "../../src/staff/activityStore";

const text = (html: string) =>
  html
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .join(" | ")
    .replace(/&#x27;/g, "'")
    .replace(/&amp;/g, "&");

const noop = () => {};
const DEVICE = { device_name: "front-desk", platform: "Desktop", os: "Linux" };
const gateState = (over: Partial<DeviceGateState>): DeviceGateState => ({
  status: "checking", shopId: "s1", requesting: false, requestedShopId: null, checking: false, cooldownRemaining: 0,
  currentDevice: DEVICE, ownerConfirmed: false, ownerSkippedShopId: null, deviceTrusted: false, ...over,
});
const gate = (over: Partial<DeviceGateState>, owner = false) =>
  text(renderToStaticMarkup(createElement(DeviceGateView, {
    state: gateState(over), owner, shopName: "Main Street", onAdd: noop, onSkip: noop, onRequest: noop, onCheck: noop, onSignOut: noop,
  })));
const FOOT = "Switch shop | Sign out";

describe("device gate", () => {
  it.each<[string, Partial<DeviceGateState>, boolean, string]>([
    ["staff, checking", {}, false, `Main Street | Loading… | ${FOOT}`],
    ["staff, checking but already trusted", { deviceTrusted: true }, false, ""],
    ["staff, description not read yet", { status: "unregistered", currentDevice: null }, false, `Main Street | Loading… | ${FOOT}`],
    ["staff, unregistered", { status: "unregistered" }, false,
      `Main Street | Approval required | Each device needs owner approval before accessing Main Street | Device | front-desk | Platform | Desktop | OS | Linux | Request access from owner | ${FOOT}`],
    ["staff, sending", { status: "revoked", requesting: true }, false, "Sending…"],
    ["staff, pending", { status: "pending" }, false,
      `Main Street | Waiting for approval | Request sent. Ask your shop owner to approve this device in their settings. | Check approval status | ${FOOT}`],
    ["staff, pending, cooling down", { status: "pending", cooldownRemaining: 9 }, false, "Check again in 9s"],
    ["staff, approved", { status: "approved" }, false,
      `Main Street | Access granted | Your device was approved. Taking you into Main Street | Loading your session | ${FOOT}`],
    ["staff, trusted", { status: "trusted" }, false, ""],
    ["owner, unregistered", { status: "unregistered" }, true,
      `Main Street | Device not registered | This device isn't registered to Main Street. Add it to continue. | Device | front-desk | Platform | Desktop | OS | Linux | Skip for now | Add as trusted device | ${FOOT}`],
    ["owner, adding", { status: "pending", requesting: true }, true, "Adding…"],
    ["owner, skipped", { status: "revoked", ownerSkippedShopId: "s1" }, true, ""],
    ["owner, confirmed", { status: "unregistered", ownerConfirmed: true }, true,
      `Main Street | Device trusted | Registered to Main Street. You're all set. | Continue | ${FOOT}`],
  ])("%s", (_, over, owner, want) => {
    const got = gate(over, owner);
    if (want === "" || want.includes(" | ")) expect(got).toBe(want);
    else expect(got).toContain(want);
  });
});

const dev = (id: string, over: Partial<ShopDevice>): ShopDevice => ({
  id, device_token: id, device_name: id, platform: "Desktop", os: null, browser: null, user_name: null, last_seen_at: null,
  trusted_at: null, revoked_at: null, deleted_at: null, updated_at: null, ...over,
});
const NOW = Date.parse("2026-12-13T12:00:00Z");
const listState = (over: Partial<ShopDevicesUiState>): ShopDevicesUiState => ({
  devices: [], isLoading: false, isTrustingDevice: null, isRevokingDevice: null, isDeletingDevice: null,
  isUntrustedExpanded: false, selectedDeviceId: null, ...over,
});
const list = (over: Partial<ShopDevicesUiState>, confirmingDelete: string | null = null, mayChange = true) =>
  text(renderToStaticMarkup(createElement(TrustedDevicesView, {
    state: listState(over), now: NOW, confirmingDelete, mayChange, onRefresh: noop, onToggleUntrusted: noop, onTrust: noop, onRevoke: noop, onAskDelete: noop, onDelete: noop,
  })));
const HEAD = "Trusted Devices | Manage computers and browsers approved to access this shop | Refresh";

describe("trusted devices screen", () => {
  const devices = [
    dev("Front till", { trusted_at: "t", os: "Linux", user_name: "Ada", last_seen_at: new Date(NOW - 90_000).toISOString() }),
    dev("Old laptop", { revoked_at: "r", browser: "Firefox" }),
    dev("New PC", {}),
  ];
  it.each<[string, Partial<ShopDevicesUiState>, string | null, boolean, string]>([
    ["empty", {}, null, true, `${HEAD} | No trusted devices yet`],
    ["trusted shown, untrusted folded", { devices }, null, true, `${HEAD} | Front till | Linux · Ada · 1m ago | Trusted | Revoke | Delete | ▸ | Untrusted devices`],
    ["untrusted unfolded, one asking to delete", { devices, isUntrustedExpanded: true }, "New PC", true,
      `${HEAD} | Front till | Linux · Ada · 1m ago | Trusted | Revoke | Delete | ▾ | Untrusted devices | Old laptop | Firefox · Never | Revoked | Trust | Delete | New PC | Never | Pending | Trust | Delete? | Cancel`],
    // Someone who may read staff but not change it sees every device and no action.
    ["read only", { devices, isUntrustedExpanded: true }, null, false,
      `${HEAD} | Front till | Linux · Ada · 1m ago | Trusted | ▾ | Untrusted devices | Old laptop | Firefox · Never | Revoked | New PC | Never | Pending`],
  ])("%s", (_, over, confirming, mayChange, want) => {
    expect(list(over, confirming, mayChange)).toBe(want);
  });
});

const actState = (over: Partial<ActivityState>): ActivityState => ({
  tab: "log", loading: false, error: null, online: [], devices: [], unusedCount: 0, unusedDays: 30, month: "2026-12", hours: [], history: null, ...over,
});
const activity = (over: Partial<ActivityState>, props: Partial<StaffActivityViewProps> = {}) =>
  text(renderToStaticMarkup(createElement(StaffActivityView, {
    state: actState(over), now: NOW, canRemove: true, removeAsk: null, removing: false, timeZone: "UTC",
    onTab: noop, onRefresh: noop, onMonth: noop, onHistory: noop, onShowMore: noop, onCloseHistory: noop, onAskRemove: noop, onRemove: noop, ...props,
  })));
const TABS = "Log | Online now | Devices | Monthly time active";
const NOTE = "Time the app was open and in use. Not hours worked. Activity is kept for 3 months.";

describe("staff activity screen", () => {
  const session = { started_at: "2026-12-13T09:00:00Z", ended_at: "2026-12-13T09:30:00Z", last_active_at: null, end_reason: "idle", source: "offline_upload", active_seconds: 1500 };
  it.each<[string, Partial<ActivityState>, Partial<StaffActivityViewProps>, string]>([
    ["log tab", {}, {}, `Staff activity | Sign-ins and changes that move money, stock or access. Normal sales aren't listed. | ${TABS}`],
    ["nobody online", { tab: "online" }, {}, `Staff activity | Refresh | ${NOTE} | ${TABS} | Nobody is using the app right now.`],
    ["online", { tab: "online", online: [{ user_id: "u", user_name: null, device_name: "Till", last_active_at: new Date(NOW - 90_000).toISOString() }] }, {},
      `Staff activity | Refresh | ${NOTE} | ${TABS} | Unnamed | Till | Active now`],
    ["devices with unused ones, may remove", { tab: "devices", unusedCount: 2, devices: [{ id: "d", device_name: "Till", platform: "Desktop", os: "Linux", user_name: "Ada", last_active_at: null, last_seen_at: new Date(NOW - 3 * 86_400_000).toISOString() }] }, {},
      `Staff activity | Refresh | ${NOTE} | ${TABS} | 2 devices haven't been used for 30 days. | Remove all unused | Till | Desktop · Linux · Ada · 3d ago | Device history | Remove`],
    ["devices, may not remove", { tab: "devices", unusedCount: 1 }, { canRemove: false },
      `Staff activity | Refresh | ${NOTE} | ${TABS} | 1 device hasn't been used for 30 days. | No devices yet.`],
    ["hours", { tab: "hours", hours: [{ user_id: "u", user_name: "Ada", active_seconds: 5400, days: 2, sessions: 3, devices: 1 }, { user_id: "v", user_name: "Bayo", active_seconds: 59 }] }, {},
      `Staff activity | Refresh | ${NOTE} | ${TABS} | Month | December 2026 | November 2026 | October 2026 | 1h 30m in all | Ada | 2 days · 3 sessions · 1 device | 1h 30m | Bayo | 0 days · 0 sessions · 0 devices | under a minute`],
    ["hours, none", { tab: "hours" }, {}, "Nobody used the app this month."],
    ["hours, loading", { tab: "hours", loading: true }, {}, "Loading…"],
    ["failed", { tab: "devices", error: "Couldn't load staff activity. Try again." }, {}, "Couldn't load staff activity. Try again."],
    ["history", { tab: "devices", history: { deviceId: "d", loading: false, nextBefore: "x", sessions: [
      { ...session, user_id: "u", user_name: "Ada" }, { ...session, user_id: "v", user_name: "Ada", active_seconds: 60, source: "online", end_reason: "switched_shop" }] } }, {},
      "Device history | Sessions | Today | Ada · 25m | 09:00 – 09:30 · logged offline · Idle | 25m | Ada · 1m | 09:00 – 09:30 | 1m | Show more | Close"],
    ["empty history", { tab: "devices", history: { deviceId: "d", loading: false, nextBefore: null, sessions: [] } }, {}, "Device history | Sessions | No sessions in this period. | Close"],
    ["asking to remove unused", { tab: "devices" }, { removeAsk: { kind: "unused", count: 3 } },
      "Remove 3 unused devices? | It can't open this shop again until it asks for access and someone approves it. Anyone using it now is signed out of this shop. | Cancel | Remove"],
    ["asking to remove one", { tab: "devices" }, { removeAsk: { kind: "one", id: "d", name: "Till" } }, "Remove Till? |"],
  ])("%s", (_, over, props, want) => {
    const got = activity(over, props);
    if (want.startsWith("Staff activity")) expect(got).toBe(want);
    else expect(got).toContain(want);
  });
});
