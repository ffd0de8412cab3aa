import { describe, expect, it } from "vitest";
import { APP_UPDATER_STORE_INITIAL_STATE, type AppUpdaterState } from "../../src/updates/appUpdaterStore";
import { downloadPercent, updateCardText } from "../../src/updates/updateCardText";

const base: AppUpdaterState = { ...APP_UPDATER_STORE_INITIAL_STATE, isVisible: true, updateVersion: "0.1.42" };

describe("update card texts", () => {
  it.each<[string, Partial<AppUpdaterState>, Partial<ReturnType<typeof updateCardText>>]>([
    ["idle", { phase: "idle" }, { title: null }],
    ["downloading, size known", { phase: "downloading", downloadTotal: 2000, downloadProgress: 37 },
      { title: "Downloading update", subtitle: "v0.1.42 · 37%", showProgress: true, mainLabel: null, showLater: false }],
    ["downloading, size unknown", { phase: "downloading", downloadTotal: null, downloadProgress: 0 },
      { title: "Downloading update", subtitle: "v0.1.42", showProgress: true }],
    ["downloading without a version", { phase: "downloading", updateVersion: null, downloadTotal: 10, downloadProgress: 100 },
      { subtitle: "New version · 100%" }],
    ["ready", { phase: "ready" },
      { title: "Update ready", subtitle: "v0.1.42 · restart to finish", mainLabel: "Restart", showLater: true, mainBusy: false }],
    ["installing", { phase: "installing" },
      { title: "Restarting…", subtitle: "v0.1.42", mainLabel: "Restart", showLater: false, mainBusy: true }],
    ["error with a text", { phase: "error", downloadError: "The update's signature does not match its file." },
      { title: "Update failed", subtitle: "The update's signature does not match its file.",
        tooltip: "The update's signature does not match its file.", mainLabel: "Retry", showLater: true }],
    ["error without a text", { phase: "error", downloadError: null },
      { subtitle: "Something went wrong", tooltip: "Something went wrong", mainLabel: "Retry" }],
  ])("%s", (_name, state, want) => {
    expect(updateCardText({ ...base, ...state })).toMatchObject(want);
  });

  it.each<[number, number | null, number | null]>([
    [0, 1000, 0],
    [333, 1000, 33],
    [335, 1000, 34],
    [1500, 1000, 100],
    [500, null, null],
    [500, 0, null],
  ])("%d of %s bytes is %s %%", (received, total, want) => {
    expect(downloadPercent(received, total)).toBe(want);
  });
});
