import { beforeEach, describe, expect, it } from "vitest";
import { AppUpdaterActionsImpl } from "../../src/updates/appUpdaterActions";
import { APP_UPDATER_STORE_INITIAL_STATE, useAppUpdaterStore } from "../../src/updates/appUpdaterStore";
import type { DownloadEvent, FoundUpdate, UpdaterShell } from "../../src/updates/updaterShell";

const found: FoundUpdate = { rid: 1, version: "0.1.42", currentVersion: "0.1.41", date: "", body: "" };

/** A shell whose answers each test sets; it counts what the actions asked of it. */
function fakeShell(over: Partial<UpdaterShell> = {}) {
  const calls = { check: 0, download: 0, install: 0, restart: 0, closed: [] as FoundUpdate[] };
  let events: DownloadEvent[] = [{ event: "Started", contentLength: 1000 }, { event: "Progress", chunkLength: 400 }, { event: "Finished" }];
  const shell: UpdaterShell = {
    available: () => true,
    check: async () => (calls.check++, found),
    download: async (_u, onEvent) => {
      calls.download++;
      events.forEach(onEvent);
    },
    install: async () => void calls.install++,
    close: async (u) => void calls.closed.push(u),
    restart: async () => void calls.restart++,
    ...over,
  };
  return { shell, calls, setEvents: (e: DownloadEvent[]) => (events = e) };
}

const state = () => useAppUpdaterStore.getState();

beforeEach(() => useAppUpdaterStore.setState({ ...APP_UPDATER_STORE_INITIAL_STATE }));

describe("update actions", () => {
  it("finds, downloads with progress and becomes ready", async () => {
    const seen: number[] = [];
    const f = fakeShell();
    f.setEvents([{ event: "Started", contentLength: 1000 }, { event: "Progress", chunkLength: 250 }, { event: "Progress", chunkLength: 500 }]);
    const stop = useAppUpdaterStore.subscribe((s) => seen.push(s.downloadProgress));
    await new AppUpdaterActionsImpl(f.shell).checkForUpdate();
    stop();
    expect(seen).toEqual(expect.arrayContaining([25, 75]));
    expect(state()).toMatchObject({ phase: "ready", isVisible: true, updateVersion: "0.1.42", downloadTotal: 1000 });
  });

  it("without a content length shows no percentage until the finish sets 100", async () => {
    const seen: number[] = [];
    const f = fakeShell();
    f.setEvents([{ event: "Started", contentLength: null }, { event: "Progress", chunkLength: 999 }, { event: "Finished" }]);
    const stop = useAppUpdaterStore.subscribe((s) => seen.push(s.downloadProgress));
    await new AppUpdaterActionsImpl(f.shell).checkForUpdate();
    stop();
    expect(seen.filter((p) => p !== 0)).toEqual([100, 100]);
    expect(state().downloadTotal).toBeNull();
  });

  it("a dismissed ready update comes back on the next check without another download", async () => {
    const f = fakeShell();
    const a = new AppUpdaterActionsImpl(f.shell);
    await a.checkForUpdate();
    a.dismiss();
    expect(state()).toMatchObject({ phase: "ready", isVisible: false });
    await a.checkForUpdate();
    expect(state().isVisible).toBe(true);
    expect(f.calls).toMatchObject({ check: 1, download: 1 });
  });

  it("retry after a failed install installs again without downloading", async () => {
    let fail = true;
    const f = fakeShell({ install: async () => { if (fail) throw new Error("Updates of this installation are managed by the system."); } });
    const a = new AppUpdaterActionsImpl(f.shell);
    await a.checkForUpdate();
    await a.installAndRelaunch();
    expect(state()).toMatchObject({ phase: "error", isVisible: true, downloadError: "Updates of this installation are managed by the system." });
    fail = false;
    await a.retry();
    expect(f.calls).toMatchObject({ download: 1, restart: 1 });
    expect(state().phase).toBe("installing");
  });

  it.each<[string, unknown, string]>([
    ["an Error", new Error("The update was signed with another key (0202020202020202)."), "The update was signed with another key (0202020202020202)."],
    ["a text", "network down", "network down"],
    ["nothing useful", {}, "Download failed."],
  ])("a download failing with %s shows its text, and retry downloads again", async (_n, thrown, text) => {
    let fail = true;
    const f = fakeShell({ download: async () => { if (fail) throw thrown; } });
    const a = new AppUpdaterActionsImpl(f.shell);
    await a.checkForUpdate();
    expect(state()).toMatchObject({ phase: "error", downloadError: text });
    fail = false;
    await a.retry();
    expect(state().phase).toBe("ready");
  });

  it("checks one at a time, never while downloading, and never outside the desktop", async () => {
    let release: (u: FoundUpdate | null) => void = () => undefined;
    const f = fakeShell({ check: () => new Promise((r) => { release = r; }) });
    let checks = 0;
    const counted = { ...f.shell, check: () => (checks++, f.shell.check()) };
    const b = new AppUpdaterActionsImpl(counted);
    const first = b.checkForUpdate();
    await b.checkForUpdate();
    expect(checks).toBe(1);
    release(null);
    await first;
    useAppUpdaterStore.setState({ phase: "downloading" });
    await b.checkForUpdate();
    expect(checks).toBe(1);
    useAppUpdaterStore.setState({ phase: "idle" });
    await new AppUpdaterActionsImpl({ ...f.shell, available: () => false, check: async () => { throw new Error("called"); } }).checkForUpdate();
    expect(state().isVisible).toBe(false);
  });

  it("a failed check stays silent", async () => {
    const f = fakeShell({ check: async () => { throw new Error("offline"); } });
    await new AppUpdaterActionsImpl(f.shell).checkForUpdate();
    expect(state()).toEqual(APP_UPDATER_STORE_INITIAL_STATE);
  });

  it("holding a different update closes the previous one", async () => {
    const second = { ...found, rid: 2, version: "0.1.43" };
    let next = found;
    const f = fakeShell({ check: async () => next, download: async () => { throw new Error("x"); } });
    const a = new AppUpdaterActionsImpl(f.shell);
    await a.checkForUpdate();
    next = second;
    await a.checkForUpdate();
    expect(f.calls.closed).toEqual([found]);
    expect(state().updateVersion).toBe("0.1.43");
  });
});
