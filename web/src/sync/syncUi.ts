// The sync status turned into what the screens show: one model per shop and every text built from it.
// Pure: no React, no bridge, so the texts are checked without rendering.
import type { SyncStatus } from "./syncStatus";
import { SyncFormat } from "./syncFormat";
import { isNoAccessError, syncErrorText, syncTableLabel } from "./syncLabels";

export type FirstSyncMode = "downloading" | "offline" | "retrying" | "noAccess";
export type SyncPill = "error" | "downloading" | "syncing";

export interface SyncUi {
  isFirstSync: boolean;
  firstSyncMode: FirstSyncMode;
  pill: SyncPill | null;
  progress: number;
  etaSeconds: number | null;
  activity: string | null;
  errorText: string | null;
  errorDetail: string | null;
  retryAt: number | null;
  isOffline: boolean;
  pendingCount: number;
  conflictCount: number;
}

/** The model plus what the overlay adds: the manual retry flag and the seconds left until the engine retries. */
export interface SyncOverlayModel extends SyncUi {
  retryPending: boolean;
  retryInSeconds: number | null;
}

export const IDLE_SYNC_UI: Readonly<SyncUi> = Object.freeze({
  isFirstSync: false,
  firstSyncMode: "downloading",
  pill: null,
  progress: 0,
  etaSeconds: null,
  activity: null,
  errorText: null,
  errorDetail: null,
  retryAt: null,
  isOffline: false,
  pendingCount: 0,
  conflictCount: 0,
});

export const FIRST_SYNC_TITLES: Readonly<Record<FirstSyncMode, string>> = Object.freeze({
  downloading: "Setting up your shop",
  offline: "Waiting for internet",
  retrying: "Setup paused",
  noAccess: "Can't open this shop",
});

/** The model of `status` as the selected shop shows it; another shop's status shows nothing. */
export function deriveSyncUi(status: SyncStatus | null | undefined, shopId: string | null | undefined): SyncUi {
  if (!status || !shopId || status.shopId !== shopId) return IDLE_SYNC_UI;
  const isFirstSync = status.readiness === "none";
  const inError = status.phase === "error";
  const offline = status.phase === "offline";
  const firstSyncMode: FirstSyncMode = offline
    ? "offline"
    : inError
      ? isNoAccessError(status.error)
        ? "noAccess"
        : "retrying"
      : "downloading";
  let pill: SyncPill | null = null;
  if (!isFirstSync && !offline) {
    if (inError) pill = "error";
    else if (status.table) pill = "downloading";
    else if (status.phase === "syncing" || status.readiness !== "full") pill = "syncing";
  }
  return {
    isFirstSync,
    firstSyncMode,
    pill,
    progress: status.progress,
    etaSeconds: status.etaSeconds,
    activity: status.table ? syncTableLabel(status.table) : null,
    errorText: inError || offline ? syncErrorText(status.error) : null,
    errorDetail: inError ? status.errorMessage : null,
    retryAt: status.retryAt,
    isOffline: !isFirstSync && offline,
    pendingCount: status.pending,
    conflictCount: status.conflicts,
  };
}

/** Whole seconds until `retryAt`, rounded up and never below 0; null without a retry time. */
export function secondsUntil(retryAt: number | null, now: number): number | null {
  if (retryAt === null || !Number.isFinite(retryAt)) return null;
  return Math.max(0, Math.ceil((retryAt - now) / 1000));
}

/** The overlay's model at `now`; the idle model never counts down and never shows a retry running. */
export function overlayModel(ui: SyncUi, retryPending: boolean, now: number): SyncOverlayModel {
  if (ui === IDLE_SYNC_UI) return { ...ui, retryPending: false, retryInSeconds: null };
  return { ...ui, retryPending, retryInSeconds: secondsUntil(ui.retryAt, now) };
}

const percent = (progress: number): string => `${Math.round(progress)}%`;

export interface FirstSyncCardText {
  title: string;
  body: string;
  /** The engine's own message, shown small; null when there is none. */
  detail: string | null;
  caption: "Progress" | "Paused";
  percent: string;
  /** The footer line while downloading; null in the modes that show buttons instead. */
  footer: string | null;
  retryLabel: "Retry now" | "Retrying…";
}

export function firstSyncCardText(m: SyncOverlayModel): FirstSyncCardText {
  const downloading = m.firstSyncMode === "downloading";
  let body: string;
  switch (m.firstSyncMode) {
    case "downloading":
      body = m.activity ? `Downloading ${m.activity}…` : "Getting your shop ready…";
      break;
    case "offline":
      body = "Connect to the internet to finish. We'll continue automatically.";
      break;
    case "noAccess":
      body = "Your access to this shop may have been removed. Switch to another shop or sign out.";
      break;
    case "retrying":
      body = `${m.errorText ?? ""} ${m.retryPending ? "Retrying…" : `${SyncFormat.retry(m.retryInSeconds)}.`}`.trim();
      break;
  }
  return {
    title: FIRST_SYNC_TITLES[m.firstSyncMode],
    body,
    detail: m.errorDetail || null,
    caption: downloading ? "Progress" : "Paused",
    percent: percent(m.progress),
    footer: downloading
      ? m.etaSeconds !== null && m.etaSeconds > 0
        ? `About ${SyncFormat.duration(m.etaSeconds)} left`
        : "This only happens once on this computer."
      : null,
    retryLabel: m.retryPending ? "Retrying…" : "Retry now",
  };
}

export interface SyncPillText {
  text: string;
  /** Only the error pill has one. */
  tooltip: string | null;
  /** The error pill retries on a click unless a retry is already running. */
  clickable: boolean;
  /** Red for the error pill; the others pulse and fade in. */
  tone: "error" | "busy";
}

export function syncPillText(m: SyncOverlayModel): SyncPillText | null {
  if (m.pill === null) return null;
  if (m.pill === "error") {
    const retry = m.retryPending ? "retrying…" : SyncFormat.retry(m.retryInSeconds).toLowerCase();
    return {
      text: `Sync paused · ${retry}`,
      tooltip: `${m.errorText ?? ""}\n${m.errorDetail ?? ""}\nClick to retry now.`.trim(),
      clickable: !m.retryPending,
      tone: "error",
    };
  }
  if (m.pill === "downloading" && m.activity) {
    const pct = m.progress > 0 && m.progress < 100 ? ` ${percent(m.progress)}` : "";
    return { text: `Downloading ${m.activity}${pct}`, tooltip: null, clickable: false, tone: "busy" };
  }
  return { text: "Syncing", tooltip: null, clickable: false, tone: "busy" };
}

export function offlineBannerText(pendingCount: number): string {
  if (pendingCount > 0) {
    return `Offline · ${pendingCount} ${pendingCount === 1 ? "change" : "changes"} waiting to sync`;
  }
  return "Offline · Changes will sync when you reconnect";
}

export function conflictChipText(count: number): string {
  return `${count} sync conflict${count === 1 ? "" : "s"} · Review`;
}
