import type { AppUpdaterState } from "./appUpdaterStore";

export interface UpdateCardText {
  title: string | null;
  subtitle: string;
  /** The whole error text, for a subtitle that may be cut short. */
  tooltip: string | null;
  showProgress: boolean;
  /** "Later" beside the main button. */
  showLater: boolean;
  mainLabel: "Retry" | "Restart" | null;
  mainBusy: boolean;
}

const TITLES: Record<AppUpdaterState["phase"], string | null> = {
  idle: null,
  downloading: "Downloading update",
  ready: "Update ready",
  installing: "Restarting…",
  error: "Update failed",
};

/** What the update card says and offers in each phase. */
export function updateCardText(s: AppUpdaterState): UpdateCardText {
  const version = s.updateVersion ? `v${s.updateVersion}` : "New version";
  let subtitle = version;
  let tooltip: string | null = null;
  if (s.phase === "downloading" && s.downloadTotal !== null) subtitle = `${version} · ${s.downloadProgress}%`;
  if (s.phase === "ready") subtitle = `${version} · restart to finish`;
  if (s.phase === "error") {
    subtitle = s.downloadError || "Something went wrong";
    tooltip = subtitle;
  }
  const downloading = s.phase === "downloading";
  return {
    title: TITLES[s.phase],
    subtitle,
    tooltip,
    showProgress: downloading,
    showLater: !downloading && s.phase !== "installing",
    mainLabel: downloading ? null : s.phase === "error" ? "Retry" : "Restart",
    mainBusy: s.phase === "installing",
  };
}

/** The percentage after `received` of `total` bytes, or none while the total is unknown. */
export function downloadPercent(received: number, total: number | null): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(Math.round((received / total) * 100), 100);
}
