import { useCallback, useEffect, useRef, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { Helpers } from "../selling/money";
import { SyncConflictActions } from "./conflictsStore";
import { DesktopSync } from "./desktopSync";
import { useSyncStatusStore } from "./syncStatusStore";
import { unsentBadge } from "./unsentBadge";
import { UnsentActions } from "./unsentActions";
import { SyncIcon } from "./unsentIcons";
import { UnsentPopover, type ManualSync } from "./UnsentPopover";
import { useUnsentStore } from "./unsentStore";
import "./unsent.css";

const COOL_DOWN_SECONDS = 15;
// The badge turns on two minutes after a change; a coarse clock is enough to notice.
const CLOCK_TICK_MS = 15_000;

function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(t);
  }, [everyMs]);
  return now;
}

/** "Get the latest": one manual sync at a time, then a cool-down counted down once a second. */
function useManualSync(): [ManualSync, () => void] {
  const [running, setRunning] = useState(false);
  const [left, setLeft] = useState(0);
  const busy = useRef(false);
  useEffect(() => {
    if (left <= 0) return;
    const t = setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => clearTimeout(t);
  }, [left]);
  const run = useCallback(() => {
    if (busy.current || left > 0) return;
    busy.current = true;
    setRunning(true);
    DesktopSync.syncNow()
      .then(() => setLeft(COOL_DOWN_SECONDS))
      .catch((e) => log.error("[Sync] syncNow", e))
      .finally(() => {
        busy.current = false;
        setRunning(false);
      });
  }, [left]);
  const state: ManualSync = running ? { state: "running" } : left > 0 ? { state: "cooling", secondsLeft: left } : { state: "idle" };
  return [state, run];
}

/** The dashboard header's sync button: a badge for unsent or refused changes, and its popover. */
export function HeaderSyncButton() {
  const summary = useUnsentStore((s) => s.summary);
  const sending = useUnsentStore((s) => s.sending);
  const lastResult = useUnsentStore((s) => s.lastResult);
  const status = useSyncStatusStore((s) => s.status);
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const now = useNow(CLOCK_TICK_MS);
  const [open, setOpen] = useState(false);
  const [manual, runManual] = useManualSync();
  const wrap = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (wrap.current && !wrap.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const shopStatus = status && shopId !== null && status.shopId === shopId ? status : null;
  const offline = shopStatus?.phase === "offline";
  const badge = unsentBadge({ summary, selectedShopId: shopId, offline, sending, now: Math.max(now, Date.now()) });
  const spinning = sending || manual.state === "running";

  return (
    <div className="unsent-button-wrap" ref={wrap}>
      <button
        type="button"
        className="ui-button ui-button-quiet unsent-button"
        aria-label={badge.label}
        aria-expanded={open}
        aria-haspopup="dialog"
        title={badge.label}
        onClick={() => setOpen((o) => !o)}
      >
        <SyncIcon spinning={spinning} />
        {badge.count > 0 ? (
          <span className={`unsent-badge unsent-badge-${badge.tone}`} aria-hidden="true">
            {badge.text}
          </span>
        ) : null}
      </button>
      {open ? (
        <UnsentPopover
          summary={summary}
          selectedShopId={shopId}
          offline={offline}
          sending={sending}
          lastResult={lastResult}
          lastSyncedAt={shopStatus?.lastSyncedAt ?? null}
          manual={manual}
          now={Math.max(now, Date.now())}
          money={(amount) => Helpers.currencyFormat(amount, currency)}
          onSendNow={() => void UnsentActions.sendNow()}
          onGetLatest={runManual}
          onReview={() => {
            setOpen(false);
            SyncConflictActions.open();
          }}
        />
      ) : null}
    </div>
  );
}
