import { invoke, isDesktop, listen } from "../native/bridge";

/** An update the shell found and holds natively. */
export interface FoundUpdate {
  rid: number;
  version: string;
  currentVersion: string;
  date: string;
  body: string;
}

export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

/** The window shell's updater and process restart, as the update actions use them. */
export interface UpdaterShell {
  available(): boolean;
  check(): Promise<FoundUpdate | null>;
  download(update: FoundUpdate, onEvent: (e: DownloadEvent) => void): Promise<void>;
  install(update: FoundUpdate): Promise<void>;
  /** Releases what the shell holds for an update that is no longer wanted. */
  close(update: FoundUpdate): Promise<void>;
  restart(): Promise<void>;
}

export const desktopUpdaterShell: UpdaterShell = {
  available: isDesktop,
  check: () => invoke("plugin:updater|check", {}),
  async download(update, onEvent) {
    const stop = await listen<DownloadEvent & { rid: number }>("updater://download", (e) => {
      if (e.rid === update.rid) onEvent(e);
    });
    try {
      await invoke("plugin:updater|download", { rid: update.rid });
    } finally {
      stop();
    }
  },
  install: (update) => invoke("plugin:updater|install", { rid: update.rid }).then(() => undefined),
  // The native side keeps a found update only as a small record; nothing to release.
  close: async () => undefined,
  // Reached only when an install returned without ending the program: the native install restarts
  // into the new version itself, as an installer does.
  restart: () => invoke("plugin:process|restart", {}).then(() => undefined),
};
