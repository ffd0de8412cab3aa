import { log } from "../log";
import { useAppUpdaterStore } from "./appUpdaterStore";
import { downloadPercent } from "./updateCardText";
import { desktopUpdaterShell, type FoundUpdate, type UpdaterShell } from "./updaterShell";
import { PlainError } from "../api/errors";

/** Every hour while a page shell is open. */
export const UPDATE_CHECK_INTERVAL_MS = 3600000;

function errorText(e: unknown): string | null {
  return PlainError.words(e);
}

/** The update card's actions over the shell's updater; one instance per window. */
export class AppUpdaterActionsImpl {
  private update: FoundUpdate | null = null;
  private downloaded = false;
  private checking = false;

  constructor(private readonly shell: UpdaterShell = desktopUpdaterShell) {}

  private set = useAppUpdaterStore.setState;
  private get phase() {
    return useAppUpdaterStore.getState().phase;
  }

  private hold(update: FoundUpdate): void {
    if (this.update && this.update !== update) this.shell.close(this.update).catch(() => undefined);
    this.update = update;
    this.downloaded = false;
  }

  async checkForUpdate(): Promise<void> {
    if (!this.shell.available()) return;
    const phase = this.phase;
    if (phase === "downloading" || phase === "installing") return;
    if (phase === "ready") {
      this.set({ isVisible: true });
      return;
    }
    if (this.checking) return;
    this.checking = true;
    try {
      const found = await this.shell.check();
      if (!found) return;
      this.hold(found);
      await this.download();
    } catch (e) {
      log.warn("AppUpdaterActions.checkForUpdate", e);
    } finally {
      this.checking = false;
    }
  }

  async download(): Promise<void> {
    const update = this.update;
    if (!update) return;
    this.set({
      phase: "downloading",
      updateVersion: update.version,
      isVisible: true,
      downloadProgress: 0,
      downloadTotal: null,
      downloadError: null,
    });
    let received = 0;
    try {
      await this.shell.download(update, (e) => {
        if (e.event === "Started") {
          this.set({ downloadTotal: e.contentLength ?? null });
        } else if (e.event === "Progress") {
          received += e.chunkLength;
          const percent = downloadPercent(received, useAppUpdaterStore.getState().downloadTotal);
          if (percent !== null) this.set({ downloadProgress: percent });
        } else {
          this.set({ downloadProgress: 100 });
        }
      });
      this.downloaded = true;
      this.set({ phase: "ready", isVisible: true });
    } catch (e) {
      log.warn("AppUpdaterActions.download", e);
      this.set({ phase: "error", isVisible: true, downloadError: errorText(e) ?? "Download failed." });
    }
  }

  async installAndRelaunch(): Promise<void> {
    const update = this.update;
    if (!update) return;
    this.set({ phase: "installing", downloadError: null });
    try {
      await this.shell.install(update);
      await this.shell.restart();
    } catch (e) {
      log.warn("AppUpdaterActions.installAndRelaunch", e);
      this.set({ phase: "error", isVisible: true, downloadError: errorText(e) ?? "Install failed." });
    }
  }

  async retry(): Promise<void> {
    if (this.downloaded) return this.installAndRelaunch();
    if (this.update) return this.download();
    return this.checkForUpdate();
  }

  dismiss(): void {
    this.set({ isVisible: false });
  }

  setDownloadProgress(percent: number): void {
    this.set({ downloadProgress: Math.max(0, Math.min(100, Math.round(percent))) });
  }
}

export const AppUpdaterActions = new AppUpdaterActionsImpl();
