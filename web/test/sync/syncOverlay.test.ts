// What the overlay puts on the page for a status, rendered to markup: the wiring of model, card, pill,
// banner, chip and panel, beside the golden texts of syncUi.test.ts.
import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { SyncOverlayView } from "../../src/sync/SyncOverlay";
import type { SyncConflictsState } from "../../src/sync/conflictsStore";
import { deriveSyncUi, overlayModel } from "../../src/sync/syncUi";
import type { SyncConflict, SyncStatus } from "../../src/sync/syncStatus";

const SHOP = "shop-a";
const status = (over: Partial<SyncStatus>): SyncStatus => ({
  shopId: SHOP, phase: "ready", readiness: "full", progress: 100, etaSeconds: null, pending: 0, conflicts: 0,
  lastSyncedAt: null, error: null, errorMessage: null, retryAt: null, ...over,
});
const CLOSED: SyncConflictsState = { open: false, loading: false, conflicts: [], resolvingId: null };
const html = (s: SyncStatus | null, retryPending = false, panel = CLOSED) =>
  renderToStaticMarkup(createElement(SyncOverlayView, { model: overlayModel(deriveSyncUi(s, SHOP), retryPending, 0), panel }));
const render = (...args: Parameters<typeof html>) =>
  html(...args)
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .filter((t) => t.trim() !== "")
    .join(" | ")
    .replace(/&#x27;/g, "'");

describe("sync overlay", () => {
  it.each<[string, Partial<SyncStatus> | null, boolean, string]>([
    ["no status", null, false, ""],
    ["another shop's status", { shopId: "shop-b", phase: "error", readiness: "none", error: "db" }, false, ""],
    ["first download offline: the card only", { phase: "offline", readiness: "none", error: "offline", progress: 30, conflicts: 2, pending: 4 }, false,
      "Waiting for internet | Connect to the internet to finish. We'll continue automatically. | Paused | 30% | Retry now"],
    ["first download refused", { phase: "error", readiness: "none", error: "http_403:denied", errorMessage: "HTTP 403" }, true,
      "Can't open this shop | Your access to this shop may have been removed. Switch to another shop or sign out. | HTTP 403 | Paused | 100% | Switch shop | Sign out | Retrying…"],
    ["offline later with conflicts", { phase: "offline", readiness: "full", pending: 1, conflicts: 1 }, false,
      "Offline · 1 change waiting to sync | 1 sync conflict · Review"],
    ["refused later", { phase: "error", readiness: "full", error: "http_403:denied" }, false, "Sync paused · retrying…"],
    ["catalog only", { phase: "ready", readiness: "catalog" }, false, "Syncing"],
  ])("%s", (_, over, retryPending, text) => {
    expect(render(over ? status(over) : null, retryPending)).toBe(text);
  });

  it("shows the open panel with its entries and disables every choice while one runs", () => {
    const c: SyncConflict = {
      id: 3, table: "customers", operation: "upsert", rowId: "c1", mine: { name: "Ada", phone: "0803" },
      base: null, server: { name: "Ada", phone: "0701" }, fields: [], updatedAt: "",
    };
    const s = status({ conflicts: 1 });
    const resolving = { open: true, loading: false, conflicts: [c], resolvingId: 3 };
    expect(render(s, false, resolving)).toBe(
      "1 sync conflict · Review | Changes that clashed | Someone else changed these while you were editing. Choose which version to keep. | × | Ada | Customers | Yours | On server | Phone | 0803 | 0701 | Use server | Keep mine",
    );
    const markup = html(s, false, resolving);
    expect(markup).toContain('aria-label="Close"');
    expect(markup.match(/<button[^>]*disabled=""[^>]*>(Use server|Keep mine)/g)).toHaveLength(2);

    expect(render(s, false, { open: true, loading: true, conflicts: [], resolvingId: null })).toContain("Loading…");
    expect(render(status({ conflicts: 1, readiness: "none" }), false, resolving)).not.toContain("Changes that clashed");
  });
});
