import { Button } from "../ui/Button";
import { SyncFormat } from "./syncFormat";
import type { UnsentResult, UnsentSummary } from "./unsent";
import { refusedLine, waitingLine } from "./unsentBadge";
import { UnsentText } from "./unsentText";

export type ManualSync = { state: "idle" } | { state: "running" } | { state: "cooling"; secondsLeft: number };

export interface UnsentPopoverProps {
  summary: UnsentSummary;
  selectedShopId: string | null;
  offline: boolean;
  sending: boolean;
  lastResult: UnsentResult | null;
  lastSyncedAt: number | null;
  manual: ManualSync;
  now: number;
  money: (amount: number) => string;
  onSendNow: () => void;
  onGetLatest: () => void;
  onReview: () => void;
}

/** The sync button's panel: what is waiting, what was refused, and the one action that fits. */
export function UnsentPopover(p: UnsentPopoverProps) {
  const { summary } = p;
  const waiting = summary.waiting > 0;
  const waitingShops = summary.shops.filter((s) => s.waiting > 0);
  const selectedHasConflicts = summary.shops.some((s) => s.shopId === p.selectedShopId && s.conflicts > 0);
  const refusedCodes = summary.shops.flatMap((s) => s.refusedCodes);
  return (
    <section className="unsent-popover" role="dialog" aria-label="Sync">
      <h3>Sync</h3>
      {!waiting && summary.stuck === 0 ? (
        <div className="unsent-block">
          <p className="unsent-strong">Everything is sent</p>
          <p className="unsent-muted">
            {p.lastSyncedAt !== null ? `Up to date · ${SyncFormat.ago(p.lastSyncedAt, p.now)}` : "Your team sees what you do here."}
          </p>
        </div>
      ) : null}
      {waiting ? (
        <div className="unsent-block">
          <p className="unsent-strong">{`${UnsentText.changes(summary.waiting)} not sent yet`}</p>
          <p className="unsent-muted">{waitingLine(p.sending, p.offline, p.lastResult)}</p>
          <ul className="unsent-shop-list">
            {waitingShops.map((s) => (
              <li key={s.shopId}>
                <span className="unsent-shop-row">
                  <span className="unsent-shop-name">{s.shopName}</span>
                  <span className="unsent-muted">{UnsentText.age(s.oldestAt, p.now)}</span>
                </span>
                <span className="unsent-shop-kinds">{UnsentText.kinds(s.kinds, p.money)}</span>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {summary.stuck > 0 ? (
        <div className="unsent-block unsent-refused">
          <span className="unsent-refused-lines">
            <span>{refusedLine(summary, p.selectedShopId, UnsentText.changes)}</span>
            {refusedCodes.map((r, i) => (
              <span key={i} className="unsent-refused-code">
                {UnsentText.refusedCode(r)}
              </span>
            ))}
          </span>
          {selectedHasConflicts ? (
            <Button variant="secondary" onClick={p.onReview}>
              Review
            </Button>
          ) : null}
        </div>
      ) : null}
      <div className="unsent-action">
        {waiting ? (
          <Button busy={p.sending} onClick={p.onSendNow}>
            {p.sending ? "Sending" : "Send now"}
          </Button>
        ) : (
          <Button variant="secondary" busy={p.manual.state === "running"} disabled={p.manual.state === "cooling"} onClick={p.onGetLatest}>
            {p.manual.state === "running" ? "Syncing" : p.manual.state === "cooling" ? `Up to date · ${p.manual.secondsLeft}s` : "Get the latest"}
          </Button>
        )}
      </div>
      {waiting ? <p className="unsent-footnote">Keep Brenvik open and online until they're sent. Signing out sends them first.</p> : null}
    </section>
  );
}
