import { describe, expect, it } from "vitest";
import { SyncFormat } from "../../src/sync/syncFormat";
import { SYNC_TABLE_LABELS, syncErrorText, syncTableLabel } from "../../src/sync/syncLabels";
import {
  conflictChipText,
  deriveSyncUi,
  firstSyncCardText,
  IDLE_SYNC_UI,
  offlineBannerText,
  overlayModel,
  syncPillText,
  type SyncUi,
} from "../../src/sync/syncUi";
import type { SyncStatus } from "../../src/sync/syncStatus";

const SHOP = "shop-a";
const NOW = 1_800_000_000_000;

const status = (over: Partial<SyncStatus> = {}): SyncStatus => ({
  shopId: SHOP,
  phase: "ready",
  readiness: "full",
  progress: 100,
  etaSeconds: null,
  pending: 0,
  conflicts: 0,
  lastSyncedAt: null,
  error: null,
  errorMessage: null,
  retryAt: null,
  ...over,
});

describe("SyncFormat", () => {
  it.each([
    [0, "0s"], [45, "45s"], [59, "59s"], [60, "1m"], [65, "1m 5s"], [120, "2m"], [125, "2m 5s"], [3600, "60m"],
  ])("duration(%s) = %s", (s, text) => expect(SyncFormat.duration(s)).toBe(text));

  const min = 60_000;
  it.each([
    ["no time", null, ""],
    ["20 s ago", NOW - 20_000, "just now"],
    ["5 min", NOW - 5 * min, "5 min ago"],
    ["59 min", NOW - 59 * min, "59 min ago"],
    ["59.5 min rounds to an hour", NOW - 59.5 * min, "1 h ago"],
    ["90 min rounds to 2 h", NOW - 90 * min, "2 h ago"],
    ["23 h", NOW - 23 * 60 * min, "23 h ago"],
    ["24 h", NOW - 24 * 60 * min, "1 day ago"],
    ["36 h rounds to 2 days", NOW - 36 * 60 * min, "2 days ago"],
  ])("ago: %s", (_, t, text) => expect(SyncFormat.ago(t, NOW)).toBe(text));

  it.each([
    [null, "Retrying…"], [0, "Retrying…"], [-3, "Retrying…"], [9, "Retrying in 9s"], [65, "Retrying in 1m 5s"],
  ])("retry(%s) = %s", (s, text) => expect(SyncFormat.retry(s)).toBe(text));
});

describe("error texts by engine code", () => {
  it.each([
    [null, "Something went wrong."],
    ["", "Something went wrong."],
    ["offline", "No internet connection."],
    ["auth", "Refreshing your sign-in…"],
    ["http_401", "Refreshing your sign-in…"],
    ["http_401:token_expired", "Refreshing your sign-in…"],
    ["http_403:shop_access_denied", "You don't have access to this shop."],
    ["http_404:shop_not_found", "You don't have access to this shop."],
    ["http_403", "The server rejected the request."],
    ["http_429", "Brenvik is busy. Waiting a moment."],
    ["http_429:rate_limited", "Brenvik is busy. Waiting a moment."],
    ["http_500", "Brenvik's servers had a problem."],
    ["http_503:down", "Brenvik's servers had a problem."],
    ["http_5xx", "The server rejected the request."],
    ["http_400:bad_body", "The server rejected the request."],
    ["db", "Couldn't save data on this device."],
    ["decode", "Got an unexpected response from the server."],
    ["database", "Something went wrong."],
  ])("%j → %s", (code, text) => expect(syncErrorText(code)).toBe(text));
});

describe("table labels", () => {
  it("label 58 tables with 38 words", () => {
    expect(Object.keys(SYNC_TABLE_LABELS)).toHaveLength(58);
    expect(new Set(Object.values(SYNC_TABLE_LABELS)).size).toBe(38);
  });
  it.each([
    ["sold_items", "sales"], ["users", "your team"], ["removed_item_categories", "categories"],
    ["daily_staff_sales", "reports"], ["gift_card_ledger", "gift card ledger"], ["constructor", "constructor"],
  ])("%s → %s", (table, label) => expect(syncTableLabel(table)).toBe(label));
});

