import { describe, expect, it } from "vitest";
import {
  applyDeviceChange, browserNameOf, checkButtonText, gateStatusOf, ShopDeviceStatus, trustedLocally, type ShopDevice,
} from "../../src/identity/deviceRules";

const NOW = Date.parse("2026-12-13T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("device status and times", () => {
  it.each<[string, string | null, string | null, string]>([
    ["revoked wins over trusted", "2026-01-01", "2026-02-01", "revoked"],
    ["trusted", "2026-01-01", null, "trusted"],
    ["neither", null, null, "pending"],
  ])("%s", (_, trusted_at, revoked_at, want) => {
    expect(ShopDeviceStatus.of({ trusted_at, revoked_at })).toBe(want);
  });

  it.each<[string | null, string]>([
    [null, "Never"],
    ["not a time", "Never"],
    [ago(59_000), "Just now"],
    [ago(90_000), "1m ago"],
    [ago(59 * MIN + 59_000), "59m ago"],
    [ago(HOUR), "1h ago"],
    [ago(23 * HOUR + 59 * MIN), "23h ago"],
    [ago(6 * DAY + 23 * HOUR), "6d ago"],
    [ago(7 * DAY), "1w ago"],
    [ago(20 * DAY), "2w ago"],
  ])("lastSeen %s → %s", (time, want) => {
    expect(ShopDeviceStatus.lastSeen(time, NOW)).toBe(want);
  });

  it("details leave empty parts out", () => {
    expect(ShopDeviceStatus.details({ browser: null, os: "Linux", user_name: "Chidi Eze" })).toBe("Linux · Chidi Eze");
    expect(ShopDeviceStatus.details({ browser: "Firefox", os: "", user_name: null })).toBe("Firefox");
  });
});

describe("the gate's status for this computer", () => {
  it.each<[string, Parameters<typeof gateStatusOf>[0], boolean, string]>([
    ["unknown", null, false, "unregistered"],
    ["unknown right after a request from here", null, true, "pending"],
    ["deleted", { trusted_at: "t", revoked_at: null, deleted_at: "t" }, false, "unregistered"],
    ["deleted after a request from here", { trusted_at: "t", revoked_at: null, deleted_at: "t" }, true, "pending"],
    ["revoked", { trusted_at: null, revoked_at: "t" }, true, "revoked"],
    ["trusted", { trusted_at: "t", revoked_at: null }, false, "trusted"],
    ["waiting", { trusted_at: null, revoked_at: null }, false, "pending"],
  ])("%s", (_, device, requested, want) => {
    expect(gateStatusOf(device, requested)).toBe(want);
  });

  it.each<[boolean, number, string]>([
    [true, 12, "Checking…"],
    [false, 12, "Check again in 12s"],
    [false, 0, "Check approval status"],
  ])("check button (checking %s, %is left)", (checking, left, want) => {
    expect(checkButtonText(checking, left)).toBe(want);
  });

  it("local trust needs this shop, this token, trusted, not revoked, not deleted", () => {
    const row = { shop_id: "s1", device_token: "tok", trusted_at: "t", revoked_at: null, deleted_at: null };
    expect(trustedLocally([row], "s1", "tok")).toBe(true);
    for (const other of [{ shop_id: "s2" }, { device_token: "x" }, { trusted_at: null }, { revoked_at: "t" }, { deleted_at: "t" }]) {
      expect(trustedLocally([{ ...row, ...other }], "s1", "tok")).toBe(false);
    }
  });
});

describe("list changes", () => {
  const dev = (id: string, over: Partial<ShopDevice> = {}): ShopDevice => ({
    id, device_token: id, device_name: id, platform: "Desktop", os: null, browser: null, user_name: null, last_seen_at: null,
    trusted_at: null, revoked_at: null, deleted_at: null, updated_at: null, ...over,
  });
  const at = "2026-12-13T12:00:00.000Z";

  it("trust sets trusted_at and clears revoked_at; revoke the reverse; remove drops the row; others are untouched", () => {
    const list = [dev("a", { revoked_at: "r" }), dev("b", { trusted_at: "t" })];
    expect(applyDeviceChange(list, "trust", "a", at)[0]).toMatchObject({ trusted_at: at, revoked_at: null, updated_at: at });
    expect(applyDeviceChange(list, "revoke", "b", at)[1]).toMatchObject({ revoked_at: at, trusted_at: null });
    expect(applyDeviceChange(list, "remove", "a", at).map((d) => d.id)).toEqual(["b"]);
    expect(applyDeviceChange(list, "trust", "a", at)[1]).toBe(list[1]);
  });
});

describe("browser name from the web view's user agent", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", "Safari"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "WebKit"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36", "Chrome"],
    ["Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0", "Edge"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", "Firefox"],
    ["", "Unknown Browser"],
  ])("%s", (ua, want) => {
    expect(browserNameOf(ua)).toBe(want);
  });
});
