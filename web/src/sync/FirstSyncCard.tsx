import { useId, useState } from "react";
import { signOutWithCheck } from "../app/sessionLifecycle";
import { Button } from "../ui/Button";
import { log } from "../log";
import { firstSyncCardText, type SyncOverlayModel } from "./syncUi";
import "./syncOverlay.css";

const SWITCH_SHOP_LATER = "Choosing another shop isn't available yet.";

/** Blocks the window until the shop's core data is on this computer. */
export function FirstSyncCard({ model, onRetry }: { model: SyncOverlayModel; onRetry: () => void }) {
  const titleId = useId();
  const [signingOut, setSigningOut] = useState(false);
  const t = firstSyncCardText(model);
  const downloading = model.firstSyncMode === "downloading";
  const pct = Math.max(0, Math.min(100, model.progress));
  const onSignOut = () => {
    setSigningOut(true);
    signOutWithCheck()
      .catch((e) => log.error("Sign-out failed", e))
      .finally(() => setSigningOut(false));
  };
  return (
    <div className="sync-card-backdrop">
      <section className="sync-card" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className={`sync-card-mark sync-card-mark-${model.firstSyncMode}`} aria-hidden="true" />
        <h2 id={titleId}>{t.title}</h2>
        <p className="sync-card-body">{t.body}</p>
        {t.detail ? (
          <p className="sync-card-detail" title={t.detail}>
            {t.detail}
          </p>
        ) : null}
        <div className={downloading ? "sync-card-progress" : "sync-card-progress sync-card-progress-paused"}>
          <div className="sync-card-progress-head">
            <span>{t.caption}</span>
            <span>{t.percent}</span>
          </div>
          <div
            className="sync-card-bar"
            role="progressbar"
            aria-label={t.caption}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(pct)}
          >
            <div className="sync-card-bar-fill" style={{ width: `${pct}%` }} />
          </div>
        </div>
        <footer className="sync-card-footer">
          {t.footer !== null ? (
            <span className="sync-card-footnote">{t.footer}</span>
          ) : (
            <>
              {model.firstSyncMode === "noAccess" ? (
                <>
                  {/* A disabled button shows no tooltip in every engine; its wrapper does. */}
                  <span title={SWITCH_SHOP_LATER}>
                    <Button variant="secondary" disabled title={SWITCH_SHOP_LATER}>
                      Switch shop
                    </Button>
                  </span>
                  <Button variant="secondary" busy={signingOut} onClick={onSignOut}>
                    Sign out
                  </Button>
                </>
              ) : null}
              <Button disabled={model.retryPending} onClick={onRetry}>
                {t.retryLabel}
              </Button>
            </>
          )}
        </footer>
      </section>
    </div>
  );
}