describe("deriveSyncUi", () => {
  it.each<[string, SyncStatus | null, string | null]>([
    ["no status", null, SHOP],
    ["no shop selected", status(), null],
    ["another shop's status", status({ shopId: "shop-b", phase: "error", error: "db", readiness: "none" }), SHOP],
  ])("%s: the idle model", (_, s, shop) => expect(deriveSyncUi(s, shop)).toBe(IDLE_SYNC_UI));

  // status → the fields that differ from what it copies
  it.each<[string, Partial<SyncStatus>, Partial<SyncUi>]>([
    ["first download running", { phase: "bootstrapping", readiness: "none", progress: 12, table: "inventory" },
      { isFirstSync: true, firstSyncMode: "downloading", pill: null, activity: "products" }],
    ["first download offline: no pill, no banner", { phase: "offline", readiness: "none", error: "offline" },
      { isFirstSync: true, firstSyncMode: "offline", pill: null, isOffline: false, errorText: "No internet connection." }],
    ["first download refused", { phase: "error", readiness: "none", error: "http_403:shop_access_denied", errorMessage: "403 Forbidden" },
      { isFirstSync: true, firstSyncMode: "noAccess", pill: null, errorText: "You don't have access to this shop.", errorDetail: "403 Forbidden" }],
    ["first download failing otherwise", { phase: "error", readiness: "none", error: "http_403" },
      { isFirstSync: true, firstSyncMode: "retrying", errorText: "The server rejected the request." }],
    ["refused after the first download: red pill", { phase: "error", readiness: "full", error: "http_404:gone" },
      { firstSyncMode: "noAccess", pill: "error", errorText: "You don't have access to this shop." }],
    ["offline later: banner, no pill", { phase: "offline", readiness: "catalog", pending: 3, table: "sales" },
      { firstSyncMode: "offline", pill: null, isOffline: true, activity: "sales", errorText: "Something went wrong." }],
    ["downloading a table", { phase: "syncing", readiness: "core", table: "sold_items", progress: 40 },
      { pill: "downloading", activity: "sales" }],
    ["ready, catalog only", { phase: "ready", readiness: "catalog" }, { pill: "syncing" }],
    ["syncing, everything here", { phase: "syncing", readiness: "full" }, { pill: "syncing" }],
    ["ready, everything here", { phase: "ready", readiness: "full" }, { pill: null }],
    ["error message kept only in error", { phase: "ready", readiness: "full", errorMessage: "stale" }, { errorDetail: null }],
  ])("%s", (_, over, expected) => {
    const s = status(over);
    const copied = {
      progress: s.progress, etaSeconds: s.etaSeconds, retryAt: s.retryAt, pendingCount: s.pending, conflictCount: s.conflicts,
    };
    expect(deriveSyncUi(s, SHOP)).toEqual({ ...IDLE_SYNC_UI, ...copied, ...expected });
  });
});

const model = (over: Partial<SyncStatus>, retryPending = false, now = NOW) =>
  overlayModel(deriveSyncUi(status(over), SHOP), retryPending, now);

describe("first-download card", () => {
  it.each<[string, Partial<SyncStatus>, boolean, Partial<ReturnType<typeof firstSyncCardText>>]>([
    ["downloading a table with a time left", { phase: "bootstrapping", readiness: "none", table: "item_barcodes", progress: 37.6, etaSeconds: 125 }, false,
      { title: "Setting up your shop", body: "Downloading barcodes…", caption: "Progress", percent: "38%", footer: "About 2m 5s left", detail: null }],
    ["no table, no time yet", { phase: "bootstrapping", readiness: "none", progress: 0, etaSeconds: 0 }, false,
      { body: "Getting your shop ready…", footer: "This only happens once on this computer." }],
    ["offline", { phase: "offline", readiness: "none", error: "offline", progress: 20 }, false,
      { title: "Waiting for internet", body: "Connect to the internet to finish. We'll continue automatically.", caption: "Paused", percent: "20%", footer: null }],
    ["no access", { phase: "error", readiness: "none", error: "http_403:denied", errorMessage: "HTTP 403: shop_access_denied" }, false,
      { title: "Can't open this shop", body: "Your access to this shop may have been removed. Switch to another shop or sign out.",
        detail: "HTTP 403: shop_access_denied", caption: "Paused", footer: null, retryLabel: "Retry now" }],
    ["retrying later", { phase: "error", readiness: "none", error: "http_502", retryAt: NOW + 65_000 }, false,
      { title: "Setup paused", body: "Brenvik's servers had a problem. Retrying in 1m 5s.", retryLabel: "Retry now" }],
    ["retry time passed", { phase: "error", readiness: "none", error: "db", retryAt: NOW - 5_000 }, false,
      { body: "Couldn't save data on this device. Retrying…." }],
    ["manual retry running", { phase: "error", readiness: "none", error: "decode", retryAt: NOW + 9_000 }, true,
      { body: "Got an unexpected response from the server. Retrying…", retryLabel: "Retrying…" }],
  ])("%s", (_, over, pending, expected) => {
    expect(firstSyncCardText(model(over, pending))).toMatchObject(expected);
  });
});

