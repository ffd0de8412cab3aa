// Short texts about sync timing, shared by the sync pill, the first-download card and the unsent popover.

function duration(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  const rest = s % 60;
  return rest > 0 ? `${m}m ${rest}s` : `${m}m`;
}

function ago(time: number | null | undefined, now: number): string {
  if (time === null || time === undefined || !Number.isFinite(time)) return "";
  const minutes = Math.round((now - time) / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.round(hours / 24);
  return `${days} day${days === 1 ? "" : "s"} ago`;
}

function retry(seconds: number | null | undefined): string {
  return typeof seconds === "number" && seconds > 0 ? `Retrying in ${duration(seconds)}` : "Retrying…";
}

export const SyncFormat = { duration, ago, retry };
