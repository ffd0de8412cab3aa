// "Storage": the local media cache's usage, health and clearing; a desktop-only settings section.
import { useEffect } from "react";
import { isDesktop } from "../native/bridge";
import { Button } from "../ui/Button";
import { CLEAR_TEXTS, HEALTH_WORD, formatCacheSize, healthLine, usagePercent, type ClearKind } from "./storageFormat";
import { StorageActions, useStorageStore } from "./storageStore";
import "./media.css";

function UsageRow({ label, used, limit, count }: { label: string; used: number; limit: number; count: number }) {
  return (
    <div className="storage-row">
      <div className="storage-row-head">
        <span>{label}</span>
        <span>
          {formatCacheSize(used)} / {formatCacheSize(limit)}
        </span>
      </div>
      <div className="storage-bar">
        <div className="storage-bar-fill" style={{ width: `${usagePercent(used, limit)}%` }} />
      </div>
      <div className="storage-count">{count} files</div>
    </div>
  );
}

function ClearButton({ kind, busy }: { kind: ClearKind; busy: boolean }) {
  const pending = useStorageStore((s) => s.pendingClear);
  const texts = CLEAR_TEXTS[kind];
  return (
    <div className="storage-clear">
      <Button variant={kind === "all" ? "danger" : "secondary"} busy={busy} onClick={() => StorageActions.ask(kind)}>
        {busy ? "Clearing…" : texts.button}
      </Button>
      {pending === kind && (
        <div className="storage-confirm" role="alertdialog">
          <span>{texts.question}</span>
          <Button variant="quiet" onClick={() => StorageActions.ask(null)}>
            Cancel
          </Button>
          <Button variant="danger" onClick={() => void StorageActions.confirmClear()}>
            Confirm
          </Button>
        </div>
      )}
    </div>
  );
}

export function StorageScreen({ onBack }: { onBack?: () => void }) {
  const desktop = isDesktop();
  const s = useStorageStore();

  useEffect(() => {
    if (desktop) void StorageActions.enter();
  }, [desktop]);

  const header = (
    <header className="storage-header">
      {onBack && (
        <Button variant="quiet" onClick={onBack}>
          Settings
        </Button>
      )}
      <h1>Storage</h1>
      <p>Manage local media cache</p>
    </header>
  );

  if (!desktop) {
    return (
      <section className="storage-screen">
        {header}
        <p>Local media caching is only available on the desktop app.</p>
      </section>
    );
  }

  const usage = s.usage;
  return (
    <section className="storage-screen">
      {header}
      <div className="storage-card">
        <h2>Storage Usage</h2>
        <UsageRow
          label="Images"
          used={usage?.imageSizeBytes ?? 0}
          limit={s.limits.imageLimitBytes}
          count={usage?.imageCount ?? 0}
        />
        <UsageRow
          label="Videos"
          used={usage?.videoSizeBytes ?? 0}
          limit={s.limits.videoLimitBytes}
          count={usage?.videoCount ?? 0}
        />
        <div className="storage-row-head">
          <span>Total cached</span>
          <span>{formatCacheSize(usage?.totalSizeBytes ?? 0)}</span>
        </div>
      </div>
      {s.health && (
        <div className="storage-card storage-health">
          <div>
            <strong>Cache {HEALTH_WORD[s.health.status]}</strong>
            <div>{healthLine(s.health)}</div>
          </div>
          <Button variant="secondary" disabled={s.isVerifying} onClick={() => void StorageActions.verify()}>
            {s.isVerifying ? "Checking…" : "Verify"}
          </Button>
        </div>
      )}
      <div className="storage-card">
        <h2>Clear Cache</h2>
        <ClearButton kind="image" busy={s.isClearingImages} />
        <ClearButton kind="video" busy={s.isClearingVideos} />
        <ClearButton kind="all" busy={s.isClearingAll} />
      </div>
    </section>
  );
}