describe("sync pill", () => {
  const error = { phase: "error", readiness: "full", error: "http_403:denied", errorMessage: "HTTP 403" } as const;
  it.each<[string, Partial<SyncStatus>, boolean, ReturnType<typeof syncPillText>]>([
    ["error, retry in 65 s", { ...error, retryAt: NOW + 64_200 }, false,
      { text: "Sync paused · retrying in 1m 5s", tooltip: "You don't have access to this shop.\nHTTP 403\nClick to retry now.", clickable: true, tone: "error" }],
    ["error without detail or retry time", { phase: "error", readiness: "full", error: "db" }, false,
      { text: "Sync paused · retrying…", tooltip: "Couldn't save data on this device.\n\nClick to retry now.", clickable: true, tone: "error" }],
    ["error while a retry runs", { ...error, retryAt: NOW + 30_000 }, true,
      { text: "Sync paused · retrying…", tooltip: "You don't have access to this shop.\nHTTP 403\nClick to retry now.", clickable: false, tone: "error" }],
    ["downloading at 40 %", { phase: "syncing", readiness: "core", table: "sold_items", progress: 40 }, false,
      { text: "Downloading sales 40%", tooltip: null, clickable: false, tone: "busy" }],
    ["downloading, not started", { phase: "syncing", readiness: "core", table: "customers", progress: 0 }, false,
      { text: "Downloading customers", tooltip: null, clickable: false, tone: "busy" }],
    ["downloading, done", { phase: "syncing", readiness: "core", table: "customers", progress: 100 }, false,
      { text: "Downloading customers", tooltip: null, clickable: false, tone: "busy" }],
    ["catalog ready", { phase: "ready", readiness: "catalog" }, false, { text: "Syncing", tooltip: null, clickable: false, tone: "busy" }],
    ["all ready", { phase: "ready", readiness: "full" }, false, null],
    ["offline", { phase: "offline", readiness: "full" }, false, null],
  ])("%s", (_, over, pending, expected) => expect(syncPillText(model(over, pending))).toEqual(expected));

  it("counts down with the clock and stops at zero", () => {
    const over = { ...error, retryAt: NOW + 65_000 };
    expect(syncPillText(model(over, false, NOW + 1))!.text).toBe("Sync paused · retrying in 1m 5s");
    expect(syncPillText(model(over, false, NOW + 60_500))!.text).toBe("Sync paused · retrying in 5s");
    expect(model(over, false, NOW + 99_000).retryInSeconds).toBe(0);
  });

  it("the idle model never shows a retry", () => {
    expect(overlayModel(IDLE_SYNC_UI, true, NOW)).toMatchObject({ retryPending: false, retryInSeconds: null });
  });
});

describe("banner and chip", () => {
  it.each([
    [0, "Offline · Changes will sync when you reconnect"],
    [1, "Offline · 1 change waiting to sync"],
    [12, "Offline · 12 changes waiting to sync"],
  ])("banner with %i pending", (n, text) => expect(offlineBannerText(n)).toBe(text));

  it.each([
    [1, "1 sync conflict · Review"],
    [2, "2 sync conflicts · Review"],
  ])("chip with %i", (n, text) => expect(conflictChipText(n)).toBe(text));
});
